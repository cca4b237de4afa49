// Defining and calling functions of the test library: every call shape, the refusals, the
// decorated names, text results and releasing a library.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Extension/ExtFixture.h"
#include "Files/Extension/DLL_Main.h"
#include "support/extlib/ExtMix.h"

namespace {

// A real argument i is 1.25 * (i + 1); a text argument i holds i + 1 letters.
struct Args {
    explicit Args(const std::vector<int32_t>& types) {
        // One spare element keeps data() a real pointer even for a call without arguments.
        values.resize(types.size() + 1);
        for (size_t i = 0; i < types.size(); ++i) {
            if (types[i]) {
                ScriptValue_SetString(&values[i], std::string(i + 1, 'a').c_str());
                // A text counts as 100 plus its length, so a lost or cut text changes the sum:
                // "aa" at index 1 gives 102.
                mix.push_back(100.0 + static_cast<double>(i + 1));
            } else {
                ScriptValue_SetReal(&values[i], 1.25 * static_cast<double>(i + 1));
                mix.push_back(1.25 * static_cast<double>(i + 1));
            }
        }
    }
    ~Args() {
        for (ScriptValue& v : values) ScriptValue_Free(&v);
    }
    // Weighs each argument by its position, so swapped arguments show up too. For a real then a
    // text: 0.5 + 1 * 1.25 + 2 * 102 = 205.75.
    double Expected() const {
        double sum = 0.5, w = 1;
        for (double m : mix) sum += (w++) * m;
        return sum;
    }
    std::vector<ScriptValue> values;
    std::vector<double> mix;
};

std::string Text(const ScriptValue& v) { return ScriptValue_IsString(&v) ? ScriptValue_Text(&v) : "<real>"; }
std::string MixText(double mix) {
    char b[64];
    std::snprintf(b, sizeof b, "m=%.6f", mix);
    return b;
}

class Dll : public ext::Library {
protected:
    // The count passed on is the argc field, not the size of types, so a test sets argc first and
    // can give a count that disagrees with the list. Padding to 17 entries keeps even the refused
    // count of 17 inside the array. An empty path means the fixture's own library.
    int32_t Define(const std::string& name, std::vector<int32_t> types, int32_t resultType, int32_t callType = 0,
                   const std::string& path = "") {
        types.resize(17, 0);
        return DLL_Define(path.empty() ? lib.c_str() : path.c_str(), name.c_str(), callType, argc, types.data(),
                          resultType);
    }
    int32_t argc = 0;
};

// Every shape of up to four arguments in both conventions, and 5 to 16 reals, called through
// the one libffi path: the code names the shape and the answer proves each argument arrived.
TEST_F(Dll, EveryShapeCarriesItsArgumentsAndResult) {
    for (int32_t n = 0; n <= 16; ++n) {
        // Up to four arguments, the bits of p run through every mix of real and text: n = 3 gives
        // 8 patterns, and p = 5 makes arguments 0 and 2 texts. Above four, the single pattern 0
        // leaves them all real.
        int32_t patterns = n <= 4 ? 1 << n : 1;
        for (int32_t p = 0; p < patterns; ++p) {
            std::vector<int32_t> types(static_cast<size_t>(n), 0);
            for (int32_t i = 0; i < n && n <= 4; ++i) types[static_cast<size_t>(i)] = (p >> i) & 1;
            for (int32_t resultType : {0, 1}) {
                int32_t code = DLL_SignatureCode(n, types.data(), resultType);
                // The exported name follows the shape: s_211 for a real, a text and a real result,
                // r16_2 for sixteen reals and a text result.
                std::string name = n <= 4 ? "s_" + std::to_string(code)
                                          : "r" + std::to_string(n) + "_" + std::to_string(resultType + 1);
                argc = n;
                int32_t id = Define(name, types, resultType, p & 1);
                ASSERT_GE(id, 0) << name;
                Args a(types);
                ScriptValue r{};
                DLL_Call(id, n, a.values.data(), &r);
                if (resultType == 0) EXPECT_DOUBLE_EQ(r.val, a.Expected()) << name;
                else EXPECT_EQ(Text(r), MixText(a.Expected())) << name;
                ScriptValue_Free(&r);
            }
        }
    }
}

TEST_F(Dll, SignatureCodesFollowTheShape) {
    int32_t realText[] = {0, 1}, texts[] = {1, 1, 1, 1}, none[] = {0};
    // Digits are 1 for real and 2 for text, with the result in the ones place and the arguments
    // leftwards from the first: the text second argument is the leading 2.
    EXPECT_EQ(DLL_SignatureCode(2, realText, 0), 211);
    EXPECT_EQ(DLL_SignatureCode(0, none, 1), 2);
    EXPECT_EQ(DLL_SignatureCode(4, texts, 0), 22221);
    int32_t reals[16] = {};
    // Sixteen arguments take the other form, 16 * 100000 + 2, where the 2 is the text result.
    EXPECT_EQ(DLL_SignatureCode(16, reals, 1), 1600002);
    // Eight bytes for the real and four for the text, not the size of a 64-bit pointer.
    EXPECT_EQ(DLL_ArgumentBytes(2, realText), 12);
}

TEST_F(Dll, RefusedDefinitionsAnswerMinusOne) {
    // The first three rows use names the library does export, so their refusal comes from the
    // count or the types and not from a failed lookup.
    struct Case {
        const char* what;
        int32_t argc;
        std::vector<int32_t> types;
        const char* name;
    } cases[] = {
        {"17 arguments", 17, {}, "r16_1"},
        {"a negative count", -1, {}, "s_1"},
        {"a text among 5", 5, {0, 0, 1, 0, 0}, "r5_1"},
        {"a name not exported", 0, {}, "no_such_function"},
    };
    for (const Case& c : cases) {
        argc = c.argc;
        EXPECT_EQ(Define(c.name, c.types, 0), -1) << c.what;
    }
    // The limits themselves are accepted: sixteen reals, and texts among four arguments.
    argc = 16;
    EXPECT_GE(Define("r16_1", {}, 0), 0);
    argc = 4;
    EXPECT_GE(Define("s_21221", {0, 1, 1, 0}, 0), 0);
}

TEST_F(Dll, DecoratedNamesAreFoundByThePlainName) {
    argc = 2;
    int32_t add = Define("Add", {0, 0}, 0, 1);
    int32_t name = Define("Name", {1, 0}, 0, 0);
    ASSERT_GE(add, 0);
    ASSERT_GE(name, 0);
    Args a({0, 0}), b({1, 0});
    ScriptValue r{};
    DLL_Call(add, 2, a.values.data(), &r);
    EXPECT_DOUBLE_EQ(r.val, 1.25 + 2.5);
    DLL_Call(name, 2, b.values.data(), &r);
    // The text in b is the single letter "a", which adds 1 to the real 2.5.
    EXPECT_DOUBLE_EQ(r.val, 1 + 2.5);
}

TEST_F(Dll, AWrongCountOrIndexCallsNothing) {
    argc = 0;
    int32_t calls = Define("calls", {}, 0);
    argc = 2;
    int32_t add = Define("s_111", {0, 0}, 0);
    Args a({0, 0});
    ScriptValue r{};
    DLL_Call(calls, 0, nullptr, &r);
    double before = r.val;
    // The definition add expects two arguments and gets one; -1 and 99 come with two arguments but
    // name no definition.
    for (int32_t wrong : {add, -1, 99}) {
        // The old text shows that a refused call overwrites the result with real 0 instead of
        // leaving it alone.
        ScriptValue_SetString(&r, "stale");
        DLL_Call(wrong, wrong == add ? 1 : 2, a.values.data(), &r);
        EXPECT_FALSE(ScriptValue_IsString(&r));
        EXPECT_EQ(r.val, 0.0);
    }
    // An unchanged reading shows that none of the refused calls reached the library; it also
    // relies on calls not counting its own use.
    DLL_Call(calls, 0, nullptr, &r);
    EXPECT_EQ(r.val, before);
}

TEST_F(Dll, TextResultsAreCopies) {
    argc = 1;
    int32_t greet = Define("greet", {1}, 1);
    argc = 0;
    int32_t nothing = Define("nothing", {}, 1);
    ScriptValue who{}, first{}, second{};
    ScriptValue_SetString(&who, "ann");
    DLL_Call(greet, 1, &who, &first);
    ScriptValue_SetString(&who, "bob");
    // The first result is checked only after this second call, so one that merely pointed at
    // storage reused by the library would now read "hello bob".
    DLL_Call(greet, 1, &who, &second);
    EXPECT_EQ(Text(first), "hello ann");
    EXPECT_EQ(Text(second), "hello bob");
    // A real given for a text parameter arrives as a null pointer.
    ScriptValue_SetReal(&who, 3);
    DLL_Call(greet, 1, &who, &second);
    EXPECT_EQ(Text(second), "hello (null)");
    // A null text from the library still gives a result of the string kind, with a null pointer
    // inside.
    DLL_Call(nothing, 0, nullptr, &second);
    EXPECT_TRUE(ScriptValue_IsString(&second));
    EXPECT_EQ(second.str, nullptr);
    for (ScriptValue* v : {&who, &first, &second}) ScriptValue_Free(v);
}

TEST_F(Dll, TwoDefinitionsShareOneLoadAndOneRelease) {
    argc = 0;
    int32_t a = Define("calls", {}, 0);
    int32_t b = Define("s_1", {}, 0);
    ASSERT_GE(b, 0);
    const CDLLDefinition* da = DLL_Definition(a);
    EXPECT_EQ(da->module, DLL_Definition(b)->module);
    // The path is copied because da points at the definition, which should not be relied on after
    // the release.
    std::string stored = da->path;
    DLL_Free(stored.c_str());
    // The one load was matched by the one release: the library is gone from the process.
    EXPECT_EQ(dlopen(stored.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    ScriptValue r{};
    // Releasing by path also ends b, although the path was read from a: its calls now answer 0
    // instead of 0.5.
    DLL_Call(b, 0, nullptr, &r);
    EXPECT_EQ(r.val, 0.0);
    int32_t again = Define("s_1", {}, 0);
    DLL_Call(again, 0, nullptr, &r);
    EXPECT_EQ(r.val, 0.5);
    // An old index stays dead after the library is loaded again. An answer of 0.5 would mean its
    // slot had gone to the new definition.
    DLL_Call(a, 0, nullptr, &r);
    EXPECT_EQ(r.val, 0.0);
    // Game code names the library as it defined it, not by the path it resolved to.
    DLL_Free("ext.so");
    DLL_Call(again, 0, nullptr, &r);
    EXPECT_EQ(r.val, 0.0);
}

TEST_F(Dll, LibrariesLoadOnlyFromTheGameAndTemporaryFolders) {
    // These copies exist on disk, so refusing planted.so and outside.so is down to their folders
    // and not to missing files.
    Place(save, "planted.so");
    Place(temp, "unpacked.so");
    Place(root, "outside.so");
    struct Case {
        std::string path;
        bool loads;
    } cases[] = {
        {"ext.so", true},
        {"ext.dll", true},
        {"EXT.DLL", false},  // the name keeps its case; only the ending is replaced
        {game + "/ext.DLL", true},
        {temp + "/unpacked.so", true},
        {"planted.so", false},
        {save + "/planted.so", false},
        {"libc.so.6", false},
        {root + "/outside.so", false},
        {game + "/../outside.so", false},
        {"../outside.so", false},
    };
    argc = 0;
    for (const Case& c : cases) EXPECT_EQ(Define("s_1", {}, 0, 0, c.path) >= 0, c.loads) << c.path;
}

}  // namespace
