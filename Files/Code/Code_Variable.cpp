#include "Files/Code/Code_Variable.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Files/Code/Code_NameHash.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {
struct NameTable {
    std::deque<std::string> names;  // a deque: the index's views of them never move
    std::unordered_map<std::string_view, int32_t, NameHash, std::equal_to<>> index;  // name -> first index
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
    auto it = t.index.find(std::string_view(name));
    if (it != t.index.end()) return kUserVariableBase + it->second;
    int32_t n = static_cast<int32_t>(t.names.size());
    t.names.emplace_back(name);
    t.index.emplace(t.names.back(), n);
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

void Code_Variable_Finish() {}
