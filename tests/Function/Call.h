// Calls built-ins by name through the registry, as game code reaches them, with plain C++
// values in and out. The maths, string, date and digest families are registered once for the
// whole test program; run-time errors are kept (no dialog) and read back with LastError().
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Date.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"

namespace call {

// An argument: a real or a string.
struct In {
    In(double d) : real(d) {}
    In(int i) : real(i) {}
    In(int64_t i) : real(static_cast<double>(i)) {}
    In(const char* s) : isString(true), text(s) {}
    In(const std::string& s) : isString(true), text(s) {}
    bool isString = false;
    double real = 0;
    std::string text;
};

// A result: kind and value. Strings compare by bytes, reals exactly (NaN equals NaN).
struct Out {
    bool isString = false;
    std::string text;
    double real = 0;
    bool operator==(const Out& o) const {
        if (isString != o.isString) return false;
        if (isString) return text == o.text;
        return real == o.real || (std::isnan(real) && std::isnan(o.real));
    }
};
inline Out S(const std::string& s) { return {true, s, 0}; }
inline Out R(double d) { return {false, "", d}; }
inline std::ostream& operator<<(std::ostream& os, const Out& o) {
    if (o.isString) return os << "\"" << o.text << "\"";
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", o.real);
    return os << b;
}

class Families : public ::testing::Environment {
public:
    void SetUp() override {
        InitMathFunctions();
        InitDateFunctions();
        // The digests are registered with the platform-service family.
        InitZunoFunctions();
    }
};
inline ::testing::Environment* const g_families = ::testing::AddGlobalTestEnvironment(new Families);

inline Out Call(const char* name, const std::vector<In>& args) {
    int32_t index = -1;
    BuiltinRoutine routine = nullptr;
    int32_t argc = 0;
    const char* found = nullptr;
    if (!Code_Function_Find(name, &index) || !Code_Function_GetInfo(index, &found, &routine, &argc) || !routine) {
        ADD_FAILURE() << "no built-in " << name;
        return {};
    }
    std::vector<ScriptValue> values(args.size() ? args.size() : 1, ScriptValue{});
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].isString) ScriptValue_SetString(&values[i], args[i].text.c_str());
        else ScriptValue_SetReal(&values[i], args[i].real);
    }
    ScriptValue result{};
    routine(&result, nullptr, nullptr, static_cast<int>(args.size()), values.data());
    Out out;
    out.isString = ScriptValue_IsString(&result);
    if (out.isString) out.text = ScriptValue_Text(&result);
    else out.real = result.val;
    ScriptValue_Free(&result);
    for (ScriptValue& v : values) ScriptValue_Free(&v);
    return out;
}

// The message of the last run-time error since ClearErrors, "" for none.
inline void ClearErrors() {
    Code_Error_Reset();
    Code_Error_SetOptions(false, false);
}
inline std::string LastError() {
    if (!Code_Error_Occurred()) return "";
    std::string t = Code_Error_Last();
    size_t at = t.rfind("\n\n\n");
    return at == std::string::npos ? t : t.substr(at + 3);
}

// One row of a table: a call and what it gives; `error` is the run-time error it raises.
struct Row {
    const char* name;
    std::vector<In> args;
    Out want;
    const char* error = "";
};
inline void Check(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        ClearErrors();
        std::string shown = r.name;
        shown += "(";
        for (size_t i = 0; i < r.args.size(); ++i) {
            if (i) shown += ", ";
            shown += r.args[i].isString ? "\"" + r.args[i].text + "\"" : testing::PrintToString(r.args[i].real);
        }
        shown += ")";
        EXPECT_EQ(Call(r.name, r.args), r.want) << shown;
        EXPECT_EQ(LastError(), r.error) << shown;
    }
}

}  // namespace call
