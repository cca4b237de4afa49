// Script source compiled by the writer, packed, loaded by the player's loader and run by the
// VM must behave exactly like the same source compiled inside the running player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Bytecode.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Generate.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Object/Instance.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"
#include "writer/Description.h"
#include "writer/GameWriter.h"
#include "writer/ScriptCode.h"

using tavw::Asm;
using tavw::GameWriter;

namespace {

// ---- the little world the sources run in: two built-ins, two built-in variables, one script

void Add(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args) {
    ScriptValue_SetReal(r, argc == 2 ? args[0].val + args[1].val : -1);
}
void Join(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args) {
    std::string s;
    for (int i = 0; i < argc; ++i)
        s += (i ? "-" : "") + (ScriptValue_IsString(&args[i]) ? std::string(ScriptValue_Text(&args[i]))
                                                              : std::to_string(static_cast<int>(args[i].val)));
    ScriptValue_SetString(r, s.c_str());
}
bool Level(CInstance*, int32_t, ScriptValue* out) {
    ScriptValue_SetReal(out, 12);
    return true;
}
bool Argument0(CInstance*, int32_t, ScriptValue* out) {
    ScriptValue_Copy(out, &g_Arguments[0]);
    return true;
}
// Built-in variables come from registrars, as in the player, so every re-registration keeps them.
void RegisterVariables() {
    Variable_BuiltIn_Add("tw_level", Level, nullptr, 0);
    Variable_BuiltIn_Add("argument0", Argument0, nullptr, 0);
}

const std::vector<std::string> kScripts = {"scr_twice"};
const char* kScriptSource = "return argument0 * 2;";

bool FindScript(const char* name, int32_t* index) {
    for (size_t i = 0; i < kScripts.size(); ++i)
        if (kScripts[i] == name) {
            *index = static_cast<int32_t>(i);
            return true;
        }
    return false;
}
// Script 0 of the table for the runs that follow: code (not owned) as "scr_twice", or none.
void UseScript(const VMBuffer* code) {
    Script_Clear();
    if (!code) return;
    CCode* unit = new CCode("", false);
    unit->SetBytecode(new VMBuffer(code->data, code->size, false), nullptr);
    Script_Add("scr_twice", unit);
}
std::vector<std::string> g_reports;

// Set up before the suite, not once for the program: a game an earlier test played in this
// process leaves the registries empty and the hooks its own.
void PrepareWorld() {
    Variable_BuiltIn_AddRegistrar(RegisterVariables);
    tavw::ScriptCode_Prepare();
    // After the player's built-ins, so their indices are not small numbers that happen to line up.
    int32_t index = -1;
    if (!Code_Function_Find("tw_add", &index)) {
        Code_Function_Add("tw_add", Add, 2);
        Code_Function_Add("tw_join", Join, -1);
    }
    VM_Hooks().reportRuntime = [](const char* text, bool) { g_reports.emplace_back(text); };
    VM_Hooks().terminate = [](int) {};
    Code_Error_SetOptions(false, false);
}

std::string ValueText(const ScriptValue& v) {
    if (v.kind == VALUE_STRING) return std::string("'") + ScriptValue_Text(&v) + "'";
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v.val);
    return b;
}

// self.r after running code on fresh instances (self has other as its other).
std::string RunAndRead(const VMBuffer* code) {
    CInstance self(0, 0, 1, -1, false), other(0, 0, 2, -1, false);
    ScriptValue result{};
    g_reports.clear();
    bool ok = VM_Execute("main", &self, &other, code, &result, nullptr, nullptr) && g_reports.empty();
    ScriptValue_Free(&result);
    if (!ok) return "error: " + (g_reports.empty() ? std::string() : g_reports[0]);
    ScriptValue v{};
    Variable_GetValue(&self, Code_Variable_GetId("r"), 0, &v);
    std::string out = ValueText(v);
    ScriptValue_Free(&v);
    return out;
}

std::vector<uint8_t> Pack(const std::string& source, std::string* error) {
    GameWriter w;
    Asm main, script;
    if (!tavw::CompileScript(source, kScripts, &main, error) || !tavw::CompileScript(kScriptSource, kScripts, &script, error))
        return {};
    w.AddCode("main", main);
    w.AddCode("scr_twice", script);
    std::vector<uint8_t> bytes;
    if (!w.Build(&bytes, error)) return {};
    return bytes;
}

// Loads bytes the way start-up does; the scripts resolve through the finder the script chunk's
// reader would install.
bool Load(const std::vector<uint8_t>& bytes) {
    Code_Function_SetScriptFinder(FindScript);
    return g_GameFile.AdoptCopy(bytes.data(), bytes.size()) && PreScanChunks(g_GameFile.block, g_GameFile.size) &&
           ProcessChunks(g_GameFile.block, g_GameFile.size);
}

std::vector<uint8_t> EntryBytes(const char* name) {
    for (const GameCodeEntry& e : g_GameFile.code)
        if (e.name && !std::strcmp(e.name, name))
            return std::vector<uint8_t>(g_GameFile.block + e.code, g_GameFile.block + e.code + e.length);
    return {};
}

// The same source compiled inside the running player.
struct RuntimeUnit {
    CCode unit;
    explicit RuntimeUnit(const char* source) : unit(source, false) {}
    bool Compile() {
        Code_SetBytecodeMode(true);
        Code_Function_SetScriptFinder(FindScript);
        Code_Error_ClearPending();
        return unit.Compile("runtime");
    }
    std::vector<uint8_t> Bytes() const {
        const VMBuffer* b = unit.Bytecode();
        return b ? std::vector<uint8_t>(b->data, b->data + b->size) : std::vector<uint8_t>();
    }
};

class ScriptCodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareWorld(); }
    void SetUp() override {
        Console_SetCapture(&trace);
        Variable_Global_Init();
    }
    void TearDown() override {
        UseScript(nullptr);
        Console_SetCapture(nullptr);
        g_GameFile.Reset();
        Code_Function_SetScriptFinder(nullptr);
    }
    std::string trace;
};

struct Case {
    const char* what;
    const char* source;
    const char* expected;
};
const Case kCases[] = {
    {"arithmetic", "r = (7 + 3) * 2 - 5 / 2 + 10 mod 4 + 9 div 2 - -3 + ((6 & 3) | 8) + (1 << 4);", "52.5"},
    {"large and fractional constants", "r = 100000 * 3 + 5000000000 - 0.25;", "5000299999.75"},
    {"strings, a repeated text", "s = \"ab\"; r = s + \"cd\" + \"ab\"; if (r == \"abcdab\") r += \"!\";", "'abcdab!'"},
    {"arrays", "a[0] = 1; a[1] = 2; a[2, 3] = 5; i = 1; r = a[0] + a[i] * 10 + a[2, 3] * 100;", "521"},
    {"globals", "global.g = 4; globalvar gv; gv = 3; r = global.g * gv;", "12"},
    {"locals and loops",
     "var i, t; t = 0; for (i = 0; i < 6; i += 1) { if (i == 3) continue; if (i == 5) break; t += i; }"
     " repeat (2) t *= 2; while (t > 20) t -= 7; do t += 1 until (t mod 5 == 0); r = t;",
     "15"},
    {"built-in calls", "r = tw_join(\"n\", tw_add(2, 3), tw_add(tw_add(1, 1), 40));", "'n-5-42'"},
    {"built-in variable", "r = tw_level * 2 + 1;", "25"},
    {"with", "v = 1; other.v = 2; with (other) v += 7; r = v * 10 + other.v;", "19"},
    {"script call", "r = scr_twice(21) + scr_twice(scr_twice(1));", "46"},
    {"switch", "k = 2; switch (k) { case 1: r = \"one\"; break; case 2: r = \"two\"; break; default: r = \"many\"; }",
     "'two'"},
};

// Reference-chain records of a VARI or FUNC chunk, read from the unloaded bytes.
struct Chain {
    std::string name;
    std::vector<int64_t> uses;  // file offsets of the referencing instructions, in chain order
    bool wellFormed = true;
};
uint32_t Get32(const std::vector<uint8_t>& b, int64_t at) {
    uint32_t v = 0;
    if (at >= 0 && at + 4 <= static_cast<int64_t>(b.size())) std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::vector<Chain> ReadChains(const std::vector<uint8_t>& bytes, int64_t data, int64_t length, bool vars) {
    std::vector<Chain> out;
    for (int64_t r = data; r + 12 <= data + length; r += 12) {
        Chain c;
        c.name = reinterpret_cast<const char*>(bytes.data() + Get32(bytes, r));
        int32_t count = static_cast<int32_t>(Get32(bytes, r + 4));
        int64_t at = Get32(bytes, r + 8);
        for (int32_t k = 0; k < count; ++k) {
            c.uses.push_back(at);
            uint32_t operand = Get32(bytes, at + 4);
            int64_t step = vars ? static_cast<int32_t>(operand << 3) >> 3 : static_cast<int32_t>(operand);
            if (k + 1 == count && step != 0) c.wellFormed = false;
            at += step;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

// Every case: the packed code, once loaded, holds exactly the words the player generates for the
// same source, and running either gives the expected value.
TEST_F(ScriptCodeTest, PackedScriptRunsLikeRuntimeCompiledSource) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string err;
        std::vector<uint8_t> bytes = Pack(c.source, &err);
        ASSERT_FALSE(bytes.empty()) << err;
        ASSERT_TRUE(Load(bytes)) << g_GameFile.error;
        std::vector<uint8_t> packedMain = EntryBytes("main"), packedScript = EntryBytes("scr_twice");
        ASSERT_FALSE(packedMain.empty());

        // Compiled after the load, the run-time strings resolve to the file's string indices, and
        // names to the same registry entries and ids as the fix-ups gave.
        RuntimeUnit runtime(c.source), runtimeScript(kScriptSource);
        ASSERT_TRUE(runtime.Compile()) << Code_Error_PendingText();
        ASSERT_TRUE(runtimeScript.Compile()) << Code_Error_PendingText();
        // Packed words name a declared global as global (the player that runs them never
        // compiles the declaration; a packed game shows it), where code compiled at run time
        // leaves the name to the declaration. Otherwise the words are the same.
        if (!std::strstr(c.source, "globalvar")) EXPECT_EQ(packedMain, runtime.Bytes());
        EXPECT_EQ(packedScript, runtimeScript.Bytes());

        VMBuffer packedCode(packedMain.data(), static_cast<int32_t>(packedMain.size()), false);
        VMBuffer packedScriptCode(packedScript.data(), static_cast<int32_t>(packedScript.size()), false);
        UseScript(&packedScriptCode);
        EXPECT_EQ(RunAndRead(&packedCode), c.expected);
        UseScript(runtimeScript.unit.Bytecode());
        EXPECT_EQ(RunAndRead(runtime.unit.Bytecode()), c.expected);
        UseScript(nullptr);
        g_GameFile.Reset();
    }
}

// The chains in the file: one record per name, each chain visiting exactly the instructions that
// use the name, ending with a zero distance, and keeping the operand's instance and index bits.
TEST_F(ScriptCodeTest, ChainsLinkEveryUseOfEachName) {
    const char* source =
        "a = 1; b[2] = a + tw_add(a, 2); with (other) a = tw_add(b, 1); global.a = scr_twice(a); "
        "r = tw_join(\"x\", \"y\", \"x\");";
    std::string err;
    GameWriter w;
    Asm main;
    ASSERT_TRUE(tavw::CompileScript(source, kScripts, &main, &err)) << err;
    w.AddCode("main", main);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(w.Build(&bytes, &err)) << err;
    int64_t code = w.CodeFileOffset(0);

    // What the player generates for the same source, with the ids and indices it uses.
    RuntimeUnit runtime(source);
    ASSERT_TRUE(runtime.Compile()) << Code_Error_PendingText();
    std::vector<uint8_t> words = runtime.Bytes();
    std::map<std::string, std::set<int64_t>> varUses, funcUses;
    std::vector<std::string> texts;
    for (int64_t at = 0; at < static_cast<int64_t>(words.size()); at += Bc::InstrSize(Get32(words, at))) {
        uint32_t w0 = Get32(words, at), operand = Get32(words, at + 4);
        uint32_t op = Bc::OpOf(w0), type = Bc::T1Of(w0);
        if ((op == Bc::kPush || op == Bc::kPop) && type == Bc::kVar) {
            varUses[Code_Variable_GetName(static_cast<int32_t>(operand & Bc::kVarIdMask))].insert(code + at);
            EXPECT_EQ(Get32(bytes, code + at + 4) & ~Bc::kVarIdMask, operand & ~Bc::kVarIdMask) << "at " << at;
        } else if (op == Bc::kCall) {
            const char* name = nullptr;
            if (static_cast<int32_t>(operand) >= kScriptIndexBase) name = kScripts[operand - kScriptIndexBase].c_str();
            else ASSERT_TRUE(Code_Function_GetInfo(static_cast<int32_t>(operand), &name, nullptr, nullptr));
            funcUses[name].insert(code + at);
        } else if (op == Bc::kPush && type == Bc::kString) {
            texts.push_back(Code_String_Get(static_cast<int32_t>(operand)));
            // The operand is the string's index in the file's string chunk.
            EXPECT_EQ(w.StringText(static_cast<int32_t>(Get32(bytes, code + at + 4))), texts.back());
        }
        EXPECT_EQ(Get32(bytes, code + at), w0) << "at " << at;  // instruction words are copied as they are
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "y", "x"}));
    EXPECT_EQ(varUses.size(), 3u);  // a (of self, other and global: one name), b, r
    EXPECT_EQ(funcUses.size(), 3u);

    for (bool vars : {true, false}) {
        const char* tag = vars ? "VARI" : "FUNC";
        std::vector<Chain> chains = ReadChains(bytes, w.ChunkDataOffset(tag), w.ChunkLength(tag), vars);
        const auto& expected = vars ? varUses : funcUses;
        std::map<std::string, std::set<int64_t>> got;
        for (const Chain& c : chains) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(c.wellFormed);
            EXPECT_EQ(got.count(c.name), 0u) << "two records for one name";
            got[c.name] = std::set<int64_t>(c.uses.begin(), c.uses.end());
            EXPECT_EQ(got[c.name].size(), c.uses.size()) << "a chain visits an instruction twice";
        }
        EXPECT_EQ(got, expected) << tag;
    }

    // The loader agrees: after the fix-ups the entry is the player's own code word for word.
    ASSERT_TRUE(Load(bytes)) << g_GameFile.error;
    EXPECT_EQ(EntryBytes("main"), words);
}

// A source that does not compile: the writer answers the compiler's own message, and the
// description names the file and the section; line numbers are the description's.
TEST_F(ScriptCodeTest, CompileErrorsCarryTheCompilersMessage) {
    const char* sources[] = {"r = (1 + ;", "r = 1;\nr = no_such_function(2);", "if r == 1 {"};
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        RuntimeUnit runtime(source);
        ASSERT_FALSE(runtime.Compile());
        std::string expected = Code_Error_PendingText();
        ASSERT_FALSE(expected.empty());
        Asm out;
        out.PushE(1);
        std::string err;
        EXPECT_FALSE(tavw::CompileScript(source, kScripts, &out, &err));
        EXPECT_EQ(err, expected);
        EXPECT_FALSE(Code_Error_Pending()) << "the writer leaves no pending error behind";
    }

    std::string desc =
        "[general]\nname = T\n\n[script-code main]\n# a comment\nr = 1\n\nr = (2 + ;\n";
    GameWriter w;
    tavw::DescriptionParser p;
    std::string err;
    EXPECT_FALSE(p.Parse(desc, "game.txt", w, &err));
    RuntimeUnit runtime("\n\n\n\n\nr = 1\n\nr = (2 + ;");
    ASSERT_FALSE(runtime.Compile());
    // The message's line is the line at fault, and so is the line in front of it.
    EXPECT_EQ(err, std::string("game.txt:8: code main: ") + Code_Error_PendingText());
    EXPECT_NE(err.find("line 8"), std::string::npos) << err;
}

// The description form: script-code sections (with the scripts they may call) pack into a file
// that loads and runs; strings of the [strings] section and of the code share one pool.
TEST_F(ScriptCodeTest, DescriptionSectionsPackScriptSource) {
    std::string desc =
        "[general]\nname = T\n[strings]\n\"first\"\n\"hello\"\n"
        "[script-code main scripts=scr_twice]\n"
        "    greeting = \"hello\"\n"
        "    r = string_of(scr_twice(4))\n"
        "[script-code scr_twice]\nreturn argument0 * 2\n[general]\nroom_order = rm\n[room rm]\n";
    GameWriter w;
    tavw::DescriptionParser p;
    std::string err;
    EXPECT_FALSE(p.Parse(desc, "game.txt", w, &err));  // string_of is no built-in here
    EXPECT_NE(err.find("game.txt:8: code main: "), std::string::npos) << err;

    size_t at = desc.find("string_of(");
    desc.replace(at, 10, "tw_join(\"v\", ");
    GameWriter w2;
    ASSERT_TRUE(p.Parse(desc, "game.txt", w2, &err)) << err;
    EXPECT_EQ(w2.String("hello"), 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(w2.Build(&bytes, &err)) << err;
    ASSERT_TRUE(Load(bytes)) << g_GameFile.error;
    std::vector<uint8_t> main = EntryBytes("main"), script = EntryBytes("scr_twice");
    VMBuffer mainCode(main.data(), static_cast<int32_t>(main.size()), false);
    VMBuffer scriptCode(script.data(), static_cast<int32_t>(script.size()), false);
    UseScript(&scriptCode);
    EXPECT_EQ(RunAndRead(&mainCode), "'v-8'");

    GameWriter w3;
    EXPECT_FALSE(p.Parse("[script-code main callers=x]\nr = 1\n", "game.txt", w3, &err));
    EXPECT_EQ(err, "game.txt:1: unknown argument callers=x");
}

namespace {

int32_t ProcessSprites(const char* name) { return std::strcmp(name, "loaded_sprite") == 0 ? 7 : -1; }

// The game's resource names are known only while its source compiles: the lookups of the
// process (a test may have a game loaded) are back afterwards, and the debug pairs are made
// for the writer's code only.
TEST_F(ScriptCodeTest, ResourceNamesAndDebugPairsStayWithTheWritersCompilation) {
    Code_Constant_SetResourceLookup(RES_SPRITE, ProcessSprites);
    tavw::ResourceNames names;
    names.Add(tavw::kResSprite, "spr_a");
    names.Add(tavw::kResSprite, "");
    names.Add(tavw::kResSprite, "spr_c");
    names.Add(tavw::kResObject, "obj_a");
    Asm main;
    std::string err;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // The process's sprite is not the game's: the writer's code may set a variable of its name.
    const std::string source = "r = spr_c * 10 +\n  obj_a;\nloaded_sprite = 5;\n\nr += 1;";
    ASSERT_TRUE(tavw::CompileScript(source, {}, &main, &err, nullptr, {}, &names, &pairs)) << err;
    EXPECT_EQ(Code_Constant_GetResourceLookup(RES_SPRITE), &ProcessSprites);
    EXPECT_EQ(Code_Constant_GetResourceLookup(RES_OBJECT), nullptr);
    Code_Constant_SetResourceLookup(RES_SPRITE, nullptr);

    GameWriter w;
    w.AddCode("main", main);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(w.Build(&bytes, &err)) << err;
    ASSERT_TRUE(Load(bytes)) << g_GameFile.error;
    std::vector<uint8_t> words = EntryBytes("main");
    VMBuffer code(words.data(), static_cast<int32_t>(words.size()), false);
    EXPECT_EQ(RunAndRead(&code), "21");

    // One pair a statement, at its first instruction, pointing into its line.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, 0);
    EXPECT_LT(pairs[0].first, pairs[1].first);
    EXPECT_LT(pairs[1].first, pairs[2].first);
    EXPECT_LT(static_cast<size_t>(pairs[2].first), words.size());
    auto lineOf = [&](int32_t position) { return std::count(source.begin(), source.begin() + position, '\n'); };
    EXPECT_EQ(lineOf(pairs[0].second), 0);
    EXPECT_EQ(lineOf(pairs[1].second), 2);
    EXPECT_EQ(lineOf(pairs[2].second), 4);

    // Code the player compiles while a game runs gets none.
    RuntimeUnit runtime("r = 1; r = 2;");
    ASSERT_TRUE(runtime.Compile());
    EXPECT_TRUE(!runtime.unit.DebugPairs() || runtime.unit.DebugPairs()->size == 0);
}

}  // namespace
