/*
 * Computes a table-driven CRC-32 whose register shifts right, least significant bit first. The
 * string and buffer hashes seed the register with 0xFFFFFFFF and pass through CRC_UpdateBuffer,
 * which folds four bytes a round through kSlices and the remaining tail through g_table. CRC_Hash8
 * folds its eight bytes at once and must give the same result as the buffer form, since both
 * describe one hash.
 */
#include "Platform/CRC.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t Entry(uint32_t n) {
    uint32_t c = n;
    // Eight steps push the whole byte through the register. Entry(0x80) shifts down to 1 in seven
    // steps, and the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    return c;
}

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) t[n] = Entry(n);
    return t;
}

std::array<uint32_t, 256> g_table = MakeTable();

// Slicing: slice k advances a byte through k more zero bytes, so four (or eight) bytes fold in
// with independent lookups instead of a chain.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlices() {
    std::array<std::array<uint32_t, 256>, 8> s{};
    s[0] = MakeTable();
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n) s[k][n] = (s[k - 1][n] >> 8) ^ s[0][s[k - 1][n] & 0xFFu];
    return s;
}
constexpr std::array<std::array<uint32_t, 256>, 8> kSlices = MakeSlices();

}  // namespace

void CRC_InitTable() {
    for (uint32_t n = 0; n < 256; ++n) g_table[n] = Entry(n);
}

uint32_t CRC_UpdateBuffer(const void* data, int32_t n, uint32_t crc) {
    if (!data) return crc;
    const auto* p = static_cast<const unsigned char*>(data);
    for (; n >= 4; n -= 4, p += 4) {
        crc ^= static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
        // The lowest byte came first and has three bytes after it, hence slice 3; the top byte has
        // none, hence slice 0.
        crc = kSlices[3][crc & 0xFFu] ^ kSlices[2][(crc >> 8) & 0xFFu] ^ kSlices[1][(crc >> 16) & 0xFFu] ^ kSlices[0][crc >> 24];
    }
    // Zero to three bytes are left here. A negative n skips both loops and returns crc unchanged.
    for (int32_t i = 0; i < n; ++i) crc = (crc >> 8) ^ g_table[(crc ^ p[i]) & 0xFFu];
    return crc;
}

uint32_t CRC_UpdateString(const char* text, uint32_t crc) {
    if (!text) return crc;
    const size_t n = std::strlen(text);
    return CRC_UpdateBuffer(text, n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(n), crc);
}

uint32_t CRC_HashString(const char* text) { return CRC_UpdateString(text, 0xFFFFFFFFu); }

uint32_t CRC_HashBuffer(const void* data, int32_t n) { return CRC_UpdateBuffer(data, n, 0xFFFFFFFFu); }

uint32_t CRC_Hash8(const void* data) {
    // Byte order as the buffer form reads it: the first byte lowest.
    const auto* p = static_cast<const unsigned char*>(data);
    const uint32_t lo = (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                         static_cast<uint32_t>(p[3]) << 24) ^ 0xFFFFFFFFu;
    // The seed is used up by the first four bytes, so the last four index their slices unmixed.
    return kSlices[7][lo & 0xFFu] ^ kSlices[6][(lo >> 8) & 0xFFu] ^ kSlices[5][(lo >> 16) & 0xFFu] ^ kSlices[4][lo >> 24] ^
           kSlices[3][p[4]] ^ kSlices[2][p[5]] ^ kSlices[1][p[6]] ^ kSlices[0][p[7]];
}

bool CRC_CheckTable() {
    for (uint32_t n = 0; n < 256; ++n)
        if (g_table[n] != Entry(n)) return false;
    return true;
}
