// The VM on the player's hot paths, each row one algorithm run whole, in three layouts of its
// bytecode: as our compiler writes it (the row's plain name), and assembled by hand in two
// layouts other compilers write (Layouts.h): number constants as push.d with the operators
// typed on d (name_d), and whole constants as push.e / push.i (name_w). The same algorithms
// for lua5.4 and luajit are in vm_bench.lua; vm_vs_lua.sh runs them side by side and prints
// the ratios.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Generate.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"
#include "support/LinkAssembled.h"
#include "writer/Assembler.h"
#include "writer/Layouts.h"

namespace {

using tavw::Layout;

// The loop every counted row runs: the test at the top, the step at the bottom, as our
// compiler lays out `for (i = 0; i < N; i += 1)`; BODY is the row's own code.
std::string CountedLoop(const std::string& label, const char* counter, const char* limit, const std::string& body) {
    // The label prefix keeps jump targets apart, so nested loops need different ones, as wi and wj
    // in BM_Array2D. The body must leave the stack as it found it, because the code after it jumps
    // back to the test. With limit 1000 the body runs for 0 to 999 and the counter ends at 1000. K
    // stands for the constant's type, which the layout fills in.
    return std::string("push.K 0\npop.v.K local.") + counter + "\n" + label + "_top:\npush.v local." + counter +
           "\npush.K " + limit + "\nslt.K.v\nbf " + label + "_end\n" + body + "push.v local." + counter +
           "\npush.K 1\nadd.K.v\npop.v.v local." + counter + "\nb " + label + "_top\n" + label + "_end:\n";
}

// ---- the scripts the rows call, in each layout
struct Script {
    // Also the base of the assembled forms' names: fib gives fib_d and fib_w.
    const char* name;
    const char* source;
    const char* layout;  // the template of the hand-assembled forms
};
// Arguments are pushed last first, here and in the rows: add2(s, i) pushes i, then s. The % after
// a name takes the layout's suffix, so the double form of fib calls fib_d, and a recursion stays
// within one layout from top to bottom.
const Script g_scripts[] = {
    {"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);",
     "push.v self.argument0\npush.K 2\nslt.K.v\nbf rec\npush.v self.argument0\nret.v\nrec:\n"
     "push.v self.argument0\npush.K 1\nsub.K.v\ncall fib% 1\n"
     "push.v self.argument0\npush.K 2\nsub.K.v\ncall fib% 1\nadd.v.v\nret.v\n"},
    {"add2", "return argument0 + argument1;",
     "push.v self.argument0\npush.v self.argument1\nadd.v.v\nret.v\n"},
};

// Every script by name: the source forms first, then each layout's.
std::vector<std::string> g_scriptNames;

// The position in g_scriptNames serves as the script's number, so the names must stand in the
// order in which Setup adds the scripts: fib 0, add2 1, fib_d 2, add2_d 3, fib_w 4, add2_w 5. An
// unknown name leaves *index untouched.
bool FindScript(const char* name, int32_t* index) {
    for (size_t i = 0; i < g_scriptNames.size(); ++i)
        if (g_scriptNames[i] == name) {
            *index = static_cast<int32_t>(i);
            return true;
        }
    return false;
}

// The instance keywords the scripts use, as the game's constants give them.
bool Names(const char* name, ScriptValue* v) {
    // BM_InstanceVars needs this for global.g. The value -5 is the instance number that stands for
    // the global scope; other names are reported as not found.
    if (!std::strcmp(name, "global")) {
        v->kind = VALUE_REAL;
        v->val = -5;
        return true;
    }
    return false;
}

// The instances `with (0)` visits: a thousand of object 0, in a room of their own, walked
// by both executors through the object's own instance list.
std::vector<CInstance*> g_objects;

// Assembled words with their names given the running player's numbers, as the game-file
// loader does.
VMBuffer* Link(const std::string& text, const char* what) {
    // Script calls are resolved through g_scriptNames, so that list has to be complete before the
    // first call of this function. A template that does not assemble or link ends the process with
    // its name and the error, as no row could give a meaningful time from it.
    tavw::Asm a;
    std::string error;
    std::vector<uint32_t> words;
    if (!a.Assemble(text, &error) || !a.Finish(&error) || !linkasm::Linked(a, g_scriptNames, &words, &error)) {
        std::fprintf(stderr, "%s: %s\n", what, error.c_str());
        std::abort();
    }
    // Each assembled word is four bytes, and the buffer's size is given in bytes.
    const int32_t size = static_cast<int32_t>(words.size() * 4);
    auto* data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size), false));
    std::memcpy(data, words.data(), static_cast<size_t>(size));
    // The caller receives a new object: RunAssembled keeps it in a unique_ptr, while Setup hands
    // it to a CCode.
    return new VMBuffer(data, size, true);
}

// Expands a template for one layout and links the result. Lines that begin with D: belong to the
// double layout and those with W: to the whole one; the rest are shared. The name in what serves
// only the error messages.
VMBuffer* LinkLayout(const char* text, Layout l, const std::string& what) {
    std::string expanded, error;
    if (!tavw::Layout_Expand(text, l, &expanded, &error)) {
        std::fprintf(stderr, "%s: %s\n", what.c_str(), error.c_str());
        std::abort();
    }
    return Link(expanded, what.c_str());
}

void List(const char* title, const VMBuffer* code) {
    // Only the presence of the variable counts, so TAV_BENCH_LIST=0 prints the code too.
    if (!std::getenv("TAV_BENCH_LIST") || !code) return;
    TConsole out;
    out.Output("--- %s\n", title);
    VM_ListCode(code, &out);
}

// The state that all rows run in, built in an order that matters. The hooks come before the first
// compile, the full list of names before any script is compiled or linked, and the scripts are
// added in the order of that list. The instances for the with rows come last.
struct Setup {
    CInstance self;
    Setup() {
        Variable_Global_Init();
        Variable_BuiltIns_Install();
        Variable_BuiltIn_Init();
        InitMathFunctions();
        InitDataStructureFunctions();
        // Has to be in place before the scripts below are compiled: fib calls itself, and its name
        // must be found before Script_Add has seen it.
        Code_SetIdentifierResolver(Names);
        Code_Function_SetScriptFinder(FindScript);
        Code_SetBytecodeMode(true);
        VM_Hooks().terminate = [](int) {};
        // The VM and the variable functions get the same access, so that both executors reach
        // instances in the same way.
        VariableInstanceAccess access = Instance_Access();
        VM_SetInstanceAccess(access);
        Variable_SetInstanceAccess(access);
        // This instance is built by hand and not by a room, so it gets its variable list and its
        // id here.
        self.variables = new CVariableList();
        self.id = 100001;
        // Starts from an empty table, so that the scripts' numbers agree with their positions in
        // g_scriptNames.
        Script_Clear();
        // All six names are listed before any code is made, because the code of fib_d already
        // refers to fib_d while it is being linked.
        for (const Script& s : g_scripts) g_scriptNames.push_back(s.name);
        for (Layout l : {Layout::kDouble, Layout::kWhole})
            for (const Script& s : g_scripts) g_scriptNames.push_back(std::string(s.name) + tavw::Layout_Suffix(l));
        for (const Script& s : g_scripts) {
            auto* code = new CCode(s.source, false);
            if (!code->Compile(s.name)) std::abort();
            List(s.source, code->Bytecode());
            Script_Add(s.name, code);
        }
        for (Layout l : {Layout::kDouble, Layout::kWhole})
            for (const Script& s : g_scripts) {
                const std::string name = std::string(s.name) + tavw::Layout_Suffix(l);
                // The empty source is never compiled; the object only carries the assembled
                // bytecode into the script table.
                auto* code = new CCode("", false);
                code->SetBytecode(LinkLayout(s.layout, l, name), nullptr);
                List(name.c_str(), code->Bytecode());
                Script_Add(name.c_str(), code);
            }
        Object_Init();
        // The rows write the object's number as a plain 0 in their with statements, so this must
        // be the first object added.
        const int32_t object = Object_Add();
        Room_SetCurrent(new CRoom());
        for (int i = 0; i < 1000; ++i) g_objects.push_back(Room_Current()->CreateInstance(0, 0, object));
    }
};
// Built on first use and then kept until the process ends, so variables on self persist from one
// row to the next. The run functions call it before they compile or link, since both steps need
// the hooks and names it sets up.
Setup& World() {
    static Setup s;
    return s;
}

// Adds in the same order and in the same type as the script's loop, because Check compares
// exactly. The sum for 10,000,000 is about 3.3e20, far beyond 2^53, so it is rounded on the way
// and a closed formula could differ in the last digits. The cast comes before the product, as an
// int would overflow from i = 46341 on.
double SumOfSquares(int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += static_cast<double>(i) * i;
    return s;
}

// One row: the source our compiler takes, and the template of the hand-assembled layouts
// (none for the rows beside the table). Both leave their result in the check variable (with
// the layout's suffix in the assembled forms).
struct Row {
    const char* name;
    const char* source;
    // Left empty, it keeps the row from being registered in the assembled layouts.
    std::string layout;
    // Must end up holding a number, since Check compares only the numeric value. Rows that build
    // text therefore store a length, a position or a comparison.
    const char* check;
    double expected;
    // Runs once ahead of each timed loop, not for every iteration.
    void (*before)() = nullptr;
    // When the row's code leaves what the tree executor accepts (1-D indices past 31999), the
    // tree column runs this code instead, and the VM beside it too (name_treevm).
    const char* treeSource = nullptr;
    // Used only with treeSource, whose loops may give another sum than the row's own.
    double treeExpected = 0;
};

// Each iteration of BM_WithBuiltin adds 1,000 to every x, so the positions go back to zero before
// each measurement.
void ResetX() {
    for (CInstance* o : g_objects) o->x = 0;
}

// The text the string rows search: 1,000 bytes of letters, then the needle.
const std::string kMakeText = "push.K 100\nconv.K.v\npush.s \"abcdefghij\"\nconv.s.v\ncall string_repeat 2\n"
                              "push.s \"needle\"\nadd.s.v\npop.v.v local.t\n";
// The same text for the source forms: 100 times 10 letters and then 6 more make 1,006 bytes, with
// the needle at position 1001, counted from 1.
#define TAV_TEXT "t = string_repeat(\"abcdefghij\", 100) + \"needle\"; "

// The source and the template of a row have to do the same work and store the same result, since
// one expected value serves both. A change to a loop's limit has to be made in the source, in the
// template and in the expected value.
const std::vector<Row>& Rows() {
    // The expected values follow from the loops. BM_StringReplaceAll turns 100 times three letters
    // into two, so 1,006 becomes 906. BM_NumericLoop adds 21 for every seven steps: 142,857 rounds
    // give 2,999,997, and the one step left over adds 1. The tree form of BM_Array1D sums 0 to
    // 31249, which is 488,265,625, 32 times over, giving 15,624,500,000.
    static const std::vector<Row> rows = {
        // The rows of the comparison table, in its order.
        {"BM_LocalLoop", "var i, s; s = 0; for (i = 0; i < 10000000; i += 1) s += i * i; r_local = s;",
         "push.K 0\npop.v.K local.s\n" +
             CountedLoop("l", "i", "10000000", "push.v local.s\npush.v local.i\npush.v local.i\nmul.v.v\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\npop.v.v self.r_local%\n",
         "r_local", SumOfSquares(10000000)},
        {"BM_LocalSum", "var i, s; s = 0; for (i = 0; i < 10000000; i += 1) s += i; r_sum = s;",
         "push.K 0\npop.v.K local.s\n" +
             CountedLoop("l", "i", "10000000", "push.v local.s\npush.v local.i\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\npop.v.v self.r_sum%\n",
         "r_sum", 49999995000000.0},
        {"BM_InstanceVars",
         "var i; px = 0; global.g = 0; for (i = 0; i < 10000000; i += 1) { px += 1; global.g += px; } r_vars = global.g;",
         "push.K 0\npop.v.K self.px%\npush.K 0\npop.v.K global.g%\n" +
             CountedLoop("l", "i", "10000000",
                         "push.v self.px%\npush.K 1\nadd.K.v\npop.v.v self.px%\n"
                         "push.v global.g%\npush.v self.px%\nadd.v.v\npop.v.v global.g%\n") +
             "push.v global.g%\npop.v.v self.r_vars%\n",
         "r_vars", 50000005000000.0},
        {"BM_Fib30", "r_fib = fib(30);", "push.K 30\nconv.K.v\ncall fib% 1\npop.v.v self.r_fib%\n", "r_fib", 832040},
        {"BM_ScriptCall", "var i, s; s = 0; for (i = 0; i < 1000000; i += 1) s = add2(s, i); r_call = s;",
         "push.K 0\npop.v.K local.s\n" +
             CountedLoop("l", "i", "1000000", "push.v local.i\npush.v local.s\ncall add2% 2\npop.v.v local.s\n") +
             "push.v local.s\npop.v.v self.r_call%\n",
         "r_call", 499999500000.0},
        {"BM_Array1D",
         "var i, s; for (i = 0; i < 1000000; i += 1) arr[i] = i; s = 0; for (i = 0; i < 1000000; i += 1) s += arr[i]; r_array = s;",
         CountedLoop("w", "i", "1000000", "push.v local.i\npushint -1\npush.v local.i\nconv.v.i\npop.v.v stack.arr%[]\n") +
             "push.K 0\npop.v.K local.s\n" +
             CountedLoop("r", "i", "1000000",
                         "push.v local.s\npushint -1\npush.v local.i\nconv.v.i\npush.v stack.arr%[]\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\npop.v.v self.r_array%\n",
         "r_array", 499999500000.0, nullptr,
         "var i, k, s; for (k = 0; k < 32; k += 1) for (i = 0; i < 31250; i += 1) arr[i] = i;"
         " s = 0; for (k = 0; k < 32; k += 1) for (i = 0; i < 31250; i += 1) s += arr[i]; r_array = s;",
         15624500000.0},
        // The double layout works the element's index out in doubles, the whole one in ints.
        {"BM_Array2D",
         "var i, j, s; for (i = 0; i < 1000; i += 1) for (j = 0; j < 1000; j += 1) grid[i, j] = i + j;"
         " s = 0; for (i = 0; i < 1000; i += 1) for (j = 0; j < 1000; j += 1) s += grid[i, j]; r_grid = s;",
         CountedLoop("wi", "i", "1000",
                     CountedLoop("wj", "j", "1000",
                                 "push.v local.i\npush.v local.j\nadd.v.v\npushint -1\n"
                                 "D:push.v local.i\nD:push.d 32000\nD:mul.d.v\nD:push.v local.j\nD:add.v.v\nD:conv.v.i\n"
                                 "W:push.v local.i\nW:conv.v.i\nW:push.i 32000\nW:mul.i.i\nW:push.v local.j\nW:conv.v.i\nW:add.i.i\n"
                                 "pop.v.v stack.grid%[]\n")) +
             "push.K 0\npop.v.K local.s\n" +
             CountedLoop("ri", "i", "1000",
                         CountedLoop("rj", "j", "1000",
                                     "push.v local.s\npushint -1\n"
                                     "D:push.v local.i\nD:push.d 32000\nD:mul.d.v\nD:push.v local.j\nD:add.v.v\nD:conv.v.i\n"
                                     "W:push.v local.i\nW:conv.v.i\nW:push.i 32000\nW:mul.i.i\nW:push.v local.j\nW:conv.v.i\nW:add.i.i\n"
                                     "push.v stack.grid%[]\nadd.v.v\npop.v.v local.s\n")) +
             "push.v local.s\npop.v.v self.r_grid%\n",
         "r_grid", 999000000},
        {"BM_AppendText", "var i, s, t; t = \"ab\"; s = \"\"; for (i = 0; i < 100000; i += 1) s += t; r_text = (s == \"\");",
         "push.s \"ab\"\npop.v.s local.t\npush.s \"\"\npop.v.s local.s\n" +
             CountedLoop("l", "i", "100000", "push.v local.s\npush.v local.t\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\npush.s \"\"\nseq.s.v\npop.v.b self.r_text%\n",
         "r_text", 0},
        {"BM_WithBuiltin", "var k; for (k = 0; k < 1000; k += 1) with (0) x += 1; r_with = 1;",
         CountedLoop("l", "k", "1000", "pushint 0\npushenv next\nbody:\npush.v self.x\npush.K 1\nadd.K.v\npop.v.v self.x\nnext:\npopenv body\n") +
             "push.K 1\npop.v.K self.r_with%\n",
         "r_with", 1, ResetX},
        {"BM_MapAddFind",
         "var m, i, s; m = ds_map_create(); for (i = 0; i < 100000; i += 1) ds_map_add(m, i * 3, i);"
         " s = 0; for (i = 0; i < 100000; i += 1) s += ds_map_find_value(m, i * 3); ds_map_destroy(m); r_map = s;",
         "call ds_map_create 0\npop.v.v local.m\n" +
             CountedLoop("w", "i", "100000",
                         "push.v local.i\npush.v local.i\npush.K 3\nmul.K.v\npush.v local.m\ncall ds_map_add 3\npopz.v\n") +
             "push.K 0\npop.v.K local.s\n" +
             CountedLoop("r", "i", "100000",
                         "push.v local.s\npush.v local.i\npush.K 3\nmul.K.v\npush.v local.m\ncall ds_map_find_value 2\n"
                         "add.v.v\npop.v.v local.s\n") +
             "push.v local.m\ncall ds_map_destroy 1\npopz.v\npush.v local.s\npop.v.v self.r_map%\n",
         "r_map", 4999950000.0},
        {"BM_ListAddRead",
         "var l, i, s; l = ds_list_create(); for (i = 0; i < 100000; i += 1) ds_list_add(l, i);"
         " s = 0; for (i = 0; i < 100000; i += 1) s += ds_list_find_value(l, i); ds_list_destroy(l); r_list = s;",
         "call ds_list_create 0\npop.v.v local.l\n" +
             CountedLoop("w", "i", "100000", "push.v local.i\npush.v local.l\ncall ds_list_add 2\npopz.v\n") +
             "push.K 0\npop.v.K local.s\n" +
             CountedLoop("r", "i", "100000",
                         "push.v local.s\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.l\ncall ds_list_destroy 1\npopz.v\npush.v local.s\npop.v.v self.r_list%\n",
         "r_list", 4999950000.0},
        {"BM_StringPos", "var i, n, t; " TAV_TEXT "n = 0; for (i = 0; i < 20000; i += 1) n += string_pos(\"needle\", t); r_pos = n;",
         kMakeText + "push.K 0\npop.v.K local.n\n" +
             CountedLoop("l", "i", "20000",
                         "push.v local.n\npush.v local.t\npush.s \"needle\"\nconv.s.v\ncall string_pos 2\nadd.v.v\npop.v.v local.n\n") +
             "push.v local.n\npop.v.v self.r_pos%\n",
         "r_pos", 20000.0 * 1001},
        {"BM_StringUpper", "var i, s, t; " TAV_TEXT "for (i = 0; i < 20000; i += 1) s = string_upper(t); r_upper = string_length(s);",
         kMakeText + CountedLoop("l", "i", "20000", "push.v local.t\ncall string_upper 1\npop.v.v local.s\n") +
             "push.v local.s\ncall string_length 1\npop.v.v self.r_upper%\n",
         "r_upper", 1006},
        {"BM_StringReplaceAll",
         "var i, s, t; " TAV_TEXT "for (i = 0; i < 5000; i += 1) s = string_replace_all(t, \"cde\", \"XY\"); r_replace = string_length(s);",
         kMakeText + CountedLoop("l", "i", "5000",
                                 "push.s \"XY\"\nconv.s.v\npush.s \"cde\"\nconv.s.v\npush.v local.t\n"
                                 "call string_replace_all 3\npop.v.v local.s\n") +
             "push.v local.s\ncall string_length 1\npop.v.v self.r_replace%\n",
         "r_replace", 906},
        {"BM_Maths",
         "var i, s; s = 0; for (i = 0; i < 1000000; i += 1) s += sqrt(i) + sin(i) + floor(i / 3) + abs(-i); r_math = s > 0;",
         "push.K 0\npop.v.K local.s\n" +
             CountedLoop("l", "i", "1000000",
                         "push.v local.s\npush.v local.i\ncall sqrt 1\npush.v local.i\ncall sin 1\nadd.v.v\n"
                         "push.v local.i\npush.K 3\ndiv.K.v\ncall floor 1\nadd.v.v\n"
                         "push.v local.i\nneg.v\ncall abs 1\nadd.v.v\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\npush.K 0\nsgt.K.v\npop.v.b self.r_math%\n",
         "r_math", 1},
        // Beside the table: our compiler's layout only.
        {"BM_EmptyLoop", "var i; for (i = 0; i < 10000000; i += 1) {} r_empty = i;", "", "r_empty", 10000000},
        {"BM_AppendLiteral", "var i, s; s = \"\"; for (i = 0; i < 100000; i += 1) s += \"ab\"; r_literal = (s == \"\");", "",
         "r_literal", 0},
        {"BM_WithUser", "with (0) cnt = 0; var k; for (k = 0; k < 1000; k += 1) with (0) cnt += 1; r_withuser = 1;", "",
         "r_withuser", 1},
        {"BM_NumericLoop", "var i, s; s = 0; for (i = 0; i < 1000000; i += 1) { s += (i * 3 + 1) mod 7 } r_numeric = s;", "",
         "r_numeric", 2999998},
        // One short run, as an event with a single line is: what each run costs before and
        // after its code.
        {"BM_ShortRun", "r_short = 1;", "", "r_short", 1},
    };
    // The vector is static and never changes after this, so the registered benchmarks can hold
    // pointers to its rows.
    return rows;
}

// Runs after the timed loop and sees only what the last iteration left on self. The comparison is
// exact, so an expected value must be the very double that the script computes.
void Check(benchmark::State& state, const std::string& name, double expected) {
    ScriptValue v{};
    Variable_GetValue(&World().self, Code_Variable_FindOrAdd(name.c_str()), 0, &v);
    if (v.val != expected) state.SkipWithError("wrong result");
    ScriptValue_Free(&v);
}

// The row's code as our compiler makes it, run by the VM or, with tree set, by the tree
// executor (-oldexec).
void RunCompiled(benchmark::State& state, const Row* row, const char* source, double expected, bool tree) {
    // Fetched first because the call may build the World, without which the source below could not
    // be compiled.
    CInstance* self = &World().self;
    if (row->before) row->before();
    CCode code(source, false);
    // Compiled once, outside the timed loop, so a row measures execution alone.
    if (!code.Compile("bench")) {
        state.SkipWithError(Code_Error_PendingText());
        return;
    }
    List(source, code.Bytecode());
    // Switched only after the compile, so the source is compiled in bytecode mode for the tree
    // rows too, and the listing above can show its bytecode.
    Code_SetBytecodeMode(!tree);
    // One result is passed to all iterations and freed once after the loop.
    ScriptValue result{};
    for (auto _ : state)
        if (!Code_Execute(self, self, &code, &result)) {
            state.SkipWithError(Code_Error_PendingText());
            break;
        }
    // The mode is global, and the next row compiles before it sets its own. A failed run leaves
    // the loop by break and so comes through here as well.
    Code_SetBytecodeMode(true);
    ScriptValue_Free(&result);
    Check(state, row->check, expected);
}

// Hands the linked code straight to VM_Execute instead of going through a CCode and Code_Execute
// as RunCompiled does. The time of a run therefore covers the VM's call alone, which weighs little
// in rows of many steps. The result of the call is not looked at here, so a wrong outcome shows
// only in Check.
void RunAssembled(benchmark::State& state, const Row* row, Layout l) {
    CInstance* self = &World().self;
    if (row->before) row->before();
    const std::string name = std::string(row->name) + tavw::Layout_Suffix(l);
    std::unique_ptr<VMBuffer> code(LinkLayout(row->layout.c_str(), l, name));
    List(name.c_str(), code.get());
    for (auto _ : state) VM_Execute("bench", self, self, code.get(), nullptr, nullptr, nullptr);
    // The template stores under the suffixed name, such as r_sum_d, so a value left by the
    // compiled row in r_sum cannot pass for this one's result.
    Check(state, std::string(row->check) + tavw::Layout_Suffix(l), row->expected);
}

// Each row in its layouts, side by side.
[[maybe_unused]] const bool g_registered = [] {
    // Registers four benchmarks for a usual row: the plain name, _tree, _d and _w. BM_Array1D has
    // a fifth, _treevm, and the rows without a template have only the first two.
    for (const Row& row : Rows()) {
        const Row* r = &row;
        // This row runs a single assignment, which would vanish in milliseconds.
        const auto unit = !std::strcmp(row.name, "BM_ShortRun") ? benchmark::kNanosecond : benchmark::kMillisecond;
        const std::string name = row.name;
        benchmark::RegisterBenchmark(name.c_str(), [r](benchmark::State& s) { RunCompiled(s, r, r->source, r->expected, false); })
            ->Unit(unit);
        // Only BM_Array1D has a separate source. Its index runs to 999,999 in the plain form; the
        // tree's form makes 32 passes over 31,250 elements, which is again 1,000,000 writes and as
        // many reads.
        const char* treeSource = row.treeSource ? row.treeSource : row.source;
        const double treeExpected = row.treeSource ? row.treeExpected : row.expected;
        benchmark::RegisterBenchmark((name + "_tree").c_str(),
                                     [=](benchmark::State& s) { RunCompiled(s, r, treeSource, treeExpected, true); })
            ->Unit(unit);
        // Gives the VM the tree's own source, so that the two executors can be compared on equal
        // code.
        if (row.treeSource)
            benchmark::RegisterBenchmark((name + "_treevm").c_str(),
                                         [=](benchmark::State& s) { RunCompiled(s, r, treeSource, treeExpected, false); })
                ->Unit(unit);
        if (row.layout.empty()) continue;
        for (Layout l : {Layout::kDouble, Layout::kWhole})
            benchmark::RegisterBenchmark((std::string(row.name) + tavw::Layout_Suffix(l)).c_str(),
                                         [r, l](benchmark::State& s) { RunAssembled(s, r, l); })
                ->Unit(benchmark::kMillisecond);
    }
    // The value only gives the constant something to hold: initialising it runs the lambda, which
    // registers the rows before main starts.
    return true;
}();

}  // namespace
