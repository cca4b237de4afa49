// A growable little-endian byte buffer with in-place patching.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tavw {

// Collects the bytes of a file at its end, each number copied as it lies in memory, so the
// little-endian layout follows from the machine's own. Sizes or offsets not known yet can be
// written as a placeholder and filled in later.
class ByteBuffer {
public:
    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t>& Bytes() { return bytes_; }

    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) { Put(&v, 2); }
    void U32(uint32_t v) { Put(&v, 4); }
    void I32(int32_t v) { Put(&v, 4); }
    void I64(int64_t v) { Put(&v, 8); }
    void F32(float v) { Put(&v, 4); }
    void F64(double v) { Put(&v, 8); }
    void Raw(const void* p, size_t n) { Put(p, n); }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    // The bytes of text followed by a zero.
    void CString(const std::string& s) {
        Put(s.data(), s.size());
        U8(0);
    }

    // The four bytes must already exist, as neither this nor ReadU32 checks the range or grows the
    // buffer. Copying with memcpy lets the offset be unaligned.
    void PatchU32(size_t at, uint32_t v) { std::memcpy(bytes_.data() + at, &v, 4); }
    uint32_t ReadU32(size_t at) const {
        uint32_t v;
        std::memcpy(&v, bytes_.data() + at, 4);
        return v;
    }

private:
    void Put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    std::vector<uint8_t> bytes_;
};

}  // namespace tavw
