// The tree executor: statements, operators, variables, calls, with and the depth limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Run.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace {
std::string g_log;
CRoom* g_room = nullptr;

std::string Text(const ScriptValue* v) {
    if (v->kind == VALUE_STRING) return ScriptValue_Text(v);
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v->val);
    return b;
}

// Logs its arguments and answers the first.
void F_Log(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args) {
    for (int i = 0; i < argc; ++i) g_log += Text(&args[i]) + " ";
    if (argc > 0) ScriptValue_Copy(r, &args[0]);
}
void F_F(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) {
    g_log += "f ";
    ScriptValue_SetReal(r, 1);
}
void F_Argc(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue*) { ScriptValue_SetReal(r, argc); }
void F_Text(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) { ScriptValue_SetString(r, "made"); }
CInstance* ById(ScriptValue* a) { return Instance_Find(Real_ToInt(a->val)); }
// Moves the instance to its new place in the room's depth order.
void F_Redepth(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) {
    if (CInstance* i = ById(a)) {
        i->depth = static_cast<float>(a[1].val);
        InstanceList_Remove(&g_room->active, i);
        InstanceList_InsertByDepth(&g_room->active, i);
    }
}
void F_Mark(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) {
    if (CInstance* i = ById(a)) i->marked_for_destruction = 1;
}
// Removes the instance at once, freeing it.
void F_Remove(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) {
    if (CInstance* i = ById(a)) g_room->RemoveInstance(i);
}
// Empties the instance's variables, as copying another over it does.
void F_Wipe(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) {
    if (CInstance* i = ById(a)) i->variables->Clear();
}
void F_Deactivate(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) {
    if (CInstance* i = ById(a)) i->deactivated = 1;
}
void F_Create(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    ScriptValue_SetReal(r, g_room->CreateInstance(0, 0, Real_ToInt(a[0].val))->id);
}
bool GetId(CInstance* self, int32_t, ScriptValue* out) {
    if (!self) return false;
    ScriptValue_SetReal(out, self->id);
    return true;
}
// A built-in whose getter refuses: reading it is an error.
bool Refuse(CInstance*, int32_t, ScriptValue*) { return false; }
// A built-in held here, its reads and writes counted with the instance they were made for, and
// one whose setter refuses every value (after counting it).
ScriptValue g_held{};
std::string g_heldCalls;
bool GetHeld(CInstance* self, int32_t, ScriptValue* out) {
    g_heldCalls += "g" + std::to_string(self ? self->id : 0) + " ";
    ScriptValue_Copy(out, &g_held);
    return true;
}
bool SetHeld(CInstance* self, int32_t, ScriptValue* v) {
    g_heldCalls += "s" + std::to_string(self ? self->id : 0) + " ";
    ScriptValue_Copy(&g_held, v);
    return true;
}
bool SetNever(CInstance*, int32_t, ScriptValue*) {
    g_heldCalls += "refused ";
    return false;
}

// Scripts: the game's own script table, given its sources through the table's stream form.
std::vector<std::pair<std::string, std::string>> g_scripts;
// The argument registers as the running script sees them.
std::string g_scriptArgs;
void F_NoteArgs(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {
    g_scriptArgs.clear();
    for (int32_t n = 0; n < 3; ++n) {
        int32_t kind = 0;
        double real = 0;
        char* text = nullptr;
        Code_GetArgument(n, &kind, &real, &text);
        MEM_FREE(text);  // the caller's copy
        g_scriptArgs += std::to_string(static_cast<int>(real)) + " ";
    }
}
// Keeps to its argument: logs its text and answers its length, measured as the string
// built-ins measure (checked builds stop when a kept length is wrong).
void F_KeptLen(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    g_log += "k:" + Text(&a[0]) + " ";
    ScriptValue_SetReal(r, static_cast<double>(ScriptValue_Length(&a[0])));
}
struct Case {
    const char* src;
    const char* out;
};

class TreeRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (Code_Function_Count() == 0) {
            Code_Function_Add("log", F_Log, -1);
            Code_Function_Add("f", F_F, 0);
            Code_Function_Add("argc_of", F_Argc, -1);
            Code_Function_Add("text", F_Text, 0);
            Code_Function_Add("mark", F_Mark, 1);
            Code_Function_Add("remove", F_Remove, 1);
            Code_Function_Add("wipe", F_Wipe, 1);
            Code_Function_Add("deactivate", F_Deactivate, 1);
            Code_Function_Add("create", F_Create, 1);
            Code_Function_Add("redepth", F_Redepth, 2);
            Code_Function_Add("note_args", F_NoteArgs, 0);
            Code_Function_AddKeepingToArguments("kept_len", F_KeptLen, 1);
        }
        if (Variable_BuiltIn_Find("id") < 0) {
            Variable_BuiltIn_Add("id", GetId, nullptr, 0);
            Variable_BuiltIn_Add("refused", Refuse, nullptr, 1);
            Variable_BuiltIn_Add("held", GetHeld, SetHeld, 1);
            Variable_BuiltIn_Add("stubborn", GetHeld, SetNever, 1);
        }
    }
    void SetUp() override {
        Code_Constant_Free();
        Code_Constant_AddBuiltIns();
        Script_InstallHooks();
        Code_SetBytecodeMode(false);
        Code_Error_Reset();
        Code_Error_SetOptions(false, false);
        Variable_Global_Init();
        Variable_SetUnsetIsError(false);
        g_log.clear();
        self = new CInstance(0, 0, 1, -1, false);
        other = new CInstance(0, 0, 2, -1, false);
        SetTag(self, "S");
        SetTag(other, "O");
    }
    void TearDown() override {
        g_scripts.clear();
        Script_Clear();
        delete self;
        delete other;
        if (g_room) {
            Room_SetCurrent(nullptr);
            delete g_room;
            g_room = nullptr;
        }
        Object_FreeAll();
        InstanceTable_Init();
        Code_SetBytecodeMode(true);
        Variable_SetUnsetIsError(false);
        Code_Constant_Free();
    }
    static void SetTag(CInstance* inst, const char* tag) {
        ScriptValue v{};
        ScriptValue_SetString(&v, tag);
        inst->variables->SetValue(Code_Variable_GetId("tag"), 0, &v);
        ScriptValue_Free(&v);
    }
    // Runs a program: the log followed by "= <result>", or "ERR@<column>: <message>".
    std::string Run(const char* src) {
        g_log.clear();
        CCode c(src, false);
        if (!c.Compile("t")) return std::string("COMPILE: ") + Code_Error_PendingText();
        ScriptValue r{};
        bool ok = Code_Execute(self, other, &c, &r);
        std::string out;
        if (ok) {
            out = g_log + "= " + Text(&r);
        } else {
            std::string t = Code_Error_PendingText();
            size_t at = t.find("at position ");
            out = "ERR@" + (at == std::string::npos ? t : t.substr(at + 12));
        }
        MEM_FREE(r.str);
        return out;
    }
    void AddScript(const char* name, const char* src) { g_scripts.emplace_back(name, src); }
    // The table is loaded whole, then compiled, so that scripts can call each other.
    void CompileScripts() {
        CStream table;
        table.WriteInt(400);
        table.WriteInt(static_cast<int32_t>(g_scripts.size()));
        for (const auto& [name, source] : g_scripts) {
            table.WriteBool(true);
            table.WriteString(name.c_str());
            table.WriteInt(800);
            table.WriteString(source.c_str());
        }
        table.SetPosition(0);
        ASSERT_TRUE(Script_ReadAllFromStream(&table));
        ASSERT_TRUE(Script_Prepare(false)) << Code_Error_PendingText();
    }
    void RunTable(const std::vector<Case>& cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.src), c.out) << c.src;
    }
    CInstance* self = nullptr;
    CInstance* other = nullptr;
};

}  // namespace

TEST_F(TreeRun, Statements) {
    RunTable({
        {"a = 1; b = a + 2; log(b)", "3 = 3"},
        {"", "= 0"},
        {"{ }", "= 0"},
        // if: greater than 0.5 in double precision
        {"h = 0.5; if h log(1) else log(2)", "2 = 2"},
        {"h = 0.5000001; if h log(1) else log(2)", "1 = 1"},
        {"h = 0; if h then log(1)", "= 0"},
        // while: single precision, at or above 0.5 goes on
        {"n = 0; h = 0.5; while h { n += 1; if n > 2 break }; log(n)", "3 = 3"},
        {"n = 0; h = 0.49999999; while h { n += 1; if n > 2 break }; log(n)", "3 = 3"},
        {"n = 0; h = 0.4999; while h { n += 1; if n > 2 break }; log(n)", "0 = 0"},
        {"i = 0; while i < 5 { i += 1; if i == 2 continue; log(i); if i == 3 break }", "1 3 = 1"},
        // do ... until
        {"i = 0; do { i += 1 } until i >= 3; log(i)", "3 = 3"},
        {"i = 0; do { i += 1; if i == 2 break } until 0; log(i)", "2 = 2"},
        {"i = 0; do { i += 1; continue } until i > 1; log(i)", "2 = 2"},
        // for
        {"s = 0; for (i = 0; i < 5; i += 1) { if i == 1 continue; if i == 3 break; s += i }; log(s, i)", "2 3 = 2"},
        {"for (i = 0; i < 3; i += 1) log(i)", "0 1 2 = 2"},
        // repeat: the count rounds halves to even
        {"n = 0; repeat 2.5 n += 1; log(n)", "2 = 2"},
        {"n = 0; repeat 3.5 n += 1; log(n)", "4 = 4"},
        {"n = 0; repeat -2 n += 1; log(n)", "0 = 0"},
        {"n = 0; repeat 5 { n += 1; if n == 2 break }; log(n)", "2 = 2"},
        // exit and return end the whole unit with success
        {"repeat 3 { repeat 3 { log(1); exit } }; log(2)", "1 = 1"},
        {"for (i = 0; i < 9; i += 1) { while 1 { return i * 10 + 5 } }", "= 5"},
        {"return 'r'", "= r"},
        // switch
        {"switch (2) { default: a = 1 case 2: b = 1 }; log(a, b)", "1 1 = 1"},
        {"a = 0; b = 0; switch (3) { case 2: a = 1 default: b = 1 }; log(a, b)", "0 1 = 0"},
        {"switch (1) { case 1: log(1) case 2: log(2) break case 3: log(3) }", "1 2 = 2"},
        {"switch ('') { case 'x': log(1) case '': log(2) }", "2 = 2"},
        {"v = 'b'; switch (v) { case 'a' + '': log(1) case 'b' + '': log(2) }", "2 = 2"},
        {"k = 1; switch ('1') { case k: log(1) case 1: log(2) }", "= 1"},
        {"n = 0; for (i = 0; i < 3; i += 1) { switch i { case 1: continue } n += 1 }; log(n)", "2 = 2"},
        {"switch 5 { case 1: log(1) }", "= 0"},
        // var and globalvar
        {"var q; q = 4; log(q)", "4 = 4"},
        {"globalvar g; g = 3; log(global.g)", "3 = 3"},
        // a lone ; does nothing
        {"{ ; log(1) }", "1 = 1"},
        {"; log(1)", "1 = 1"},
        {"if 1 ; else log(2)", "= 1"},
        // the result slot: the last writing statement, a string released before the next one
        {"a = 'x'; b = 1", "= 1"},
        {"b = 1; a = 'x'", "= x"},
        {"a = 'x'; var q", "= "},
        {"text()", "= made"},
    });
}

TEST_F(TreeRun, Operators) {
    RunTable({
        {"a = 7; b = 2; return a div b", "= 3"},
        {"a = -7; b = 2; return a mod b", "= -1"},
        {"a = 7.5; b = -2; return a mod b", "= 1.5"},
        {"a = 7; z = 0; return a mod z", "ERR@22: Modulo by 0."},
        {"a = 7; b = 2; return a / b", "= 3.5"},
        {"a = 5; return -a", "= -5"},
        {"a = 5; return !a", "= 0"},
        {"a = 5; return ~a", "= -6"},
        {"a = 5; b = 2; return a << b", "= 20"},
        {"a = -8; b = 1; return a >> b", "= -4"},
        {"a = 5; b = 3; log(a | b, a & b, a ^ b)", "7 1 6 = 7"},
        {"a = 1; b = 0; log(a && b, a || b, a ^^ b)", "0 1 1 = 0"},
        {"a = 2; b = 2; log(a == b, a != b, a < b, a <= b, a > b, a >= b)", "1 0 0 1 0 1 = 1"},
        {"a = 0.5; b = a + 0.0000000001; return a == b", "= 0"},  // reals compare exactly
        {"s = 'ab'; t = 'b'; log(s < t, s + t)", "1 abb = 1"},
        {"n = 3; s = 'ab'; return n * s", "= ababab"},
        {"a = 0; log(a && f())", "f 0 = 0"},  // both operands are always evaluated
        {"a = 1; log(a || f())", "f 1 = 1"},
        // a number worked out in place gives way to the general road at a call, which runs once
        {"var a; a = 3; a *= a * f(); log(a)", "f 9 = 9"},
        {"var a; a = 3; return f() * a + a * f()", "f f = 6"},
        // compound assignments
        {"a = 5; a += 2; a -= 1; a *= 3; a /= 2; log(a)", "9 = 9"},
        {"a = 12; a |= 3; log(a); a &= 6; log(a); a ^= 5; log(a)", "15 6 3 = 3"},
        {"s = 'a'; s += 'b'; log(s)", "ab = ab"},
        {"x[3] = 4; x[3] += 1; log(x[3])", "5 = 5"},
        // errors of the shared operator routines carry their own text
        {"a = 1; z = 0; return a / z", "ERR@22: Division by 0."},
        {"a = 'x'; a -= 1", "ERR@10: Wrong type of arguments to -."},
        {"a = 'x'; b = 1; return a < b", "ERR@24: Cannot compare arguments."},
        {"s = 'x'; return -s", "ERR@17: Wrong type of arguments to unary operator."},
    });
}

// Expressions nested two deep and more are worked out in one go over their leaves; where a
// leaf is no number or an operation fails, the general road gives the value or the message.
TEST_F(TreeRun, NestedNumbers) {
    std::string chain = "var a, b; a = 2; b = 3; return a * b";
    for (int i = 0; i < 70; ++i) chain += " + a";
    chain += " - b * 2 mod 4";
    RunTable({
        {"var a, b; a = 7; b = 2; return (a * 3 + b) mod 5", "= 3"},
        // right operands that are expressions themselves, nested
        {"var a, b; a = 7; b = 2; return a - (b - a * b) * (a + 1)", "= 103"},
        {"var a, b; a = 5; b = 3; log(-(a * b) + 1, !(a < b) * 3, ~a & (b | 4), -a * -b)", "-14 3 2 15 = -14"},
        {"var a, b; a = 7; b = 2; log((a div b) * 2, (a / b) * 2, (a << b) + 1, (a >> 1) - 1, (a ^ b) * 1,"
         " (a == 7) + (b != 2), (a <= b) + (a >= b) + (a > b), (a && b) + (a || 0) + (a ^^ b))",
         "6 7 29 2 5 1 2 2 = 6"},
        {"var a; a = -7.5; return (a * 1) mod 2 + (a + 0.25) mod -2", "= -2.75"},
        {chain.c_str(), "= 144"},
        // elements, instance variables, globals
        {"l[0] = 4; l[1] = 5; g[1, 2] = 3; var i; i = 1; return l[i] * 2 + l[0] * g[i, 2] - 1", "= 21"},
        {"m[0] = 4; m[3] = 5; var i; i = 1; return m[i * 2 + i] * 2 + m[(i - 1) * 3] - m[i * 3]", "= 9"},
        {"global.g = 3; x2 = 4; other.v = 5; return global.g * x2 + other.v * 2 - 1", "= 21"},
        // texts, undefined locals and failing operations take the general road
        {"var a, b; a = 'x'; b = 'y'; return a + b + a", "= xyx"},
        {"var i, a, b; for (i = 0; i < 4; i += 1) { if (i == 2) { a = 'p'; b = 'q' } else { a = i; b = i * 2 }"
         " log(a + b + a) } return i",
         "0 4 pqp 12 = 4"},
        {"var a, b; a = 'x'; b = 2; return b * 3 + a", "ERR@34: Wrong type of arguments to +."},
        {"var a, b; b = 2; return b * 3 + a", "= 6"},
        {"b = 2; return b * 3 + unset_c", "= 6"},
        {"var a, z; a = 7; z = 0; return (a + 1) mod z * 2", "ERR@32: Modulo by 0."},
        {"var a; a = 7; return (a + 1) mod 0 * 2", "ERR@22: Modulo by 0."},
        {"var a, z; a = 7; z = 0; return a * 2 / z + 1", "ERR@32: Division by 0."},
        {"var s; s = 'x'; return -s * 2 + 1", "ERR@24: Wrong type of arguments to unary operator."},
        {"l[0] = 1; return l[0] * 2 + l[3]", "ERR@29: Unknown variable l or array index out of bounds"},
    });
}

// A binary of a variable and a real constant, or of two variables, goes straight to its
// operator; a text, an unset variable or a failing operation in either place, even after the
// same node gave numbers, takes the general road, as does a binary beside a call.
TEST_F(TreeRun, BinariesOfVariablesAndConstants) {
    RunTable({
        {"var a, b; a = 7; b = 2; log(a - 1, a * 2, a < 8, a mod 4, a / 2, b - a, a div b, a >= b)",
         "6 14 1 3 3.5 -5 3 1 = 6"},
        {"var a; a = 'x'; return a + 'y'", "= xy"},
        {"var a; a = 'x'; return a + 1", "ERR@24: Wrong type of arguments to +."},
        {"var a, b; a = 3; b = 'y'; return a + b", "ERR@34: Wrong type of arguments to +."},
        {"var a, z; a = 3; z = 0; log(a mod z)", "ERR@29: Modulo by 0."},
        {"var a; return a - 1", "ERR@15: Unknown variable a"},
        {"var i, a, b; for (i = 0; i < 3; i += 1) { if (i == 1) { a = 'p'; b = 'q' } else { a = i; b = 2 }"
         " log(a + b, a < b) } return i",
         "2 1 pq 1 4 0 = 3"},
        // a call beside a variable runs once, at every run of the node
        {"var i; for (i = 0; i < 2; i += 1) log(i - f(), f() * i); return i", "f f -1 0 f f 0 1 = 2"},
    });
}

// Numbers stored into and combined with variables of self, other and the globals in place, and
// where they hold a text or are not there yet, by the general road.
TEST_F(TreeRun, NumbersStoredIntoVariablesOfEachScope) {
    RunTable({
        {"v = 2; v += 3; v *= v; global.w = 1; global.w -= v; other.u = 4; other.u /= 8; log(v, global.w, other.u)",
         "25 -24 0.5 = 25"},
        {"globalvar gv; gv = 3; gv += 1; gv = gv * 2 + 1; log(gv, global.gv, self.gv)", "9 9 0 = 9"},
        {"v = 'a'; v = 2; log(v); v = 3; v |= 4; return v", "2 = 7"},
        {"t = 'x'; t += 'y'; t += 1", "ERR@20: Wrong type of arguments to +."},
        {"other.u = 'x'; other.u -= 1", "ERR@16: Wrong type of arguments to -."},
    });
}

// Below calls nested nearly to the run's limit, a nested expression worked out in one go gives
// what the same tree worked out level by level gives (a copy has no flat form), value or error;
// so do a binary of a variable and a constant, and one of two variables, against one of a
// constant and a variable (the general road).
TEST_F(TreeRun, NestedNumbersNeedTheRoomOfTheirDepth) {
    CCode expr("a * 2 + (a - 1) * (a + 3)", true);
    ASSERT_TRUE(expr.Compile("e"));
    ASSERT_NE(expr.Root()->numbers, nullptr);
    ScriptValue four{};
    ScriptValue_SetReal(&four, 4);
    self->variables->SetValue(Code_Variable_GetId("a"), 0, &four);
    ScriptValue one{};
    ScriptValue_SetReal(&one, 1);
    self->variables->SetValue(Code_Variable_GetId("b"), 0, &one);
    CCode unit("", false);
    CodeExecContext ctx{self, other, nullptr, &unit};
    auto run = [&](int32_t depth, CCode* code, bool shared) {
        CodeNode root{};
        CodeNode* at = &root;
        for (int i = 0; i < depth; ++i) {
            at->kind = NODE_FUNCTION;
            EXPECT_TRUE(Code_Function_Find("log", &at->value));
            at = CodeNode_AddChild(at, 0);
        }
        if (shared)
            *at = *code->Root();
        else
            CodeNode_Copy(at, code->Root());
        Code_Error_Reset();
        ScriptValue r{};
        const int32_t rc = Code_Evaluate(&ctx, &root, &r);
        std::string out = rc == RUN_OK ? Text(&r) : Code_Error_PendingText();
        MEM_FREE(r.str);
        // A shared one's children are the compiled unit's.
        if (shared) *at = CodeNode{};
        CodeNode_Free(&root);
        return out;
    };
    CCode general("7 - a", true), withConstant("a - 1", true), ofVariables("a - b", true);
    for (CCode* c : {&general, &withConstant, &ofVariables}) ASSERT_TRUE(c->Compile("e"));
    bool ran = false, refused = false, leavesRan = false, leavesRefused = false;
    for (int32_t depth = kMaxRunDepth - 12; depth <= kMaxRunDepth; ++depth) {
        const std::string flat = run(depth, &expr, true);
        EXPECT_EQ(flat, run(depth, &expr, false)) << depth;
        (flat == "29" ? ran : refused) = true;
        const std::string leaves = run(depth, &general, true);
        EXPECT_EQ(run(depth, &withConstant, true), leaves) << depth;
        EXPECT_EQ(run(depth, &ofVariables, true), leaves) << depth;
        (leaves == "3" ? leavesRan : leavesRefused) = true;
    }
    EXPECT_TRUE(ran && refused && leavesRan && leavesRefused);
    g_log.clear();
}

TEST_F(TreeRun, VariablesAndTheirErrors) {
    RunTable({
        {"log(tag, self.tag, other.tag)", "S S O = S"},
        {"other.v = 3; log(other.v)", "3 = 3"},
        {"global.g = 'G'; log(global.g)", "G = G"},
        {"a[1, 31999] = 5; log(a[1, 31999])", "5 = 5"},
        {"a[32000] = 1", "ERR@3: Array index >= 32000"},
        {"a[0, 32000] = 1", "ERR@6: Array index >= 32000"},
        {"a[-1] = 1", "ERR@3: Negative array index"},
        {"a['x'] = 1", "ERR@4: Wrong type of array index"},
        // Indices that are no whole numbers round, halves to even, in place as in general.
        {"a[2.5] = 7; a[3.5] = 8; a[1, 0.5] = 9; log(a[2], a[4], a[1, 0], a[1.6 + 0.9])", "7 8 9 7 = 7"},
        {"var l; l[-0.4] = 3; l[31999.4] = 4; log(l[0], l[31999], l)", "3 4 3 = 3"},
        {"var l; l[-0.6] = 3", "ERR@10: Negative array index"},
        {"var l; l[31999.5] = 3", "ERR@10: Array index >= 32000"},
        {"s = 'i'; s.a = 1", "ERR@10: Wrong type of variable index"},
        {"log(unset_anywhere)", "0 = 0"},  // the variable lists answer 0
        {"log(noone.zz)", "ERR@11: Unknown variable zz"},
        {"log(noone.zz[3])", "ERR@11: Unknown variable zz or array index out of bounds"},
        {"log(refused)", "ERR@5: Unknown variable refused"},
        {"var q; log(q)", "ERR@12: Unknown variable q"},  // no local written yet
        {"noone.a = 1", "ERR@1: Cannot assign to the variable"},
        {"id = 5", "ERR@1: Cannot assign to the variable"},  // a read-only built-in,
        {"i = 'x'; i.a = 1", "ERR@10: Wrong type of variable index"},
        {"case 1: log(1)", "ERR@6: Case statement only allowed inside switch statement."},
        {"default: log(1)", "ERR@8: Default statement only allowed inside switch statement."},
        {"s = 'x'; if s log(1)", "ERR@13: Expression expected"},
        {"s = 'x'; while s log(1)", "ERR@16: bool expression expected"},
        {"s = 'x'; do log(1) until s", "ERR@26: bool expression expected"},
        {"s = 'x'; for (i = 0; s; i += 1) log(1)", "ERR@22: Expression expected"},
        // A counted loop's local made a text by its body: the step takes the general road.
        {"for (i = 0; i < 3; i += 1) { i = 'a' }", "ERR@20: Wrong type of arguments to +."},
        {"for (i = 0; i < 3; i += 1) i = 'a'", "ERR@20: Wrong type of arguments to +."},
        // A lone assignment the loop cannot store in place reports as the general road does.
        {"var a; a = 1; for (i = 0; i < 3; i += 1) a /= i", "ERR@42: Division by 0."},
        {"var a; a = 'x'; for (i = 0; i < 3; i += 1) { a += i }", "ERR@46: Wrong type of arguments to +."},
        {"s = 'x'; repeat s log(1)", "ERR@17: Repeat count must be a number"},
        {"s = 'x'; with (s) log(1)", "ERR@16: Object id expected"},
        {"with (local) log(1)", "ERR@6: Cannot use local in with statement."},
        {"with (global) log(1)", "ERR@6: Cannot use global in with statement."},
    });
    int32_t id = Code_Variable_GetId("a");
    ScriptValue v{};
    ASSERT_TRUE(Run("a[1, 31999] = 9").rfind("= 9", 0) == 0);
    EXPECT_TRUE(self->variables->GetValue(id, 63999, &v));  // row x 32000 + column
    EXPECT_EQ(v.val, 9);

    // With the unset-variable option every failed read is the real 0, and a compound
    // assignment to it stores nothing.
    Variable_SetUnsetIsError(true);
    RunTable({
        {"log(noone.zz)", "0 = 0"},
        {"log(never_written)", "0 = 0"},
        {"noone.a += 1", "= 0"},
        {"noone.a = 1", "ERR@1: Cannot assign to the variable"},
    });
}

// An element whose node runs again and again (a loop's body) is read and stored in place from
// its indices' variables, and still finds its array and bounds afresh at each run: a global
// declared between two runs, self's and a declared global's arrays of one name, a local array,
// indices that turn to texts, fractions or leave the bounds, and elements not yet made.
TEST_F(TreeRun, ElementsOfANodeRunAgain) {
    RunTable({
        {"for (k = 0; k < 2; k += 1) { if (k == 1) globalvar ga; ga[1] = k + 5; log(ga[1]) } log(self.ga[1], global.ga[1])",
         "5 6 5 6 = 5"},
        {"globalvar gb; gb[1] = 5; self.gb[1] = 7; for (k = 0; k < 2; k += 1) log(gb[1], self.gb[1]); log(global.gb[1])",
         "5 7 5 7 5 = 5"},
        {"var l, k, s; s = 0; for (k = 0; k < 3; k += 1) l[k, 2] = k; for (k = 0; k < 3; k += 1) s += l[k, 2]; log(s, l[2, 2])",
         "3 2 = 3"},
        {"var k; for (k = 0; k < 3; k += 1) { g3[k, k + 1] = k; log(g3[k, 1]) } log(g3[0, 2])",
         "ERR@75: Unknown variable g3 or array index out of bounds"},
        {"i = 0; repeat 3 { a4[i] = i; i += 0.5 } log(a4[0], a4[1], i)", "0.5 1 1.5 = 0.5"},
        {"i = 1; repeat 2 { a5[i] = 4; log(a5[i]); i = 'x' }", "ERR@22: Wrong type of array index"},
        {"i = 0; a6[0] = 1; repeat 2 { log(a6[i]); i += 1 }", "ERR@34: Unknown variable a6 or array index out of bounds"},
        {"i = 1; repeat 3 { a7[i] = i; i -= 1 }", "ERR@22: Negative array index"},
        {"i = 31999; repeat 2 { b8[0, i] = 3; i += 1 }", "ERR@29: Array index >= 32000"},
        {"s = 0; a9[0] = 2; for (i = 0; i < 3; i += 1) { s += a9[0]; a9 = 3 } log(s, a9, a9[0, 0])", "8 3 3 = 8"},
        // A counted loop's lone assignment into a local from an element, and an element stored
        // from a binary, where the element or the operands stop being numbers.
        {"var s, i; s = ''; t1[0] = 'a'; t1[1] = 'b'; for (i = 0; i < 2; i += 1) s += t1[i]; log(s)", "ab = ab"},
        {"var s, i; s = 0; t2[0] = 1; t2[1] = 'x'; for (i = 0; i < 2; i += 1) s += t2[i]", "ERR@69: Wrong type of arguments to +."},
        {"var s, i; s = 0; t3[0] = 1; for (i = 0; i < 2; i += 1) s = t3[i]", "ERR@60: Unknown variable t3 or array index out of bounds"},
        {"v = 1; repeat 2 { e1[0] = v + 1; log(e1[0]); v = 'x' }", "ERR@27: Wrong type of arguments to +."},
        {"v = 'a'; repeat 2 { e2[1, 1] = v + v; log(e2[1, 1]); v = 2 }", "aa 4 = 2"},
    });
}

// Stores into built-in variables go through the variable's own getter and setter, once each
// per step, for self and other, with numbers and texts, and fail as the general store fails.
TEST_F(TreeRun, BuiltInVariablesStoredThroughTheirRoutines) {
    const std::string s = std::to_string(self->id), o = std::to_string(other->id);
    struct HeldCase {
        const char* src;
        const char* out;
        std::string calls;
    };
    const HeldCase cases[] = {
        {"held = 2; held += 3; held *= 2; held -= 1; log(held)", "9 = 9", "s" + s + " g" + s + " s" + s + " g" + s + " s" + s + " g" + s + " s" + s + " g" + s + " "},
        {"other.held = 4; other.held += 1; log(held)", "5 = 5", "s" + o + " g" + o + " s" + o + " g" + s + " "},
        {"var k; k = 3; held = k * 2; held += k; log(held)", "9 = 9", "s" + s + " g" + s + " s" + s + " g" + s + " "},
        {"held = 'a'; held += 'b'; log(held)", "ab = ab", "s" + s + " g" + s + " s" + s + " g" + s + " "},
        // A number and a text change places in the same node between runs of it.
        {"var i, t; for (i = 0; i < 2; i += 1) { if i held = 'x' else held = 1; held += 1 }", "ERR@71: Wrong type of arguments to +.",
         "s" + s + " g" + s + " s" + s + " s" + s + " g" + s + " "},
        {"held = 1; held += 'b'", "ERR@11: Wrong type of arguments to +.", "s" + s + " g" + s + " "},
        {"stubborn = 1", "ERR@1: Cannot assign to the variable", "refused "},
        {"stubborn += 1", "ERR@1: Cannot assign to the variable", "g" + s + " refused "},
        {"id += 1", "ERR@1: Cannot assign to the variable", ""},
        {"refused += 1", "ERR@1: Unknown variable refused", ""},
    };
    for (const HeldCase& c : cases) {
        g_heldCalls.clear();
        EXPECT_EQ(Run(c.src), c.out) << c.src;
        EXPECT_EQ(g_heldCalls, c.calls) << c.src;
    }
    Variable_SetUnsetIsError(true);
    EXPECT_EQ(Run("refused += 1"), "= 0");  // the option reads it as 0 and stores nothing
    ScriptValue_Free(&g_held);
}

TEST_F(TreeRun, WholeMessageAndDirectEntryErrors) {
    CCode c("a = 1\nb = noone.q", false);
    ASSERT_TRUE(c.Compile("t"));
    ScriptValue r{};
    EXPECT_FALSE(Code_Execute(self, other, &c, &r));
    EXPECT_STREQ(Code_Error_PendingText(), "Error in code at line 2:\n   b = noone.q\n\nat position 11: Unknown variable q");
    // An error stops the unit: nothing after it runs.
    EXPECT_EQ(Run("log(1); log(noone.q); log(2)"), "ERR@19: Unknown variable q");
    EXPECT_EQ(g_log, "1 ");

    CodeExecContext ctx{self, other, nullptr, &c};
    CodeNode n{};
    n.kind = NODE_CONSTANT;
    Code_Error_ClearPending();
    EXPECT_EQ(Code_RunProgram(&ctx, &n, &r), RUN_ERROR);
    EXPECT_NE(std::string(Code_Error_PendingText()).find("This is not a program."), std::string::npos);
    Code_Error_ClearPending();
    EXPECT_EQ(Code_RunStatement(&ctx, &n, &r), RUN_ERROR);
    EXPECT_NE(std::string(Code_Error_PendingText()).find(": Statement expected."), std::string::npos);
    n.kind = NODE_BLOCK;
    Code_Error_ClearPending();
    EXPECT_EQ(Code_Evaluate(&ctx, &n, &r), RUN_ERROR);
    EXPECT_NE(std::string(Code_Error_PendingText()).find("(Sub-)expression expected."), std::string::npos);
    delete ctx.locals;

    // A caller may want no result, as from the VM: the unit still runs.
    CCode none("b = 'x'; b += 'y'; return b", false);
    ASSERT_TRUE(none.Compile("n"));
    EXPECT_TRUE(Code_Execute(self, other, &none, nullptr));
    EXPECT_EQ(Run("return b"), "= xy");
    CCode folded("'a' + 'b'", true);
    ASSERT_TRUE(folded.Compile("f"));
    EXPECT_TRUE(Code_Execute(self, other, &folded, nullptr));
    Code_SetBytecodeMode(true);
    EXPECT_TRUE(Code_Execute(self, other, &folded, nullptr));
    Code_SetBytecodeMode(false);

    // Expression units evaluate; -oldexec off hands nothing to the tree executor.
    CCode e("tag + other.tag", true);
    ASSERT_TRUE(e.Compile("e"));
    EXPECT_TRUE(Code_Execute(self, other, &e, &r));
    EXPECT_STREQ(r.str, "SO");
    MEM_FREE(r.str);
}

TEST_F(TreeRun, CallsCountArgumentsAndHooks) {
    BuiltinFunction* f = Code_Function_Get(1);
    ASSERT_STREQ(f->name, "f");
    int32_t before = f->calls;
    EXPECT_EQ(Run("f(); f(); repeat 3 f()"), "f f f f f = 1");
    EXPECT_EQ(f->calls, before + 5);

    // Scripts: argument count and result; a failing script fails the call.
    AddScript("scr_twice", "note_args(); return argument0_stand * 2");
    AddScript("scr_fail", "return noone.q");
    CompileScripts();
    CCode s("return scr_twice(4, 5)", false);
    ASSERT_TRUE(s.Compile("s"));
    ScriptValue r{};
    EXPECT_TRUE(Code_Execute(self, other, &s, &r));
    EXPECT_EQ(g_scriptArgs, "4 5 0 ");
    EXPECT_EQ(r.val, 0);  // the stand-in variable reads 0
    EXPECT_EQ(Run("log(1); scr_fail(); log(2)"), "ERR@14: Unknown variable q");
    EXPECT_EQ(g_log, "1 ");

    // More than 16 arguments (only a hand-made tree has them) pass the first 16.
    CCode unit("", false);
    CodeExecContext ctx{self, other, nullptr, &unit};
    CodeNode call{};
    call.kind = NODE_FUNCTION;
    ASSERT_TRUE(Code_Function_Find("argc_of", &call.value));
    for (int i = 0; i < 20; ++i) {
        CodeNode* a = CodeNode_AddChild(&call, 0);
        a->kind = NODE_CONSTANT;
        a->constant.val = i;
    }
    EXPECT_EQ(Code_Evaluate(&ctx, &call, &r), RUN_OK);
    EXPECT_EQ(r.val, 16);
    // An extension id that no package prepared fails the call.
    call.value = kExtensionIndexBase + 3;
    CodeNode_Free(&call);
    for (int i = 0; i < 2; ++i) CodeNode_AddChild(&call, 0)->kind = NODE_CONSTANT;
    EXPECT_EQ(Code_Evaluate(&ctx, &call, &r), RUN_ERROR);
    CodeNode_Free(&call);
    MEM_FREE(r.str);
}

// A script's arguments that are all numbers are worked out straight into its registers; at
// the first of another kind all are made as values, with that argument's errors.
TEST_F(TreeRun, ScriptArgumentsOfNumbersAndTheRoadsThatGiveWay) {
    AddScript("noted", "note_args()");
    CompileScripts();
    RunTable({
        {"var q; noted(1, q)", "ERR@17: Unknown variable q"},
        {"var q; noted(1 + 1, noone.q)", "ERR@27: Unknown variable q"},
        {"noted(log(3), 2)", "3 = 0"},
    });
    const struct {
        const char* src;
        const char* registers;
    } cases[] = {
        {"noted(4, 5 + 1, 7)", "4 6 7 "},
        {"var t; t = 'x'; noted(8, t, 9)", "8 0 9 "},
        {"var t; t = 2; noted(t * 3, 1)", "6 1 0 "},
    };
    for (const auto& c : cases) {
        g_scriptArgs.clear();
        EXPECT_EQ(Run(c.src), "= 0") << c.src;
        EXPECT_EQ(g_scriptArgs, c.registers) << c.src;
    }
}

// A built-in that keeps to its arguments is lent the values of leaves where they lie: what it
// sees, its count, the errors of arguments it cannot be lent, and lengths it measured of a
// lent text that then changes.
TEST_F(TreeRun, BuiltinsLentTheirArguments) {
    RunTable({
        {"var s; s = 'abc'; log(kept_len(s), kept_len('xy'), kept_len(''), s)", "k:abc k:xy k: 3 2 0 abc = 3"},
        {"var s; s = 'ab'; kept_len(s); s += 'cde'; log(kept_len(s)); s = 'z'; log(kept_len(s))",
         "k:ab k:abcde 5 k:z 1 = 1"},
        {"n = 12; log(kept_len(n), kept_len(n + 1))", "k:12 k:13 0 0 = 0"},
        {"var q; log(kept_len(q))", "ERR@21: Unknown variable q"},
        {"var q; log(argc_of(q))", "ERR@20: Unknown variable q"},
    });
    BuiltinFunction* f = Code_Function_Get(11);
    ASSERT_STREQ(f->name, "kept_len");
    const int32_t before = f->calls;
    EXPECT_EQ(Run("var s; s = 'q'; repeat 3 kept_len(s)"), "k:q k:q k:q = 1");
    EXPECT_EQ(f->calls, before + 3);
}

// A call node keeps the script it found: a script replaced, renamed away or deleted after
// the node ran must be found again, not run from what the node kept.
TEST_F(TreeRun, ACallNodeFindsItsScriptAgainAfterTheTableChanges) {
    AddScript("scr_a", "return 10");
    CompileScripts();
    CCode caller("return scr_a(1)", false);
    ASSERT_TRUE(caller.Compile("c"));
    auto run = [&]() {
        ScriptValue r{};
        const bool ok = Code_Execute(self, other, &caller, &r);
        std::string out = ok ? Text(&r) : std::string("failed");
        MEM_FREE(r.str);
        return out;
    };
    EXPECT_EQ(run(), "10");
    EXPECT_EQ(run(), "10");
    // New code for the same script, in place.
    auto* code = new CCode("return 20", false);
    ASSERT_TRUE(code->Compile("scr_a"));
    Script_Get(0)->SetCode(code);
    EXPECT_EQ(run(), "20");
    // The table read again: another script record under the same index.
    g_scripts.clear();
    AddScript("scr_a", "return 30");
    CompileScripts();
    EXPECT_EQ(run(), "30");
    // No script there any more: the call fails.
    Script_Clear();
    EXPECT_EQ(run(), "failed");
}

// A text grown in place on a local leaves the result slot owing its copy: every statement
// that reads or writes the slot, and every change of the local, must find the slot as a copy
// made at once would have left it.
TEST_F(TreeRun, TheResultSlotOfATextGrownInPlace) {
    RunTable({
        {"var s; s = 'a'; s += 'b'", "= ab"},
        {"var s; s = ''; for (i = 0; i < 3; i += 1) s += 'ab'", "= ababab"},
        {"var s; s = 'a'; repeat 3 s += s", "= aaaaaaaa"},
        {"var s; s = 'a'; s += 'b'; exit", "= "},  // released before the exit
        {"var s; s = 'a'; if 1 s += 'b'", "= ab"},
        {"var s; s = 'a'; s += 'b'; var q", "= "},  // released by the block, unread
        {"var s, t; s = 'a'; s += 'b'; t = s; log(t, s)", "ab ab = ab"},
        // The step changes the local while the slot owes the text the body left.
        {"var s; s = ''; for (i = 0; i < 2; s = 'z') { i += 1; s += 'ab' }", "= zab"},
        {"var s; s = 'p'; for (i = 0; i < 1; s = 5) { i += 1; s += 'q' }", "= pq"},
        {"var s; s = 'p'; for (i = 0; i < 1; s += 'r') { i += 1; s += 'q' }", "= pq"},
        // Loop conditions are evaluated into the slot.
        {"var s; s = 'x'; do s += 'y' until s == 'xyy'", "= 1"},
        {"var s; s = 'x'; n = 0; while n < 2 { n += 1; s += 'w' }", "= 0"},
        {"var s; s = 'x'; repeat 2 s += 'v'", "= xvv"},
        // A number and a failing text operation after the text.
        {"var s; s = 'a'; s += 'b'; n = 3", "= 3"},
        {"var s; s = 'a'; s += 'b'; s = 4", "= 4"},
        {"var s, t; s = 'a'; t = 2; s += 'b'; t += 0.5; log(s, t)", "ab 2.5 = ab"},
        {"var s; s = 'a'; s += 'b'; s = 4; s *= 2.5; log(s)", "10 = 10"},
        {"var s; s = 'a'; s += 'b'; s += 1", "ERR@27: Wrong type of arguments to +."},
    });
}

// Locals that tree nodes keep are those of the running unit: recursion runs the same nodes
// for several units at once.
TEST_F(TreeRun, LocalsKeptByTheNodesOfEachRun) {
    AddScript("keep", "var a; global.d += 1; a = global.d; if (global.d < 4) keep(); return a");
    AddScript("grow", "var t; t = 'x'; global.e += 1; if (global.e < 4) { t += grow() } return t");
    CompileScripts();
    RunTable({
        {"global.d = 0; return keep()", "= 1"},
        {"global.e = 0; return grow()", "= xxxx"},
        {"var a; a = 7; global.d = 0; keep(); return a", "= 7"},
        // A compound store into a local never written fails as ever; a number one in place.
        {"var q; q += 1", "ERR@8: Unknown variable q"},
        {"var q; q = 1; q += 2; return q", "= 3"},
        {"var q; q = 4; q /= 0", "ERR@15: Division by 0."},
    });
}

TEST_F(TreeRun, RecursionEndsWithARunTimeError) {
    AddScript("rec", "global.n += 1; rec()");
    AddScript("countdown", "if global.n > 0 { global.n -= 1; countdown() }");
    CompileScripts();
    std::string console;
    Console_SetCapture(&console);
    CCode top("global.n = 0; rec()", false);
    ASSERT_TRUE(top.Compile("top"));
    ScriptValue r{};
    EXPECT_FALSE(Code_ExecuteOrReport(self, other, &top, &r));
    Console_SetCapture(nullptr);
    EXPECT_NE(console.find("Script recursion is too deep in rec"), std::string::npos) << console;
    EXPECT_TRUE(Code_Error_Occurred());
    ScriptValue n{};
    ASSERT_TRUE(Variable_Global_GetValue(Code_Variable_GetId("n"), 0, &n));
    EXPECT_EQ(n.val, kScriptMaxDepth);

    // The executor's own bound holds for a tree nested deeper than any script chain: calls
    // nested inside calls, each holding its own argument array.
    CCode unit("", false);
    CodeExecContext ctx{self, other, nullptr, &unit};
    CodeNode root{};
    CodeNode* at = &root;
    for (int i = 0; i < kMaxRunDepth + 10; ++i) {
        at->kind = NODE_FUNCTION;
        ASSERT_TRUE(Code_Function_Find("argc_of", &at->value));
        at = CodeNode_AddChild(at, 0);
    }
    at->kind = NODE_CONSTANT;
    Code_Error_Reset();
    EXPECT_EQ(Code_Evaluate(&ctx, &root, &r), RUN_ERROR);
    EXPECT_NE(std::string(Code_Error_PendingText()).find(kRunTooDeep), std::string::npos) << Code_Error_PendingText();
    CodeNode_Free(&root);

    // The depth is given back: recursion nearly as deep as allowed still runs afterwards.
    Code_Error_Reset();
    EXPECT_EQ(Run("global.n = 100; countdown(); log(global.n)"), "0 = 0");
    MEM_FREE(r.str);
}

// A script whose body is one return runs straight from its call: at every depth about the
// limit it must end as the same return followed by a statement ends.
TEST_F(TreeRun, ALoneReturnEndsAsALongerBodyAtEveryDepth) {
    AddScript("scr_one", "return 0");
    CompileScripts();
    int32_t script = 0, argc = 0;
    ASSERT_TRUE(Code_Function_Find("scr_one", &script));
    ASSERT_TRUE(Code_Function_Find("argc_of", &argc));
    CCode unit("", false);
    auto outcome = [&](int32_t depth, const char* body) {
        auto* code = new CCode(body, false);
        EXPECT_TRUE(code->Compile("scr_one"));
        Script_Get(0)->SetCode(code);
        CodeExecContext ctx{self, other, nullptr, &unit};
        CodeNode root{};
        CodeNode* at = &root;
        for (int32_t i = 0; i < depth; ++i, at = CodeNode_AddChild(at, 0)) {
            at->kind = NODE_FUNCTION;
            at->value = argc;
        }
        at->kind = NODE_FUNCTION;
        at->value = script;
        Code_Error_Reset();
        ScriptValue r{};
        const bool ok = Code_Evaluate(&ctx, &root, &r) == RUN_OK;
        // The message quotes the source line, which differs; the rest must not.
        const std::string text = Code_Error_PendingText();
        const size_t pos = text.find("at position");
        const std::string out = ok ? Text(&r) : "error: " + text.substr(0, text.find('\n')) + text.substr(pos == std::string::npos ? 0 : pos);
        MEM_FREE(r.str);
        CodeNode_Free(&root);
        return out;
    };
    ScriptValue four{};
    ScriptValue_SetReal(&four, 4);
    self->variables->SetValue(Code_Variable_GetId("n"), 0, &four);
    EXPECT_EQ(outcome(0, "return n + 1"), "5");
    EXPECT_EQ(outcome(0, "return tag + '!'"), "S!");
    EXPECT_EQ(outcome(0, "return n + 'x'"), outcome(0, "return n + 'x'; exit"));
    int32_t failed = 0;
    for (int32_t d = kMaxRunDepth - 8; d <= kMaxRunDepth; ++d) {
        const std::string lone = outcome(d, "return n + 1");
        EXPECT_EQ(lone, outcome(d, "return n + 1; exit")) << d;
        EXPECT_EQ(outcome(d, "return tag + '!'"), outcome(d, "return tag + '!'; exit")) << d;
        failed += lone.rfind("error: ", 0) == 0;
    }
    // Both sides of the limit were seen.
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, 9);
}

// ---- with ---------------------------------------------------------------------------------
namespace {
class With : public TreeRun {
protected:
    void SetUp() override {
        TreeRun::SetUp();
        Object_Init();
        parent = Object_Add();
        child = Object_Add();
        Object_Lookup(child)->parent_index = parent;
        Object_LinkParents();
        g_room = new CRoom();
        Room_SetCurrent(g_room);
        g_NextInstanceId = 100000;
        // Depth order puts c (depth -1) first in the room; the family list keeps join order.
        a = g_room->CreateInstance(0, 0, parent);
        b = g_room->CreateInstance(0, 0, child);
        c = g_room->CreateInstance(0, 0, parent);
        c->depth = -1;
        InstanceList_Remove(&g_room->active, c);
        InstanceList_InsertByDepth(&g_room->active, c);
        Instance_InstallVariableAccess();
    }
    std::string Id(const CInstance* i) const { return std::to_string(i->id); }
    std::string WithIds(std::string src) {
        for (auto [k, v] : {std::pair{"$A", a}, {"$B", b}, {"$C", c}}) {
            for (size_t p; (p = src.find(k)) != std::string::npos;) src.replace(p, 2, Id(v));
        }
        return Run(src.c_str());
    }
    int32_t parent = 0, child = 0;
    CInstance *a = nullptr, *b = nullptr, *c = nullptr;
};
}  // namespace

TEST_F(With, SelfOtherNooneAndIds) {
    RunTable({
        {"with (self) log(tag, other.tag)", "S S = S"},
        {"with (other) log(tag, other.tag)", "O S = O"},
        {"with (noone) log(1); log(2)", "2 = 2"},
        {"with (123456) log(1)", "= 123456"},
        {"with (99) log(1)", "= 99"},  // no such object
        // break inside with (other) leaves the loop around it; continue just ends the body
        {"repeat 3 { log(1); with (other) break }", "1 = -2"},  // the with value stays in the slot
        {"n = 0; repeat 2 { with (other) continue; n += 1 }; log(n)", "2 = 2"},
        {"with (self) { exit }; log(1)", "= -1"},
    });
    EXPECT_EQ(WithIds("with ($B) log(id, other.tag)"), Id(b) + " S = " + Id(b));
    EXPECT_EQ(WithIds("repeat 3 { log(1); with ($A) break }"), "1 = " + Id(a));
    a->marked_for_destruction = 1;
    EXPECT_EQ(WithIds("with ($A) log(id)"), "= " + Id(a));
}

TEST_F(With, AllAndObjects) {
    EXPECT_EQ(Run("with (all) log(id)"), Id(c) + " " + Id(a) + " " + Id(b) + " = " + Id(b));
    EXPECT_EQ(WithIds("with (all) { if id == $A continue; log(id) }"), Id(c) + " " + Id(b) + " = " + Id(b));
    EXPECT_EQ(Run("repeat 2 { with (all) { log(id); break } }"), Id(c) + " " + Id(c) + " = " + Id(c));
    // An object means its family: its own and its descendants' instances, in join order.
    EXPECT_EQ(WithIds("with (0) log(id)"), Id(a) + " " + Id(b) + " " + Id(c) + " = " + Id(c));
    EXPECT_EQ(WithIds("with (1) log(id, other.tag)"), Id(b) + " S = " + Id(b));
    // Every visited instance gets the write; other is the old self.
    EXPECT_EQ(Run("with (all) seen = other.tag; log(other.tag)"), "O = O");
    ScriptValue v{};
    for (CInstance* i : {a, b, c}) {
        ASSERT_TRUE(i->variables->GetValue(Code_Variable_GetId("seen"), 0, &v));
        EXPECT_STREQ(v.str, "S");
    }
    MEM_FREE(v.str);
    b->marked_for_destruction = 1;
    EXPECT_EQ(Run("with (all) log(id)"), Id(c) + " " + Id(a) + " = " + Id(a));
}

TEST_F(With, BodiesThatChangeTheInstances) {
    // The walk visits the instances present when it began, still live when reached.
    EXPECT_EQ(WithIds("with (all) { log(id); mark($A) }"), Id(c) + " " + Id(b) + " = 0");
    a->marked_for_destruction = 0;
    EXPECT_EQ(WithIds("with (all) { log(id); deactivate($A) }"), Id(c) + " " + Id(b) + " = 0");
    a->deactivated = 0;
    // Moving an instance ahead in the depth order neither repeats nor skips anyone.
    EXPECT_EQ(WithIds("with (all) { log(id); if id == $A redepth($B, -5) }"),
              Id(c) + " " + Id(a) + " " + Id(b) + " = 0");
    EXPECT_EQ(Run("with (all) log(id)"), Id(b) + " " + Id(c) + " " + Id(a) + " = " + Id(a));
    // Removing frees the instance at once; the walk must not touch it again.
    std::string ida = Id(a), idb = Id(b), idc = Id(c);
    EXPECT_EQ(WithIds("with (0) { log(id); remove($B); remove($A) }"), ida + " " + idc + " = 0");
    a = b = nullptr;
    // Instances made by the body are not visited, so the walk ends.
    EXPECT_EQ(Run("global.k = 0; with (all) { global.k += 1; create(0); create(1) }; log(global.k)"), "1 = 1");
    EXPECT_EQ(g_room->active.count, 3);
    EXPECT_EQ(Run("with (0) { remove(id) }; log(1)"), "1 = 1");
    EXPECT_EQ(g_room->active.count, 0);
}

// The nodes a tree keeps of the variables it reads belong to the list they were found in: the
// same code reads each visited instance's own, and an instance made where a removed one was,
// whose list takes the removed one's nodes back for other variables, reads nothing of it.
TEST_F(With, VariablesKeptPerInstance) {
    EXPECT_EQ(Run("with (0) { v = id; arr[2] = id * 2; g[1, 3] = id * 3 }; global.t = 0;"
                  "with (0) global.t += v + arr[2] + g[1, 3]; log(global.t)"),
              std::to_string(6 * (a->id + b->id + c->id)) + " = " + std::to_string(6 * (a->id + b->id + c->id)));
    const std::string ida = Id(a);
    EXPECT_EQ(WithIds("with ($A) { v = id; arr[2] = 1; g[1, 3] = 2 }; k = $A;"
                      "repeat 2 { with (k) log(v + arr[2] + g[1, 3]); if (k == $A) { remove($A);"
                      "k = create(0); with (k) { w = 5; q[2] = 6; z[1, 3] = 7; tag = 8 } } }"),
              std::to_string(a->id + 3) + " 0 = 0");
    a = nullptr;
    // The same list emptied and filled again, its old nodes taken back for other variables.
    EXPECT_EQ(WithIds("with ($B) { v = 1; arr[2] = 2; g[1, 3] = 3 }; repeat 2 { with ($B) log(v, arr[2], g[1, 3]);"
                      "wipe($B); with ($B) { w = 5; q[2] = 6; z[1, 3] = 7; tag = 8 } }"),
              "1 2 3 0 0 0 = 8");
}

// A walk inside a walk visits its own instances and gives the outer walk back its own, however
// it ends.
TEST_F(With, WalksInsideWalks) {
    const std::string A = Id(a), B = Id(b), C = Id(c);
    EXPECT_EQ(Run("with (0) with (0) log(id)"), A + " " + B + " " + C + " " + A + " " + B + " " + C + " " + A + " " + B +
                                                    " " + C + " = " + C);
    EXPECT_EQ(Run("with (0) { with (all) { log(id); break } log(id) }"),
              C + " " + A + " " + C + " " + B + " " + C + " " + C + " = " + C);
    EXPECT_EQ(WithIds("with (0) { with (0) { if (id == $B) remove($C); log(id) } }; log(1)"),
              A + " " + B + " " + A + " " + B + " 1 = 1");
    c = nullptr;
    EXPECT_EQ(Run("with (0) { with (0) exit }; log(2)"), "= 0");
    EXPECT_EQ(Run("with (0) log(id)"), A + " " + B + " = " + B);
}
