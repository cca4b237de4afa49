/*
 * Checks reading, writing, counting and comparing of UTF-8 characters, and the conversion of hash
 * marks to line breaks. The tests run tables of cases through the functions and check how far the
 * text pointer moved as well as the result. Conversions go through a helper that copies the
 * allocated output into a string and releases it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Files/Base/UTF8.h"
#include "Platform/MemoryManager.h"

namespace {
std::string Hash(const char* in, int32_t* n) {
    char* out = nullptr;
    *n = String_ConvertHashNewlines(in, &out);
    std::string s = out ? out : "<null>";
    // Must come after the copy into s. For a null input out is still null here.
    MEM_FREE(out);
    return s;
}
}  // namespace

TEST(UTF8, ReadWriteCountCompare) {
    struct Read {
        const char* bytes;
        uint16_t ch;
        int moved;
    } reads[] = {{"\xE2\x82\xAC", 0x20AC, 3}, {"\xC3\xA9", 0xE9, 2}, {"\xC3", 0xC0, 1}, {"A", 0x41, 1},
                 {"\xE2\x82", 0x2080, 2}, {"", 0, 0}};
    // A cut-short sequence yields the bits it has: E2 82 gives (2 << 12) | (2 << 6) = 0x2080 and
    // moves two bytes. At the terminator the pointer stays put.
    for (const Read& r : reads) {
        const char* p = r.bytes;
        EXPECT_EQ(UTF8_ReadChar(&p), r.ch) << r.bytes;
        EXPECT_EQ(p - r.bytes, r.moved);
    }
    struct Write {
        uint16_t ch;
        const char* bytes;
    } writes[] = {{0x20AC, "\xE2\x82\xAC"}, {0xE9, "\xC3\xA9"}, {0x41, "A"}, {0x7FF, "\xDF\xBF"}, {0xFFFF, "\xEF\xBF\xBF"}};
    for (const Write& w : writes) {
        char buf[4] = {};
        char* p = buf;
        UTF8_WriteChar(&p, w.ch);
        EXPECT_STREQ(buf, w.bytes);
        EXPECT_EQ(p - buf, static_cast<long>(std::char_traits<char>::length(w.bytes)));
    }
    EXPECT_EQ(UTF8_CountChars("h\xC3\xA9llo"), 5);
    EXPECT_EQ(UTF8_CountChars(""), 0);
    EXPECT_EQ(UTF8_CountChars("a\xE2"), 2);  // cut short, still one character
    EXPECT_EQ(UTF8_Compare("abc", "abd"), -1);
    // Comparison stops at the shorter text, so 0 means equal or a prefix, not equality.
    EXPECT_EQ(UTF8_Compare("ab", "abc"), 0);
    EXPECT_EQ(UTF8_Compare("", "x"), 0);
    EXPECT_EQ(UTF8_Compare("\xE2\x82\xAC", "a"), 0x20AC - 'a');
}

TEST(UTF8, HashNewlines) {
    struct Case {
        const char* in;
        const char* out;
        int32_t n;
    } cases[] = {
        {"a#b", "a\rb", 3}, {"a\\#b", "a#b", 3}, {"#", "\r", 1}, {"\\#", "#", 1}, {"\\\\#", "\\#", 2}, {"", "", 0},
        {"\xC3\xA9#", "\xC3\xA9\r", 2},
        // Malformed and cut-short sequences pass through byte for byte.
        {"x\xC3", "x\xC3", 2}, {"\xE2\x82", "\xE2\x82", 1}, {"\xC3" "A#", "\xC3" "A\r", 2},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a count left unwritten shows up.
        int32_t n = -1;
        std::string in = c.in;
        EXPECT_EQ(Hash(in.c_str(), &n), c.out) << c.in;
        EXPECT_EQ(n, c.n) << c.in;
        EXPECT_EQ(in, c.in);  // the caller's text is untouched
    }
    int32_t n = -1;
    EXPECT_EQ(Hash(nullptr, &n), "<null>");
    EXPECT_EQ(n, 0);
}
