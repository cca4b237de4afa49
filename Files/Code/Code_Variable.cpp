#include "Files/Code/Code_Variable.h"

#include <string>
#include <string_view>
#include <vector>

#include "Files/Code/Code_NameHash.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/MemoryManager.h"

namespace {
// Game code invents names without bound (variable_global_set("g" + string(i), 0) in a loop), so
// the table's bytes are blocks of the memory manager, held to its ceiling.
using Name = std::basic_string<char, std::char_traits<char>, MemoryManager::Allocator<char>>;
struct NameTable {
    MemoryManager::Vector<Name> names;
    BasicNameIndex<MemoryManager::Allocator<char>> index;  // name -> first index
};
// Kept for the whole run and never freed: ids handed out stay valid until exit.
NameTable& Table() {
    static auto* t = new NameTable();
    return *t;
}
}  // namespace

int32_t Code_Variable_FindOrAdd(const char* name) {
    if (!name) name = "";
    NameTable& t = Table();
    const std::string_view key(name);
    if (const int32_t* found = t.index.Find(key)) return kUserVariableBase + *found;
    int32_t n = static_cast<int32_t>(t.names.size());
    if (!MemoryManager::Guarded([&] { t.names.emplace_back(key); })) return -1;
    if (!MemoryManager::Guarded([&] { t.index.Insert(key, n, false); })) {
        t.names.pop_back();
        return -1;
    }
    return kUserVariableBase + n;
}

int32_t Code_Variable_GetId(const char* name) {
    int32_t slot = Variable_BuiltIn_Find(name);
    if (slot >= 0) return slot;
    return Code_Variable_FindOrAdd(name);
}

const char* Code_Variable_GetName(int32_t id) {
    if (id < kUserVariableBase) return Variable_BuiltIn_Name(id);
    int64_t n = static_cast<int64_t>(id) - kUserVariableBase;
    const NameTable& t = Table();
    if (n >= static_cast<int64_t>(t.names.size())) return "<unknown variable>";
    return t.names[static_cast<size_t>(n)].c_str();
}

int32_t Code_Variable_Count() { return static_cast<int32_t>(Table().names.size()); }
