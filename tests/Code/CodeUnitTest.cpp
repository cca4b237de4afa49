/*
 * Runs compiled code units through both execution modes, bytecode and syntax tree, and checks
 * results, names, error texts and memory use. The fixture supplies an instance to run on, captures
 * the console, and installs a chunk source whose single entry is bytecode compiled once from "q =
 * 7". Units are built either from source text, which needs Compile before it can run, or from a
 * chunk index, which comes already compiled. The mode in force at Compile decides whether bytecode
 * is made. The last two tests measure the memory manager's totals and compile under a ceiling.
 */
#include <vector>

#include "CompilerSupport.h"
#include "Files/Base/Console.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Object/Instance.h"
#include "Platform/MemoryManager.h"

using test::Compiler;

namespace {
// The chunk's entry 0: bytecode the generator made for "q = 7", with its source as the
// debug text.
std::vector<uint8_t> g_entryWords;
// Two pairs of eight bytes each, which is why CodeChunkEntries expects a debug size of 16.
const uint8_t kPairs[16] = {};
// Returns false for an index it does not have, and FromIndex then gives a unit without bytecode.
// The entry points into g_entryWords, so that vector must not change while a unit made from it is
// in use.
bool Chunk(int32_t entry, CodeChunkEntry* e) {
    if (entry != 0 || g_entryWords.empty()) return false;
    *e = CodeChunkEntry{"gml_Object_obj_Create_0", g_entryWords.data(), static_cast<int32_t>(g_entryWords.size()),
                        "q = 7", kPairs, 2};
    return true;
}

double Read(CInstance* inst, const char* name) {
    ScriptValue v{};
    inst->variables->GetValue(Code_Variable_GetId(name), 0, &v);
    // Copied out before the value is freed.
    double d = v.val;
    ScriptValue_Free(&v);
    return d;
}

class CodeUnit : public Compiler {
protected:
    // The order matters: the base class clears errors left by an earlier test, and bytecode mode
    // must be on before "q = 7" is compiled, or Bytecode() would be null.
    void SetUp() override {
        Compiler::SetUp();
        Code_SetBytecodeMode(true);
        // The words outlive a single test, so just the first test of the process compiles them.
        if (g_entryWords.empty()) {
            CCode q("q = 7", false);
            ASSERT_TRUE(q.Compile("q"));
            ASSERT_NE(q.Bytecode(), nullptr);
            g_entryWords.assign(q.Bytecode()->data, q.Bytecode()->data + q.Bytecode()->size);
        }
        Code_SetCodeChunkSource(Chunk);
        Console_SetCapture(&console);
    }
    void TearDown() override {
        // Detaches the capture before the console member it points to is destroyed with the
        // fixture.
        Console_SetCapture(nullptr);
        Code_SetCodeChunkSource(nullptr);
        Code_SetBytecodeMode(true);
        delete self;
    }
    CInstance* self = new CInstance(0, 0, 1, -1, false);
    std::string console;
};
}  // namespace

TEST_F(CodeUnit, ConstantExpressionsInBothModes) {
    for (bool bytecode : {true, false}) {
        Code_SetBytecodeMode(bytecode);
        CCode c("2 + 3", true);
        ASSERT_TRUE(c.Compile("sum"));
        EXPECT_EQ(c.Kind(), CODE_CONSTANT);
        EXPECT_EQ(c.Bytecode(), nullptr);  // nothing is generated for a folded constant
        ScriptValue r{};
        EXPECT_TRUE(Code_Execute(self, self, &c, &r));
        EXPECT_EQ(r.val, 5);
        CCode s("'' + ''", true);
        ASSERT_TRUE(s.Compile("empty"));
        EXPECT_TRUE(Code_Execute(self, self, &s, &r));
        EXPECT_EQ(r.kind, VALUE_STRING);
        // An empty string value has a null str, so code reading str directly has to allow for
        // null.
        EXPECT_EQ(r.str, nullptr);
    }
}

TEST_F(CodeUnit, CompileDriver) {
    CCode p("a = 1; return a + 41", false);
    ASSERT_TRUE(p.Compile("my script\there"));
    // Both the space and the tab ("\t" followed by "here") become underscores in the stored name.
    EXPECT_STREQ(p.Name(), "my_script_here");
    ASSERT_NE(p.Bytecode(), nullptr);
    EXPECT_GT(p.Bytecode()->size, 0);
    EXPECT_STREQ(p.ErrorSource(), "a = 1; return a + 41");
    EXPECT_FALSE(p.Compile("again"));
    EXPECT_STREQ(Code_Error_PendingText(),
                 "Error in code at line 1:\n   a = 1; return a + 41\n\nat position 1: Internal Error: Recompiling compiled code.");
    EXPECT_STREQ(p.Name(), "again");  // the name is stored before the recompile check

    ScriptValue r{};
    // The refused recompile leaves the first program intact: it still runs, even with that error
    // pending, and gives 1 + 41 = 42.
    EXPECT_TRUE(Code_Execute(self, self, &p, &r));
    EXPECT_EQ(r.val, 42);
    EXPECT_EQ(Read(self, "a"), 1);

    CCode bad("a = ", false);
    EXPECT_FALSE(bad.Compile("bad"));
    EXPECT_FALSE(bad.IsCompiled());
    EXPECT_TRUE(Code_Execute(self, self, &bad, &r));  // bytecode mode: nothing happens
}

TEST_F(CodeUnit, CodeChunkEntries) {
    CCode* c = CCode::FromIndex(0, false);
    EXPECT_TRUE(c->IsCompiled());
    EXPECT_STREQ(c->Name(), "gml_Object_obj_Create_0");
    EXPECT_STREQ(c->Source(), "q = 7");
    EXPECT_STREQ(c->ErrorSource(), "q = 7");
    // The unit borrows the chunk's words instead of copying them, so the pointers are the same.
    EXPECT_EQ(c->Bytecode()->data, g_entryWords.data());
    EXPECT_EQ(c->DebugPairs()->size, 16);
    ScriptValue r{};
    EXPECT_TRUE(Code_Execute(self, self, c, &r));
    EXPECT_EQ(Read(self, "q"), 7);
    EXPECT_FALSE(c->Compile("x"));
    delete c;  // the chunk's words are not freed by the unit

    // Chunk refuses index 7. The unit still exists, has no bytecode, and running it succeeds
    // without effect.
    CCode* none = CCode::FromIndex(7, true);
    EXPECT_EQ(none->Bytecode(), nullptr);
    EXPECT_TRUE(Code_Execute(self, self, none, &r));  // nothing to run
    delete none;
    delete CCode::FromIndex(-1, false);
}

TEST_F(CodeUnit, TreeModeExecution) {
    // Must be set before Compile, since that is where bytecode would be generated.
    Code_SetBytecodeMode(false);
    ScriptValue r{};
    CCode p("a = 2; return a * 21", false);
    ASSERT_TRUE(p.Compile("p"));
    EXPECT_EQ(p.Bytecode(), nullptr);  // the tree runs itself
    EXPECT_TRUE(Code_Execute(self, self, &p, &r));
    EXPECT_EQ(r.val, 42);
    CCode e("a + 1", true);
    ASSERT_TRUE(e.Compile("e"));
    EXPECT_TRUE(Code_Execute(self, self, &e, &r));
    // Reads the a = 2 that the previous program left in the instance, so 2 + 1 = 3.
    EXPECT_EQ(r.val, 3);
    EXPECT_FALSE(Code_Execute(nullptr, self, &p, &r));
    EXPECT_NE(std::string(Code_Error_PendingText()).find("Internal Error: Executing code for nil instance."), std::string::npos);
    CCode fails("return noone.q", false);
    ASSERT_TRUE(fails.Compile("fails"));
    // The failure comes at run time, after a clean compile. The result then holds the string
    // "ERROR", which the caller has to free.
    EXPECT_FALSE(Code_ExecuteForValue(self, self, &fails, &r));
    EXPECT_STREQ(r.str, "ERROR");
    ScriptValue_Free(&r);
    r = ScriptValue{};

    CCode bad("a = ", false);
    EXPECT_FALSE(bad.Compile("bad"));
    // In tree mode running an uncompiled unit is an error, while in bytecode mode it did nothing.
    // This call writes the error to the console and leaves none pending, but Code_Error_Occurred
    // still remembers it.
    EXPECT_FALSE(Code_ExecuteOrReport(self, self, &bad, &r));
    EXPECT_FALSE(Code_Error_Pending());
    EXPECT_NE(console.find("ERROR!!! :: ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\nError in code at line 1:\n   a = \n\nat position 1: Internal Error: Executing non-compiled code->\n"),
              std::string::npos)
        << console;
    EXPECT_TRUE(Code_Error_Occurred());
}

TEST_F(CodeUnit, UnitsFreeWhatTheyOwn) {
    // Warm up the shared buffers (lexer work buffer, token lists, name tables, the VM's stack)
    // and the instance's variables first, with every text the loop compiles.
    const char* srcs[] = {"a = 'text' + b; f(1, 'x')", "'s' + 's'", "a = ", "if b == 'x' { c[1] = 'q' } else f(2)"};
    CCode first("b = 'x'; a = 'text' + b; f(1, 'x'); c[1] = 'q'", false);
    first.Compile("warm");
    ScriptValue r0{};
    Code_Execute(self, self, &first, &r0);
    ScriptValue_Free(&r0);
    for (int i = 0; i < 2; ++i) {
        for (const char* s : srcs) {
            // Texts that begin with a quote are compiled as expressions, the rest as programs. "a
            // = " fails to compile on purpose, so the failure path is measured for leaks too.
            CCode c(s, s[0] == '\'');
            c.Compile("warm");
            ScriptValue r{};
            Code_Execute(self, self, &c, &r);
            ScriptValue_Free(&r);
        }
    }
    // Taken after the warm-up, so the 50 * 4 = 200 units below must give back all they allocate.
    // Comparing bytes as well as blocks also catches a block that was replaced by a larger one.
    int64_t blocks = MemoryManager::BlockCount(), bytes = MemoryManager::TotalBytes();
    for (int i = 0; i < 50; ++i) {
        for (const char* s : srcs) {
            auto* c = new CCode(s, s[0] == '\'');
            c->Compile("execute_string");
            ScriptValue r{};
            Code_Execute(self, self, c, &r);
            ScriptValue_Free(&r);
            delete c;
        }
    }
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
}

// Compiling with the memory ceiling at every few hundred bytes above what is in use, up to what
// a compile needs: a block the ceiling refuses (the generator's type stack, its code and debug
// buffers, their growth) makes the compile fail, never a write through the refused block.
TEST_F(CodeUnit, CompilingAtTheCeilingFailsWithoutWritingThroughARefusal) {
    std::string src;
    // Each statement reads the variable b, so constant folding cannot shrink the program and the
    // generator's buffers have to grow.
    for (int i = 0; i < 200; ++i) src += "a" + std::to_string(i % 7) + " = (b + " + std::to_string(i) + ") * 3; ";
    CCode warm(src.c_str(), false);
    ASSERT_TRUE(warm.Compile("warm"));
    auto compileWithin = [&](int64_t room) {
        Code_Error_Reset();
        CCode c(src.c_str(), false);
        // Set after the unit is constructed and relative to current use, so room covers the
        // compile alone.
        MemoryManager::SetCeiling(MemoryManager::InUse() + room);
        const bool ok = c.Compile("tight");
        // Lifted before the check below and before c is destroyed, so neither runs under the
        // limit.
        MemoryManager::SetCeiling(0);
        if (ok) EXPECT_NE(c.Bytecode(), nullptr) << room;
        return ok;
    };
    // Doubles from 4 KiB until a compile fits, giving up at 64 MiB. The result is an upper bound,
    // not the exact need.
    int64_t needed = 4096;
    while (!compileWithin(needed) && needed < (int64_t(64) << 20)) needed *= 2;
    ASSERT_TRUE(compileWithin(needed));
    int failed = 0;
    // Starts with no room at all and climbs in steps of 256 bytes. With needed = 8192 that is 32
    // compiles.
    for (int64_t room = 0; room < needed; room += 256) failed += compileWithin(room) ? 0 : 1;
    Code_Error_Reset();
    EXPECT_GT(failed, 0);
    std::printf("a compile needs at most %lld bytes; %d of the rooms below were refused\n", static_cast<long long>(needed), failed);
}
