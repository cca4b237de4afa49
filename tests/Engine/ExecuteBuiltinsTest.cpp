// execute_string as the registry reaches it, on the bytecode VM and on the tree executor: the
// argument registers around the run, compile failures and the run counter, the argument limit
// and the nesting bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Run.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Generate.h"
#include "Files/Object/Instance.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace {
std::vector<std::string> g_reports;

struct Value {
    bool isString = false;
    std::string text;
    double real = 0;
};

class ExecuteString : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        int32_t index = 0;
        if (!Code_Function_Find("execute_string", &index)) InitMiscFunctions();
        Code_Constant_Free();
        Code_Constant_AddBuiltIns();
        VM_Hooks().reportRuntime = [](const char* text, bool) { g_reports.emplace_back(text); };
        VM_Hooks().terminate = [](int) {};
        Code_Error_Reset();
        Code_Error_SetOptions(false, false);
        Variable_Global_Init();
        // The argument registers are built-in variables of the running game.
        Variable_Game_Register();
        Variable_BuiltIn_Init();
        Code_SetBytecodeMode(GetParam());
        g_reports.clear();
    }
    void TearDown() override {
        VM_Hooks() = VMHooks{};
        Code_SetBytecodeMode(true);
        Code_Constant_Free();
        for (ScriptValue& a : g_Arguments) ScriptValue_Free(&a);
    }
    // Calls execute_string(text, reals...) for self and other.
    Value Execute(const char* text, const std::vector<double>& reals) {
        int32_t index = 0;
        const char* name = nullptr;
        BuiltinRoutine routine = nullptr;
        int32_t argc = 0;
        EXPECT_TRUE(Code_Function_Find("execute_string", &index) && Code_Function_GetInfo(index, &name, &routine, &argc));
        std::vector<ScriptValue> args(reals.size() + 1, ScriptValue{});
        ScriptValue_SetString(&args[0], text);
        for (size_t i = 0; i < reals.size(); ++i) ScriptValue_SetReal(&args[i + 1], reals[i]);
        ScriptValue result{};
        routine(&result, &self_, &other_, static_cast<int>(args.size()), args.data());
        Value out{ScriptValue_IsString(&result), ScriptValue_Text(&result), result.val};
        ScriptValue_Free(&result);
        for (ScriptValue& a : args) ScriptValue_Free(&a);
        return out;
    }
    // The last error the sink received ("" for none).
    static std::string LastError() { return Code_Error_Occurred() ? Code_Error_Last() : ""; }

    CInstance self_{0, 0, 100001, -1, false};
    CInstance other_{0, 0, 100002, -1, false};
};

TEST_P(ExecuteString, RunsWithItsArgumentsAndGivesTheRegistersBack) {
    ScriptValue_SetString(&g_Arguments[0], "before");
    ScriptValue_SetReal(&g_Arguments[3], 9);
    struct Row {
        const char* text;
        std::vector<double> args;
        double want;
    } rows[] = {
        {"return argument0 + 1", {41}, 42},
        // The code's own writes to the registers do not outlive the call.
        {"argument0 += 1; argument3 = 5; return argument0 + argument3", {41}, 47},
        // Registers past the given arguments read as 0.
        {"return argument0 + argument3 + argument15", {}, 0},
        // Beyond 16 arguments in all, the rest are not seen: 15 reach the code.
        {"return argument14 * 100 + argument15", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 1500},
        {"return execute_string(\"return argument0 * 2\", argument0) + 1", {20}, 41},
        {"x = 3; return x * argument1", {0, 4}, 12},
    };
    for (const Row& r : rows) {
        const Value v = Execute(r.text, r.args);
        EXPECT_FALSE(v.isString) << r.text;
        EXPECT_EQ(v.real, r.want) << r.text;
        EXPECT_STREQ(ScriptValue_Text(&g_Arguments[0]), "before") << r.text;
        EXPECT_EQ(g_Arguments[3].val, 9) << r.text;
    }
    EXPECT_TRUE(g_reports.empty());
    const Value s = Execute("return \"te\" + \"xt\"", {7});
    EXPECT_TRUE(s.isString);
    EXPECT_EQ(s.text, "text");
}

TEST_P(ExecuteString, ReportsACompileFailureAndStillCountsTheRun) {
    // The VM's trace names each run it starts, so the counter can be read off it (the tree
    // executor has no such trace: there the number is -1 and only the message is checked).
    auto nameOfNextRun = [&] {
        testing::internal::CaptureStdout();
        VM_SetTrace(true);
        Execute("return 1", {});
        VM_SetTrace(false);
        const std::string said = testing::internal::GetCapturedStdout();
        const size_t at = said.find("script = Execute.");
        return at == std::string::npos ? -1 : std::atoi(said.c_str() + at + 17);
    };
    const int first = nameOfNextRun();
    Code_Error_Reset();
    const Value v = Execute("x = ;", {});
    EXPECT_EQ(v.real, 0);
    EXPECT_EQ(LastError().rfind("COMPILATION ERROR in string to be executed\nError in code at line 1:", 0), 0u) << LastError();
    if (GetParam()) {
        EXPECT_GE(first, 0);
        EXPECT_EQ(nameOfNextRun(), first + 2);
    }
}

TEST_P(ExecuteString, RefusesWhatIsNotAStringAndStopsRunawayNesting) {
    int32_t index = 0;
    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Code_Function_Find("execute_string", &index) && Code_Function_GetInfo(index, &name, &routine, &argc));
    ScriptValue number{};
    ScriptValue_SetReal(&number, 5);
    ScriptValue result{};
    routine(&result, &self_, &other_, 1, &number);
    EXPECT_EQ(result.val, 0);
    routine(&result, &self_, &other_, 0, &number);
    EXPECT_EQ(result.val, 0);
    EXPECT_FALSE(Code_Error_Occurred());

    // A text that runs itself again: the run stops with an error, not with the native stack.
    ScriptValue text{};
    ScriptValue_SetString(&text, "return execute_string(global.again) + 1");
    Variable_Global_SetValue(Code_Variable_GetId("again"), 0, &text);
    Code_Error_Reset();
    g_reports.clear();
    const Value v = Execute("return execute_string(global.again)", {});
    EXPECT_FALSE(v.isString);
    std::string all = LastError();
    for (const std::string& r : g_reports) all += r;
    EXPECT_NE(all.find("nested too deeply"), std::string::npos) << all;
    ScriptValue_Free(&text);
}

INSTANTIATE_TEST_SUITE_P(BothExecutors, ExecuteString, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "VM" : "Tree"; });
}  // namespace
