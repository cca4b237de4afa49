/*
 * Registers built-in variables into a fixed array, where the order of the Variable_BuiltIn_Add
 * calls decides each slot number. A name index and a per-slot argument register are filled
 * alongside and must stay in step with the array. Variable_BuiltIn_Clear empties the table but
 * keeps the name blocks for the next registration; Variable_BuiltIn_FreeNames releases them too.
 */
#include "Files/Variable/Variable_BuiltIn.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Files/Base/Common.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Platform/MemoryManager.h"

BuiltinVariable g_BuiltinVariables[kMaxBuiltinVariables];
int32_t g_BuiltinVariableCount = 0;
int8_t g_BuiltinArgument[kMaxBuiltinVariables];

namespace {
// Hashes names as views, so that a lookup by a C string makes no std::string.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Name -> first slot with that name (the linear search from slot 0 finds the first).
using NameIndex = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;
NameIndex& Index() {
    static auto* index = new NameIndex();
    return *index;
}
}  // namespace

void Variable_BuiltIn_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter, uint8_t canSet) {
    if (g_BuiltinVariableCount >= kMaxBuiltinVariables) {
        Message_Show("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariable& v = g_BuiltinVariables[g_BuiltinVariableCount];
    if (name) {
        String_Assign(&v.name, name);
        // emplace leaves an existing key alone, so a name added twice still finds its first slot.
        Index().emplace(name, g_BuiltinVariableCount);
    } else {
        MEM_FREE(v.name);
        v.name = nullptr;
    }
    v.getter = getter;
    v.setter = setter;
    v.canSet = canSet;
    g_BuiltinArgument[g_BuiltinVariableCount] = 0;
    // Stored as k + 1 so that 0 can mean no argument: the getter for register 3 gives 4, and
    // Variable_BuiltIn_ArgumentRegister turns that back into 3.
    for (int k = 0; k < 16; ++k)
        if (getter && getter == kArgumentGetters[k]) g_BuiltinArgument[g_BuiltinVariableCount] = static_cast<int8_t>(k + 1);
    ++g_BuiltinVariableCount;
}

int32_t Variable_BuiltIn_Find(const char* name) {
    if (!name) return -1;
    auto it = Index().find(std::string_view(name));
    return it == Index().end() ? -1 : it->second;
}

const char* Variable_BuiltIn_Name(int32_t slot) {
    // A slot outside the table gets the placeholder, while a registered slot without a name gives
    // an empty text.
    if (slot < 0 || slot >= g_BuiltinVariableCount) return "<unknown built-in variable>";
    return g_BuiltinVariables[slot].name ? g_BuiltinVariables[slot].name : "";
}

int32_t Variable_BuiltIn_Count() { return g_BuiltinVariableCount; }

void Variable_BuiltIn_Clear() {
    for (int i = 0; i < g_BuiltinVariableCount; ++i) {
        g_BuiltinVariables[i].getter = nullptr;
        g_BuiltinVariables[i].setter = nullptr;
        g_BuiltinVariables[i].canSet = 0;
        g_BuiltinArgument[i] = 0;
    }
    g_BuiltinVariableCount = 0;
    Index().clear();
}

void Variable_BuiltIn_FreeNames() {
    // Walks the whole array rather than the count, because names outlive Variable_BuiltIn_Clear,
    // which sets the count to 0.
    for (auto& v : g_BuiltinVariables) {
        MEM_FREE(v.name);
        v.name = nullptr;
    }
    Variable_BuiltIn_Clear();
}
