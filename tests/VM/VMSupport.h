// Hand assembly of instruction words and a small world (instances, scripts, captured
// errors) for the VM tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Bytecode.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmt {

// User variables a, b, c, x are 100000..100003 in every test program (registered first).
constexpr int32_t kA = 100000, kB = 100001, kC = 100002, kX = 100003;

inline VMBuffer* NewBuffer(const std::vector<uint8_t>& bytes) {
    auto* data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<int64_t>(bytes.size()) + 1, false));
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return new VMBuffer(data, static_cast<int32_t>(bytes.size()), true);
}

class Asm {
public:
    std::vector<uint8_t> bytes;
    int32_t Here() const { return static_cast<int32_t>(bytes.size()); }
    Asm& W(uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
        return *this;
    }
    Asm& D(double d) { uint64_t b; std::memcpy(&b, &d, 8); W(static_cast<uint32_t>(b)); return W(static_cast<uint32_t>(b >> 32)); }
    Asm& L(int64_t l) { W(static_cast<uint32_t>(l)); return W(static_cast<uint32_t>(static_cast<uint64_t>(l) >> 32)); }
    Asm& F(float f) { uint32_t b; std::memcpy(&b, &f, 4); return W(b); }

    Asm& PushE(int32_t v) { return W(Bc::Make(Bc::kPush, Bc::kImm, 0, v)); }
    Asm& PushI(int32_t v) { W(0xC0020000u); return W(static_cast<uint32_t>(v)); }
    Asm& PushD(double v) { W(0xC0000000u); return D(v); }
    Asm& PushL(int64_t v) { W(0xC0030000u); return L(v); }
    Asm& PushF(float v) { W(0xC0010000u); return F(v); }
    Asm& PushB(bool v) { W(0xC0040000u); return W(v ? 1 : 0); }
    Asm& PushS(const char* text) { W(0xC0060000u); return W(static_cast<uint32_t>(Code_String_Intern(text))); }
    // A variable of a fixed instance (self, other, global, an object or an instance id).
    static uint32_t Ref(int32_t inst, int32_t id, int32_t* imm) {
        uint32_t ref = static_cast<uint32_t>(id) | Bc::kVarInstImmediate | Bc::kVarNoIndex;
        *imm = inst;
        if (inst >= 100000) {
            ref |= Bc::kVarInstIdOffset;
            *imm = inst - 100000;
        }
        return ref;
    }
    Asm& PushV(int32_t inst, int32_t id) {
        int32_t imm;
        uint32_t ref = Ref(inst, id, &imm);
        W(Bc::Make(Bc::kPush, Bc::kVar, 0, imm));
        return W(ref);
    }
    Asm& PopV(int32_t inst, int32_t id, uint32_t valueType) {
        int32_t imm;
        uint32_t ref = Ref(inst, id, &imm);
        W(Bc::Make(Bc::kPop, Bc::kVar, valueType, imm));
        return W(ref);
    }
    // Instance (and index) taken from the stack.
    Asm& PushVStack(int32_t id, bool indexed) {
        W(0xC0050000u);
        return W(static_cast<uint32_t>(id) | (indexed ? 0 : Bc::kVarNoIndex));
    }
    Asm& PopVStack(int32_t id, bool indexed, uint32_t valueType) {
        W(Bc::Make(Bc::kPop, Bc::kVar, valueType, 0));
        return W(static_cast<uint32_t>(id) | (indexed ? 0 : Bc::kVarNoIndex));
    }
    Asm& Op(uint32_t op, uint32_t t1, uint32_t t2 = 0) { return W(Bc::Make(op, t1, t2, 0)); }
    Asm& Conv(uint32_t from, uint32_t to) { return Op(Bc::kConv, from, to); }
    Asm& Call(int32_t f, int32_t argc) { W(Bc::Make(Bc::kCall, Bc::kInt, 0, argc)); return W(static_cast<uint32_t>(f)); }
    Asm& Ret(uint32_t t) { return Op(Bc::kRet, t); }
    Asm& Exit() { return W(Bc::kExitWord); }
    Asm& Popz(uint32_t t) { return Op(Bc::kPopz, t); }
    Asm& Dup(uint32_t t) { return Op(Bc::kDup, t); }

    // Branches to named labels, resolved by Def (backward and forward).
    Asm& Br(uint32_t op, const std::string& label) {
        auto it = labels_.find(label);
        if (it != labels_.end()) return W(Bc::MakeBranch(op, (it->second - Here()) / 4));
        fixups_[label].push_back(Here());
        return W(op << 24);
    }
    Asm& Def(const std::string& label) {
        labels_[label] = Here();
        for (int32_t at : fixups_[label]) {
            uint32_t w = Bc::MakeBranch(bytes[static_cast<size_t>(at) + 3], (Here() - at) / 4);
            std::memcpy(&bytes[static_cast<size_t>(at)], &w, 4);
        }
        fixups_.erase(label);
        return *this;
    }
    std::vector<uint32_t> Words() const {
        std::vector<uint32_t> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
    std::unique_ptr<VMBuffer> Build() const { return std::unique_ptr<VMBuffer>(NewBuffer(bytes)); }

private:
    std::map<std::string, int32_t> labels_;
    std::map<std::string, std::vector<int32_t>> fixups_;
};

// Instances with their own variable lists, a room list and an id table.
struct World {
    std::vector<std::unique_ptr<CInstance>> instances;
    std::vector<CInstance*> room;  // active list order

    CInstance* Add(int32_t id, int32_t object = 0) {
        auto inst = std::make_unique<CInstance>();
        inst->id = id;
        inst->object_index = object;
        inst->variables = new CVariableList();
        room.push_back(inst.get());
        instances.push_back(std::move(inst));
        return instances.back().get();
    }
    ~World() {
        // The instance's own destructor deletes a list it still holds.
        for (auto& i : instances) {
            delete i->variables;
            i->variables = nullptr;
        }
    }
};

World*& CurrentWorld();

// Errors captured instead of ending the process.
struct Captured {
    std::vector<std::string> reports;
    std::vector<std::string> pending;
    int terminations = 0;
};
Captured& Errors();

inline double RealOf(CInstance* inst, int32_t id, int32_t index = 0) {
    ScriptValue v{};
    Variable_GetValue(inst, id, index, &v);
    double d = v.val;
    ScriptValue_Free(&v);
    return d;
}
inline std::string TextOf(CInstance* inst, int32_t id) {
    ScriptValue v{};
    Variable_GetValue(inst, id, 0, &v);
    std::string s = ScriptValue_IsString(&v) ? ScriptValue_Text(&v) : "<real>";
    ScriptValue_Free(&v);
    return s;
}
inline void SetReal(CInstance* inst, int32_t id, double d) {
    ScriptValue v{VALUE_REAL, 0, nullptr, d};
    Variable_SetValue(inst, id, 0, &v);
}

// The tests' scripts, in the player's script table (as entries of a code chunk of the tests,
// so that each may carry its debug pairs and source).
struct TestScript {
    std::string name;
    std::vector<uint8_t> code;
    std::vector<int32_t> pairs;
    std::string source;
};
std::vector<TestScript>& Scripts();
// Adds a script to the table; answers its function index.
int32_t AddScript(const std::string& name, const Asm& code, const std::string& source = "",
                  std::vector<int32_t> pairs = {});
int32_t AddScriptBytes(const std::string& name, std::vector<uint8_t> code);
// Empties the table and the tests' chunk.
void ClearScripts();

// The function indices of the test built-ins.
struct TestFunctions {
    int32_t record;     // record(args...): keeps the arguments, answers argument 0 + 1000
    int32_t nullText;   // a string value with a null text
    int32_t execute;    // execute(n): runs the nesting unit n more times inside itself
};
const TestFunctions& Functions();
extern std::vector<std::vector<std::string>> g_recorded;

class VMTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs code with self and other; answers VM_Execute's answer.
    bool Run(const Asm& a, ScriptValue* result = nullptr, const char* name = "test");
    World world;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
};

}  // namespace vmt
