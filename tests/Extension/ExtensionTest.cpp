// Extension packages read from a chunk the writer made: look-ups across packages, the id
// tables, the conventions the library functions are defined with, script functions with
// their argument registers, and chunks that must be refused.
#include <cstring>
#include <string>
#include <vector>

#include "Extension/ExtFixture.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Run.h"
#include "Files/Extension/DLL_Main.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Platform/MemoryManager.h"
#include "Win32/TavelorinM.h"
#include "writer/ExtensionChunk.h"

namespace {

using tavw::ExtensionFileInfo;
using tavw::ExtensionFunctionInfo;
using tavw::ExtensionPackageInfo;

// Describes extension packages in memory, has the writer turn them into a game file, and feeds
// that file's chunk to the extension loader. A test either calls Load or fills a package by hand
// and adds it, then runs Extension_Prepare, and only then calls functions by id through Call.
// Loaded packages, library definitions and argument registers are global state, so the fixture
// frees the first two after each test and a test that sets registers clears them itself.
ExtensionFunctionInfo Fn(const char* name, int32_t id, const char* external, std::vector<int32_t> args = {},
                         int32_t callType = 12) {
    ExtensionFunctionInfo f;
    f.name = name;
    f.id = id;
    f.externalName = external;
    f.argTypes = std::move(args);
    f.callType = callType;
    return f;
}

// Makes a package with a single file, ext.so, the name under which the fixture placed the test
// library. The package name gets a prefix, so folder "one" gives name "pkg_one" and the two texts
// always differ.
ExtensionPackageInfo Package(const char* folder, std::vector<ExtensionFunctionInfo> functions) {
    ExtensionPackageInfo p;
    p.folder = folder;
    p.name = std::string("pkg_") + folder;
    ExtensionFileInfo f;
    f.fileName = "ext.so";
    f.functions = std::move(functions);
    p.files.push_back(f);
    return p;
}

class Extensions : public ext::Library {
protected:
    void SetUp() override {
        Library::SetUp();
        Run_ResetPaths();
        // The path puts the game in the folder that holds ext.so; no game.win is created there.
        // The joined string is a temporary that dies with this statement, so the global needs its
        // own copy.
        game_file_name = MEM_STRDUP((game + "/game.win").c_str());
        Code_Error_Reset();
        Code_Error_SetOptions(false, false);
    }
    // Goes in reverse of the set-up: the packages are freed first, then Library::TearDown releases
    // the libraries and removes the folders they were loaded from.
    void TearDown() override {
        Extension_FreeAll();
        Run_ResetPaths();
        Library::TearDown();
    }
    // Builds a file with the packages (or a raw chunk) and reads its extension chunk.
    bool Load(const std::vector<ExtensionPackageInfo>& packages, const std::vector<uint8_t>* raw = nullptr) {
        tavw::GameWriter w;
        if (raw) w.AddRawChunk("EXTN", *raw);
        else w.Section<tavw::ExtensionSection>().packages = packages;
        std::string error;
        if (!w.Build(&file, &error)) {
            // A failed build is recorded as a test failure, because a bare false would satisfy the
            // tests that expect the loader to refuse the chunk.
            ADD_FAILURE() << error;
            return false;
        }
        FileView view(file.data(), file.size());
        // The window marks the chunk, but the view behind it spans the whole file, since the
        // offsets stored in the chunk count from the start of the file.
        return Extension_Load(
            view.Window(static_cast<uint64_t>(w.ChunkDataOffset("EXTN")), static_cast<uint64_t>(w.ChunkLength("EXTN"))));
    }
    // Calls a function with real arguments, at most 16, the size of the value list. All 16 slots
    // exist and start zeroed, while the argument count passed is only that of args. The result is
    // read before it is freed.
    double Call(int32_t id, std::vector<double> args) {
        std::vector<ScriptValue> values(16, ScriptValue{});
        for (size_t i = 0; i < args.size(); ++i) ScriptValue_SetReal(&values[i], args[i]);
        ScriptArgList list{16, values.data()};
        ScriptValue r{};
        CInstance self;
        EXPECT_TRUE(Extension_Call(id, &self, &self, static_cast<int32_t>(args.size()), &list, &r))
            << id << ": " << Code_Error_PendingText();
        double out = r.val;
        ScriptValue_Free(&r);
        return out;
    }
    // Bytes of the last game built; the loader gets a view into them, not a copy.
    std::vector<uint8_t> file;
};

TEST_F(Extensions, LookUpsTablesAndConventionsFollowThePackages) {
    ASSERT_TRUE(Load({Package("one", {Fn("first", 0, "s_1"), Fn("same", 1, "s_111", {2, 2}, 0),
                                      Fn("last", 7, "s_11", {2})}),
                      Package("two", {Fn("same", 3, "s_1")}), Package("ZunoGames", {Fn("hidden", 2, "s_1")})}));
    // Before the preparation even the third package's function is found; the table below expects
    // -1 for it afterwards.
    EXPECT_EQ(Extension_FindFunctionId("hidden"), 2);
    // Taken before the preparation so that the last loop looks only at definitions the preparation
    // added.
    const int32_t before = DLL_DefinitionCount();
    ASSERT_TRUE(Extension_Prepare());
    struct Name {
        const char* name;
        int32_t id;
    } names[] = {{"first", 0}, {"same", 1}, {"last", 7}, {"hidden", -1}, {"Same", -1}};
    // Two packages define "same", with ids 1 and 3, and the earlier package wins. "Same" is not
    // found because case counts.
    for (const Name& n : names) EXPECT_EQ(Extension_FindFunctionId(n.name), n.id) << n.name;
    EXPECT_EQ(Extension_GetArgCount(1), 2);
    EXPECT_EQ(Extension_GetArgCount(5), -100);
    EXPECT_EQ(Extension_GetFunctionName(3), "same");
    // Ids 0 to 7 make the tables; the gaps answer real 0 like a failed definition.
    EXPECT_TRUE(Extension_Exists(7));
    EXPECT_FALSE(Extension_Exists(8));
    EXPECT_DOUBLE_EQ(Call(1, {2, 3}), 0.5 + 2 + 6);
    EXPECT_DOUBLE_EQ(Call(7, {4}), 4.5);
    EXPECT_DOUBLE_EQ(Call(4, {4}), 0);
    ScriptValue r{};
    // Ids just outside 0 to 7 must be refused without needing the null instances and argument
    // list.
    EXPECT_FALSE(Extension_Call(8, nullptr, nullptr, 0, nullptr, &r));
    EXPECT_FALSE(Extension_Call(-1, nullptr, nullptr, 0, nullptr, &r));
    EXPECT_FALSE(Extension_CallDLLFunction(9, 0, nullptr, &r));
    EXPECT_FALSE(Extension_IsScriptFunction(-3));
    EXPECT_EQ(Extension_GetFunctionCode(1000), nullptr);
    // Call type 12 is the C convention, anything else stdcall.
    for (int32_t i = before; i < DLL_DefinitionCount(); ++i) {
        const CDLLDefinition* d = DLL_Definition(i);
        // The definition has its own codes: "same" was given call type 0 and becomes 1, while
        // "last" kept the default 12 and becomes 0.
        if (std::strcmp(d->name, "s_111") == 0) EXPECT_EQ(d->callType, 1);
        if (std::strcmp(d->name, "s_11") == 0) EXPECT_EQ(d->callType, 0);
    }
}

TEST_F(Extensions, ScriptFunctionsSeeTheirArgumentsAndLeaveTheCallersRegisters) {
    Code_Constant_Free();
    Code_Constant_AddBuiltIns();
    Variable_BuiltIns_Install();
    Variable_BuiltIn_Init();
    Code_SetBytecodeMode(false);
    auto* p = new CExtensionPackage();
    p->name = "scripted";
    // The count has to be set before files[0] is used, as this makes the file object;
    // SetFunctionCount does the same for the functions.
    p->SetFileCount(1);
    CExtensionFile& f = *p->files[0];
    f.kind = EXT_FILE_SCRIPT;
    f.SetFunctionCount(2);
    f.functions[0]->name = "sum3";
    f.functions[0]->id = 0;
    f.functions[0]->code = "return argument0 + argument1 * 10 + argument2 * 100 + argument15";
    f.functions[1]->name = "empty";
    f.functions[1]->id = 1;
    Extension_AddPackage(p);
    ASSERT_TRUE(Extension_Prepare()) << Code_Error_Last();
    EXPECT_TRUE(Extension_IsScriptFunction(0));
    // A function without code does not count as a script function, yet calling it below still
    // works and answers 0.
    EXPECT_FALSE(Extension_IsScriptFunction(1));
    // Stands for a caller's registers. Both are ones the script reads but the call does not pass,
    // so a leak would show in the sum: the 9 alone would add 900.
    Code_SetArgument(2, VALUE_REAL, 9, nullptr);
    Code_SetArgument(15, VALUE_STRING, 0, "kept");
    // 1 + 2 * 10 = 21, with argument2 and argument15 reading as 0 during the call. Afterwards the
    // caller's 9 and "kept" must be back.
    EXPECT_DOUBLE_EQ(Call(0, {1, 2}), 21);
    EXPECT_EQ(g_Arguments[2].val, 9);
    EXPECT_STREQ(ScriptValue_Text(&g_Arguments[15]), "kept");
    EXPECT_DOUBLE_EQ(Call(1, {1}), 0);
    // The registers are global and the fixture does not reset them, so later tests would see these
    // values.
    for (int32_t i : {2, 15}) Code_SetArgument(i, VALUE_REAL, 0, nullptr);
}

TEST_F(Extensions, ACompileErrorNamesThePackageAndStopsThePreparation) {
    Code_Constant_Free();
    Code_Constant_AddBuiltIns();
    Code_SetBytecodeMode(false);
    auto* p = new CExtensionPackage();
    p->name = "Broken";
    p->SetFileCount(1);
    p->files[0]->kind = EXT_FILE_SCRIPT;
    p->files[0]->SetFunctionCount(1);
    p->files[0]->functions[0]->name = "bad";
    p->files[0]->functions[0]->code = "return (";
    Extension_AddPackage(p);
    EXPECT_FALSE(Extension_Prepare());
    // Searching with rfind from position 0 tests only for the prefix; the compiler's own text
    // after the line break may vary.
    EXPECT_EQ(std::string(Code_Error_Last()).rfind("COMPILATION ERROR in extension package Broken\n", 0), 0u)
        << Code_Error_Last();
}

// Chunks that point outside themselves or carry impossible ids or counts are refused whole.
TEST_F(Extensions, HostileChunksAreRefused) {
    auto withFunction = [](ExtensionFunctionInfo f) { return std::vector<ExtensionPackageInfo>{Package("p", {f})}; };
    ExtensionFunctionInfo huge = Fn("f", 0, "s_1");
    // Only the count word is changed; no argument types are listed to back it up.
    huge.argCountWord = 0x7FFFFFFF;
    ExtensionFunctionInfo negative = Fn("f", 0, "s_1");
    negative.argCountWord = -1;
    struct Case {
        const char* what;
        std::vector<ExtensionPackageInfo> packages;
    } cases[] = {
        {"a negative id", withFunction(Fn("f", -1, "s_1"))},
        {"a huge id", withFunction(Fn("f", kExtensionMaxId + 1, "s_1"))},
        {"a huge argument count", withFunction(huge)},
        {"a negative argument count", withFunction(negative)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Load(c.packages)) << c.what;
        // A refused chunk must leave nothing behind, so the function name they all share may not
        // be found.
        EXPECT_EQ(Extension_FindFunctionId("f"), -1) << c.what;
    }
    // Lays the words out as raw chunk bytes in the machine's byte order, four bytes to a word.
    auto words = [](std::vector<uint32_t> w) {
        std::vector<uint8_t> b(w.size() * 4);
        std::memcpy(b.data(), w.data(), b.size());
        return b;
    };
    const std::vector<uint8_t> raws[] = {
        words({1, 0xFFFFFF00u}),   // a package record past the end
        words({0x40000000u}),      // a list count the chunk cannot hold
        words({1, 0, 0}),          // fine: an empty slot (checked below)
    };
    EXPECT_FALSE(Load({}, &raws[0]));
    EXPECT_FALSE(Load({}, &raws[1]));
    EXPECT_TRUE(Load({}, &raws[2]));
    // The empty slot has to get through the preparation too, not just the loading.
    EXPECT_TRUE(Extension_Prepare());
}

TEST_F(Extensions, ATextOffsetOutsideTheFileIsRefused) {
    // Shows that the package is good as it stands, so the later refusal can only come from the
    // changed offset.
    ASSERT_TRUE(Load({Package("p", {Fn("f", 0, "s_1")})}));
    // Point the package's folder text past the end of the file and read again.
    tavw::GameWriter w;
    w.Section<tavw::ExtensionSection>().packages = {Package("p", {Fn("f", 0, "s_1")})};
    std::string error;
    ASSERT_TRUE(w.Build(&file, &error));
    uint64_t at = static_cast<uint64_t>(w.ChunkDataOffset("EXTN"));
    uint32_t rec;
    // The chunk's first word is the package count and the second, at + 4, is the first package's
    // record offset in the file. That record begins with the offset of the folder text, which is
    // what gets overwritten.
    std::memcpy(&rec, file.data() + at + 4, 4);
    uint32_t bad = static_cast<uint32_t>(file.size() + 10);
    std::memcpy(file.data() + rec, &bad, 4);
    FileView view(file.data(), file.size());
    EXPECT_FALSE(Extension_Load(view.Window(at, static_cast<uint64_t>(w.ChunkLength("EXTN")))));
    // The name was found in the good load at the top, so this also shows that a failed load drops
    // the packages loaded before it.
    EXPECT_EQ(Extension_FindFunctionId("f"), -1);
}

}  // namespace
