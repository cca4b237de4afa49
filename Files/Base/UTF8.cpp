/*
 * Reads and writes text one 16-bit character at a time through a cursor that each call advances.
 * Counting, comparing and newline conversion all step with UTF8_ReadChar, so they agree on where a
 * character ends even in malformed text. The conversion rewrites a duplicate in place, which fits
 * because no step writes more bytes than it read.
 */
#include "Files/Base/UTF8.h"

#include <cstring>

#include "Files/Base/Common.h"
#include "Platform/MemoryManager.h"

uint16_t UTF8_ReadChar(const char** cursor) {
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    uint8_t lead = p[0];
    if (lead < 0x80) {
        // The cursor stays on the terminator, so reading again at the end gives 0 again.
        if (lead) ++p;
        *cursor = reinterpret_cast<const char*>(p);
        return lead;
    }
    // Bit 0x20 alone picks the length: E2 82 AC gives 0x2000, then 0x80, then 0x2C, together
    // 0x20AC.
    int extra = (lead & 0x20) ? 2 : 1;
    uint16_t ch = (extra == 2) ? static_cast<uint16_t>((lead & 0x0F) << 12) : static_cast<uint16_t>((lead & 0x1F) << 6);
    ++p;
    for (int i = 0; i < extra; ++i) {
        if (*p == 0) break;  // cut short: the missing bytes count as 0, stop on the zero
        int shift = (extra - 1 - i) * 6;
        ch = static_cast<uint16_t>(ch | ((*p & 0x3F) << shift));
        ++p;
    }
    *cursor = reinterpret_cast<const char*>(p);
    return ch;
}

void UTF8_WriteChar(char** cursor, uint16_t c) {
    auto* p = reinterpret_cast<uint8_t*>(*cursor);
    if (c < 0x80) {
        *p++ = static_cast<uint8_t>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<uint8_t>(0xC0 | ((c >> 6) & 0x1F));
        *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<uint8_t>(0xE0 | ((c >> 12) & 0x0F));
        *p++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(p);
}

int32_t UTF8_CountChars(const char* text) {
    if (!text) return 0;
    int32_t n = 0;
    while (*text) {
        UTF8_ReadChar(&text);
        ++n;
    }
    return n;
}

int32_t UTF8_Compare(const char* a, const char* b) {
    if (!a || !b) return 0;
    while (*a && *b) {
        uint16_t ca = UTF8_ReadChar(&a);
        uint16_t cb = UTF8_ReadChar(&b);
        if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
    }
    return 0;
}

namespace {
// Converts src into dst (which may be src itself). A character is copied as the bytes it
// was read from, so malformed or cut-short sequences pass through unchanged and the writer
// never overtakes the reader.
int32_t ConvertInto(char* dst, const char* src) {
    int32_t n = 0;
    uint16_t prev = 0;
    char* w = dst;
    const char* r = src;
    while (*r) {
        const char* start = r;
        uint16_t c = UTF8_ReadChar(&r);
        if (c != '#') {
            size_t len = static_cast<size_t>(r - start);
            // After an escaped '#' the writer trails by one byte, so a longer character overlaps
            // its own destination; memcpy would not do.
            std::memmove(w, start, len);
            w += len;
            ++n;
        } else if (n > 0 && prev == '\\') {
            // The backslash is already written and counted, so it is replaced and n stays: "a\#b"
            // becomes "a#b", 3 characters.
            w[-1] = '#';
        } else {
            *w++ = 13;
            ++n;
        }
        prev = c;
    }
    *w = 0;
    return n;
}
}  // namespace

int32_t String_ConvertHashNewlines(const char* text, char** result) {
    *result = nullptr;
    if (!text) return 0;
    char* copy = MEM_STRDUP(text);
    if (!copy) return 0;
    *result = copy;
    return ConvertInto(copy, copy);
}
