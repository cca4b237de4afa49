/*
 * Turns a parsed tree of script code into 32-bit instruction words for a stack machine.
 * VM_Generate builds a generator, walks the tree as a program or as a single expression, and takes
 * the buffers from Finish, which must come last because it gives them away. Statements and values
 * recurse into each other, writing words into a growable buffer, while a compile-time stack of
 * type codes follows the values on the machine's stack so that conversions can be chosen. Jumps go
 * through labels whose forward branches are patched once the target is known. The first error, or
 * a refused allocation, marks the whole result as failed, and the walk then winds down without
 * producing buffers.
 */
#include "Files/Code/VM_Generate.h"

#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Bytecode.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

// ---- VMWriteBuffer ----

VMWriteBuffer::VMWriteBuffer(int32_t capacity) {
    // A capacity of zero or less becomes 16. Reserve grows by doubling, and a start of zero would
    // make its loop run for ever.
    capacity_ = capacity > 0 ? capacity : 16;
    data = static_cast<uint8_t*>(MEM_ALLOC(capacity_, false));
    owned = true;
    refused_ = !data;
    if (refused_) capacity_ = 0;
    size = capacity_;
}

// Makes room for n more bytes by doubling: with capacity 16, 12 bytes written and n = 8, only 4
// are free, so the capacity becomes 32. The sum is done in 64 bits so that doubling does not wrap
// while the loop runs.
void VMWriteBuffer::Reserve(int64_t n) {
    if (refused_) return;
    int64_t cap = capacity_;
    while (cap - written_ < n) cap *= 2;
    if (cap == capacity_) return;
    uint8_t* grown = static_cast<uint8_t*>(MEM_ALLOC(cap, false));
    // The old block stays in place and owned. Setting refused_ turns later writes, patches and
    // reads into no-ops, so callers need not test each write and the failure shows up once, in
    // VMGenerator::Finish.
    if (!grown) {
        refused_ = true;
        return;
    }
    if (written_) std::memcpy(grown, data, static_cast<size_t>(written_));
    MEM_FREE(data);
    data = grown;
    capacity_ = static_cast<int32_t>(cap);
    size = capacity_;
}

// n counts words, not bytes. The bytes are copied in the machine's own order, and the written size
// grows by 4 per word, which keeps each offset a multiple of 4 as the branch arithmetic expects.
void VMWriteBuffer::WriteWords(int32_t n, const uint32_t* words) {
    Reserve(4 * static_cast<int64_t>(n));
    if (refused_) return;
    std::memcpy(data + written_, words, 4 * static_cast<size_t>(n));
    written_ += 4 * n;
}

void VMWriteBuffer::WriteInt(int32_t i) {
    uint32_t w = static_cast<uint32_t>(i);
    WriteWords(1, &w);
}
// The low word goes first: 1.0 has the bits 0x3FF0000000000000 and is written as 0, then
// 0x3FF00000. WriteInt64 uses the same order.
void VMWriteBuffer::WriteDouble(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    uint32_t w[2] = {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
    WriteWords(2, w);
}
void VMWriteBuffer::WriteInt64(int64_t l) {
    uint64_t bits = static_cast<uint64_t>(l);
    uint32_t w[2] = {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
    WriteWords(2, w);
}
// Overwrites a word that is already written. The offset is not checked, so it must come from an
// earlier Written() value.
void VMWriteBuffer::Patch(int32_t offset, uint32_t word) {
    if (!refused_) std::memcpy(data + offset, &word, 4);
}
uint32_t VMWriteBuffer::WordAt(int32_t offset) const {
    uint32_t w = 0;
    if (!refused_) std::memcpy(&w, data + offset, 4);
    return w;
}

// ---- the generator ----

namespace {

// Builds a conversion instruction: target type in bits 20 to 23, source type in bits 16 to 19.
// From int (2) to var (5) gives 0x03520000.
uint32_t ConvWord(int32_t from, int32_t to) {
    return 0x03000000u | (static_cast<uint32_t>(to & 0xF) << 20) | (static_cast<uint32_t>(from & 0xF) << 16);
}

// Ranks the type codes by width so that Binary can pick the wider operand as the result type. An
// unknown code counts as 0 and loses to any known one.
int32_t ValueSize(int32_t t) {
    switch (t) {
        case 0:
        case 3: return 8;
        case 5: return 16;
        case 1:
        case 2:
        case 4:
        case 6: return 4;
        default: return 0;
    }
}

bool IsComparison(int32_t op) {
    return op == TOK_EQUAL || op == 101 || op == TOK_LESS || op == TOK_LESS_EQUAL || op == TOK_NOT_EQUAL ||
           op == TOK_GREATER_EQUAL || op == TOK_GREATER;
}

// Logical and bitwise operators share opcodes; the operand types in the word tell them apart,
// because Binary makes the operands bool for the first group and ints for the second. 0 means that
// the operator has no instruction.
uint32_t BinaryOpcode(int32_t op) {
    switch (op) {
        case 101:
        case TOK_EQUAL: return Bc::kSeq;
        case TOK_LESS: return Bc::kSlt;
        case TOK_LESS_EQUAL: return Bc::kSle;
        case TOK_NOT_EQUAL: return Bc::kSne;
        case TOK_GREATER_EQUAL: return Bc::kSge;
        case TOK_GREATER: return Bc::kSgt;
        case TOK_AND:
        case TOK_BIT_AND: return Bc::kAnd;
        case TOK_OR:
        case TOK_BIT_OR: return Bc::kOr;
        case TOK_XOR:
        case TOK_BIT_XOR: return Bc::kXor;
        case TOK_PLUS: return Bc::kAdd;
        case TOK_MINUS: return Bc::kSub;
        case TOK_TIMES: return Bc::kMul;
        case TOK_DIVIDE: return Bc::kDiv;
        case TOK_DIV: return Bc::kRem;
        case TOK_MOD: return Bc::kMod;
        case TOK_SHIFT_LEFT: return Bc::kShl;
        case TOK_SHIFT_RIGHT: return Bc::kShr;
        default: return 0;
    }
}

// Searches the whole subtree, the node itself included. Assignment uses it to decide whether
// generating a target twice would run a call twice.
bool HasCall(const CodeNode* n) {
    if (!n) return false;
    if (n->kind == NODE_FUNCTION) return true;
    for (int32_t i = 0; i < n->childCount; ++i)
        if (HasCall(&n->children[i])) return true;
    return false;
}

// Hidden locals that hold the instance and index of a compound assignment's target, so that
// they are evaluated once.
int32_t TempInstanceId() {
    // The id is looked up on the first use and then shared by all generators in the process.
    static int32_t id = Code_Variable_FindOrAdd("$compound instance");
    return id;
}
int32_t TempIndexId() {
    static int32_t id = Code_Variable_FindOrAdd("$compound index");
    return id;
}

}  // namespace

VMGenerator::VMGenerator(int32_t codeCapacity, int32_t debugCapacity, CCode* unit)
    : code_(new VMWriteBuffer(codeCapacity)), debug_(new VMWriteBuffer(debugCapacity)), unit_(unit) {
    // Only entries below the top are ever read, so the stack needs no clearing.
    types_ = static_cast<int32_t*>(MEM_ALLOC(4 * kTypeStackCapacity, false));
    // A block the ceiling refused was reported there: the code fails without a second error.
    if (!types_) {
        // With a capacity of 0, PushType refuses before it can write through the null pointer.
        capacity_ = 0;
        failed_ = true;
    }
}

// After a successful Finish both buffer pointers are null, so the deletes do nothing and the
// caller keeps its buffers. After a failure they are freed here.
VMGenerator::~VMGenerator() {
    MEM_FREE(types_);
    delete code_;
    delete debug_;
}

// Reports only the first error; later ones are dropped, since they may just follow from it. The
// failed_ flag also stops the loops and the recursion of the generator.
void VMGenerator::Fail(int32_t position, const char* message) {
    if (failed_) return;
    failed_ = true;
    Code_Error_Compile(unit_, position, message);
}

namespace {
bool g_debugPairs = false;
}

void VM_Generate_SetDebugPairs(bool on) { g_debugPairs = on; }

// Records where a statement's code begins, as two words: the code offset, then the source
// position. It must run before the statement emits anything.
void VMGenerator::Pair(int32_t position) {
    if (!g_debugPairs) return;
    int32_t at = code_->Written();
    // A statement that emitted nothing gives its offset to the next one.
    if (debug_->Written() >= 8 && static_cast<int32_t>(debug_->WordAt(debug_->Written() - 8)) == at) {
        debug_->Patch(debug_->Written() - 4, static_cast<uint32_t>(position));
        return;
    }
    debug_->WriteInt(at);
    debug_->WriteInt(position);
}

// Notes the type of a value that the emitted code leaves on the machine's stack. Code that pushes
// or removes a value without matching calls here and in PopType puts later conversions out of
// step.
void VMGenerator::PushType(int32_t t) {
    if (top_ >= capacity_) {
        Fail(0, "Expression too complex.");
        return;
    }
    types_[top_++] = t;
    if (top_ > deepest_) deepest_ = top_;
}

int32_t VMGenerator::PopType() {
    // 15 stands for an empty stack. It matches none of the codes ValueSize knows.
    if (top_ <= 0) return 15;
    return types_[--top_];
}

// Converts the top value to type t and forgets its type, while the value itself stays on the
// machine's stack. Nothing is emitted when the type already fits.
void VMGenerator::PopAs(int32_t t) {
    int32_t have = PopType();
    if (have != t) Emit(ConvWord(have, t));
}

// The low 24 bits hold the distance in words, measured from the branch itself. A backward branch
// at offset 40 to a label at 12 stores (12 - 40) / 4 = -7, which is 0xFFFFF9.
void VMGenerator::EmitBranch(uint32_t opcode, VMLabel* label) {
    int32_t at = code_->Written();
    if (label->defined) {
        Emit(opcode << 24 | (static_cast<uint32_t>((label->position - at) / 4) & 0xFFFFFFu));
        return;
    }
    // The target is not known yet, so the word goes out with distance 0 and its offset is kept for
    // DefineLabel to fill in.
    label->fixups.push_back(at);
    Emit(opcode << 24);
}

// Binds the label to the next instruction and completes the waiting branches, keeping their opcode
// byte. A branch at offset 8 to a label defined at 20 gets the distance 3.
void VMGenerator::DefineLabel(VMLabel* label) {
    label->position = code_->Written();
    label->defined = true;
    for (int32_t at : label->fixups) {
        uint32_t w = code_->WordAt(at);
        code_->Patch(at, (w & 0xFF000000u) | (static_cast<uint32_t>((label->position - at) / 4) & 0xFFFFFFu));
    }
    label->fixups.clear();
}

// A root that is not a block produces no code and no error, so Finish still succeeds with an empty
// buffer.
void VMGenerator::GenerateProgram(const CodeNode* root) {
    if (!root || root->kind != NODE_BLOCK) return;
    for (int32_t i = 0; i < root->childCount && !failed_; ++i) GenerateStatement(&root->children[i]);
}

// Leaves the result on the machine's stack as a var, whatever type the expression has. No return
// instruction is added.
void VMGenerator::GenerateExpression(const CodeNode* root) {
    GenerateValue(root);
    int32_t t = PopType();
    if (t != Bc::kVar) Emit(0x03500000u | static_cast<uint32_t>(t & 0xF) << 16);
}

// On success the caller owns both buffers and the generator must not be used again, as its
// pointers are now null. On failure both outputs are null and the buffers stay with the generator.
bool VMGenerator::Finish(VMBuffer** code, VMBuffer** debug) {
    if (failed_ || code_->Refused() || debug_->Refused()) {
        *code = nullptr;
        *debug = nullptr;
        return false;
    }
    code_->Finish();
    debug_->Finish();
    *code = code_;
    *debug = debug_;
    code_ = nullptr;
    debug_ = nullptr;
    return true;
}

// Emits code that leaves one value on the machine's stack and pushes its type. With int64AsDouble
// set, a constant beyond 32 bits is written as a double; the flag is not passed down to nested
// values.
void VMGenerator::GenerateValue(const CodeNode* node, bool int64AsDouble) {
    if (failed_ || !node) return;
    switch (node->kind) {
        case NODE_CONSTANT: {
            const ScriptValue& c = node->constant;
            if ((c.kind & 0xFFFF) == VALUE_STRING) {
                Emit(0xC0060000u);
                code_->WriteInt(Code_String_Intern(c.str ? c.str : ""));
                PushType(Bc::kString);
                break;
            }
            if (c.kind != VALUE_REAL) break;
            double v = c.val;
            int64_t t = Real_TruncateToInt64(v);
            // A constant that survives the round trip through an integer is whole and takes the
            // shortest fitting form; 2.5 truncates to 2, differs, and is written as a double.
            if (static_cast<double>(t) == v) {
                if (t < INT32_MIN || t > INT32_MAX) {
                    if (int64AsDouble) {
                        // The arithmetic handlers take no 64-bit integers: a double it is.
                        Emit(0xC0000000u);
                        code_->WriteDouble(v);
                        PushType(Bc::kDouble);
                    } else {
                        Emit(0xC0030000u);
                        code_->WriteInt64(t);
                        PushType(Bc::kLong);
                    }
                } else if (t < -32768 || t > 32767) {
                    Emit(0xC0020000u);
                    code_->WriteInt(static_cast<int32_t>(t));
                    PushType(Bc::kInt);
                } else {
                    // Values that fit 16 bits travel inside the instruction word: 5 becomes
                    // 0xC00F0005 and -1 becomes 0xC00FFFFF. 40000 does not fit and takes the
                    // two-word form above.
                    Emit(0xC00F0000u | (static_cast<uint32_t>(t) & 0xFFFFu));
                    PushType(Bc::kInt);
                }
            } else {
                Emit(0xC0000000u);
                code_->WriteDouble(v);
                PushType(Bc::kDouble);
            }
            break;
        }
        case NODE_FUNCTION:
            // Arguments are pushed from last to first, so the first one ends on top. Each is
            // converted to var before the next is generated, because a conversion reaches only the
            // top of the stack.
            for (int32_t i = node->childCount - 1; i >= 0 && !failed_; --i) {
                GenerateValue(&node->children[i]);
                PopAs(Bc::kVar);
            }
            Emit(0xDA020000u | (static_cast<uint32_t>(node->childCount) & 0xFFFFu));
            code_->WriteInt(node->value);
            PushType(Bc::kVar);
            break;
        case NODE_VARIABLE:
        case NODE_SIMPLE_VARIABLE:
            Read(node);
            break;
        case NODE_UNARY: {
            if (node->childCount < 1) break;
            GenerateValue(&node->children[0]);
            int32_t t = TopType();
            switch (node->value) {
                case TOK_NOT:
                    // Numbers and vars become bools first; bools and strings go in as they are.
                    // For an int this gives 0x03420000 and then 0x0E040000.
                    if (t == 0 || t == 1 || t == 2 || t == 3 || t == 5) {
                        PopAs(Bc::kBool);
                        PushType(Bc::kBool);
                        t = Bc::kBool;
                    }
                    Emit(0x0E000000u | static_cast<uint32_t>(t & 0xF) << 16);
                    break;
                case TOK_MINUS:
                    Emit(0x0D000000u | static_cast<uint32_t>(t & 0xF) << 16);
                    break;
                case TOK_BIT_NOT:
                    // Shares its opcode with the logical not, so the type in the word decides
                    // which one runs. A 64-bit integer is not narrowed here.
                    if (t == 0 || t == 1 || t == 5) {
                        PopAs(Bc::kInt);
                        PushType(Bc::kInt);
                        t = Bc::kInt;
                    }
                    Emit(0x0E000000u | static_cast<uint32_t>(t & 0xF) << 16);
                    break;
                default:
                    break;
            }
            break;
        }
        case NODE_BINARY:
            if (node->childCount < 2) break;
            Binary(node->value, &node->children[0], &node->children[1]);
            break;
        case NODE_CHAIN:
            // Each link takes the value so far (already on the stack after the first) as its
            // left operand.
            for (int32_t k = 1; k < node->childCount && !failed_; ++k) {
                const CodeNode& link = node->children[k];
                if (link.childCount < 1) break;
                Binary(link.value, k == 1 ? &node->children[0] : nullptr, &link.children[0]);
            }
            break;
        default:
            break;
    }
}

// One binary operator: the left operand is generated first, or is the value already on the
// stack when left is null (the links of a flat chain).
void VMGenerator::Binary(int32_t op, const CodeNode* left, const CodeNode* right) {
    uint32_t opcode = BinaryOpcode(op);
    // An operator without an instruction emits nothing, not even its operands.
    if (!opcode) return;
    // The test goes by token number, so renumbering the tokens between TOK_PLUS and TOK_MOD
    // changes which operands are converted.
    bool arithmetic = op >= TOK_PLUS && op <= TOK_MOD;
    bool bitwise = op == TOK_BIT_OR || op == TOK_BIT_AND || op == TOK_BIT_XOR || op == TOK_SHIFT_LEFT ||
                   op == TOK_SHIFT_RIGHT;
    // The operand on top of the stack made the type this operator takes.
    auto fix = [&]() {
        if (op == TOK_AND || op == TOK_OR || op == TOK_XOR) {
            MakeType(Bc::kBool);
        } else if (arithmetic) {
            if (TopType() == Bc::kBool) MakeType(Bc::kInt);
        } else if (bitwise) {
            MakeType(Bc::kInt);
        } else if (IsComparison(op)) {
            // Booleans compare as ints and 64-bit integers as doubles, so that every
            // pair is one the comparison takes.
            if (TopType() == Bc::kBool) MakeType(Bc::kInt);
            else if (TopType() == Bc::kLong) MakeType(Bc::kDouble);
        }
    };
    auto operand = [&](const CodeNode* child) {
        // A constant beyond 32 bits goes in as a double for the bitwise operators too, so
        // that it becomes the same 32-bit operand as in the compound assignments (out of
        // range is -2147483648, not the low 32 bits).
        GenerateValue(child, arithmetic || bitwise);
        fix();
    };
    // The left operand has to be fixed before the right one is pushed over it. In a - b + c the
    // second link passes null, and the result of a - b is fixed where it lies on the stack.
    if (left) operand(left);
    else fix();
    // The right operand is generated without a branch around it, so both sides of a logical
    // operator are evaluated.
    operand(right);
    int32_t r = PopType();
    int32_t l = PopType();
    // The left type goes in bits 20 to 23 and the right type in bits 16 to 19. For 5 + x these are
    // 2 and 5, and the result is a var because 16 bytes beat 4. On equal widths the left type
    // wins.
    Emit(opcode << 24 | static_cast<uint32_t>(l & 0xF) << 20 | static_cast<uint32_t>(r & 0xF) << 16);
    if (IsComparison(op)) {
        PushType(Bc::kBool);
    } else if (opcode == Bc::kMul && r == Bc::kString && l != Bc::kVar) {
        PushType(Bc::kString);  // a number times a text is a text
    } else {
        PushType(ValueSize(r) > ValueSize(l) ? r : l);
    }
}

// Instance (made an int) and index (made an int, [i, j] as i x 32000 + j) of a kind-7 target.
void VMGenerator::InstanceAndIndex(const CodeNode* target) {
    // Callers must make sure there is at least one child. The instance ends up below the index on
    // the machine's stack, but neither type stays on the type stack, so the caller finds that as
    // it left it.
    GenerateValue(&target->children[0]);
    MakeType(Bc::kInt);
    if (target->childCount >= 2) {
        GenerateValue(&target->children[1]);
        MakeType(Bc::kInt);
        if (target->childCount >= 3) {
            // For [2, 5] this computes 2 x 32000 + 5 = 64005. The multiplication must come before
            // the second subscript is generated, while the first is still on top.
            Emit(0xC0020000u);
            code_->WriteInt(32000);
            Emit(0x04220000u);
            GenerateValue(&target->children[2]);
            MakeType(Bc::kInt);
            Emit(0x08220000u);
            // The addition turns two ints into one, so one type is dropped.
            PopType();
        }
        PopType();
    }
    PopType();
}

// push.v or pop of a target whose instance and index are on the stack or in the word.
void VMGenerator::Reference(uint32_t opcodeWord, const CodeNode* target, bool read) {
    uint32_t id = static_cast<uint32_t>(target->value) & Bc::kVarIdMask;
    if (target->kind == NODE_SIMPLE_VARIABLE) {
        int32_t s = target->scope;
        // The instance must fit a signed 16-bit immediate. Numbers from kInstanceIdBase upwards
        // are stored as the distance from that base, with a flag to say so, which lets large ids
        // fit as well.
        bool fits = s < kInstanceIdBase ? (s >= -32768 && s <= 32767) : (s - kInstanceIdBase <= 32767);
        if (fits) {
            uint32_t ref = id | Bc::kVarInstImmediate | Bc::kVarNoIndex;
            int32_t imm = s;
            if (s >= kInstanceIdBase) {
                imm = s - kInstanceIdBase;
                ref |= Bc::kVarInstIdOffset;
            }
            Emit(opcodeWord | (static_cast<uint32_t>(imm) & 0xFFFFu));
            code_->WriteInt(static_cast<int32_t>(ref));
        } else {
            // Too large for the immediate: the instance goes on the stack.
            Emit(0xC0020000u);
            code_->WriteInt(s);
            Emit(opcodeWord);
            code_->WriteInt(static_cast<int32_t>(id | Bc::kVarNoIndex));
        }
    } else {
        Emit(opcodeWord);
        // The flag says that no index is on the stack. It must agree with InstanceAndIndex, which
        // pushes an index from two children on.
        code_->WriteInt(static_cast<int32_t>(id | (target->childCount >= 2 ? 0 : Bc::kVarNoIndex)));
    }
    if (read) PushType(Bc::kVar);
}

void VMGenerator::Read(const CodeNode* target) {
    if (target->kind == NODE_VARIABLE) {
        if (target->childCount < 1) return;
        InstanceAndIndex(target);
    }
    Reference(0xC0050000u, target, true);
}

// The value must already be on the machine's stack, with its type popped and passed in. The
// instance and index go on top of it. An int value gives the word 0x41250000 and a var 0x41550000.
void VMGenerator::Store(const CodeNode* target, int32_t valueType) {
    if (target->kind == NODE_VARIABLE) {
        if (target->childCount < 1) return;
        InstanceAndIndex(target);
    }
    Reference(0x41050000u | static_cast<uint32_t>(valueType & 0xF) << 20, target, false);
}

void VMGenerator::Condition(const CodeNode* node) {
    GenerateValue(node);
    PopAs(Bc::kBool);
}

void VMGenerator::Assignment(const CodeNode* node) {
    if (node->childCount < 2) return;
    const CodeNode* target = &node->children[0];
    const CodeNode* value = &node->children[1];
    if (target->kind != NODE_VARIABLE && target->kind != NODE_SIMPLE_VARIABLE) return;
    int32_t op = node->value;
    if (op == TOK_ASSIGN) {
        // In a plain assignment the value is evaluated before the instance and index of the
        // target. The compound forms below read the target first. A 64-bit constant keeps its
        // integer type here.
        GenerateValue(value);
        Store(target, PopType());
        return;
    }
    uint32_t opcode;
    bool bitwise = false;
    switch (op) {
        case TOK_ASSIGN_PLUS: opcode = Bc::kAdd; break;
        case TOK_ASSIGN_MINUS: opcode = Bc::kSub; break;
        case TOK_ASSIGN_TIMES: opcode = Bc::kMul; break;
        case TOK_ASSIGN_DIVIDE: opcode = Bc::kDiv; break;
        case TOK_ASSIGN_OR: opcode = Bc::kOr; bitwise = true; break;
        case TOK_ASSIGN_AND: opcode = Bc::kAnd; bitwise = true; break;
        case TOK_ASSIGN_XOR: opcode = Bc::kXor; bitwise = true; break;
        default: return;
    }
    // A target whose instance or index calls a function is evaluated once: its instance
    // and index go into hidden locals that both the read and the store use.
    CodeNode temp{};
    CodeNode tempChildren[3]{};
    bool once = target->kind == NODE_VARIABLE && HasCall(target);
    if (once) {
        // HasCall found a call somewhere below the target, so there is at least one child, as
        // InstanceAndIndex requires.
        InstanceAndIndex(target);  // leaves instance and (maybe) index on the VM stack
        bool indexed = target->childCount >= 2;
        if (indexed) {
            // The index lies on top and so is popped first, then the instance. The low half 0xFFF9
            // is -7 as a signed 16-bit immediate; it must name the same scope as kInstLocal below,
            // or the reads would miss the stored values.
            Emit(0x4125FFF9u);  // pop.v.i local
            code_->WriteInt(static_cast<int32_t>(static_cast<uint32_t>(TempIndexId()) | Bc::kVarInstImmediate | Bc::kVarNoIndex));
        }
        Emit(0x4125FFF9u);
        code_->WriteInt(static_cast<int32_t>(static_cast<uint32_t>(TempInstanceId()) | Bc::kVarInstImmediate | Bc::kVarNoIndex));
        temp.kind = NODE_VARIABLE;
        temp.value = target->value;
        // A target with two subscripts also gets only two children, since its index local already
        // holds the combined number. A third child would make InstanceAndIndex multiply by 32000
        // again.
        temp.childCount = indexed ? 2 : 1;
        temp.children = tempChildren;
        tempChildren[0].kind = NODE_SIMPLE_VARIABLE;
        tempChildren[0].value = TempInstanceId();
        tempChildren[0].scope = kInstLocal;
        tempChildren[1].kind = NODE_SIMPLE_VARIABLE;
        tempChildren[1].value = TempIndexId();
        tempChildren[1].scope = kInstLocal;
        target = &temp;
    }
    Read(target);
    // The value stays on the machine's stack as the left operand. Its type can be forgotten
    // because a read yields a var, which the operator word below states as a fixed 5.
    PopType();
    GenerateValue(value, true);
    int32_t c = PopType();
    if (!bitwise) {
        if (c == Bc::kBool) {
            // The conversion from bool (4) to int (2), the same word that ConvWord(4, 2) returns.
            Emit(0x03240000u);
            c = Bc::kInt;
        }
    } else if (c != Bc::kInt && c != Bc::kLong) {
        Emit(ConvWord(c, Bc::kInt));
        c = Bc::kInt;
    }
    // Left operand var, right operand c: adding an int constant puts 0x52 in the type byte. The
    // result is a var, which is what Store is told.
    Emit(opcode << 24 | 0x00500000u | static_cast<uint32_t>(c & 0xF) << 16);
    Store(target, Bc::kVar);
}

void VMGenerator::Loop(const CodeNode* node) {
    VMLabel end, repeat, start, cont;
    end.name = "End";
    repeat.name = "Repeat";
    start.name = "Start";
    VMLabel* savedBreak = break_;
    VMLabel* savedContinue = continue_;
    size_t savedDepth = continueSwitchDepth_;
    // Makes the labels the targets of break and continue. They are locals of Loop, so the old
    // pointers have to be restored before it returns, and the child count checks that return early
    // must stay ahead of this call. The recorded switch depth lets continue discard only the
    // switch values opened inside this loop.
    auto enter = [&](VMLabel* c, VMLabel* b) {
        c->enclosing = continue_;
        b->enclosing = break_;
        continue_ = c;
        break_ = b;
        continueSwitchDepth_ = switchTypes_.size();
    };
    const CodeNode* ch = node->children;
    switch (node->kind) {
        case NODE_WHILE:
            if (node->childCount < 2) return;
            enter(&repeat, &end);
            DefineLabel(&repeat);
            Condition(&ch[0]);
            EmitBranch(Bc::kBf, &end);
            GenerateStatement(&ch[1]);
            EmitBranch(Bc::kB, &repeat);
            DefineLabel(&end);
            break;
        case NODE_DO:
            if (node->childCount < 2) return;
            enter(&cont, &end);
            DefineLabel(&repeat);
            GenerateStatement(&ch[0]);
            DefineLabel(&cont);
            Condition(&ch[1]);
            // The loop goes back while the condition is false and ends once it is true. A continue
            // lands on the condition, not on the start of the body.
            EmitBranch(Bc::kBf, &repeat);
            DefineLabel(&end);
            break;
        case NODE_FOR:
            if (node->childCount < 4) return;
            // The initial statement comes before enter, so it runs once and any break or continue
            // in it still belongs to the surrounding code.
            GenerateStatement(&ch[0]);
            enter(&repeat, &end);
            DefineLabel(&start);
            Condition(&ch[1]);
            EmitBranch(Bc::kBf, &end);
            // The body is child 3 and the step is child 2, so the code order differs from the
            // child order. A continue jumps to the step; going to the condition would skip the
            // step.
            GenerateStatement(&ch[3]);
            DefineLabel(&repeat);
            GenerateStatement(&ch[2]);
            EmitBranch(Bc::kB, &start);
            DefineLabel(&end);
            break;
        case NODE_REPEAT:
            if (node->childCount < 2) return;
            GenerateValue(&ch[0]);
            // The count stays on the machine's stack for the whole loop, though the type stack no
            // longer lists it. The body must leave the stack as it found it, or the countdown
            // would work on the wrong value.
            PopAs(Bc::kInt);
            // Tests a copy of the count against 0 before the first pass. The loop below tests only
            // after the body, so without this a count of 0 would still run it once.
            Emit(0x82020000u);
            Emit(0xC0020000u);
            code_->WriteInt(0);
            Emit(0x12220000u);
            EmitBranch(Bc::kBt, &end);
            enter(&cont, &end);
            DefineLabel(&repeat);
            GenerateStatement(&ch[1]);
            DefineLabel(&cont);
            // Takes 1 from the count, then converts a copy to bool for the branch. From 3 the
            // count goes to 2, 1 and 0, which gives three passes.
            Emit(0xC0020000u);
            code_->WriteInt(1);
            Emit(0x09220000u);
            Emit(0x82020000u);
            Emit(0x03420000u);
            EmitBranch(Bc::kBt, &repeat);
            DefineLabel(&end);
            // Drops the count. The early skip, a break and the normal end all arrive here with it
            // still on the stack, so one discard serves them all.
            Emit(0x9F020000u);
            break;
        default:
            break;
    }
    break_ = savedBreak;
    continue_ = savedContinue;
    continueSwitchDepth_ = savedDepth;
}

// Runs the body for each instance selected by the value. Both a continue and the end of the body
// reach popEnv, which goes on with the next instance or leaves the loop.
void VMGenerator::With(const CodeNode* node) {
    if (node->childCount < 2) return;
    GenerateValue(&node->children[0]);
    PopAs(Bc::kInt);
    VMLabel popEnv, end, start, cleanUp;
    popEnv.name = "PopEnv";
    end.name = "End";
    start.name = "Start";
    cleanUp.name = "CleanUpEnd";
    VMLabel* savedBreak = break_;
    VMLabel* savedContinue = continue_;
    size_t savedDepth = continueSwitchDepth_;
    popEnv.enclosing = continue_;
    end.enclosing = break_;
    continue_ = &popEnv;
    break_ = &end;
    continueSwitchDepth_ = switchTypes_.size();
    EmitBranch(Bc::kPushEnv, &popEnv);
    DefineLabel(&start);
    GenerateStatement(&node->children[1]);
    DefineLabel(&popEnv);
    EmitBranch(Bc::kPopEnv, &start);
    // Can be decided only after the body is generated, since break statements inside it raise the
    // count. A break needs the special word to clean up the environment; the normal exit has
    // finished that already and must jump over it.
    if (end.uses > 0) {
        EmitBranch(Bc::kB, &cleanUp);
        DefineLabel(&end);
        Emit(Bc::kPopEnvBreakWord);
        DefineLabel(&cleanUp);
    } else {
        DefineLabel(&end);
    }
    break_ = savedBreak;
    continue_ = savedContinue;
    continueSwitchDepth_ = savedDepth;
}

void VMGenerator::Switch(const CodeNode* node) {
    if (node->childCount < 1) return;
    // The value stays on the machine's stack until the end of the switch. Its type goes into
    // switchTypes_ so that a continue leaving the switch can discard it.
    GenerateValue(&node->children[0]);
    int32_t c = PopType();
    VMLabel end;
    end.name = "End";
    end.enclosing = break_;
    VMLabel* savedBreak = break_;
    // Only break is redirected; a continue inside the switch still belongs to the enclosing loop.
    break_ = &end;
    switchTypes_.push_back(c);
    int32_t n = node->childCount;
    // Sized once and never grown, because noted keeps pointers to its elements. Element 0 belongs
    // to the switch value and is unused.
    std::vector<VMLabel> clauses(static_cast<size_t>(n));
    for (int32_t i = 1; i < n && !failed_; ++i) {
        const CodeNode* ch = &node->children[i];
        VMLabel& clause = clauses[static_cast<size_t>(i)];
        if (ch->kind == NODE_CASE || ch->kind == NODE_CASE_CONSTANT) {
            if (ch->childCount < 1) continue;
            clause.name = "Switch Clause";
            // The comparison consumes its operands, so each case works on a fresh copy of the
            // switch value.
            Emit(0x82000000u | static_cast<uint32_t>(c & 0xF) << 16);
            GenerateValue(&ch->children[0]);
            int32_t k = PopType();
            Emit(0x13000000u | static_cast<uint32_t>(c & 0xF) << 20 | static_cast<uint32_t>(k & 0xF) << 16);
            EmitBranch(Bc::kBt, &clause);
        } else if (ch->kind == NODE_DEFAULT) {
            clause.name = "Switch Default";
            EmitBranch(Bc::kB, &clause);
        }
    }
    EmitBranch(Bc::kB, &end);
    std::vector<VMLabel*> noted;
    for (int32_t i = 1; i < n && !failed_; ++i) {
        const CodeNode* ch = &node->children[i];
        if (ch->kind == NODE_CASE || ch->kind == NODE_CASE_CONSTANT || ch->kind == NODE_DEFAULT) {
            // Labels are gathered until a statement follows, so two case labels in a row lead to
            // the same code. No branch is placed between clauses, and execution falls through
            // until a break.
            noted.push_back(&clauses[static_cast<size_t>(i)]);
            continue;
        }
        for (VMLabel* l : noted) DefineLabel(l);
        noted.clear();
        GenerateStatement(ch);
    }
    DefineLabel(&end);
    for (VMLabel* l : noted) {
        // Labels that no statement follows lead to the end.
        l->position = end.position;
        DefineLabel(l);
    }
    // Drops the switch value. It comes after the end label because a break and the fall out of the
    // last clause both arrive with the value still on the stack.
    Emit(0x9F000000u | static_cast<uint32_t>(c & 0xF) << 16);
    switchTypes_.pop_back();
    break_ = savedBreak;
}

// Emits one statement. A block gets no debug pair of its own, since its statements record theirs.
void VMGenerator::GenerateStatement(const CodeNode* node) {
    if (failed_ || !node) return;
    if (node->kind != NODE_BLOCK) Pair(node->position);
    switch (node->kind) {
        case NODE_BLOCK:
            for (int32_t i = 0; i < node->childCount && !failed_; ++i) GenerateStatement(&node->children[i]);
            break;
        case NODE_FUNCTION:
            GenerateValue(node);
            // A call used as a statement still yields a var, which has to be discarded or the
            // stack would grow with each call.
            PopType();
            Emit(0x9F050000u);
            break;
        case NODE_IF: {
            if (node->childCount < 2) break;
            VMLabel elseL, end;
            elseL.name = "Else";
            end.name = "End";
            Condition(&node->children[0]);
            EmitBranch(Bc::kBf, &elseL);
            GenerateStatement(&node->children[1]);
            bool hasElse = node->childCount >= 3;
            // Jumps over the else part, and must be emitted before elseL is defined so that a
            // false condition lands behind it.
            if (hasElse) EmitBranch(Bc::kB, &end);
            DefineLabel(&elseL);
            if (hasElse) GenerateStatement(&node->children[2]);
            DefineLabel(&end);
            break;
        }
        case NODE_WHILE:
        case NODE_DO:
        case NODE_FOR:
        case NODE_REPEAT:
            Loop(node);
            break;
        case NODE_WITH:
            With(node);
            break;
        case NODE_SWITCH:
            Switch(node);
            break;
        case NODE_EXIT:
            Emit(Bc::kExitWord);
            break;
        case NODE_BREAK:
            if (break_) {
                // The count tells With whether its cleanup for a break is needed. A break outside
                // any loop, with or switch emits nothing.
                ++break_->uses;
                EmitBranch(Bc::kB, break_);
            }
            break;
        case NODE_CONTINUE:
            if (continue_) {
                // Discards the values of the switches being left, innermost first, so that the
                // loop finds its own data on top again. With two nested switches inside a loop,
                // two values go. switchTypes_ itself is not popped, because the code after the
                // continue still lies inside those switches.
                for (size_t i = switchTypes_.size(); i > continueSwitchDepth_; --i)
                    Emit(0x9F000000u | static_cast<uint32_t>(switchTypes_[i - 1] & 0xF) << 16);
                EmitBranch(Bc::kB, continue_);
            }
            break;
        case NODE_RETURN:
            if (node->childCount >= 1) GenerateValue(&node->children[0]);
            PopAs(Bc::kVar);
            Emit(Bc::kRetWord);
            break;
        case NODE_GLOBALVAR:
            // Takes effect while the code is being generated and emits no instruction.
            for (int32_t i = 0; i < node->childCount; ++i) Variable_Global_Declare(node->children[i].value);
            break;
        case NODE_ASSIGN:
            Assignment(node);
            break;
        default:
            break;
    }
}

bool VM_Generate(CCode* code, CodeNode* root, bool program, VMBuffer** bytecode, VMBuffer** debugPairs) {
    // Both buffers start at 16 bytes and grow as needed. The generator lives only for this call,
    // so its destructor frees whatever Finish did not hand over.
    VMGenerator gen(16, 16, code);
    if (program) gen.GenerateProgram(root);
    else gen.GenerateExpression(root);
    return gen.Finish(bytecode, debugPairs);
}

