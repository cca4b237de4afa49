// A small assembler for the player's instruction word (Files/Code/Bytecode.h). Variable,
// function and string operands are kept symbolic: the game writer turns them into reference
// chains and string indices when it lays out the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Bytecode.h"

namespace tavw {

// Where a variable's instance comes from.
struct VarInstance {
    enum Kind { kImmediate, kStack };
    Kind kind = kImmediate;
    int32_t value = -1;  // special code (-1 self ... -7 local), object index, or instance id

    static VarInstance Self() { return {kImmediate, -1}; }
    static VarInstance Other() { return {kImmediate, -2}; }
    static VarInstance Global() { return {kImmediate, -5}; }
    static VarInstance Of(int32_t v) { return {kImmediate, v}; }
    static VarInstance FromStack() { return {kStack, 0}; }
};

class Asm {
public:
    struct Reference {
        std::string name;
        uint32_t offset;  // byte offset of the referencing instruction
    };
    struct StringUse {
        std::string text;
        uint32_t offset;  // byte offset of the push.s instruction
    };
    using Label = int32_t;

    uint32_t Here() const { return static_cast<uint32_t>(words_.size() * 4); }

    Asm& Word(uint32_t w);
    // An instruction without operand.
    Asm& Op(uint32_t op, uint32_t t1 = 0, uint32_t t2 = 0, int32_t imm = 0);
    Asm& PushE(int16_t v);
    Asm& PushI(int32_t v);
    Asm& PushL(int64_t v);
    Asm& PushD(double v);
    Asm& PushF(float v);
    Asm& PushB(bool v);
    // A string operand: the text becomes an entry of the string chunk, the operand its index.
    Asm& PushS(const std::string& text);
    // A string operand holding this index as it is.
    Asm& PushSIndex(uint32_t index);
    Asm& PushV(const std::string& name, VarInstance inst = VarInstance::Self(), bool indexed = false);
    Asm& Pop(const std::string& name, uint32_t valueType, VarInstance inst = VarInstance::Self(), bool indexed = false);
    Asm& Call(const std::string& name, int32_t argc);
    Asm& Popz(uint32_t type) { return Op(Bc::kPopz, type); }
    Asm& Dup(uint32_t type) { return Op(Bc::kDup, type); }
    Asm& Conv(uint32_t from, uint32_t to) { return Op(Bc::kConv, from, to); }
    // A two-operand operator: tRight is the type of the top value, tLeft the one below it.
    Asm& Binary(uint32_t op, uint32_t tRight, uint32_t tLeft) { return Op(op, tRight, tLeft); }
    Asm& Exit() { return Word(Bc::kExitWord); }
    Asm& Ret() { return Word(Bc::kRetWord); }

    Label NewLabel();
    Asm& Bind(Label l);
    Asm& Branch(uint32_t op, Label target);  // b, bt, bf, pushenv, popenv
    Asm& PopEnvBreak() { return Word(Bc::kPopEnvBreakWord); }

    // Resolves the branches; false (with a message) when a label was never bound or a branch
    // does not fit its 24-bit word offset.
    bool Finish(std::string* error);

    // For words made elsewhere (the bytecode generator): declare that the instruction at byte
    // offset refers to this variable, function or text, so the writer links it like its own.
    void MarkVariable(const std::string& name, uint32_t offset) { vars_.push_back({name, offset}); }
    void MarkFunction(const std::string& name, uint32_t offset) { funcs_.push_back({name, offset}); }
    void MarkString(const std::string& text, uint32_t offset) { strings_.push_back({text, offset}); }

    const std::vector<uint32_t>& Words() const { return words_; }
    std::vector<uint32_t>& Words() { return words_; }
    const std::vector<Reference>& Variables() const { return vars_; }
    const std::vector<Reference>& Functions() const { return funcs_; }
    const std::vector<StringUse>& Strings() const { return strings_; }

    // One line of assembler text (a label "name:", an instruction, or blank / comment after ';').
    bool AssembleLine(const std::string& line, std::string* error);
    // Several lines separated by '\n'; the error names the line.
    bool Assemble(const std::string& text, std::string* error);

private:
    Asm& VarOp(uint32_t word, const std::string& name, VarInstance inst, bool indexed);
    Label NamedLabel(const std::string& name);

    std::vector<uint32_t> words_;
    std::vector<Reference> vars_;
    std::vector<Reference> funcs_;
    std::vector<StringUse> strings_;
    std::vector<int64_t> labels_;  // bound byte offset, -1 while unbound
    struct Fix {
        size_t word;
        Label label;
    };
    std::vector<Fix> fixes_;
    std::vector<std::pair<std::string, Label>> names_;
    std::string error_;
};

}  // namespace tavw
