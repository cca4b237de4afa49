#include "VMSupport.h"

#include "Files/Base/Console.h"

namespace vmt {

std::vector<std::vector<std::string>> g_recorded;

World*& CurrentWorld() {
    static World* w = nullptr;
    return w;
}
Captured& Errors() {
    static Captured c;
    return c;
}
std::vector<TestScript>& Scripts() {
    static std::vector<TestScript> s;
    return s;
}

int32_t AddScript(const std::string& name, const Asm& code) {
    TestScript s;
    s.name = name;
    s.code = code.Build();
    Scripts().push_back(std::move(s));
    return kScriptIndexBase + static_cast<int32_t>(Scripts().size() - 1);
}

namespace {

void Record(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args) {
    std::vector<std::string> got;
    for (int i = 0; i < argc; ++i)
        got.push_back(ScriptValue_IsString(&args[i]) ? std::string("s:") + ScriptValue_Text(&args[i])
                                                     : "r:" + std::to_string(args[i].val));
    g_recorded.push_back(got);
    ScriptValue_SetReal(result, (argc > 0 && !ScriptValue_IsString(&args[0]) ? args[0].val : 0) + 1000);
}

void NullText(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    result->kind = VALUE_STRING;
    result->str = nullptr;
}

// Runs a unit that calls this built-in again, n levels deep.
std::unique_ptr<VMBuffer> g_nestUnit;
void Execute(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
    double n = argc > 0 ? args[0].val : 0;
    if (n <= 0) return;
    // The unit pushes argument0 - 1 and calls execute again.
    Asm a;
    a.PushD(n - 1).Conv(Bc::kDouble, Bc::kVar).Call(Functions().execute, 1).Ret(Bc::kVar);
    auto code = a.Build();
    VM_Execute("nest", self, other, code.get(), result, nullptr, nullptr);
}

template <int N>
bool ArgN(CInstance*, int32_t, ScriptValue* out) {
    ScriptValue_Copy(out, &g_Arguments[N]);
    return true;
}
bool ArgCount(CInstance*, int32_t, ScriptValue* out) {
    ScriptValue_SetReal(out, g_ArgumentCount);
    return true;
}

void ForEachActive(InstanceVisitor visit, void* ctx) {
    if (CurrentWorld())
        for (CInstance* i : CurrentWorld()->room)
            if (!visit(i, ctx)) break;
}
CInstance* FindById(int32_t id) {
    if (!CurrentWorld()) return nullptr;
    for (CInstance* i : CurrentWorld()->room)
        if (i->id == id) return i;
    return nullptr;
}
bool ForEachOfObject(int32_t object, InstanceVisitor visit, void* ctx) {
    if (!CurrentWorld() || object < 0 || object > 9) return false;  // objects 0..9 exist
    for (CInstance* i : CurrentWorld()->room)
        if (i->object_index == object && !visit(i, ctx)) break;
    return true;
}

bool GetScript(int32_t index, VMScriptInfo* out) {
    if (index < 0 || static_cast<size_t>(index) >= Scripts().size()) return false;
    TestScript& s = Scripts()[static_cast<size_t>(index)];
    out->code = s.code.get();
    out->debug = s.debug.get();
    out->source = s.source.c_str();
    out->name = s.name.c_str();
    return true;
}

TestFunctions g_functions;

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        Code_Variable_FindOrAdd("a");
        Code_Variable_FindOrAdd("b");
        Code_Variable_FindOrAdd("c");
        Code_Variable_FindOrAdd("x");
        g_functions.record = Code_Function_Add("record", Record, -1) - 1;
        g_functions.nullText = Code_Function_Add("null_text", NullText, 0) - 1;
        g_functions.execute = Code_Function_Add("execute", Execute, 1) - 1;
        if (Variable_BuiltIn_Find("argument0") < 0) {
            Variable_BuiltIn_Add("argument0", ArgN<0>, nullptr, 0);
            Variable_BuiltIn_Add("argument1", ArgN<1>, nullptr, 0);
            Variable_BuiltIn_Add("argument_count", ArgCount, nullptr, 0);
        }
    }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const TestFunctions& Functions() { return g_functions; }

void VMTest::SetUp() {
    CurrentWorld() = &world;
    Errors() = Captured{};
    g_recorded.clear();
    Scripts().clear();
    Variable_Global_Init();
    VMHooks& h = VM_Hooks();
    h = VMHooks{};
    h.reportRuntime = [](const char* text, bool) { Errors().reports.emplace_back(text); };
    h.setPendingError = [](const char* text) { Errors().pending.emplace_back(text); };
    h.terminate = [](int) { ++Errors().terminations; };
    h.getScript = GetScript;
    VariableInstanceAccess access{ForEachActive, FindById, ForEachOfObject};
    VM_SetInstanceAccess(access);
    Variable_SetInstanceAccess(access);
    self = world.Add(100001, 1);
    other = world.Add(100002, 2);
    world.room.clear();  // self and other are not in the room unless a test puts them there
}

void VMTest::TearDown() {
    VM_SetSilentErrors(false);
    VM_ClearBreakpoints();
    Scripts().clear();
    CurrentWorld() = nullptr;
    Variable_Global_Init();
}

bool VMTest::Run(const Asm& a, ScriptValue* result, const char* name) {
    auto code = a.Build();
    return VM_Execute(name, self, other, code.get(), result, nullptr, nullptr);
}

}  // namespace vmt
