// Bounds-checked, read-only access to the game file held in memory. Offsets are absolute file
// positions; a view may be narrowed to one chunk so that records cannot reach outside it.
// Every read goes through memcpy; a read outside the window answers 0 and clears ok().
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

class FileView {
public:
    FileView() = default;
    FileView(const uint8_t* data, uint64_t size) : data_(data), size_(size), lo_(0), hi_(size) {}

    // A view limited to [lo, lo + len) of the same file; an impossible window is empty and not ok.
    FileView Window(uint64_t lo, uint64_t len) const {
        FileView v = *this;
        if (lo < lo_ || lo > hi_ || len > hi_ - lo) {
            v.lo_ = v.hi_ = lo_;
            v.ok_ = false;
            return v;
        }
        v.lo_ = lo;
        v.hi_ = lo + len;
        return v;
    }

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    uint64_t lo() const { return lo_; }
    uint64_t hi() const { return hi_; }
    uint64_t fileSize() const { return size_; }
    const uint8_t* data() const { return data_; }

    // True when [off, off + n) lies inside the window.
    bool Has(uint64_t off, uint64_t n) const { return off >= lo_ && off <= hi_ && n <= hi_ - off; }

    uint8_t U8(uint64_t off) { return Read<uint8_t>(off); }
    int16_t I16(uint64_t off) { return Read<int16_t>(off); }
    uint16_t U16(uint64_t off) { return Read<uint16_t>(off); }
    uint32_t U32(uint64_t off) { return Read<uint32_t>(off); }
    int32_t I32(uint64_t off) { return Read<int32_t>(off); }
    float F32(uint64_t off) { return Read<float>(off); }
    double F64(uint64_t off) { return Read<double>(off); }

    // A zero-terminated text at off that ends inside the whole file; null (and not ok) otherwise.
    // Text offsets may point into another chunk (the string chunk), so the file bounds apply.
    const char* Text(uint64_t off) {
        if (off >= size_) {
            ok_ = false;
            return nullptr;
        }
        const void* end = std::memchr(data_ + off, 0, size_ - off);
        if (!end) {
            ok_ = false;
            return nullptr;
        }
        return reinterpret_cast<const char*>(data_ + off);
    }
    // Like Text, but offset 0 means "no text" and gives null while staying ok.
    const char* TextOrNull(uint64_t off) { return off == 0 ? nullptr : Text(off); }

    // Pointer to n bytes at off inside the window, or null (and not ok).
    const uint8_t* Bytes(uint64_t off, uint64_t n) {
        if (!Has(off, n)) {
            ok_ = false;
            return nullptr;
        }
        return data_ + off;
    }

private:
    template <typename T>
    T Read(uint64_t off) {
        if (!Has(off, sizeof(T))) {
            ok_ = false;
            return T{};
        }
        T v;
        std::memcpy(&v, data_ + off, sizeof(T));
        return v;
    }

    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t lo_ = 0;
    uint64_t hi_ = 0;
    bool ok_ = true;
};
