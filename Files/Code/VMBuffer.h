// A bytecode or debug-pair buffer: a size in bytes and the data. The bytecode writer of the
// generator derives from it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VariableNode;
struct VMScriptInfo;

// What the VM keeps for one instruction that reads or writes a local: the local's node as the
// last run of the code found it (good while `stamp` names that run's locals), and, for the
// steps and tests of a local against a constant, the constant and where to go on.
struct VMSite {
    VariableNode* node = nullptr;
    uint64_t stamp = 0;  // 0: nothing kept
    double k = 0;        // the step (negative for -=) or the constant compared with
    int32_t next = 0;    // the offset after the step, or after the test when its branch is not taken
    int32_t taken = 0;   // for a test: where the branch goes
    uint32_t op = 0;     // for a test: the comparison
    bool branchIfTrue = false;
    // For the step of a loop that goes straight on to a test of the same local: the test's
    // constant and where to go when it holds or fails.
    double limit = 0;
    int32_t onTrue = 0, onFalse = 0;
    // For the first of the pushes of locals before a built-in's call (their sites follow each
    // other): the stamp under which every one of those sites keeps its node, so that the call
    // asks one stamp for all of them.
    uint64_t callStamp = 0;
};

// A number pushed as a constant, as the fused handlers that take it read it: its value (the
// operand of push.e, .i, .d or .l made double) and the offset just past its push.
struct VMConstant {
    double value = 0;
    int32_t after = 0;
    // For the call of a script that takes the result (kHArgumentCall): the script as the table
    // last answered when it could be called, good while the table's count is calleeEpoch.
    uint64_t calleeEpoch = 0;
    const VMScriptInfo* callee = nullptr;
};

// A statement `x = <arithmetic>` (or `x += ...`) on locals, constants, plain variables and
// array elements, into any of them, run as one step: the locals are loaded once,
// the operators run on plain numbers in the order the instructions give them, and the
// result is stored. Anything that is missing or not a number, a bad index or a divisor near
// zero sends the statement back to its instructions, which have done nothing yet.
struct VMExpr {
    static constexpr int kMaxLocals = 6, kMaxConstants = 6, kMaxOps = 8, kMaxArrays = 4;
    // Operand numbers: locals, then constants, then the operators' results.
    static constexpr int kConstBase = kMaxLocals, kTempBase = kMaxLocals + kMaxConstants;
    static constexpr int kSlots = kTempBase + kMaxOps;
    // The steps of the program: each local loaded, the operators and array reads, the store.
    enum Code : uint8_t {
        kLoad, kAdd, kSub, kMul, kDiv, kRem, kMod, kDivChecked, kRemChecked, kModChecked,
        kElement,        // d := array[a]
        kElement2,       // d := array[a, b]
        kStore,          // local a := b
        kStoreElement,   // array[a] := b
        kStoreElement2,  // array[a, d] := b
        kVariable,       // d := a variable of self, global or the unspecified instance
        kStoreVariable,  // that variable := b
        // The same steps with an operand that the step just before has computed, read from
        // where that step left it in a register rather than back from its slot (X: a, Y: b;
        // the stores' value is b). Every step still writes its slot.
        kAddX, kSubX, kSubY, kMulX, kDivX, kDivY, kRemX, kRemY, kModX,
        kDivCheckedX, kDivCheckedY, kRemCheckedX, kRemCheckedY, kModCheckedX, kModCheckedY,
        kElementX, kElement2X, kStoreX, kStoreElementX, kStoreElement2X, kStoreVariableX,
    };
    struct Op {
        uint8_t code;
        uint8_t a, b;   // operands: a local (kLoad, kStore), or slots
        uint8_t d;      // the slot written (or the second index of kStoreElement2)
        uint8_t array;  // the array or variable of an element or variable step
    };
    // A user variable of self, global or the instance a plain name finds: an array, or a
    // variable read or written whole.
    struct Array {
        int32_t inst;
        int32_t id;
    };
    int32_t next = 0;                  // the offset after the store
    // When the statement is the whole body of a loop whose step and test (a kHForLoop) follow
    // it: the step's offset, and which of the statement's locals the loop steps; the loop
    // then turns without leaving the statement. -1: not such a body.
    int32_t loopAt = -1;
    int8_t loopLocal = -1;
    uint8_t loopOp = 0;       // the test's comparison
    int32_t loopExit = 0;     // where the loop goes on when the test fails
    double loopStep = 0, loopLimit = 0;
    int32_t ids[kMaxLocals] = {};      // the locals, by variable id
    uint8_t localCount = 0, constCount = 0, opCount = 0, arrayCount = 0;  // opCount: operators and reads
    uint64_t stamp = 0;                // the run of the locals whose nodes are kept (0: none)
    VariableNode* nodes[kMaxLocals] = {};
    Array arrays[kMaxArrays] = {};
    Op program[kMaxLocals + kMaxOps + 1] = {};
    // The constants in their slots; the other slots are the program's scratch (one statement
    // never runs inside itself).
    double slots[kSlots] = {};
};

// A call of a built-in that keeps to its arguments (see BuiltinFunction) whose arguments are
// all pushed right before it, each by a push of a plain variable or of a constant: the call
// is made with the values read from where they lie, none copied. A text constant lends the
// text kept here with its length; a variable lends its own value, which nothing can change
// while such a routine runs.
struct VMBuiltinCall {
    enum Form : uint8_t { kNumber, kText, kVariable };
    struct Arg {
        uint8_t form = kNumber;
        int32_t at = 0;          // kVariable: the push's offset (its word names the variable)
        uint32_t text = 0;       // kText: the text's number in the code's table of texts
        double k = 0;            // kNumber: the real the push and its conversion make
    };
    int32_t function = -1;       // the built-in's number in the function registry
    int32_t argc = 0;
    int32_t next = 0;            // the offset after the call
    Arg args[16];                // args[0] the first argument, pushed last
};

// A script whose code only works with numbers: it reads its arguments and constants, adds,
// subtracts, multiplies and compares them, branches forward, calls scripts of its own kind and
// returns a number (`return argument0 + argument1;`, a recursive fib). A call of it from the
// VM, when its arguments are real numbers, runs on plain numbers without frames or registers
// while counting the stack room the frames would take. Nothing such code does can be seen
// from outside, so when that room runs short the call is simply made again the usual way,
// which then stops where it always did.
struct VMPure {
    static constexpr int kMaxDepth = 16;  // the most numbers it holds at once
    enum Code : uint8_t {
        kArgument, kConstant, kAdd, kSub, kMul, kTest, kBranch, kCall, kReturn, kReturnZero,
        kArgumentOp,    // an argument, a constant and an operator on the two, as one op
        kTestArgument,  // an argument, a constant and the test of the two, as one op
        kArgumentArgument,  // two arguments and an operator on them, as one op
    };
    struct Op {
        uint8_t code = 0;
        uint8_t cmp = 0;      // kTest, kTestArgument: the comparison; kArgumentOp, kArgumentArgument: the operator (kAdd...)
        bool ifTrue = false;  // kTest, kTestArgument: branches when the comparison holds
        uint8_t n = 0;        // kCall: the arguments
        int32_t target = 0;   // kTest, kBranch: the op branched to; kCall: the script's index
        int32_t id = 0;       // kArgument...: the argument's variable (kArgumentArgument: the first)
        int32_t id2 = 0;      // kArgumentArgument: the second argument's variable
        int32_t bytes = 0;    // kCall: the stack bytes in use at the call, its arguments included
        double k = 0;         // kConstant
        const class VMBuffer* callee = nullptr;  // kCall: the script's code under readyEpoch
    };
    bool found = false;
    int32_t maxBytes = 0;  // the most stack bytes the code holds below its frame
    int32_t argumentsRead = 0;  // 1 + the highest argument register the code reads
    bool single = false;        // the code is one operation on its arguments, returned
    // Every script reachable from this one is of this kind (and its calls' callees are found)
    // while the script table has not moved from readyEpoch; some is not under refusedEpoch.
    uint64_t readyEpoch = 0, refusedEpoch = 0;
    std::vector<Op> ops;
};

class VMBuffer {
public:
    VMBuffer() = default;
    // owned: the buffer frees data (a memory-manager block) when it goes; otherwise the data
    // belongs to someone else (for example the game file's code chunk).
    VMBuffer(uint8_t* data, int32_t size, bool owned) : size(size), data(data), owned(owned) {}
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    int32_t size = 0;
    uint8_t* data = nullptr;
    bool owned = true;
    // Debug pairs: the line (from 0) their source text's first line stands at, which the
    // lines counted in the text are added to (a piece of a longer text, such as a game
    // description, keeps its lines without the lines above it).
    int32_t firstLine = 0;
    // Whether the VM has checked the code (0 not yet, 1 accepted, -1 refused); whoever
    // rewrites the bytes sets it back to 0.
    mutable int8_t verified = 0;
    // Whether the code can reach a local at all (a local named in an instruction, or an
    // instance taken from the stack, which may turn out to be the locals): a script whose
    // code cannot runs without a locals list of its own. Found when the code is checked.
    mutable bool usesLocals = true;
    // The VM's handler choice for the instruction at each byte offset, made when the code is checked.
    mutable std::vector<uint8_t> decoded;
    // The kept sites of the instructions that touch locals; an instruction's site, as a byte
    // offset into the table, is in the decoded bytes of its operand word (the first site, at 0,
    // never keeps anything).
    mutable std::vector<VMSite> sites;
    // The statements run as one step, their number in the three decoded bytes after the
    // handler byte of their first instruction.
    mutable std::vector<VMExpr> exprs;
    // The constants of the fused handlers that take one, their number in the three decoded
    // bytes after the handler byte.
    mutable std::vector<VMConstant> constants;
    // The calls made with their arguments where they lie, their number in the three decoded
    // bytes after the handler byte of their first push, and the texts they lend.
    mutable std::vector<VMBuiltinCall> builtinCalls;
    mutable std::vector<std::string> texts;
    // Found when the code is checked.
    mutable VMPure pure;
};
