/*
 * Routes reads and writes of script variables to where the value lives: a registered getter or
 * setter for ids up to 9999, the instance's own list above that, or the global list. The ByTarget
 * calls turn a target number into instances through g_access, then use Variable_GetValue or
 * Variable_SetValue on them. Registrars must be added before Variable_BuiltIn_Init, and g_access
 * set before a target can find an instance. The globals are a list plus an array of declared
 * flags, which init, load and free replace or release together.
 */
#include "Files/Variable/Variable_Main.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Object/Instance.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Class.h"
#include "Platform/MemoryManager.h"

namespace {
// Built on first use, so a registrar can be added even while other static objects are still being
// constructed; it is never deleted.
std::vector<VariableRegistrar>& Registrars() {
    static auto* r = new std::vector<VariableRegistrar>();
    return *r;
}

VariableInstanceAccess g_access{};

// Owned here. A pointer obtained from Variable_Global_List goes stale when init, load or free
// deletes the list.
CVariableList* g_globals = nullptr;

constexpr int32_t kLastBuiltinId = 9999;

struct ReadCtx {
    int32_t id, index;
    ScriptValue* out;
    bool result;
    bool found;
};
// Returning true moves the walk on past instances marked for destruction; the first live one ends
// it, even if its read fails.
bool ReadFirstLive(CInstance* inst, void* p) {
    auto* c = static_cast<ReadCtx*>(p);
    if (!inst || inst->marked_for_destruction) return true;
    c->found = true;
    c->result = Variable_GetValue(inst, c->id, c->index, c->out);
    return false;
}

struct WriteCtx {
    int32_t id, index;
    ScriptValue* value;
    bool result;
};
bool WriteLive(CInstance* inst, void* p) {
    auto* c = static_cast<WriteCtx*>(p);
    // Each live instance overwrites result, so the final answer is that of the last one written.
    if (inst && !inst->marked_for_destruction) c->result = Variable_SetValue(inst, c->id, c->index, c->value);
    return true;
}
}  // namespace

// Variable_Global_IsDeclared takes the count as the array's bound, so the two must change
// together.
uint8_t* g_VariableDeclared = nullptr;
int32_t g_VariableDeclaredCount = 0;

void Variable_BuiltIn_AddRegistrar(VariableRegistrar registrar) {
    if (!registrar) return;
    for (VariableRegistrar r : Registrars())
        if (r == registrar) return;
    Registrars().push_back(registrar);
}

void Variable_BuiltIn_Init() {
    Variable_BuiltIn_Clear();
    for (VariableRegistrar r : Registrars()) r();
}

void Variable_Free() {
    Variable_BuiltIn_FreeNames();
    delete g_globals;
    g_globals = nullptr;
    MEM_FREE(g_VariableDeclared);
    g_VariableDeclared = nullptr;
    g_VariableDeclaredCount = 0;
}

bool Variable_GetValue(CInstance* self, int32_t id, int32_t index, ScriptValue* out) {
    if (id > kLastBuiltinId) {
        if (!self) return false;
        if (!self->variables) {
            // An instance that never had a variable written reads like an empty list.
            if (Variable_GetUnsetIsError()) return false;
            ScriptValue_SetReal(out, 0.0);
            return true;
        }
        return self->variables->GetValue(id, index, out);
    }
    const BuiltinVariable* v = Variable_BuiltIn_Get(id);
    if (!v || !v->getter) return false;
    return v->getter(self, index, out);
}

bool Variable_SetValue(CInstance* self, int32_t id, int32_t index, ScriptValue* value) {
    if (id > kLastBuiltinId) {
        // Unlike a read, a write needs the list to be there already; it is not created here.
        if (!self || !self->variables) return false;
        self->variables->SetValue(id, index, value);
        return true;
    }
    const BuiltinVariable* v = Variable_BuiltIn_Get(id);
    if (!v || !v->canSet || !v->setter) return false;
    return v->setter(self, index, value);
}

void Variable_SetInstanceAccess(const VariableInstanceAccess& access) { g_access = access; }

// A target of -3 means the active instances, other negatives are refused, 100000 and up is an
// instance id, and 0 to 99999 is an object index.
bool Variable_GetValueByTarget(int32_t target, int32_t id, int32_t index, ScriptValue* out) {
    ReadCtx c{id, index, out, false, false};
    if (target == -3) {
        if (g_access.forEachActive) g_access.forEachActive(ReadFirstLive, &c);
        return c.found && c.result;
    }
    if (target < 0) return false;
    if (target >= 100000) {
        CInstance* inst = g_access.findById ? g_access.findById(target) : nullptr;
        if (!inst || inst->marked_for_destruction) return false;
        return Variable_GetValue(inst, id, index, out);
    }
    if (!g_access.forEachOfObject || !g_access.forEachOfObject(target, ReadFirstLive, &c)) return false;
    return c.found && c.result;
}

bool Variable_SetValueByTarget(int32_t target, int32_t id, int32_t index, ScriptValue* value) {
    // The result starts as true, so a write that meets no live instance still answers true, where
    // a read of the same target answers false.
    WriteCtx c{id, index, value, true};
    if (target == -3) {
        if (g_access.forEachActive) g_access.forEachActive(WriteLive, &c);
        return c.result;
    }
    if (target < 0) return false;
    if (target >= 100000) {
        CInstance* inst = g_access.findById ? g_access.findById(target) : nullptr;
        if (inst && !inst->marked_for_destruction) c.result = Variable_SetValue(inst, id, index, value);
        return c.result;
    }
    if (g_access.forEachOfObject) g_access.forEachOfObject(target, WriteLive, &c);
    return c.result;
}

void Variable_Global_Init() {
    delete g_globals;
    g_globals = new CVariableList();
    MEM_FREE(g_VariableDeclared);
    g_VariableDeclared = static_cast<uint8_t*>(MEM_ALLOC(10000, true));
    g_VariableDeclaredCount = g_VariableDeclared ? 10000 : 0;
}

CVariableList* Variable_Global_List() {
    if (!g_globals) g_globals = new CVariableList();
    return g_globals;
}

bool Variable_Global_GetValue(int32_t id, int32_t index, ScriptValue* out) {
    return Variable_Global_List()->GetValue(id, index, out);
}

void Variable_Global_SetValue(int32_t id, int32_t index, ScriptValue* value) {
    Variable_Global_List()->SetValue(id, index, value);
}

void Variable_Global_Declare(int32_t id) {
    int64_t n = static_cast<int64_t>(id) - kUserVariableBase;
    if (n < 0) return;
    if (n >= g_VariableDeclaredCount) {
        // Grows in steps of 1000 until n fits: with 10000 flags, n = 10000 gives 11000 and n =
        // 12345 gives 13000.
        int64_t count = g_VariableDeclaredCount;
        while (count <= n) count += 1000;
        auto* grown = static_cast<uint8_t*>(MEM_REALLOC(g_VariableDeclared, count));
        if (!grown) return;
        // Clears only the added tail: earlier declarations stay, and no leftover byte there can
        // read as a declared variable.
        std::memset(grown + g_VariableDeclaredCount, 0, static_cast<size_t>(count - g_VariableDeclaredCount));
        g_VariableDeclared = grown;
        g_VariableDeclaredCount = static_cast<int32_t>(count);
    }
    g_VariableDeclared[n] = 1;
    Variable_Global_List()->FindOrCreate(id);
}

int32_t Variable_Global_FlagCount() { return g_VariableDeclaredCount; }

// Writes the tag, the list, the flag count and then the flags; Variable_Global_Load depends on
// this order.
void Variable_Global_Save(CStream* s) {
    if (!s) return;
    s->WriteInt(700);
    Variable_Global_List()->Save(s);
    s->WriteInt(g_VariableDeclaredCount);
    for (int32_t i = 0; i < g_VariableDeclaredCount; ++i) s->WriteBool(g_VariableDeclared[i] != 0);
}

bool Variable_Global_Load(CStream* s) {
    if (!s || s->GetSize() - s->GetPosition() < 4) return false;
    if (s->ReadInt() != 700) return false;
    // The saved globals replace the present ones; nothing changes unless the block is whole.
    auto* list = new CVariableList();
    if (!list->Load(s) || s->GetSize() - s->GetPosition() < 4) {
        delete list;
        return false;
    }
    int64_t count = s->ReadInt();
    // The check counts four bytes per flag, so 10000 flags need 40000 bytes left. Making it before
    // the allocation keeps a damaged count from asking for a huge block.
    if (count < 0 || count > (s->GetSize() - s->GetPosition()) / 4) {
        delete list;
        return false;
    }
    uint8_t* flags = count > 0 ? static_cast<uint8_t*>(MEM_ALLOC(count, true)) : nullptr;
    if (count > 0 && !flags) {
        delete list;
        return false;
    }
    for (int64_t i = 0; i < count; ++i) flags[i] = s->ReadBool() ? 1 : 0;
    // The old globals are released only now, when the new list and flags are complete and no
    // failure exit remains.
    delete g_globals;
    g_globals = list;
    MEM_FREE(g_VariableDeclared);
    g_VariableDeclared = flags;
    g_VariableDeclaredCount = static_cast<int32_t>(count);
    return true;
}
