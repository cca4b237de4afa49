// The bookkeeping of a table of resources by index, each slot an owned item and an owned
// name (both may be null): growing and shrinking, new named slots, the chunk load, lookups by
// index and name, and freeing. What an item is and how it loads stays with its module.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/DataFile/FileView.h"
#include "Files/DataFile/GameFile.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

template <typename T>
struct ResourceTable {
    int32_t count = 0;
    int32_t capacity = 0;  // slots the blocks have room for
    T** items = nullptr;
    char** names = nullptr;

    // A growth the memory ceiling refuses leaves the table as it was (a block that did grow
    // only has room to spare), so the slots already made stay reachable and are freed. The
    // blocks grow by half again at a time, so that a run of adds does not copy the table each
    // time; slots past the count are always empty.
    bool Resize(int32_t n) {
        if (n <= 0) {
            MEM_FREE(items);
            MEM_FREE(names);
            items = nullptr;
            names = nullptr;
            count = capacity = 0;
            return true;
        }
        if (n > capacity) {
            const int64_t want = std::max<int64_t>(n, std::min<int64_t>(int64_t(capacity) + capacity / 2 + 8, INT32_MAX));
            auto* grownItems = static_cast<T**>(MEM_REALLOC(items, want * int64_t(sizeof(T*))));
            if (!grownItems) return false;
            items = grownItems;
            auto* grownNames = static_cast<char**>(MEM_REALLOC(names, want * int64_t(sizeof(char*))));
            if (!grownNames) return false;
            names = grownNames;
            capacity = int32_t(want);
        }
        for (int32_t i = n; i < count; ++i) {
            items[i] = nullptr;
            names[i] = nullptr;
        }
        count = n;
        return true;
    }

    // Grows the table by one slot named "<prefix><index>" holding an empty item.
    int32_t NewSlot(const char* prefix) {
        int32_t index = count;
        if (!Resize(index + 1)) return -1;
        char number[256];
        std::snprintf(number, sizeof number, "%d", index);
        names[index] = static_cast<char*>(MEM_ALLOC(int64_t(std::strlen(prefix) + std::strlen(number) + 1), true));
        if (!names[index]) {
            Resize(index);
            return -1;
        }
        String_Chain(names[index], prefix, number);
        items[index] = new T();
        if (!items[index]) {  // past the memory ceiling
            DropLastSlot();
            return -1;
        }
        return index;
    }

    // Deletes the item and frees the name of slot i, leaving it empty.
    void EmptySlot(int32_t i) {
        delete items[i];
        MEM_FREE(names[i]);
        items[i] = nullptr;
        names[i] = nullptr;
    }

    // Takes back the slot a failed add made (the last one).
    void DropLastSlot() {
        int32_t i = count - 1;
        EmptySlot(i);
        Resize(i);
    }

    void Clear() {
        for (int32_t i = 0; i < count; ++i) {
            delete items[i];
            MEM_FREE(names[i]);
        }
        MEM_FREE(items);
        MEM_FREE(names);
        *this = ResourceTable{};
    }

    // A chunk of a count and that many offsets (0: an empty slot). load(item, chunk, offset,
    // &name) reads one item and points name at its name in the chunk.
    template <typename LoadItem>
    bool Load(FileView chunk, LoadItem load) {
        uint64_t lo = chunk.lo();
        int32_t n = chunk.I32(lo);
        if (!chunk.ok() || n < 0 || !chunk.Has(lo + 4, uint64_t(n) * 4)) return false;
        // A table that was not cleared first keeps nothing of its old contents.
        for (int32_t i = n; i < count; ++i) EmptySlot(i);
        if (!Resize(n)) return false;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t off = chunk.U32(lo + 4 + 4 * uint64_t(i));
            MEM_FREE(names[i]);
            names[i] = nullptr;
            delete items[i];
            items[i] = nullptr;
            if (off == 0) continue;
            GameFile_AtRecord(i);
            auto* item = new T();
            const char* name = nullptr;
            if (!item || !load(item, chunk, off, &name)) {
                delete item;
                return false;
            }
            items[i] = item;
            names[i] = MEM_STRDUP(name ? name : "");
        }
        return true;
    }

    bool Exists(int32_t i) const { return i >= 0 && i < count && items[i]; }
    T* Get(int32_t i) const { return i >= 0 && i < count ? items[i] : nullptr; }

    const char* Name(int32_t i) const {
        if (!Exists(i) || !names[i]) return "<undefined>";
        return names[i];
    }

    int32_t FindByName(const char* name) const {
        if (!name) return -1;
        for (int32_t i = 0; i < count; ++i)
            if (items[i] && names[i] && std::strcmp(names[i], name) == 0) return i;
        return -1;
    }

    // The item of slot index, made empty first where the slot has none; null out of range.
    T* Slot(int32_t index) {
        if (index < 0 || index >= count) return nullptr;
        if (!items[index]) items[index] = new T();
        return items[index];
    }

    int32_t Duplicate(int32_t index, const char* prefix) {
        if (!Exists(index)) return -1;
        int32_t n = NewSlot(prefix);
        if (n < 0) return -1;
        items[n]->Assign(items[index]);
        return n;
    }

    bool Assign(int32_t a, int32_t b) {
        if (!Exists(b)) return false;
        T* into = Slot(a);
        if (!into) return false;
        into->Assign(items[b]);
        return true;
    }

    bool Delete(int32_t i) {
        if (!Exists(i)) return false;
        EmptySlot(i);
        return true;
    }

    // Frees the names, then lets freeTextures run over the items, then deletes them.
    template <typename FreeTextures>
    void FreeAll(FreeTextures freeTextures) {
        for (int32_t i = 0; i < count; ++i) {
            MEM_FREE(names[i]);
            names[i] = nullptr;
        }
        MEM_FREE(names);
        names = nullptr;
        freeTextures();
        for (int32_t i = 0; i < count; ++i) delete items[i];
        MEM_FREE(items);
        *this = ResourceTable{};
    }
};

// The save area first, then the bundle; false when neither holds the file.
inline bool ResourceTable_ResolveReadable(const char* name, char* path, int32_t size) {
    path[0] = 0;
    if (!name) return false;
    if (LoadSave_ExistsInSaveArea(name)) return LoadSave_ResolveSaveAreaPath(path, size, name);
    if (LoadSave_ExistsInBundle(name)) return LoadSave_ResolveBundlePath(path, size, name);
    return false;
}
