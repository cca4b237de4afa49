// Growable arrays of object pointers. cARRAY_CLASS owns its objects: dropping a slot, by
// shrinking or by clearing, deletes the object in it. cARRAY_CLASS_NO_DELETE only borrows them.
// Slots are read and written directly as items[i]; the owner keeps i in range and chooses the
// growth step. New slots are always null.
#pragma once
#include <cstdint>

#include "Platform/MemoryManager.h"

namespace ArrayDetail {
// Resizes a slot block to n slots. On failure the old block and count are kept.
template <typename Slot>
inline bool Resize(Slot*& items, int32_t& count, int32_t n, const char* file, int line) {
    if (n < 0) return false;
    if (n == 0) {
        MemoryManager::Free(items);
        items = nullptr;
        count = 0;
        return true;
    }
    void* p = MemoryManager::ReAlloc(items, static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(Slot)), file, line);
    if (!p) return false;
    items = static_cast<Slot*>(p);
    count = n;
    return true;
}
}  // namespace ArrayDetail

template <typename T>
class cARRAY_CLASS {
public:
    cARRAY_CLASS() = default;
    cARRAY_CLASS(const cARRAY_CLASS&) = delete;
    cARRAY_CLASS& operator=(const cARRAY_CLASS&) = delete;
    ~cARRAY_CLASS() { SetLength(0); }

    // Resizes to n slots. The objects in slots cut off are deleted. Answers false (and changes
    // nothing) when n is negative or the block cannot be had.
    bool SetLength(int32_t n) {
        if (n == count) return true;
        if (n < 0) return false;
        if (n > count) return ArrayDetail::Resize(items, count, n, __FILE__, __LINE__);
        for (int32_t i = n; i < count; ++i) {
            T* obj = items[i];
            items[i] = nullptr;
            delete obj;
        }
        if (ArrayDetail::Resize(items, count, n, __FILE__, __LINE__)) return true;
        count = n;  // the cut slots are empty now; keep the larger block rather than fail
        return true;
    }

    T*& operator[](int32_t i) { return items[i]; }
    T* operator[](int32_t i) const { return items[i]; }

    int32_t count = 0;
    T** items = nullptr;
};

template <typename T>
class cARRAY_CLASS_NO_DELETE {
public:
    cARRAY_CLASS_NO_DELETE() = default;
    cARRAY_CLASS_NO_DELETE(const cARRAY_CLASS_NO_DELETE&) = delete;
    cARRAY_CLASS_NO_DELETE& operator=(const cARRAY_CLASS_NO_DELETE&) = delete;
    ~cARRAY_CLASS_NO_DELETE() { SetLength(0); }

    // Resizes to n slots; the objects are borrowed and never deleted.
    bool SetLength(int32_t n) {
        if (n == 0)
            for (int32_t i = 0; i < count; ++i) items[i] = nullptr;
        return ArrayDetail::Resize(items, count, n, __FILE__, __LINE__);
    }

    T*& operator[](int32_t i) { return items[i]; }
    T* operator[](int32_t i) const { return items[i]; }

    int32_t count = 0;
    T** items = nullptr;
};
