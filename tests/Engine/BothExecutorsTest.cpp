// The same sources through the bytecode generator and VM and through the tree executor.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Run.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Generate.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace {
// The runtime hook installed by SetUp writes here. It sits at namespace scope so that the
// captureless lambda can reach it.
std::vector<std::string> g_reports;

// Fixture around process-wide state: the constant table, the VM hooks, the error options, the
// globals and the executor mode. SetUp prepares it and TearDown puts back default hooks and
// bytecode mode.
class BothExecutors : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Constant_Free();
        Code_Constant_AddBuiltIns();
        // The text is copied into a string, so the pointer need not outlive the call. Any report
        // counts as a failed run in Outcome.
        VM_Hooks().reportRuntime = [](const char* text, bool) { g_reports.emplace_back(text); };
        // Does nothing, so a terminate request from a failing script leaves the test process
        // running for the next row.
        VM_Hooks().terminate = [](int) {};
        Code_Error_Reset();
        Code_Error_SetOptions(false, false);
        Variable_Global_Init();
        g_reports.clear();
    }
    void TearDown() override {
        VM_Hooks() = VMHooks{};
        // Outcome leaves its last mode switched on, and both tests end with the tree executor.
        Code_SetBytecodeMode(true);
        Code_Constant_Free();
    }
    // Runs src on fresh instances in one mode and answers the text of variable name of self
    // (or the error).
    static std::string Outcome(const char* src, const char* name, bool bytecode) {
        // Set before Compile, so one mode covers both compiling and executing. Globals are set up
        // once per test, not here, so a row should assign a global before reading it.
        Code_SetBytecodeMode(bytecode);
        CInstance self(0, 0, 1, -1, false), other(0, 0, 2, -1, false);
        CCode c(src, false);
        // The prefix keeps a source that does not compile from passing as a row that expects
        // "error".
        if (!c.Compile("t")) return std::string("compile: ") + Code_Error_PendingText();
        ScriptValue r{};
        // Drops reports from earlier rows and from compiling, so only those raised during
        // execution count.
        g_reports.clear();
        // Code_Execute must stand first: the reports are looked at after the run, and either a
        // false result or a report makes the outcome "error".
        bool ok = Code_Execute(&self, &other, &c, &r) && g_reports.empty();
        MEM_FREE(r.str);
        if (!ok) return "error";
        ScriptValue v{};
        // Reads from self only, so a value that a script stores in other or in a var local must
        // first be copied to self to be seen.
        Variable_GetValue(&self, Code_Variable_GetId(name), 0, &v);
        std::string out;
        if (v.kind == VALUE_STRING) {
            // The quotes keep a string such as '4' apart from the number 4.
            out = std::string("'") + ScriptValue_Text(&v) + "'";
        } else {
            char b[64];
            // Seventeen significant digits tell any two doubles apart, but 0.1 would print as
            // 0.10000000000000001. Expected results are therefore easiest to write when exactly
            // representable, such as 3.5.
            std::snprintf(b, sizeof b, "%.17g", v.val);
            out = b;
        }
        MEM_FREE(v.str);
        return out;
    }
};
}  // namespace

// Some rows pin unusual rules. A default label matches where it stands, even before a fitting
// case: 10 + 1 + 100 gives 111, not 110. An operand of 3000000000 does not wrap in a bitwise
// operation but acts as 0x80000000, so 6 ^ it gives -2147483642. A condition of 0.75 is true and
// 0.5 is false. An exit inside with ends the whole script, so x stays 1.
TEST_F(BothExecutors, AgreeOnTheCommonLanguage) {
    struct Row {
        const char* src;
        const char* var;
        // In the text form Outcome returns: strings in single quotes, numbers as printed, or
        // "error" for a failed run.
        const char* value;
    } rows[] = {
        {"x = 0; repeat (3) x += 1", "x", "3"},
        {"x = 0; repeat (-1) x += 1", "x", "0"},
        {"x = 0; repeat (3) { x += 1; continue; x = 100 }", "x", "3"},
        {"x = 0; while (x < 10) x += 1", "x", "10"},
        {"x = 0; while (true) { x += 1; if (x > 4) break }", "x", "5"},
        {"x = 0; do { x += 1 } until (x >= 3)", "x", "3"},
        {"x = 0; a = 0; do { a += 1; if (a < 5) continue; x = a } until (a >= 5)", "x", "5"},
        {"x = 0; for (a = 0; a < 4; a += 1) x += a", "x", "6"},
        {"x = 0; for (a = 0; a < 10; a += 1) { if (a == 3) continue; if (a == 6) break; x += a }", "x", "12"},
        {"x = 2; a = 0; switch (x) { case 1: a = 1; case 2: }", "a", "0"},
        {"x = 1; a = 10; switch (x) { default: a += 1; case 1: a += 100; }", "a", "111"},
        {"x = 3; a = 10; switch (x) { case 1: a = 1; break; default: a = 7; break; case 2: a = 2 }", "a", "7"},
        {"x = 2; switch (x) { case 1: a = 1; case 2: a = 2; case 3: a = 3; break; case 4: a = 4 }", "a", "3"},
        {"x = \"b\"; switch (x) { case \"a\": a = 1; break; case \"b\": a = 2; break; default: a = 3 }", "a", "2"},
        {"x = 0; a = 0; while (a < 200) { a += 1; switch (a mod 2) { case 0: continue; } x += 1 }", "x", "100"},
        {"x = 0; repeat (200) { switch (x) { case -1: break; default: x += 1; continue } }", "x", "200"},
        {"x = 1; exit; x = 2", "x", "1"},
        {"x = 1; repeat (5) { switch (x) { case 1: with (self) { exit } } } x = 2", "x", "1"},
        {"x = 0; with (self) x = 4", "x", "4"},
        {"x = 0; with (noone) x = 9", "x", "0"},
        {"x = 0; with (other) { b = 8; other.x = 6 }", "x", "6"},
        {"a = 1; b = 2; c = a < b; x = c == true", "x", "1"},
        {"a = 3; x = (a & 3) * \"ab\" + \"c\"", "x", "'abababc'"},
        {"a = 1; x = (a & 1) + 3000000000", "x", "3000000001"},
        {"a = 1; x = a - 3000000000", "x", "-2999999999"},
        {"x = 6; x |= 3; x &= 5; x ^= 9", "x", "12"},
        {"x = 6; x ^= 3000000000", "x", "-2147483642"},
        {"x = \"a\"; x += \"b\"", "x", "'ab'"},
        {"a = 7; x = a / 2", "x", "3.5"},
        {"a = -7; x = a div 2", "x", "-3"},
        {"a = 7.9; x = a div 1", "x", "7"},
        {"a = -7; x = a mod 3", "x", "-1"},
        {"a = 7.5; x = a mod 2", "x", "1.5"},
        {"a = 0.1; b = 0.2; x = (a + b == 0.3)", "x", "1"},
        {"a = 1; x = (a == 1.00001)", "x", "0"},
        {"a = \"abc\"; b = \"abd\"; x = a < b", "x", "1"},
        {"a = 0; x = !a", "x", "1"},
        {"a = 5; x = ~a", "x", "-6"},
        {"a = 5; x = -a", "x", "-5"},
        {"a = 5; x = a << 2 | 1", "x", "21"},
        {"a = -20; x = a >> 2", "x", "-5"},
        {"a = 5; x = a xor 0", "x", "1"},
        {"a = 5; x = a && 0 || 1", "x", "1"},
        {"a[3] = 4; b[1, 2] = 5; x = a[3] + b[1, 2]", "x", "9"},
        {"self.x = 2; x += self.x", "x", "4"},
        {"global.a = 2; x = global.a", "x", "2"},
        {"var t; t = 5; x = t", "x", "5"},
        {"globalvar g; g = 3; x = global.g", "x", "3"},
        {"x = 0; if (0.75) x = 1 else x = 2", "x", "1"},
        {"x = 0; if (0.5) x = 1 else x = 2", "x", "2"},
        {"a = 7; b = 0; x = a / b", "x", "error"},
        {"a = \"s\"; x = a - 1", "x", "error"},
        {"with (global) x = 1", "x", "error"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the message names the executor
    // and the source.
    for (const Row& r : rows) {
        EXPECT_EQ(Outcome(r.src, r.var, true), r.value) << "bytecode: " << r.src;
        EXPECT_EQ(Outcome(r.src, r.var, false), r.value) << "tree: " << r.src;
    }
}

// Where the two executors are meant to differ, each keeps its own rule.
TEST_F(BothExecutors, KnownDifferences) {
    // Worked values: 7 & 7 stays an integer in the VM, so dividing by 2 gives 3, and 2147483647 +
    // 1 wraps to -2147483648. The VM takes 1 and 1.000001 as equal, while the shared table expects
    // 1 and 1.00001 to differ, which bounds its tolerance. The tree executor's exactness shows
    // here for <; the shared table expects 0.1 + 0.2 == 0.3 to hold in both.
    struct Row {
        const char* src;
        const char* var;
        const char* bytecode;
        const char* tree;
    } rows[] = {
        // break inside with (other) leaves the loop around it in the tree executor
        {"a = 0; repeat (3) { with (other) { break; } a += 1 }", "a", "3", "0"},
        // a break or continue outside a loop ends the tree executor's unit
        {"x = 1; break; x = 2", "x", "2", "1"},
        {"x = 1; continue; x = 3", "x", "3", "1"},
        // the VM compares reals with a tolerance, the tree executor exactly
        {"a = 1; x = (a < 1.000001)", "x", "0", "1"},
        // the VM keeps integer types through bitwise results
        {"a = 7; x = (a & 7) / 2", "x", "3", "3.5"},
        {"a = 2147483647; x = (a & a) + 1", "x", "-2147483648", "2147483648"},
        // the VM truncates a repeat count, the tree executor rounds it
        {"x = 0; repeat (2.7) x += 1", "x", "2", "3"},
    };
    // Each executor is held to its own column, so a change that makes the two agree fails here,
    // and the row then belongs in the shared table.
    for (const Row& r : rows) {
        EXPECT_EQ(Outcome(r.src, r.var, true), r.bytecode) << "bytecode: " << r.src;
        EXPECT_EQ(Outcome(r.src, r.var, false), r.tree) << "tree: " << r.src;
    }
}
