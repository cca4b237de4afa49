// A growable array of memory-manager blocks (names, byte buffers). The array owns the blocks:
// dropping a slot, by shrinking or by clearing, frees the block in it. New slots are null.
#pragma once
#include <cstdint>

#include "Files/Platform/cARRAY_CLASS.h"

template <typename T = char>
class cARRAY_MEMORY {
public:
    cARRAY_MEMORY() = default;
    cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
    cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;
    ~cARRAY_MEMORY() { Clear(); }

    bool SetLength(int32_t n) {
        if (n < 0) return false;
        if (n >= count) return n == count || ArrayDetail::Resize(items, count, n, __FILE__, __LINE__);
        for (int32_t i = n; i < count; ++i) {
            MemoryManager::Free(items[i]);
            items[i] = nullptr;
        }
        if (!ArrayDetail::Resize(items, count, n, __FILE__, __LINE__)) count = n;
        return true;
    }
    void Clear() { SetLength(0); }

    T*& operator[](int32_t i) { return items[i]; }
    T* operator[](int32_t i) const { return items[i]; }

    int32_t count = 0;
    T** items = nullptr;
};
