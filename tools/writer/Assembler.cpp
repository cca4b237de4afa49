/*
 * Builds code as a growing list of 32-bit words, either from direct calls or from lines of text.
 * The emitters append words and note, by the byte offset of the instruction, which variable,
 * function or text it refers to, so that the link can be made later. Branches go in with distance
 * 0 and are queued until Finish knows where the labels ended up, so Finish has to run after the
 * last Bind and before the words are used. The text form cuts a line into pieces and calls the
 * same emitters, so both ways give the same encoding.
 */
#include "writer/Assembler.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace tavw {

// Returning the object lets an operand follow its instruction in one chained expression, as in
// Op(...).Word(...).
Asm& Asm::Word(uint32_t w) {
    words_.push_back(w);
    return *this;
}

Asm& Asm::Op(uint32_t op, uint32_t t1, uint32_t t2, int32_t imm) { return Word(Bc::Make(op, t1, t2, imm)); }

Asm& Asm::PushE(int16_t v) { return Op(Bc::kPush, Bc::kImm, 0, v); }
Asm& Asm::PushI(int32_t v) { return Op(Bc::kPush, Bc::kInt).Word(static_cast<uint32_t>(v)); }
// The low half goes first: 1 << 32 becomes the words 0 and 1. The value is made unsigned before
// the shift, so a negative number gives its plain bit pattern, -2 giving 0xFFFFFFFE and
// 0xFFFFFFFF.
Asm& Asm::PushL(int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    return Op(Bc::kPush, Bc::kLong).Word(static_cast<uint32_t>(u)).Word(static_cast<uint32_t>(u >> 32));
}
// The bit pattern is copied, not converted, and split like a long: 1.0 is 0x3FF0000000000000, so
// the words are 0 and 0x3FF00000.
Asm& Asm::PushD(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return Op(Bc::kPush, Bc::kDouble).Word(static_cast<uint32_t>(u)).Word(static_cast<uint32_t>(u >> 32));
}
Asm& Asm::PushF(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return Op(Bc::kPush, Bc::kFloat).Word(u);
}
Asm& Asm::PushB(bool v) { return Op(Bc::kPush, Bc::kBool).Word(v ? 1u : 0u); }

Asm& Asm::PushS(const std::string& text) {
    // Here() has to be read before Op appends anything, since the recorded offset is that of the
    // instruction and not of its operand. The 0 that follows holds the place of the string index.
    strings_.push_back({text, Here()});
    return Op(Bc::kPush, Bc::kString).Word(0);
}
Asm& Asm::PushSIndex(uint32_t index) { return Op(Bc::kPush, Bc::kString).Word(index); }

// Shared by PushV and Pop: writes the instruction with the instance in its low 16 bits, then a
// reference word whose flags tell how to read that instance. An instance from the stack sets no
// flag and leaves the immediate 0.
Asm& Asm::VarOp(uint32_t word, const std::string& name, VarInstance inst, bool indexed) {
    uint32_t ref = indexed ? 0 : Bc::kVarNoIndex;
    int32_t imm = 0;
    if (inst.kind == VarInstance::kImmediate) {
        ref |= Bc::kVarInstImmediate;
        int64_t v = inst.value;
        // Numbers from 100000 up are stored less 100000 with a flag: 100005 becomes the flag and
        // 5. The highest that fits is therefore 132767, while 40000 fits neither form and is
        // refused below.
        if (v >= 100000) {
            ref |= Bc::kVarInstIdOffset;
            v -= 100000;
        }
        if (v < INT16_MIN || v > INT16_MAX) {
            // Emitters return the object for chaining and have no way to report failure, so the
            // first error is kept here and Finish returns it. The 0 set next keeps the words well
            // formed until then.
            if (error_.empty()) error_ = "instance " + std::to_string(inst.value) + " does not fit the immediate";
            v = 0;
        }
        imm = static_cast<int32_t>(v);
    }
    vars_.push_back({name, Here()});
    // The mask keeps a negative immediate out of the opcode and type bits: -1 adds 0xFFFF and not
    // 0xFFFFFFFF.
    return Word(word | (static_cast<uint32_t>(imm) & 0xFFFF)).Word(ref);
}

Asm& Asm::PushV(const std::string& name, VarInstance inst, bool indexed) {
    return VarOp(Bc::Make(Bc::kPush, Bc::kVar, 0, 0), name, inst, indexed);
}

Asm& Asm::Pop(const std::string& name, uint32_t valueType, VarInstance inst, bool indexed) {
    return VarOp(Bc::Make(Bc::kPop, Bc::kVar, valueType, 0), name, inst, indexed);
}

Asm& Asm::Call(const std::string& name, int32_t argc) {
    // The argument count travels in the immediate of the instruction. The word after it stays 0
    // until the function reference is linked through the offset noted here.
    funcs_.push_back({name, Here()});
    return Op(Bc::kCall, Bc::kInt, 0, argc).Word(0);
}

Asm::Label Asm::NewLabel() {
    // A label is an index into labels_. It can be handed out and branched to before its place is
    // known, -1 marking it as unbound.
    labels_.push_back(-1);
    return static_cast<Label>(labels_.size() - 1);
}

Asm& Asm::Bind(Label l) {
    // The label gets the offset of the next word to be written. A number that NewLabel never gave
    // out is ignored here; a branch that uses it makes Finish fail.
    if (l >= 0 && static_cast<size_t>(l) < labels_.size()) labels_[static_cast<size_t>(l)] = Here();
    return *this;
}

Asm& Asm::Branch(uint32_t op, Label target) {
    // The index of the branch word is noted before the word is appended, so it points at the
    // branch itself. Finish later writes the distance into that word.
    fixes_.push_back({words_.size(), target});
    return Word(Bc::MakeBranch(op, 0));
}

// Reports an emitter's stored error first, then turns each queued branch into its final word. It
// stops at the first bad branch and keeps the queue in that case.
bool Asm::Finish(std::string* error) {
    if (!error_.empty()) {
        if (error) *error = error_;
        return false;
    }
    for (const Fix& f : fixes_) {
        if (f.label < 0 || static_cast<size_t>(f.label) >= labels_.size() || labels_[static_cast<size_t>(f.label)] < 0) {
            if (error) *error = "a branch names a label that is never placed";
            return false;
        }
        // The distance counts words from the branch itself, not from the instruction after it: a
        // branch in word 2 (byte 8) to a label at byte 20 gets (20 - 8) / 4 = 3. Backward branches
        // come out negative, hence the signed 64-bit arithmetic.
        int64_t delta = (labels_[static_cast<size_t>(f.label)] - static_cast<int64_t>(f.word * 4)) / 4;
        if (delta < -0x800000 || delta > 0x7FFFFF) {
            if (error) *error = "a branch is too far";
            return false;
        }
        // The placeholder still holds the opcode, so the queue needs no copy of it.
        uint32_t op = Bc::OpOf(words_[f.word]);
        words_[f.word] = Bc::MakeBranch(op, static_cast<int32_t>(delta));
    }
    // The words are final now. A later call handles only branches added since.
    fixes_.clear();
    return true;
}

// ---------------------------------------------------------------- text form

namespace {

// Maps the type letter of an instruction to its number. AssembleLine compares the result with the
// Bc type constants, so the numbers here must agree with those.
bool ParseType(const std::string& s, uint32_t* t) {
    static const std::map<std::string, uint32_t> kTypes = {{"d", 0}, {"f", 1}, {"i", 2}, {"l", 3},
                                                           {"b", 4}, {"v", 5}, {"s", 6}, {"e", 15}};
    auto it = kTypes.find(s);
    if (it == kTypes.end()) return false;
    *t = it->second;
    return true;
}

bool ParseInt(const std::string& s, int64_t* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 takes the base from the prefix: 0x10 is 16 and 010 is 8. errno is cleared beforehand
    // because strtoll sets it only on overflow, and anything left over after the digits refuses
    // the whole text.
    long long r = std::strtoll(s.c_str(), &end, 0);
    if (errno || *end) return false;
    *v = r;
    return true;
}

std::vector<std::string> SplitDots(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == '.') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece is added even when empty, so the result has at least one entry and
    // AssembleLine may read parts[0] without a check.
    out.push_back(cur);
    return out;
}

// "self.x", "global.score[]", "3.hp", "stack.x", "100005.x"
bool ParseVariable(const std::string& s, std::string* name, VarInstance* inst, bool* indexed) {
    // Only the first dot divides: in global.score[] the instance is global and the rest is
    // score[], which gives the name score with indexed set. The outputs may already be partly
    // filled when the function returns false.
    size_t dot = s.find('.');
    if (dot == std::string::npos) return false;
    std::string who = s.substr(0, dot);
    std::string rest = s.substr(dot + 1);
    *indexed = rest.size() > 2 && rest.compare(rest.size() - 2, 2, "[]") == 0;
    if (*indexed) rest.resize(rest.size() - 2);
    if (rest.empty()) return false;
    *name = rest;
    static const std::map<std::string, int32_t> kInst = {{"self", -1},  {"other", -2}, {"all", -3},
                                                         {"noone", -4}, {"global", -5}, {"unspecified", -6},
                                                         {"local", -7}};
    if (who == "stack") {
        *inst = VarInstance::FromStack();
        return true;
    }
    auto it = kInst.find(who);
    if (it != kInst.end()) {
        *inst = VarInstance::Of(it->second);
        return true;
    }
    int64_t v;
    // Any other instance must be a number that fits 32 bits. Whether it also fits the instruction
    // is checked later by VarOp.
    if (!ParseInt(who, &v) || v < INT32_MIN || v > INT32_MAX) return false;
    *inst = VarInstance::Of(static_cast<int32_t>(v));
    return true;
}

// Splits an operand list: blanks separate, a double-quoted text (with \" \\ \n \t) is one piece.
bool Tokens(const std::string& s, std::vector<std::string>* out, std::vector<bool>* quoted) {
    // Fills two lists of equal length. The quoted flag is needed because the quotes are removed:
    // without it the text "#3" could not be told from the string index #3.
    size_t i = 0;
    while (i < s.size()) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        // A semicolon starts a comment only between pieces or at the end of a bare one; inside
        // quotes it is an ordinary character.
        if (s[i] == ';') break;
        std::string tok;
        if (s[i] == '"') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                char c = s[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < s.size()) {
                    char e = s[i++];
                    tok += e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e;
                } else {
                    tok += c;
                }
            }
            // The line ended inside the quotes, and a text cannot continue on the next line.
            if (!closed) return false;
            out->push_back(tok);
            quoted->push_back(true);
            continue;
        }
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != ';') tok += s[i++];
        out->push_back(tok);
        quoted->push_back(false);
    }
    return true;
}

// Operators written with two type letters, as in add.i.d. The letters are passed on in the order
// written, so for arithmetic the first one is the type of the top value.
const std::map<std::string, uint32_t>& TwoTypeOps() {
    static const std::map<std::string, uint32_t> k = {
        {"conv", Bc::kConv}, {"mul", Bc::kMul}, {"div", Bc::kDiv}, {"rem", Bc::kRem}, {"mod", Bc::kMod},
        {"add", Bc::kAdd},   {"sub", Bc::kSub}, {"and", Bc::kAnd}, {"or", Bc::kOr},   {"xor", Bc::kXor},
        {"shl", Bc::kShl},   {"shr", Bc::kShr}, {"slt", Bc::kSlt}, {"sle", Bc::kSle}, {"seq", Bc::kSeq},
        {"sne", Bc::kSne},   {"sge", Bc::kSge}, {"sgt", Bc::kSgt}};
    return k;
}
const std::map<std::string, uint32_t>& OneTypeOps() {
    static const std::map<std::string, uint32_t> k = {
        {"neg", Bc::kNeg}, {"not", Bc::kNot}, {"dup", Bc::kDup}, {"popz", Bc::kPopz}, {"ret", Bc::kRet}};
    return k;
}
// These take a label as their operand, pushenv and popenv included, and all go through Branch.
const std::map<std::string, uint32_t>& BranchOps() {
    static const std::map<std::string, uint32_t> k = {
        {"b", Bc::kB}, {"bt", Bc::kBt}, {"bf", Bc::kBf}, {"pushenv", Bc::kPushEnv}, {"popenv", Bc::kPopEnv}};
    return k;
}

}  // namespace

Asm::Label Asm::NamedLabel(const std::string& name) {
    // The first mention of a name creates its label, whether that is a branch or the "name:" line.
    // That is what lets "b end" stand above "end:".
    for (auto& [n, l] : names_)
        if (n == name) return l;
    Label l = NewLabel();
    names_.push_back({name, l});
    return l;
}

// Encodes one line by trying the instruction forms in turn; the first whose name, type letters and
// operand count match emits its words. Blank and comment lines succeed without emitting. Jumps to
// labels not yet seen are accepted here and judged by Finish.
bool Asm::AssembleLine(const std::string& raw, std::string* error) {
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    std::vector<std::string> tok;
    std::vector<bool> quoted;
    if (!Tokens(raw, &tok, &quoted)) return fail("unterminated text");
    if (tok.empty()) return true;
    std::string head = tok[0];
    if (!quoted[0] && head.size() > 1 && head.back() == ':') {
        if (tok.size() != 1) return fail("a label stands on its own line");
        Bind(NamedLabel(head.substr(0, head.size() - 1)));
        return true;
    }
    std::vector<std::string> parts = SplitDots(head);
    const std::string& m = parts[0];
    size_t nargs = tok.size() - 1;
    auto need = [&](size_t n) { return nargs == n; };
    int64_t v = 0;

    if (m == "word") {
        // Signed and unsigned spellings are both allowed: -1 and 4294967295 give the same word
        // 0xFFFFFFFF.
        if (!need(1) || !ParseInt(tok[1], &v) || v < INT32_MIN || v > UINT32_MAX) return fail("word needs one number");
        Word(static_cast<uint32_t>(v));
        return true;
    }
    if (m == "exit" && parts.size() == 1 && need(0)) {
        Exit();
        return true;
    }
    if (m == "break") {
        // The operand may be left out; v is still 0 then and becomes the immediate.
        if (nargs > 1 || (nargs == 1 && (!ParseInt(tok[1], &v) || v < INT16_MIN || v > 0xFFFF))) return fail("break takes one immediate");
        Op(Bc::kBreak, Bc::kImm, 0, static_cast<int32_t>(v));
        return true;
    }
    if (m == "popenv" && parts.size() == 2 && parts[1] == "break" && need(0)) {
        PopEnvBreak();
        return true;
    }
    if (BranchOps().count(m) && parts.size() == 1) {
        if (!need(1)) return fail(m + " needs a label");
        Branch(BranchOps().at(m), NamedLabel(tok[1]));
        return true;
    }
    if (m == "call") {
        if (!need(2) || !ParseInt(tok[2], &v) || v < 0 || v > 16) return fail("call needs a name and 0 to 16 arguments");
        Call(tok[1], static_cast<int32_t>(v));
        return true;
    }
    uint32_t t1 = 0, t2 = 0;
    if (m == "push" && parts.size() == 2 && ParseType(parts[1], &t1)) {
        if (!need(1)) return fail("push needs one operand");
        const std::string& a = tok[1];
        switch (t1) {
            case Bc::kImm:
                if (!ParseInt(a, &v) || v < INT16_MIN || v > INT16_MAX) return fail("push.e needs a 16-bit number");
                PushE(static_cast<int16_t>(v));
                return true;
            case Bc::kInt:
                if (!ParseInt(a, &v) || v < INT32_MIN || v > UINT32_MAX) return fail("push.i needs a 32-bit number");
                PushI(static_cast<int32_t>(static_cast<uint32_t>(v)));
                return true;
            case Bc::kBool:
                if (!ParseInt(a, &v) || (v != 0 && v != 1)) return fail("push.b needs 0 or 1");
                PushB(v != 0);
                return true;
            case Bc::kLong:
                if (!ParseInt(a, &v)) return fail("push.l needs a number");
                PushL(v);
                return true;
            case Bc::kDouble:
            case Bc::kFloat: {
                char* end = nullptr;
                double d = std::strtod(a.c_str(), &end);
                if (a.empty() || *end) return fail("push." + parts[1] + " needs a number");
                if (t1 == Bc::kDouble)
                    PushD(d);
                else
                    PushF(static_cast<float>(d));
                return true;
            }
            case Bc::kString:
                if (quoted[1]) {
                    PushS(a);
                    return true;
                }
                // "#12" stores index 12 as it is and records no text, so nothing is added to the
                // strings the writer links.
                if (a.size() > 1 && a[0] == '#' && ParseInt(a.substr(1), &v) && v >= 0 && v <= UINT32_MAX) {
                    PushSIndex(static_cast<uint32_t>(v));
                    return true;
                }
                return fail("push.s needs a quoted text or #index");
            case Bc::kVar: {
                std::string name;
                VarInstance inst;
                bool indexed = false;
                if (!ParseVariable(a, &name, &inst, &indexed)) return fail("push.v needs instance.name");
                PushV(name, inst, indexed);
                return true;
            }
        }
        return fail("unknown push type");
    }
    if (m == "pop" && parts.size() == 3 && parts[1] == "v" && ParseType(parts[2], &t2)) {
        std::string name;
        VarInstance inst;
        bool indexed = false;
        if (!need(1) || !ParseVariable(tok[1], &name, &inst, &indexed)) return fail("pop needs instance.name");
        Pop(name, t2, inst, indexed);
        return true;
    }
    // Has to come before the one-type operators: ret is in that table too, and this test gives
    // ret.v the fixed return word instead.
    if (m == "ret" && parts.size() == 2 && parts[1] == "v" && need(0)) {
        Ret();
        return true;
    }
    if (OneTypeOps().count(m) && parts.size() == 2 && ParseType(parts[1], &t1) && need(0)) {
        Op(OneTypeOps().at(m), t1);
        return true;
    }
    if (TwoTypeOps().count(m) && parts.size() == 3 && ParseType(parts[1], &t1) && ParseType(parts[2], &t2) && need(0)) {
        Op(TwoTypeOps().at(m), t1, t2);
        return true;
    }
    return fail("unknown instruction '" + head + "'");
}

bool Asm::Assemble(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    // Lines count from 1, blank ones included, so the number matches the text. Words from lines
    // before a faulty one stay in the list, and the caller still has to run Finish.
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        std::string e;
        if (!AssembleLine(line, &e)) {
            if (error) *error = "line " + std::to_string(n) + ": " + e;
            return false;
        }
    }
    return true;
}

}  // namespace tavw
