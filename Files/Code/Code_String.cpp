/*
 * Keeps texts in a vector addressed by position, beside a hash map that leads from a text back to
 * its first position. Setting the file strings empties both and refills them from 0; interning
 * asks the map first and appends only on a miss. The map's keys point into the entries' texts, so
 * both are emptied together.
 */
#include "Files/Code/Code_String.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/MemoryManager.h"

namespace {
struct Entry {
    const char* text;
    uint32_t length;
    bool owned;
};
struct Table {
    std::vector<Entry> entries;
    int32_t fileCount = 0;
    std::unordered_map<std::string_view, int32_t> index;  // text -> first index
};
Table& T() {
    static auto* t = new Table();
    return *t;
}
void DropAll(Table& t) {
    for (Entry& e : t.entries)
        if (e.owned) MEM_FREE(const_cast<char*>(e.text));
    t.entries.clear();
    t.index.clear();
    t.fileCount = 0;
}
}  // namespace

int32_t Code_String_Count() { return static_cast<int32_t>(T().entries.size()); }
int32_t Code_String_FileCount() { return T().fileCount; }

const char* Code_String_Get(int32_t index) {
    Table& t = T();
    if (index < 0 || static_cast<size_t>(index) >= t.entries.size()) return nullptr;
    return t.entries[static_cast<size_t>(index)].text;
}

// After file texts "a", "b", "a", interning "a" gives 0, because emplace keeps a duplicate's first
// index, and interning "c" gives 3.
int32_t Code_String_Intern(const char* text) {
    if (!text) text = "";
    Table& t = T();
    std::string_view key(text);
    auto it = t.index.find(key);
    if (it != t.index.end()) return it->second;
    if (t.entries.size() >= static_cast<size_t>(INT32_MAX)) return -1;
    char* copy = MemoryManager::StrDupN(text, key.size(), __FILE__, __LINE__);
    if (!copy) return -1;
    int32_t n = static_cast<int32_t>(t.entries.size());
    t.entries.push_back({copy, static_cast<uint32_t>(key.size()), true});
    // The key views the copy, not the caller's buffer, which may be gone by the next lookup.
    t.index.emplace(std::string_view(copy, key.size()), n);
    return n;
}

void Code_String_SetFileStrings(const char* const* texts, const uint32_t* lengths, int32_t count) {
    Table& t = T();
    DropAll(t);
    if (count <= 0) return;
    t.entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // A null text still takes an entry, as an empty one, so later texts keep their positions.
        const char* s = texts[i] ? texts[i] : "";
        uint32_t len = texts[i] ? lengths[i] : 0;
        t.entries.push_back({s, len, false});
        // A text with an inner zero byte is found under its visible part only.
        t.index.emplace(std::string_view(s, std::strlen(s)), i);
    }
    t.fileCount = count;
}

void Code_String_Reset() { DropAll(T()); }
