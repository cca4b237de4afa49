/*
 * Backs the VM tests with process-wide state: a current world, a script table, captured errors and
 * a few test built-ins. A global test environment registers the variables and built-ins once, then
 * each test's SetUp resets the shared state and points the VM and variable code at the fixture's
 * world. Instance lookups walk that world's room, error hooks append to Errors(), and record()
 * appends to g_recorded. Scripts go through AddScript, which keeps the bytes here and hands the
 * script table a unit built over them.
 */
#include "VMSupport.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Script/Script_Main.h"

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
    // Entries never move once added: the units point into them.
    static std::vector<TestScript> s = [] {
        std::vector<TestScript> v;
        // Growing past the capacity would reallocate and leave the name, code and source pointers
        // given out by ChunkEntry dangling. clear() keeps the capacity, so one reservation serves
        // every test.
        v.reserve(64);
        return v;
    }();
    return s;
}

namespace {
// Lends pointers into the stored script, with an empty source passed as null. The pair count is
// half the integers: six values make three pairs.
bool ChunkEntry(int32_t entry, CodeChunkEntry* out) {
    if (entry < 0 || static_cast<size_t>(entry) >= Scripts().size()) return false;
    const TestScript& s = Scripts()[static_cast<size_t>(entry)];
    *out = CodeChunkEntry{s.name.c_str(), s.code.data(), static_cast<int32_t>(s.code.size()),
                          s.source.empty() ? nullptr : s.source.c_str(),
                          reinterpret_cast<const uint8_t*>(s.pairs.data()), static_cast<int32_t>(s.pairs.size() / 2)};
    return true;
}
}  // namespace

// The entry is stored before FromIndex, which refers to it by position, and the chunk source is
// installed just around Script_Add. The answer is offset by kScriptIndexBase, so it can be used as
// a function index.
int32_t AddScript(const std::string& name, const Asm& code, const std::string& source, std::vector<int32_t> pairs) {
    if (Scripts().size() == Scripts().capacity()) ADD_FAILURE() << "too many test scripts";
    Scripts().push_back(TestScript{name, code.bytes, std::move(pairs), source});
    Code_SetCodeChunkSource(ChunkEntry);
    const int32_t index = Script_Add(name.c_str(), CCode::FromIndex(static_cast<int32_t>(Scripts().size() - 1), false));
    Code_SetCodeChunkSource(nullptr);
    return kScriptIndexBase + index;
}

int32_t AddScriptBytes(const std::string& name, std::vector<uint8_t> code) {
    Asm a;
    a.bytes = std::move(code);
    return AddScript(name, a);
}

// The script table goes first, because its units point into the entries freed next.
void ClearScripts() {
    Script_Clear();
    Scripts().clear();
}

namespace {

// record(5, "a") keeps {"r:5.000000", "s:a"} and answers 1005; with no arguments or a leading text
// it answers 1000.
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
// execute(2) runs a unit calling execute(1), which runs one calling execute(0); that last call
// returns with its result untouched, ending the recursion.
void Execute(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
    double n = argc > 0 ? args[0].val : 0;
    if (n <= 0) return;
    // The unit pushes argument0 - 1 and calls execute again.
    Asm a;
    a.PushD(n - 1).Conv(Bc::kDouble, Bc::kVar).Call(Functions().execute, 1).Ret(Bc::kVar);
    auto code = a.Build();
    VM_Execute("nest", self, other, code.get(), result, nullptr, nullptr);
}

// The getter's signature has no room for an argument number, so each argument gets its own
// instantiation.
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
// True means the object exists, even if no instance matched or the visitor stopped early.
bool ForEachOfObject(int32_t object, InstanceVisitor visit, void* ctx) {
    if (!CurrentWorld() || object < 0 || object > 9) return false;  // objects 0..9 exist
    for (CInstance* i : CurrentWorld()->room)
        if (i->object_index == object && !visit(i, ctx)) break;
    return true;
}

TestFunctions g_functions;

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        // The order matters: kA, kB, kC and kX are fixed ids that count on it.
        Code_Variable_FindOrAdd("a");
        Code_Variable_FindOrAdd("b");
        Code_Variable_FindOrAdd("c");
        Code_Variable_FindOrAdd("x");
        // Code_Function_Add's answer is one above the index a call instruction takes, hence the
        // subtraction here and below.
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
// The test framework owns the environment and runs its SetUp once, before the first test.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const TestFunctions& Functions() { return g_functions; }

void VMTest::SetUp() {
    CurrentWorld() = &world;
    Errors() = Captured{};
    g_recorded.clear();
    ClearScripts();
    Variable_Global_Init();
    VMHooks& h = VM_Hooks();
    // Starting from default hooks drops whatever an earlier test installed. The terminate hook
    // just counts and returns, so the process lives on.
    h = VMHooks{};
    h.reportRuntime = [](const char* text, bool) { Errors().reports.emplace_back(text); };
    h.setPendingError = [](const char* text) { Errors().pending.emplace_back(text); };
    h.terminate = [](int) { ++Errors().terminations; };
    VariableInstanceAccess access{ForEachActive, FindById, ForEachOfObject};
    VM_SetInstanceAccess(access);
    Variable_SetInstanceAccess(access);
    self = world.Add(100001, 1);
    other = world.Add(100002, 2);
    // This empties just the lookup list; world.instances still owns both, so the pointers stay
    // valid.
    world.room.clear();  // self and other are not in the room unless a test puts them there
}

void VMTest::TearDown() {
    VM_SetSilentErrors(false);
    VM_ClearBreakpoints();
    ClearScripts();
    // The fixture's world is destroyed after this, so the global pointer must not outlive it.
    CurrentWorld() = nullptr;
    Variable_Global_Init();
}

bool VMTest::Run(const Asm& a, ScriptValue* result, const char* name) {
    auto code = a.Build();
    return VM_Execute(name, self, other, code.get(), result, nullptr, nullptr);
}

}  // namespace vmt
