// A growable array of plain records stored inline. Records are moved by byte copies when the
// block grows, and new records are all zero bytes.
#pragma once
#include <cstdint>
#include <type_traits>

#include "Files/Platform/cARRAY_CLASS.h"

template <typename T>
class cARRAY_STRUCTURE {
    static_assert(std::is_trivially_copyable_v<T>, "records are moved by byte copies");

public:
    cARRAY_STRUCTURE() = default;
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;
    ~cARRAY_STRUCTURE() { Clear(); }

    bool SetLength(int32_t n) { return ArrayDetail::Resize(items, count, n, __FILE__, __LINE__); }
    void Clear() { SetLength(0); }

    T& operator[](int32_t i) { return items[i]; }
    const T& operator[](int32_t i) const { return items[i]; }

    int32_t count = 0;
    T* items = nullptr;
};
