#include "Platform/CRC.h"

#include <array>

namespace {

constexpr uint32_t Entry(uint32_t n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    return c;
}

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) t[n] = Entry(n);
    return t;
}

std::array<uint32_t, 256> g_table = MakeTable();

}  // namespace

void CRC_InitTable() {
    for (uint32_t n = 0; n < 256; ++n) g_table[n] = Entry(n);
}

uint32_t CRC_UpdateBuffer(const void* data, int32_t n, uint32_t crc) {
    if (!data) return crc;
    const auto* p = static_cast<const unsigned char*>(data);
    for (int32_t i = 0; i < n; ++i) crc = (crc >> 8) ^ g_table[(crc ^ p[i]) & 0xFFu];
    return crc;
}

uint32_t CRC_UpdateString(const char* text, uint32_t crc) {
    if (!text) return crc;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        crc = (crc >> 8) ^ g_table[(crc ^ *p) & 0xFFu];
    return crc;
}

uint32_t CRC_HashString(const char* text) { return CRC_UpdateString(text, 0xFFFFFFFFu); }

uint32_t CRC_HashBuffer(const void* data, int32_t n) { return CRC_UpdateBuffer(data, n, 0xFFFFFFFFu); }

bool CRC_CheckTable() {
    for (uint32_t n = 0; n < 256; ++n)
        if (g_table[n] != Entry(n)) return false;
    return true;
}
