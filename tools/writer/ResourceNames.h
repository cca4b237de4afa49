// The resources a description names, by kind: the name of each section that makes one and the
// index the resource takes (its position among the sections of its kind, gaps included). The
// description's parser collects them before any section is handled, so a line may name a
// resource whose section comes later, and script source compiled by the writer resolves the
// names to the indices the player gives them.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavw {

// In the order of the player's resource kinds (the compiler's name lookups).
enum ResourceKind : int32_t {
    kResObject = 0,
    kResSprite,
    kResSound,
    kResBackground,
    kResPath,
    kResFont,
    kResTimeLine,
    kResScript,
    kResRoom,
    kResKindCount
};

struct ResourceNames {
    struct Table {
        std::map<std::string, int32_t> byName;  // the first section of a name keeps it
        std::vector<bool> present;              // per index: false for a gap
    };
    std::array<Table, kResKindCount> tables;

    // Appends the next index of kind: a resource of that name, or a gap for an empty name.
    void Add(ResourceKind kind, const std::string& name) {
        Table& t = tables[kind];
        if (!name.empty()) t.byName.emplace(name, static_cast<int32_t>(t.present.size()));
        t.present.push_back(!name.empty());
    }
    // The index of a named resource, or -1.
    int32_t Find(ResourceKind kind, const std::string& name) const {
        auto it = tables[kind].byName.find(name);
        return it == tables[kind].byName.end() ? -1 : it->second;
    }
    bool Exists(ResourceKind kind, int32_t index) const {
        const Table& t = tables[kind];
        return index >= 0 && static_cast<size_t>(index) < t.present.size() && t.present[static_cast<size_t>(index)];
    }
    // The names of kind in index order ("" for gaps).
    std::vector<std::string> Names(ResourceKind kind) const {
        std::vector<std::string> out(tables[kind].present.size());
        for (const auto& [name, index] : tables[kind].byName) out[static_cast<size_t>(index)] = name;
        return out;
    }
};

const char* ResourceKindName(ResourceKind kind);

}  // namespace tavw
