// The VM's diagnostics: the fatal error report, the listing, debug-pair lookups and the
// breakpoints of -bp.
#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// One entry of the breakpoint table. VM_AddBreakpoint fills it, VM_CheckBreakpoints compares it
// with the running position, and VM_ClearBreakpoints frees its name.
struct VMBreakpoint {
    char* name;  // owned copy
    // One less than the line asked for, to match the count PairLine gives, where the first line of
    // a text adds nothing to firstLine.
    int32_t line;
    uint8_t enabled;
};
// Only the first g_VMBreakpointCount entries are live; what lies beyond them must not be read.
VMBreakpoint g_breakpoints[kVMMaxBreakpoints];

const char kRule[] =
    "############################################################################################";
static_assert(sizeof kRule - 1 == 92, "the report's rule is 92 characters");

// The line of a pair: counted in the source text, from the line the text starts at (a line
// past the last one a report can name stays at that one).
int32_t PairLine(const VMBuffer* debug, const int32_t* pair, const char* source) {
    const int32_t inText = VM_GetSourceLine(pair, source);
    // Without a pair the answer is -1 as it stands. The debug buffer may be null in that case, so
    // this return has to come before firstLine is read.
    if (!pair) return inText;
    return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(debug->firstLine) + inText, INT32_MAX));
}

// Gives -1 when no pair covers pc, which is what a report then prints as the line.
int32_t LineAt(const VMBuffer* debug, int32_t pc, const char* source) {
    return PairLine(debug, VM_FindDebugPair(debug, pc), source);
}

// One character in the 16-bit range: the lead byte alone decides the length; a sequence cut
// short by the terminating zero stops on the zero.
uint16_t ReadChar(const unsigned char*& p) {
    unsigned lead = *p;
    if (lead < 0x80) {
        if (lead) ++p;
        return static_cast<uint16_t>(lead);
    }
    // Bit 0x20 of the lead byte tells three bytes from two. The bytes E2 82 AC start with c = 2,
    // which grows to 0x82 and then to 0x20AC.
    int extra = (lead & 0x20) ? 2 : 1;
    unsigned c = extra == 2 ? (lead & 0x0F) : (lead & 0x1F);
    ++p;
    for (int i = 0; i < extra; ++i) {
        unsigned b = *p;
        // Staying on a zero keeps the pointer inside the text, so the caller's own test for the
        // end still sees it.
        if (b) ++p;
        c = (c << 6) | (b & 0x3F);
    }
    return static_cast<uint16_t>(c);
}

// The reverse of ReadChar: writes one to three bytes, without a terminating zero, and returns how
// many. 0xE9 becomes C3 A9. The caller must offer room for three.
int WriteChar(char* out, uint16_t c) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | ((c >> 6) & 0x1F));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

// Linux names the tracing process in this status file, with 0 for none. If the file can't be
// opened, the answer is that nobody is attached.
bool TracerAttached() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            // Ten characters is the length of the label just matched; atoi skips the blank space
            // before the number.
            attached = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

}  // namespace

// Visible outside this file because the run loop reads it directly to decide whether its
// per-instruction test must stop for breakpoints.
int32_t g_VMBreakpointCount = 0;
#define g_breakpointCount g_VMBreakpointCount

// ---- the error report ----

void VM_Error(VMContext* ctx, const char* fmt, ...) {
    char message[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    // Set in silent mode too: the run loop tests this flag and abandons the run when VM_Error
    // comes back.
    ctx->error = true;
    const VMHooks& h = VM_Hooks();
    if (VM_GetSilentErrors()) {
        if (h.setPendingError) h.setPendingError(message);
        else Code_Error_Compile(nullptr, 0, message);
        return;
    }
    TErrStreamConsole con;
    // The unit must be set before an error can be raised. VM_Execute fills it in first, since it
    // may report too deep a nesting before the stack and locals exist.
    const VMScriptInfo& unit = *ctx->unit;
    const char* name = unit.name ? unit.name : "";
    int32_t line = LineAt(unit.debug, ctx->pc, unit.source);
    con.Output("%s\n", kRule);
    con.Output("VMError!! Occurred - ");
    con.Output("%s\n", message);
    con.Output(" at %s (line %d) - %s\n", name, line,
               VM_GetSourceLineText(VM_FindDebugPair(unit.debug, ctx->pc), unit.source));
    con.Output("%s\n", kRule);
    // A script whose code reaches no local runs with its caller's list (see OpenFrame): it has
    // none of its own to show, and the frames keep only the lists their callees replaced.
    const auto ownsLocals = [](const uint8_t* floor) { return reinterpret_cast<const VMCallFrame*>(floor)->ownsLocals != 0; };
    // The depth is tested first because at depth 0 the floor is the end of the stack block, and no
    // frame can be read there.
    if ((ctx->callDepth == 0 || ownsLocals(ctx->floor)) && ctx->locals && ctx->locals->Count() > 0) {
        con.Output("%s\n", kRule);
        con.Output("Local Variables : \n");
        ctx->locals->Dump(&con);
    }
    if (ctx->self && ctx->self->variables && ctx->self->variables->Count() > 0) {
        con.Output("Self Variables : \n");
        ctx->self->variables->Dump(&con);
    }
    CVariableList* globals = Variable_Global_List();
    if (globals && globals->Count() > 0) {
        con.Output("Global Variables : \n");
        globals->Dump(&con);
    }
    if (ctx->callDepth > 0) {
        con.Output("stack frame is\n%s (line %d)\n", name, line);
        // The frames lie on the value stack itself, innermost first; floorAbove is the distance in
        // bytes from one floor to the next one out.
        const uint8_t* floor = ctx->floor;
        CVariableList* calleeLocals = ctx->locals;  // the list the frame's callee started with
        for (int32_t d = 0; d < ctx->callDepth; ++d) {
            const VMCallFrame* f = reinterpret_cast<const VMCallFrame*>(floor);
            const VMScriptInfo& caller = *f->unit;
            const int32_t* pair = VM_FindDebugPair(caller.debug, f->pc);
            con.Output("called from - %s (line %d) - %s\n", caller.name ? caller.name : "",
                       PairLine(caller.debug, pair, caller.source), VM_GetSourceLineText(pair, caller.source));
            // A frame's saved list counts only when the callee got a list of its own. Otherwise
            // caller and callee shared one, so the list carried over from the previous round is
            // still the right one.
            CVariableList* locals = f->ownsLocals ? f->locals : calleeLocals;
            // The caller's own list: none when its code reaches no local either.
            const bool own = d + 1 == ctx->callDepth || ownsLocals(floor + f->floorAbove);
            // For the last frame the caller is the outermost script, so the flag is settled by the
            // depth alone, without looking for a further frame above it.
            if (own && locals && locals->Count() > 0) locals->Dump(&con);
            calleeLocals = locals;
            floor += f->floorAbove;
        }
    }
    if (h.reportRuntime) h.reportRuntime(con.Text().c_str(), true);
    else Code_Error_ReportRuntime(con.Text().c_str(), true);
    // A hook that returns hands control back to the code that raised the error, with ctx->error
    // set; without a hook the process exits here.
    if (h.terminate) h.terminate(kFatalErrorExit);
    else std::exit(kFatalErrorExit);
}

// ---- listing ----

const char* VM_GetOpcodeName(uint32_t opcode) { return Bc::OpName(opcode & 0xFF); }
const char* VM_GetTypeSuffix(uint32_t type) { return Bc::TypeSuffix(type); }

// Prints one instruction as offset, raw bytes, name with type suffixes, and operand. It returns
// the offset of the next one, which is how VM_ListCode walks the code; an offset with no whole
// word left returns the code's size and so ends the walk.
int32_t VM_ListInstruction(const VMBuffer* code, int32_t offset, tagIConsole* console) {
    if (!code || !code->data || offset < 0 || offset > code->size - vmc::kOneWord) return code ? code->size : 0;
    const uint8_t* p = code->data + offset;
    uint32_t w = VM_ReadWord(p);
    uint32_t op = Bc::OpOf(w);
    int32_t n = static_cast<int32_t>(Bc::InstrSize(w));
    bool operandFits = offset + n <= code->size;
    // Cutting the length to the bytes that remain keeps the hex dump inside the block and makes
    // the returned offset exactly the code's size.
    if (!operandFits) n = code->size - offset;
    std::string line;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%08x : ", static_cast<uint32_t>(offset));
    line += buf;
    for (int32_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        line += buf;
    }
    // The offset takes 11 characters and a three-word instruction 24 digits, 35 in all, so at
    // least one space precedes the name.
    if (line.size() < 36) line.append(36 - line.size(), ' ');
    line += Bc::OpName(op);
    if (Bc::HasOneType(op)) {
        line += Bc::TypeSuffix(Bc::T1Of(w));
    } else if (Bc::HasTwoTypes(op)) {
        line += Bc::TypeSuffix(Bc::T1Of(w));
        line += Bc::TypeSuffix(Bc::T2Of(w));
    }
    if (line.size() < 46) line.append(46 - line.size(), ' ');
    const uint8_t* opnd = p + vmc::kOneWord;
    if (Bc::HasOperand(op)) {
        uint32_t t = Bc::T1Of(w);
        // A type whose operand takes no bytes after the word, such as a value held in the word
        // itself, has nothing to lose and is still printed.
        if (!operandFits && Bc::OperandSize(t) > 0) {
            line += "<cut>";
        } else {
            switch (t) {
                case Bc::kDouble: {
                    double d;
                    // The operand follows a four-byte word and may not be aligned for a double,
                    // hence the copy.
                    std::memcpy(&d, opnd, 8);
                    std::snprintf(buf, sizeof buf, "%f", d);
                    line += buf;
                    break;
                }
                case Bc::kFloat: {
                    float f;
                    std::memcpy(&f, opnd, 4);
                    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(f));
                    line += buf;
                    break;
                }
                case Bc::kInt: {
                    int32_t i = static_cast<int32_t>(VM_ReadWord(opnd));
                    // Only a call's number below kScriptIndexBase can name a built-in; other
                    // integers, and numbers with no function, are printed as digits.
                    const BuiltinFunction* fn = (op == Bc::kCall && i >= 0 && i < kScriptIndexBase) ? Code_Function_Get(i) : nullptr;
                    if (fn) line += fn->name;
                    else {
                        std::snprintf(buf, sizeof buf, "%d", i);
                        line += buf;
                    }
                    break;
                }
                case Bc::kLong: {
                    int64_t l;
                    std::memcpy(&l, opnd, 8);
                    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(l));
                    line += buf;
                    break;
                }
                case Bc::kBool:
                    line += VM_ReadWord(opnd) ? "true" : "false";
                    break;
                case Bc::kVar: {
                    // The mask leaves the variable's id, dropping the other bits stored in the
                    // same word.
                    const char* name = Code_Variable_GetName(static_cast<int32_t>(VM_ReadWord(opnd) & Bc::kVarIdMask));
                    line += "$";
                    line += name ? name : "";
                    line += "$";
                    break;
                }
                case Bc::kString: {
                    int32_t index = static_cast<int32_t>(VM_ReadWord(opnd));
                    const char* text = Code_String_Get(index);
                    if (text) {
                        line += "\"";
                        line += text;
                        line += "\"";
                    } else {
                        std::snprintf(buf, sizeof buf, "<string %d>", index);
                        line += buf;
                    }
                    break;
                }
                case Bc::kImm:
                    std::snprintf(buf, sizeof buf, "%d", Bc::ImmOf(w));
                    line += buf;
                    break;
                default:
                    break;
            }
        }
    } else if (Bc::IsBranchOp(op)) {
        // Branches count words from the branch itself, not from the instruction after it: at
        // offset 0x20 a branch of -3 goes to 0x20 - 12 = 0x14.
        int64_t target = static_cast<int64_t>(offset) + vmc::kOneWord * static_cast<int64_t>(Bc::BranchOf(w));
        std::snprintf(buf, sizeof buf, "0x%08x", static_cast<uint32_t>(target));
        line += buf;
    }
    line += "\n";
    // The line goes through "%s" because a script's string in it may contain percent signs. A null
    // console only steps over the instruction.
    if (console) console->Output("%s", line.c_str());
    return offset + n;
}

void VM_ListCode(const VMBuffer* code, tagIConsole* console) {
    if (!code) return;
    // Trailing bytes too few for a word are not listed.
    for (int32_t at = 0; at + vmc::kOneWord <= code->size;) at = VM_ListInstruction(code, at, console);
}

// ---- debug pairs ----

const int32_t* VM_FindDebugPair(const VMBuffer* debug, int32_t pc) {
    // Each pair is eight bytes: a code offset, then a position in the source text.
    if (!debug || !debug->data || debug->size < 8) return nullptr;
    // The table may lie unaligned inside the game file's block: read it by bytes.
    auto offsetOf = [debug](int32_t k) {
        int32_t v;
        std::memcpy(&v, debug->data + 8 * static_cast<int64_t>(k), 4);
        return v;
    };
    int32_t count = debug->size / 8;
    // Code before the first pair belongs to no source position.
    if (offsetOf(0) > pc) return nullptr;
    int32_t lo = 0, hi = count - 1;  // offsetOf(lo) <= pc
    while (lo < hi) {
        // Rounding up is what ends the search: with lo = 0 and hi = 1, rounding down would pick 0
        // again and again. The offsets must ascend. For offsets 0, 12, 40 and pc 20, mid 1 raises
        // lo to 1, mid 2 lowers hi to 1, and pair 1 is the answer.
        int32_t mid = lo + (hi - lo + 1) / 2;
        if (offsetOf(mid) <= pc) lo = mid;
        else hi = mid - 1;
    }
    // The pointer may be unaligned, so whoever reads the pair must copy its fields out, as the two
    // functions below do.
    return reinterpret_cast<const int32_t*>(debug->data + 8 * static_cast<int64_t>(lo));
}

int32_t VM_GetSourceLine(const int32_t* pair, const char* source) {
    if (!pair) return -1;
    if (!source) return 0;
    int64_t len = static_cast<int64_t>(std::strlen(source));
    int32_t pos;
    std::memcpy(&pos, reinterpret_cast<const uint8_t*>(pair) + 4, 4);
    // A position outside the text is brought to its nearest end, so the count below stays within
    // the source.
    int64_t p = pos < 0 ? 0 : pos;
    if (p > len) p = len;
    int32_t lines = 0;
    // The line feeds before the position.
    for (int64_t i = 0; i < p; ++i)
        if (source[i] == '\n') ++lines;
    return lines;
}

// The result is either a fixed text or the one static buffer, which the next call overwrites: use
// it before calling again, and don't free it.
const char* VM_GetSourceLineText(const int32_t* pair, const char* source) {
    static char text[256];
    if (!pair) return "<unknown source line>";
    text[0] = 0;
    if (!source) return text;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
    int64_t count = 0;
    for (const unsigned char* q = s; *q; ++count) ReadChar(q);
    int32_t pos;
    std::memcpy(&pos, reinterpret_cast<const uint8_t*>(pair) + 4, 4);
    int64_t upto = pos;
    // Holding the position to the last character makes one past a final line feed show the line
    // before it: "ab\ncd\n" at 6 becomes 5, and the text is "cd". An empty source gives -1 and the
    // walk doesn't run.
    if (upto > count - 1) upto = count - 1;
    const unsigned char* cur = s;
    const unsigned char* lineStart = s;
    for (int64_t k = 0; k < upto; ++k) {
        // ReadChar has already moved on, so cur is the first character after the line feed.
        if (ReadChar(cur) == '\n') lineStart = cur;
    }
    cur = lineStart;
    int n = 0;
    while (*cur) {
        uint16_t ch = ReadChar(cur);
        if (ch == '\r' || ch == '\n') break;
        char enc[3];
        int k = WriteChar(enc, ch);
        // 255 bytes leave room for the terminating zero. A character that doesn't fit whole is
        // left out, so the text can't end in half a sequence.
        if (n + k > 255) break;
        std::memcpy(text + n, enc, static_cast<size_t>(k));
        n += k;
    }
    text[n] = 0;
    return text;
}

// ---- breakpoints ----

void VM_AddBreakpoint(const char* scriptName, int32_t line) {
    // A full table drops the request without a message.
    if (g_breakpointCount >= kVMMaxBreakpoints) return;
    VMBreakpoint& b = g_breakpoints[g_breakpointCount++];
    b.name = MEM_STRDUP(scriptName ? scriptName : "");
    b.line = line - 1;
    b.enabled = 1;
}

void VM_ClearBreakpoints() {
    // The names are this table's own copies, so they are freed here before the count forgets them.
    for (int32_t i = 0; i < g_breakpointCount; ++i) MEM_FREE(g_breakpoints[i].name);
    g_breakpointCount = 0;
}

int32_t VM_BreakpointCount() { return g_breakpointCount; }

void VM_DefaultBreakHook(const char*, int32_t) {
    // Only a native debugger can do something with the trap; without one it would end the
    // process.
    if (TracerAttached()) std::raise(SIGTRAP);
}

// Run before an instruction while breakpoints exist; the caller must have stored the position in
// c.pc. A line made of several instructions can match at each of them.
void VM_CheckBreakpoints(VMContext& c) {
    c.line = LineAt(c.unit->debug, c.pc, c.unit->source);
    const char* name = c.unit->name ? c.unit->name : "";
    for (int32_t i = 0; i < g_breakpointCount; ++i) {
        const VMBreakpoint& b = g_breakpoints[i];
        // The cheap tests come first, so names are compared only when the line already matches.
        if (!b.enabled || b.line != c.line || std::strcmp(b.name, name) != 0) continue;
        // An installed hook replaces the default trap. Two equal entries call it twice.
        if (VM_Hooks().breakHook) VM_Hooks().breakHook(name, c.line);
        else VM_DefaultBreakHook(name, c.line);
    }
}
