#include <vector>

#include "CompilerSupport.h"
#include "Files/Base/Console.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Object/Instance.h"
#include "Platform/MemoryManager.h"

using test::Compiler;

namespace {
struct VmCall {
    std::string name;
    int32_t size;
    int32_t pairs;
    std::string errorSource;
};
std::vector<VmCall> g_vmCalls;
bool FakeVm(const char* name, CInstance*, CInstance*, VMBuffer* bc, ScriptValue* result, VMBuffer* dbg, const char* src) {
    g_vmCalls.push_back({name, bc ? bc->size : -1, dbg ? dbg->size : -1, src});
    ScriptValue_SetReal(result, 42);
    return true;
}
int g_generated = 0;
bool g_lastProgram = false;
bool FakeGenerate(CCode*, CodeNode*, bool program, VMBuffer** bc, VMBuffer** dbg) {
    ++g_generated;
    g_lastProgram = program;
    auto* data = static_cast<uint8_t*>(MEM_ALLOC(8, true));
    *bc = new VMBuffer(data, 8, true);
    *dbg = new VMBuffer(static_cast<uint8_t*>(MEM_ALLOC(8, true)), 8, true);
    return true;
}
bool EmptyGenerate(CCode*, CodeNode*, bool, VMBuffer** bc, VMBuffer** dbg) {
    *bc = new VMBuffer(nullptr, 0, true);
    *dbg = nullptr;
    return true;
}
int32_t g_treeRc = 0;
int32_t FakeTree(CodeExecContext* ctx, CodeNode* root, ScriptValue* result) {
    ScriptValue_SetReal(result, root->kind);
    return g_treeRc;
}

const uint8_t kWords[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const uint8_t kPairs[16] = {};
bool Chunk(int32_t entry, CodeChunkEntry* e) {
    if (entry != 0) return false;
    *e = CodeChunkEntry{"gml_Object_obj_Create_0", kWords, 12, "x = 1", kPairs, 2};
    return true;
}

class CodeUnit : public Compiler {
protected:
    void SetUp() override {
        Compiler::SetUp();
        g_vmCalls.clear();
        g_generated = 0;
        g_treeRc = 0;
        Code_SetExecHooks({FakeVm, FakeGenerate, FakeTree, FakeTree});
        Code_SetCodeChunkSource(Chunk);
        Console_SetCapture(&console);
    }
    void TearDown() override {
        Console_SetCapture(nullptr);
        Code_SetExecHooks({});
        Code_SetCodeChunkSource(nullptr);
        Code_SetBytecodeMode(true);
    }
    std::string console;
};
}  // namespace

TEST_F(CodeUnit, ConstantExpressionsInBothModes) {
    CInstance self;
    for (bool bytecode : {true, false}) {
        Code_SetBytecodeMode(bytecode);
        CCode c("2 + 3", true);
        ASSERT_TRUE(c.Compile("sum"));
        EXPECT_EQ(c.Kind(), CODE_CONSTANT);
        EXPECT_EQ(c.Bytecode(), nullptr);
        ScriptValue r{};
        EXPECT_TRUE(Code_Execute(&self, &self, &c, &r));
        EXPECT_EQ(r.val, 5);
        CCode s("'' + ''", true);
        ASSERT_TRUE(s.Compile("empty"));
        EXPECT_TRUE(Code_Execute(&self, &self, &s, &r));
        EXPECT_EQ(r.kind, VALUE_STRING);
        EXPECT_EQ(r.str, nullptr);
    }
    EXPECT_EQ(g_generated, 0);
}

TEST_F(CodeUnit, CompileDriver) {
    CCode p("a = 1", false);
    ASSERT_TRUE(p.Compile("my script\there"));
    EXPECT_STREQ(p.Name(), "my_script_here");
    EXPECT_EQ(g_generated, 1);
    EXPECT_TRUE(g_lastProgram);
    ASSERT_NE(p.Bytecode(), nullptr);
    EXPECT_STREQ(p.ErrorSource(), "a = 1");
    EXPECT_FALSE(p.Compile("again"));
    EXPECT_STREQ(Code_Error_PendingText(),
                 "Error in code at line 1:\n   a = 1\n\nat position 1: Internal Error: Recompiling compiled code.");

    ScriptValue r{};
    CInstance self;
    EXPECT_TRUE(Code_Execute(&self, &self, &p, &r));
    ASSERT_EQ(g_vmCalls.size(), 1u);
    EXPECT_EQ(g_vmCalls[0].name, "again");  // the name is stored before the recompile check
    EXPECT_EQ(g_vmCalls[0].size, 8);
    EXPECT_EQ(r.val, 42);

    Code_SetExecHooks({FakeVm, EmptyGenerate, nullptr, nullptr});
    CCode e("a + 1", true);
    ASSERT_TRUE(e.Compile(nullptr));
    EXPECT_EQ(e.Bytecode(), nullptr);  // an empty buffer is dropped
    EXPECT_TRUE(Code_Execute(&self, &self, &e, &r));  // nothing to run
    EXPECT_EQ(g_vmCalls.size(), 1u);

    CCode bad("a = ", false);
    EXPECT_FALSE(bad.Compile("bad"));
    EXPECT_FALSE(bad.IsCompiled());
    EXPECT_TRUE(Code_Execute(&self, &self, &bad, &r));  // bytecode mode: nothing happens
}

TEST_F(CodeUnit, CodeChunkEntries) {
    CCode* c = CCode::FromIndex(0, false);
    EXPECT_TRUE(c->IsCompiled());
    EXPECT_STREQ(c->Name(), "gml_Object_obj_Create_0");
    EXPECT_STREQ(c->Source(), "x = 1");
    EXPECT_EQ(c->Bytecode()->data, kWords);
    EXPECT_EQ(c->DebugPairs()->size, 16);
    ScriptValue r{};
    CInstance self;
    EXPECT_TRUE(Code_Execute(&self, &self, c, &r));
    ASSERT_EQ(g_vmCalls.size(), 1u);
    EXPECT_EQ(g_vmCalls[0].errorSource, "x = 1");
    EXPECT_FALSE(c->Compile("x"));
    delete c;  // the chunk's words are not freed by the unit

    CCode* none = CCode::FromIndex(7, true);
    EXPECT_EQ(none->Bytecode(), nullptr);
    EXPECT_TRUE(Code_Execute(&self, &self, none, &r));
    EXPECT_EQ(g_vmCalls.size(), 1u);
    delete none;
    delete CCode::FromIndex(-1, false);
}

TEST_F(CodeUnit, TreeModeExecution) {
    Code_SetBytecodeMode(false);
    CInstance self;
    ScriptValue r{};
    CCode p("a = 1", false);
    ASSERT_TRUE(p.Compile("p"));
    EXPECT_EQ(g_generated, 0);
    EXPECT_TRUE(Code_Execute(&self, &self, &p, &r));
    EXPECT_EQ(r.val, NODE_BLOCK);
    EXPECT_FALSE(Code_Execute(nullptr, &self, &p, &r));
    EXPECT_NE(std::string(Code_Error_PendingText()).find("Internal Error: Executing code for nil instance."), std::string::npos);
    g_treeRc = -1;
    EXPECT_FALSE(Code_ExecuteForValue(&self, &self, &p, &r));
    EXPECT_STREQ(r.str, "ERROR");
    ScriptValue_Free(&r);
    r = ScriptValue{};

    CCode bad("a = ", false);
    EXPECT_FALSE(bad.Compile("bad"));
    EXPECT_FALSE(Code_ExecuteOrReport(&self, &self, &bad, &r));
    EXPECT_FALSE(Code_Error_Pending());
    EXPECT_NE(console.find("ERROR!!! :: ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\nError in code at line 1:\n   a = \n\nat position 1: Internal Error: Executing non-compiled code->\n"),
              std::string::npos)
        << console;
    EXPECT_TRUE(Code_Error_Occurred());
}

TEST_F(CodeUnit, UnitsFreeWhatTheyOwn) {
    CInstance self;
    // Warm up the shared buffers (lexer work buffer, token lists, name tables) first.
    const char* srcs[] = {"a = 'text' + b; f(1, 'x')", "'s' + 's'", "a = ", "if a { b[1] = 'q' } else f(2)"};
    for (const char* s : srcs) {
        CCode c(s, s[0] == '\'');
        c.Compile("warm");
    }
    int64_t blocks = MemoryManager::BlockCount(), bytes = MemoryManager::TotalBytes();
    for (int i = 0; i < 50; ++i) {
        for (const char* s : srcs) {
            auto* c = new CCode(s, s[0] == '\'');
            c->Compile("execute_string");
            ScriptValue r{};
            Code_Execute(&self, &self, c, &r);
            ScriptValue_Free(&r);
            delete c;
        }
    }
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
}
