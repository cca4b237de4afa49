// The bytecode generator: the code tree of a compiled unit (after the post-pass) becomes
// the instruction words that the VM runs.
#pragma once
#include <cstdint>
#include <cstddef>
#include <vector>

#include "Files/Code/Code_Tree.h"
#include "Files/Code/VMBuffer.h"

class CCode;

// A growable word buffer; once finished it serves as a plain VMBuffer.
class VMWriteBuffer : public VMBuffer {
public:
    explicit VMWriteBuffer(int32_t capacity);
    ~VMWriteBuffer() override = default;

    void Reserve(int64_t n);
    void WriteWords(int32_t n, const uint32_t* words);
    void WriteInt(int32_t i);
    void WriteDouble(double d);
    void WriteInt64(int64_t l);
    int32_t Written() const { return written_; }
    // Rewrites the word at a byte offset already written.
    void Patch(int32_t offset, uint32_t word);
    uint32_t WordAt(int32_t offset) const;
    // The size becomes the number of bytes written.
    void Finish() { size = written_; }
    // The memory ceiling refused the buffer or its growth (reported there): nothing more is
    // written, and the code is not to be used.
    bool Refused() const { return refused_; }

private:
    int32_t written_ = 0;
    int32_t capacity_ = 0;
    bool refused_ = false;
};

struct VMLabel {
    VMLabel* enclosing = nullptr;
    const char* name = "";
    int32_t position = 0;
    std::vector<int32_t> fixups;  // byte offsets of branch words waiting for the label
    bool defined = false;
    int32_t uses = 0;             // `break` statements that jumped here
};

class VMGenerator {
public:
    static constexpr int32_t kTypeStackCapacity = 1024;

    VMGenerator(int32_t codeCapacity, int32_t debugCapacity, CCode* unit = nullptr);
    ~VMGenerator();
    VMGenerator(const VMGenerator&) = delete;
    VMGenerator& operator=(const VMGenerator&) = delete;

    void GenerateProgram(const CodeNode* root);
    void GenerateExpression(const CodeNode* root);
    // Hands both buffers to the caller (who owns them from then on). False when the tree
    // was too deep for the type stack; a compile error was then recorded.
    bool Finish(VMBuffer** code, VMBuffer** debug);
    bool Failed() const { return failed_; }

    void GenerateStatement(const CodeNode* node);
    void GenerateValue(const CodeNode* node, bool int64AsDouble = false);
    void Binary(int32_t op, const CodeNode* left, const CodeNode* right);
    void EmitBranch(uint32_t opcode, VMLabel* label);
    void DefineLabel(VMLabel* label);

private:
    void Emit(uint32_t word) { code_->WriteWords(1, &word); }
    void PushType(int32_t t);
    int32_t PopType();
    int32_t TopType() const { return top_ > 0 ? types_[top_ - 1] : 15; }
    // Pops the top type and converts to t unless it is t already.
    void PopAs(int32_t t);
    void MakeType(int32_t t) { PopAs(t); PushType(t); }
    void Condition(const CodeNode* node);
    void Read(const CodeNode* target);
    void Store(const CodeNode* target, int32_t valueType);
    void InstanceAndIndex(const CodeNode* target);
    void Reference(uint32_t opcodeWord, const CodeNode* target, bool read);
    void Assignment(const CodeNode* node);
    void Loop(const CodeNode* node);
    void Switch(const CodeNode* node);
    void With(const CodeNode* node);
    void Fail(int32_t position, const char* message);
    void Pair(int32_t position);

    VMWriteBuffer* code_;
    VMWriteBuffer* debug_;
    int32_t* types_;
    int32_t top_ = 0;
    int32_t capacity_ = kTypeStackCapacity;
    int32_t deepest_ = 0;
    VMLabel* continue_ = nullptr;
    VMLabel* break_ = nullptr;
    // Types of the switch values on the VM stack, and how many of them the innermost
    // continue target had when it was set (a continue drops the ones above).
    std::vector<int32_t> switchTypes_;
    size_t continueSwitchDepth_ = 0;
    CCode* unit_;
    bool failed_ = false;
};

// Generates a unit's tree (a program or an expression) for the compile driver; answers false
// after recording a compile error. The debug pairs stay empty (code compiled while the game
// runs has none) unless a game writer asked for them with VM_Generate_SetDebugPairs.
bool VM_Generate(CCode* code, CodeNode* root, bool program, VMBuffer** bytecode, VMBuffer** debugPairs);
// On: every statement gets a debug pair (its first instruction's offset, its source position),
// so that a game file's debug information can name source lines.
void VM_Generate_SetDebugPairs(bool on);

