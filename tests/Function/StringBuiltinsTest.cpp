// The string and conversion built-ins, called through the registry.
#include <string>

#include "tests/Function/Call.h"

using call::Check;
using call::R;
using call::S;

namespace {
// Lowest 32-bit integer. As a position it overflows when one is taken from it, so the rows using
// it need the position limited first.
constexpr double kMinInt = -2147483648.0;
const char* const kE = "\xC3\xA9";        // é, two bytes
const char* const kEuro = "\xE2\x82\xAC";  // €, three bytes
// kE and kEuro are pointers, so the compiler cannot join them to neighbouring literals; this does
// it at run time.
std::string Cat(std::initializer_list<const char*> parts) {
    std::string s;
    for (const char* p : parts) s += p;
    return s;
}
}  // namespace

TEST(StringBuiltins, ConvertBetweenRealsAndText) {
    // A whole number within 32 bits prints without decimals, other finite numbers with two:
    // 3000000000 is whole but too large. For string_format the rows give a field of the second
    // argument less the third: 10 and 3 pad 7.000 to 7 characters, and 3 and -2 pad 7 to 5. real
    // reads the longest leading number and ignores the rest, so 1e gives 1 because its exponent
    // has no digits.
    Check({
        {"string", {3}, S("3")},
        {"string", {2.5}, S("2.50")},
        {"string", {-0.004}, S("-0.00")},
        {"string", {3000000000.0}, S("3000000000.00")},
        {"string", {kMinInt}, S("-2147483648")},
        {"string", {HUGE_VAL}, S("1.#INF")},
        {"string", {-HUGE_VAL}, S("-1.#INF")},
        {"string", {"text"}, S("text")},
        {"string_format", {3.14159, 5, 2}, S("3.14")},
        {"string_format", {7, 10, 3}, S("  7.000")},
        {"string_format", {"as is", 10, 3}, S("as is")},
        // A negative width or precision counts as 0.
        {"string_format", {7, -5, 2}, S("7.00")},
        {"string_format", {7, 3, -2}, S("    7")},
        {"string_format", {HUGE_VAL, 10, 2}, S("  1.#INF")},
        {"real", {"  12abc"}, R(12)},
        {"real", {"abc"}, R(0)},
        {"real", {""}, R(0)},
        {"real", {" -2.5e2x"}, R(-250)},
        {"real", {"1e"}, R(1)},
        // Only decimal numbers: no hexadecimal and no named values.
        {"real", {"0x10"}, R(0)},
        {"real", {"inf"}, R(0)},
        {"real", {"nan"}, R(0)},
        // Bytes 128-255 at the ends are trimmed like blanks.
        {"real", {Cat({kE, "5", kE})}, R(5)},
        {"real", {7.25}, R(7.25)},
        {"is_real", {1}, R(1)},
        {"is_real", {"1"}, R(0)},
        {"is_string", {"1"}, R(1)},
        {"is_string", {1}, R(0)},
    });
}

// Huge values and fields stay inside the text buffers.
TEST(StringBuiltins, HugeNumbersAndFieldsAreBounded) {
    // 1e300 has 301 digits; the point and two decimals make 304.
    EXPECT_EQ(call::Call("string", {1e300}).text.size(), 304u);
    EXPECT_EQ(call::Call("string", {1e300}).text.substr(301), ".00");
    // The field is cut to 1000 characters.
    EXPECT_EQ(call::Call("string_format", {1, 1e6, 0}).text.size(), 1000u);
    // Equal width and precision leave a field of 0, so there is no padding, and the precision is
    // cut to 100: one digit, the point and 100 decimals make 102.
    std::string fine = call::Call("string_format", {1, 1e6, 1e6}).text;
    EXPECT_EQ(fine.substr(0, 2), "1.");
    EXPECT_EQ(fine.size(), 102u);
    EXPECT_EQ(call::Call("string_format", {-1e300, 0, 1e9}).text.size(), 1u + 301 + 1 + 100);
}

TEST(StringBuiltins, CharactersAndCodePoints) {
    const std::string aeb = Cat({"a", kE, "b"});
    // Positions count characters from 1, and those below 1 mean the first. chr keeps seven bits of
    // a negative code, -191 + 256 = 65, while ansi_char keeps eight, 321 - 256 = 65.
    // string_byte_at ignores character borders, so byte 2 of é is a lone \xA9.
    Check({
        {"chr", {233}, S(kE)},
        {"chr", {8364}, S(kEuro)},
        {"chr", {65}, S("A")},
        {"chr", {0}, S("")},
        {"chr", {-191}, S("A")},  // low seven bits
        {"ansi_char", {65}, S("A")},
        {"ansi_char", {321}, S("A")},
        {"ansi_char", {0}, S("")},
        {"ord", {kE}, R(233)},
        {"ord", {""}, R(0)},
        {"ord", {5}, R(0)},
        {"string_length", {Cat({"a", kE, kEuro})}, R(3)},
        {"string_length", {5}, R(0)},
        {"string_byte_length", {Cat({"a", kE, kEuro})}, R(6)},
        {"string_char_at", {aeb, 2}, S(kE)},
        {"string_char_at", {aeb, 0}, S("a")},
        {"string_char_at", {aeb, 4}, S("")},
        {"string_char_at", {aeb, kMinInt}, S("a")},
        {"string_char_at", {aeb, "2"}, S("")},
        {"string_char_at", {5, 1}, S("")},
        {"string_byte_at", {"abc", 2}, S("b")},
        {"string_byte_at", {kE, 2}, S("\xA9")},
        {"string_byte_at", {"abc", 4}, S("")},
        {"string_byte_at", {"abc", kMinInt}, S("a")},
    });
}

// The built-ins differ at the edges. string_copy gives nothing when the count exceeds the whole
// length, as for 4 of abc, yet only shortens one that runs past the end, as for 3 from position 2.
// It and string_insert treat a position below 1 as 1, but string_delete then removes nothing.
TEST(StringBuiltins, CopyFindDeleteAndInsert) {
    const std::string aeb = Cat({"a", kE, "b"});
    // string_pos compares decoded characters. \xC1\x81 decodes to 1 * 64 + 1 = 65, so it matches
    // A, and \xF0\x90\x80 and \xD0\x80 both give 16 * 64 = 1024. A lead byte cut off by the end
    // counts as if followed by zero bits, so \xC3 equals \xC3\x80. \xE2 takes the next two bytes
    // with it, so in \xE2yyy the first free y is character 2.
    Check({
        {"string_copy", {"abc", 1, 3}, S("abc")},
        {"string_copy", {"abc", 2, 3}, S("bc")},
        {"string_copy", {"abc", 1, 4}, S("")},
        {"string_copy", {"abc", 0, 2}, S("ab")},
        {"string_copy", {"abc", 4, 1}, S("")},
        {"string_copy", {"abc", 2, -1}, S("")},
        {"string_copy", {"abc", kMinInt, 1}, S("a")},
        {"string_copy", {aeb, 2, 2}, S(Cat({kE, "b"}))},
        {"string_copy", {5, 1, 1}, S("")},
        // Whole substrings only: a tail that begins the substring is no match.
        {"string_pos", {"bc", "ab"}, R(0)},
        {"string_pos", {"bc", "abc"}, R(2)},
        {"string_pos", {"", "ab"}, R(1)},
        {"string_pos", {"b", ""}, R(0)},
        {"string_pos", {"b", aeb}, R(3)},
        {"string_pos", {5, "a5"}, R(0)},
        {"string_pos", {"abcd", "abc"}, R(0)},
        // A byte match that starts inside a character is passed over.
        {"string_pos", {"\xA9" "b", Cat({kE, "\xA9" "b"})}, R(2)},
        {"string_pos", {"\xA9", kE}, R(0)},
        // Characters compare as the reader decodes them, also where the bytes differ.
        {"string_pos", {"\xC3", Cat({"x", kE})}, R(0)},
        {"string_pos", {kE, "\xC3\xE9"}, R(1)},
        {"string_pos", {"A", "x\xC1\x81"}, R(2)},
        {"string_pos", {"\xC3\x80", "x\xC3"}, R(2)},
        {"string_pos", {"\xC3", "x\xC3\x80"}, R(2)},
        {"string_pos", {"\xE0\x81\x81" "b", Cat({kE, "Ab"})}, R(2)},
        {"string_pos", {"y", "\xE2yyy"}, R(2)},
        {"string_pos", {"\xF0\x90\x80", "a\xD0\x80"}, R(2)},
        {"string_delete", {"abcdef", 3, 2}, S("abef")},
        {"string_delete", {"abcdef", 3, 0}, S("abcdef")},
        {"string_delete", {"abcdef", 0, 2}, S("abcdef")},
        {"string_delete", {"abc", 2, 10}, S("a")},
        {"string_delete", {"abc", kMinInt, 1}, S("abc")},
        {"string_delete", {"abc", 2, 2147483647.0}, S("a")},
        {"string_delete", {aeb, 2, 1}, S("ab")},
        {"string_insert", {"X", "abc", 1}, S("Xabc")},
        {"string_insert", {"X", "abc", 100}, S("abcX")},
        {"string_insert", {"X", "abc", 0}, S("Xabc")},
        {"string_insert", {"X", "abc", kMinInt}, S("Xabc")},
        {"string_insert", {"X", aeb, 3}, S(Cat({"a", kE, "Xb"}))},
        {"string_insert", {"", "abc", 2}, S("abc")},
        {"string_insert", {5, "abc", 2}, S("abc")},
        {"string_insert", {"X", 5, 2}, S("X")},
    });
}

TEST(StringBuiltins, ReplaceCountAndTransform) {
    // string_replace_all goes on after the text it put in, so replacing ab by ab ends, and aaa
    // becomes ba. string_count moves on by one character, so aa is found three times in aaaa. The
    // signs @ [ ` { sit next to the letter ranges in ASCII and catch a case change that reaches
    // one too far. string_repeat rounds its count: 1.5 gives two copies.
    Check({
        {"string_replace", {"abcb", "b", "X"}, S("aXcb")},
        {"string_replace", {"abc", "", "X"}, S("Xabc")},
        {"string_replace", {"abc", 5, "X"}, S("abc")},
        {"string_replace_all", {"aaa", "aa", "b"}, S("ba")},
        {"string_replace_all", {"a.b.c", ".", "--"}, S("a--b--c")},
        {"string_replace_all", {"abcb", "b", 5}, S("ac")},
        {"string_replace_all", {"abab", "ab", "ab"}, S("abab")},
        // An empty substring ends the search after the one replacement string_replace makes.
        {"string_replace_all", {"abc", "", "X"}, S("Xabc")},
        {"string_replace_all", {"", "", "X"}, S("")},
        {"string_count", {"aa", "aaaa"}, R(3)},
        {"string_count", {"", "a"}, R(0)},
        {"string_count", {"a", ""}, R(0)},
        {"string_count", {"ab", "abxab"}, R(2)},
        {"string_lower", {Cat({"AbZ", kE, "@["})}, S(Cat({"abz", kE, "@["}))},
        {"string_upper", {Cat({"aBz", kE, "`{"})}, S(Cat({"ABZ", kE, "`{"}))},
        {"string_lower", {5}, S("")},
        {"string_repeat", {"ab", 3}, S("ababab")},
        {"string_repeat", {"ab", 0}, S("")},
        {"string_repeat", {"ab", -3}, S("")},
        {"string_repeat", {"", 5}, S("")},
        {"string_repeat", {"ab", 1.5}, S("abab")},
        {"string_letters", {Cat({"a1-B2", kE, "z"})}, S("aBz")},
        {"string_digits", {Cat({"a1-B2", kE, "9"})}, S("129")},
        {"string_lettersdigits", {Cat({"a1-B2", kE})}, S("a1B2")},
        {"string_digits", {5}, S("")},
    });
}

// Past the longest text the player makes, the repetition is refused instead of wrapping or
// exhausting memory.
TEST(StringBuiltins, RepeatPastTheTextLimitIsAnError) {
    // 2 * 2147483647 is 4294967294, which is -2 in 32 bits, so the length has to be checked before
    // it is narrowed. The second row is a one-byte text repeated 2^31 - 17 times, and 1e300 fits
    // no integer type.
    Check({{"string_repeat", {"ab", 2147483647.0}, S(""), "string_repeat :: Execution Error - String too long"},
           {"string_repeat", {"x", 2147483631.0}, S(""), "string_repeat :: Execution Error - String too long"},
           {"string_repeat", {"a", 1e300}, S(""), "string_repeat :: Execution Error - String too long"}});
}

// A case change whose result the memory ceiling refuses gives the empty string and the one
// Out of memory error, without writing through the refused block.
TEST(StringBuiltins, CaseChangesPastTheMemoryCeilingGiveNothing) {
    // One MiB of text against a ceiling 1.5 MiB above current use: the argument's copy fits, and
    // the equally long result would need 2 MiB.
    const std::string big(1 << 20, 'a');
    for (const char* name : {"string_upper", "string_lower"}) {
        call::ClearErrors();
        // Room for the argument's copy, not for the result beside it.
        MemoryManager::SetCeiling(MemoryManager::InUse() + (3 << 19));
        const call::Out out = call::Call(name, {big});
        MemoryManager::SetCeiling(0);
        EXPECT_EQ(out, S("")) << name;
        EXPECT_EQ(call::LastError(), "Out of memory.") << name;
    }
    call::ClearErrors();
}
