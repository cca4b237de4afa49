// The string family. Script strings are UTF-8 read in the 16-bit range: a lead byte below 128
// is one byte, a lead byte with bit 5 set starts three bytes, any other two. The character
// built-ins count such code points, and string_pos compares them as they decode; the byte
// built-ins, string_count and the replacements work on bytes.
// Positions from game code are 1-based; every index and count is worked out in 64 bits, so
// that game numbers at the ends of the 32-bit range cannot overflow.
#include "Files/Function/Function_String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/NumberText.h"
#include "Files/Base/UTF8.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Platform/MemoryManager.h"

namespace {

// The text of an argument: null for a real, "" for a string without a block; with its byte
// length as the value carries it (0 for a real).
const char* TextOf(const ScriptValue& v) { return ScriptValue_IsString(&v) ? ScriptValue_Text(&v) : nullptr; }
const char* TextOf(const ScriptValue& v, size_t* len) {
    if (!ScriptValue_IsString(&v)) {
        *len = 0;
        return nullptr;
    }
    *len = ScriptValue_Length(&v);
    return ScriptValue_Text(&v);
}

// A string result; the empty string leaves the block null.
void SetText(ScriptValue* result, const char* text, size_t len) {
    ScriptValue_SetStringN(result, len ? text : nullptr, static_cast<int64_t>(len));
}

// A block for a text of up to n bytes and its terminator, built in place and then handed to a
// result by TakeText: a result is counted and held to the memory ceiling before a byte of it is
// written, and nothing of it stays behind once it is gone. Null when it is refused: past the
// longest text (reported as too long for the built-in) or by the ceiling ("Out of memory.").
char* NewText(uint64_t n, const char* builtin) {
    if (!String_ResultFits(n, builtin)) return nullptr;
    return static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(n) + 1, false));
}

// The result becomes the len bytes built in block (freed instead for the empty text).
void TakeText(ScriptValue* result, char* block, size_t len) {
    if (!block || !len) {
        MEM_FREE(block);
        SetText(result, nullptr, 0);
        return;
    }
    block[len] = 0;
    ScriptValue_TakeStringN(result, block, len);
}

// Bytes of the code point starting at p; a sequence cut short by the end stops there.
inline size_t CharBytes(const char* p, const char* end) {
    auto lead = static_cast<unsigned char>(*p);
    size_t n = lead < 0x80 ? 1 : (lead & 0x20) ? 3 : 2;
    size_t left = static_cast<size_t>(end - p);
    return n < left ? n : left;
}

// The same in a terminated text, stopping on the terminator.
inline size_t TextCharBytes(const char* p) {
    auto lead = static_cast<unsigned char>(*p);
    if (lead < 0x80) return 1;
    if (!p[1]) return 1;
    return (lead & 0x20) && p[2] ? 3 : 2;
}

int64_t CountChars(const char* s, size_t len) {
    const char* end = s + len;
    int64_t n = 0;
    for (const char* p = s; p < end; p += CharBytes(p, end)) ++n;
    return n;
}

// The byte offset of code point k (the length when the text has fewer).
size_t OffsetOfChar(const char* s, size_t len, int64_t k) {
    const char* end = s + len;
    const char* p = s;
    for (; k > 0 && p < end; --k) p += CharBytes(p, end);
    return static_cast<size_t>(p - s);
}

// Writes code points of s from byte offset `from`, n of them, each written back as UTF-8, and
// answers the bytes written. A character takes no more bytes written than read, but one cut
// short by the terminator may take two more: out needs the bytes read and kCutCharGrowth.
constexpr size_t kCutCharGrowth = 2;
size_t WriteChars(char* out, const char* s, size_t from, int64_t n) {
    const char* p = s + from;
    char* w = out;
    for (; n > 0 && *p; --n) UTF8_WriteChar(&w, UTF8_ReadChar(&p));
    return static_cast<size_t>(w - out);
}

int64_t Rounded(const ScriptValue& v) { return Real_ToPosition(v.val); }

// The first occurrence of sub (n bytes, not empty) in the bytes p .. end: a single byte by
// memchr alone; else candidates by their first byte with memchr, which is fast on ordinary
// text, the rest by memcmp, and the library's linear search once the candidates keep failing.
const char* FindBytesIn(const char* p, const char* end, const char* sub, size_t n) {
    if (n == 1) return static_cast<const char*>(std::memchr(p, sub[0], static_cast<size_t>(end - p)));
    for (int misses = 0; static_cast<size_t>(end - p) >= n; ++p) {
        p = static_cast<const char*>(std::memchr(p, sub[0], static_cast<size_t>(end - p) - n + 1));
        if (!p) return nullptr;
        if (std::memcmp(p + 1, sub + 1, n - 1) == 0) return p;
        if (++misses == 64) return static_cast<const char*>(memmem(p + 1, static_cast<size_t>(end - p - 1), sub, n));
    }
    return nullptr;
}

void F_IsReal(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    ScriptValue_SetReal(r, ScriptValue_IsString(&a[0]) ? 0.0 : 1.0);
}
void F_IsString(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    ScriptValue_SetReal(r, ScriptValue_IsString(&a[0]) ? 1.0 : 0.0);
}

void F_Real(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    if (!ScriptValue_IsString(&a[0])) {
        ScriptValue_SetReal(r, a[0].val);
        return;
    }
    // Bytes that are 32 or less as signed bytes go at both ends, so 128-255 go too.
    const char* b = ScriptValue_Text(&a[0]);
    const char* e = b + ScriptValue_Length(&a[0]);
    while (b < e && static_cast<signed char>(*b) <= 32) ++b;
    while (e > b && static_cast<signed char>(e[-1]) <= 32) --e;
    ScriptValue_SetReal(r, Real_FromText(b, static_cast<size_t>(e - b)));
}

void F_String(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    if (ScriptValue_IsString(&a[0])) {
        SetText(r, ScriptValue_Text(&a[0]), ScriptValue_Length(&a[0]));
        return;
    }
    char buf[kRealTextSize];
    int32_t n = Real_ToScriptText(buf, sizeof buf, a[0].val);
    SetText(r, buf, static_cast<size_t>(n));
}

void F_StringFormat(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    if (ScriptValue_IsString(&a[0])) {
        SetText(r, ScriptValue_Text(&a[0]), ScriptValue_Length(&a[0]));
        return;
    }
    // The field is the total less the decimals.
    int64_t total = Real_Truncate(a[1].val), decimals = Real_Truncate(a[2].val);
    char buf[kRealTextSize];
    int32_t n = Real_FormatFixed(buf, sizeof buf, a[0].val, total - decimals, decimals);
    SetText(r, buf, static_cast<size_t>(n));
}

void F_Chr(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    int32_t c = Real_Truncate(a[0].val);
    char buf[3];
    size_t n;
    if (c <= 127) {
        buf[0] = static_cast<char>(c & 0x7F);
        n = buf[0] ? 1 : 0;
    } else if (c <= 2047) {
        buf[0] = static_cast<char>(0xC0 | ((c >> 6) & 0x1F));
        buf[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
    } else {
        buf[0] = static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
        buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
    }
    SetText(r, buf, n);
}

void F_AnsiChar(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    char c = static_cast<char>(Real_ToInt(a[0].val) & 0xFF);
    SetText(r, &c, c ? 1 : 0);
}

void F_Ord(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    const char* t = TextOf(a[0]);
    ScriptValue_SetReal(r, t ? static_cast<double>(UTF8_ReadChar(&t)) : 0.0);
}

void F_StringLength(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    size_t len;
    const char* t = TextOf(a[0], &len);
    // A text of single bytes has as many code points.
    ScriptValue_SetReal(r, !t ? 0.0 : static_cast<double>(ScriptValue_TextIsAscii(&a[0]) ? static_cast<int64_t>(len) : CountChars(t, len)));
}

void F_StringByteLength(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    size_t len;
    TextOf(a[0], &len);
    ScriptValue_SetReal(r, static_cast<double>(len));
}

void F_StringCharAt(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    SetText(r, nullptr, 0);
    if (!ScriptValue_IsString(&a[0]) || ScriptValue_IsString(&a[1])) return;
    const char* t = ScriptValue_Text(&a[0]);
    size_t len = ScriptValue_Length(&a[0]);
    int64_t i = std::max<int64_t>(Rounded(a[1]) - 1, 0);
    if (ScriptValue_TextIsAscii(&a[0])) {
        if (static_cast<uint64_t>(i) < len) SetText(r, t + i, 1);
        return;
    }
    size_t at = OffsetOfChar(t, len, i);
    if (at >= len) return;
    char out[3 + kCutCharGrowth];
    SetText(r, out, WriteChars(out, t, at, 1));
}

void F_StringByteAt(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    size_t len;
    const char* t = TextOf(a[0], &len);
    int64_t p = std::max<int64_t>(Rounded(a[1]) - 1, 0);
    if (!t || p >= static_cast<int64_t>(len)) {
        SetText(r, nullptr, 0);
        return;
    }
    SetText(r, t + p, 1);
}

// (string, index, count): count code points from index; a count beyond the whole length
// gives nothing, a count beyond the rest gives the rest.
void F_StringCopy(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    SetText(r, nullptr, 0);
    if (argc != 3 || !ScriptValue_IsString(&a[0]) || ScriptValue_IsString(&a[1]) || ScriptValue_IsString(&a[2])) return;
    const char* t = ScriptValue_Text(&a[0]);
    size_t len = ScriptValue_Length(&a[0]);
    const bool ascii = ScriptValue_TextIsAscii(&a[0]);
    int64_t chars = ascii ? static_cast<int64_t>(len) : CountChars(t, len);
    int64_t i = std::max<int64_t>(Rounded(a[1]), 1) - 1;
    int64_t n = Rounded(a[2]);
    if (i < 0 || i >= chars || n < 0 || n > chars) return;
    n = std::min(n, chars - i);
    if (ascii) {
        SetText(r, t + i, static_cast<size_t>(n));
        return;
    }
    const size_t from = OffsetOfChar(t, len, i);
    const size_t span = OffsetOfChar(t + from, len - from, n);
    char* out = NewText(span + kCutCharGrowth, "string_copy");
    TakeText(r, out, out ? WriteChars(out, t, from, n) : 0);
}

// Whether a text is in the one form each of its code points has: every lead byte followed by
// all its continuation bytes, no character written in more bytes than it needs, no lead byte
// of a length the reader does not know. On such texts equal bytes are equal code points, so a
// byte search finds what a comparison of the decoded characters would.
bool IsCanonicalText(const char* text, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    auto follows = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && follows(i + 1)) {
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && follows(i + 1) && follows(i + 2) && (c != 0xE0 || p[i + 1] >= 0xA0)) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// The code points of a terminated text of len bytes as the reader decodes them (stray and
// missing continuation bytes included), each written back in its one form, terminated, in a
// new block; null when the ceiling refuses it.
char* CanonicalForm(const char* text, size_t len, size_t* formLen) {
    char* form = NewText(len + kCutCharGrowth, "string_pos");
    if (form) {
        *formLen = WriteChars(form, text, 0, INT64_MAX);
        form[*formLen] = 0;
    }
    return form;
}

// The code-point position of sub (not empty) in s, both in their one form; 0 for none.
int64_t PositionOf(const char* sub, size_t subLen, const char* s, size_t len, bool ascii) {
    const char* const end = s + len;
    if (ascii) {
        // Every byte is a code point of its own: the first byte match is the answer.
        const char* found = FindBytesIn(s, end, sub, subLen);
        return found ? found - s + 1 : 0;
    }
    // The byte search finds candidates; a candidate counts only where a code point starts.
    const char* p = s;  // always where a code point starts
    int64_t pos = 1;
    while (true) {
        const char* found = FindBytesIn(p, end, sub, subLen);
        if (!found) return 0;
        // Before an ASCII prefix every byte is a code point of its own.
        if (Text_IsAscii(p, static_cast<size_t>(found - p))) return pos + (found - p);
        while (p < found) {
            p += TextCharBytes(p);
            ++pos;
        }
        if (p == found) return pos;
        // The candidate began inside a character: search on from the next code point.
        if (!*p) return 0;
    }
}

// (substring, string): the code-point position of the first whole match, 0 for none. The
// characters are compared as the reader decodes them; texts not in their one form are
// rewritten in it first.
void F_StringPos(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    ScriptValue_SetReal(r, 0.0);
    size_t subLen, len;
    const char* sub = TextOf(a[0], &subLen);
    const char* s = TextOf(a[1], &len);
    if (!sub || !s || !len) return;
    if (!subLen) {
        ScriptValue_SetReal(r, 1.0);
        return;
    }
    const bool ascii = ScriptValue_TextIsAscii(&a[1]);
    if ((ScriptValue_TextIsAscii(&a[0]) || IsCanonicalText(sub, subLen)) && (ascii || IsCanonicalText(s, len))) {
        ScriptValue_SetReal(r, static_cast<double>(PositionOf(sub, subLen, s, len, ascii)));
        return;
    }
    size_t subFormLen = 0, sFormLen = 0;
    char* subForm = CanonicalForm(sub, subLen, &subFormLen);
    char* sForm = subForm ? CanonicalForm(s, len, &sFormLen) : nullptr;
    if (sForm) ScriptValue_SetReal(r, static_cast<double>(PositionOf(subForm, subFormLen, sForm, sFormLen, false)));
    MEM_FREE(subForm);
    MEM_FREE(sForm);
}

// Overlapping matches count: the search goes on one byte after each match.
void F_StringCount(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    size_t subLen, len;
    const char* sub = TextOf(a[0], &subLen);
    const char* s = TextOf(a[1], &len);
    double n = 0;
    if (subLen && len)
        for (const char *p = s, *end = s + len; (p = FindBytesIn(p, end, sub, subLen)); ++p) ++n;
    ScriptValue_SetReal(r, n);
}

void F_StringDelete(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    size_t len;
    const char* t = TextOf(a[0], &len);
    if (!t) {
        SetText(r, nullptr, 0);
        return;
    }
    int64_t chars = CountChars(t, len);
    int64_t b = Rounded(a[1]) - 1;
    int64_t n = std::min(Rounded(a[2]), chars - b);
    if (b < 0 || b >= chars || n <= 0) {
        SetText(r, t, len);
        return;
    }
    size_t from = OffsetOfChar(t, len, b);
    size_t to = from + OffsetOfChar(t + from, len - from, n);
    char* out = NewText(len - (to - from), "string_delete");
    if (out) {
        std::memcpy(out, t, from);
        std::memcpy(out + from, t + to, len - to);
    }
    TakeText(r, out, len - (to - from));
}

void F_StringInsert(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    size_t len, subLen;
    const char* sub = TextOf(a[0], &subLen);
    const char* t = TextOf(a[1], &len);
    if (subLen == 0) {
        SetText(r, t, len);
        return;
    }
    int64_t chars = t ? CountChars(t, len) : 0;
    int64_t p = std::clamp<int64_t>(Rounded(a[2]) - 1, 0, chars);
    size_t at = t ? OffsetOfChar(t, len, p) : 0;
    char* out = NewText(uint64_t(len) + subLen, "string_insert");
    if (out) {
        if (at) std::memcpy(out, t, at);
        std::memcpy(out + at, sub, subLen);
        if (len > at) std::memcpy(out + at + subLen, t + at, len - at);
    }
    TakeText(r, out, len + subLen);
}

// Where the replacements of a text go, found in one search: the first kKept matches are kept,
// so that the result of a text with few of them is made at its size and written without a
// second search; past them the writing goes on searching from the last one kept.
struct Matches {
    static constexpr size_t kKept = 256;
    const char* at[kKept];
    size_t kept = 0;
    uint64_t count = 0;
};

// The whole-byte occurrences of sub in t (len bytes): the first only, or every one; a match
// consumes its bytes, so they never overlap. An empty substring matches at the front once.
void FindMatches(Matches* m, const char* t, size_t len, const char* sub, size_t subLen, bool all) {
    if (subLen == 0) {
        if (sub && len) {
            m->at[m->kept++] = t;
            m->count = 1;
        }
        return;
    }
    const char* const end = t + len;
    for (const char* p = t; const char* found = FindBytesIn(p, end, sub, subLen); p = found + subLen) {
        if (m->kept < Matches::kKept) m->at[m->kept++] = found;
        ++m->count;
        if (!all) return;
    }
}

void Replace(ScriptValue* r, ScriptValue* a, bool all) {
    size_t len, subLen, withLen;
    const char* t = TextOf(a[0], &len);
    SetText(r, nullptr, 0);
    if (!t) return;
    const char* sub = TextOf(a[1], &subLen);
    const char* with = TextOf(a[2], &withLen);
    if (!with) with = "";
    Matches m;
    FindMatches(&m, t, len, sub, subLen, all);
    if (m.count == 0) {
        SetText(r, t, len);
        return;
    }
    // At most len matches, each of at most 2^31 bytes: no overflow in 64 bits.
    const uint64_t n = len - m.count * subLen + m.count * withLen;
    char* out = n ? NewText(n, all ? "string_replace_all" : "string_replace") : nullptr;
    if (!out) return;
    const char* const end = t + len;
    const char* tail = t;
    char* w = out;
    // The pieces between matches are mostly a few bytes, for which a call to the library's copy
    // costs more than the copying.
    auto put = [&w](const char* bytes, size_t count) {
        if (count < 16) {
            for (size_t i = 0; i < count; ++i) w[i] = bytes[i];
        } else {
            std::memcpy(w, bytes, count);
        }
        w += count;
    };
    auto replace = [&](const char* found) {
        put(tail, static_cast<size_t>(found - tail));
        put(with, withLen);
        tail = found + subLen;
    };
    for (size_t i = 0; i < m.kept; ++i) replace(m.at[i]);
    for (uint64_t left = m.count - m.kept; left > 0; --left) replace(FindBytesIn(tail, end, sub, subLen));
    put(tail, static_cast<size_t>(end - tail));
    TakeText(r, out, static_cast<size_t>(n));
}
void F_StringReplace(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Replace(r, a, false); }
void F_StringReplaceAll(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Replace(r, a, true); }

template <char From, char To>
void ChangeCase(ScriptValue* r, ScriptValue* a, const char* builtin) {
    size_t len;
    const char* t = TextOf(a[0], &len);
    if (len == 0) {
        SetText(r, nullptr, 0);
        return;
    }
    // Changed while copied, straight into the result's block.
    char* out = NewText(len, builtin);
    if (out) {
        for (size_t i = 0; i < len; ++i) {
            char c = t[i];
            out[i] = static_cast<unsigned char>(c - From) < 26 ? static_cast<char>(c - From + To) : c;
        }
    }
    TakeText(r, out, len);
}
void F_StringLower(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { ChangeCase<'A', 'a'>(r, a, "string_lower"); }
void F_StringUpper(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { ChangeCase<'a', 'A'>(r, a, "string_upper"); }

void F_StringRepeat(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    SetText(r, nullptr, 0);
    size_t len;
    const char* t = TextOf(a[0], &len);
    int64_t n = Rounded(a[1]);
    if (len == 0 || n <= 0) return;
    // A product past the longest text is held there, so that it is refused as one.
    const uint64_t total = static_cast<uint64_t>(n) > kMaxBuiltinText / len ? kMaxBuiltinText + 1 : static_cast<uint64_t>(n) * len;
    char* out = NewText(total, "string_repeat");
    if (out) {
        // The copies made so far are copied again, so the text doubles with each step.
        std::memcpy(out, t, len);
        for (size_t done = len; done < total;) {
            const size_t step = std::min(done, total - done);
            std::memcpy(out + done, out, step);
            done += step;
        }
    }
    TakeText(r, out, static_cast<size_t>(total));
}

// The bytes of a terminated text that the filter keeps, written into out when it is given;
// answers how many there are.
template <bool Letters, bool Digits>
size_t FilterInto(char* out, const char* t) {
    size_t n = 0;
    for (const char* p = t; *p; ++p) {
        char c = *p;
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if ((Letters && letter) || (Digits && digit)) {
            if (out) out[n] = c;
            ++n;
        }
    }
    return n;
}

template <bool Letters, bool Digits>
void Filter(ScriptValue* r, ScriptValue* a, const char* builtin) {
    const char* t = TextOf(a[0]);
    const size_t n = t ? FilterInto<Letters, Digits>(nullptr, t) : 0;
    char* out = n ? NewText(n, builtin) : nullptr;
    if (out) FilterInto<Letters, Digits>(out, t);
    TakeText(r, out, n);
}
void F_StringLetters(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Filter<true, false>(r, a, "string_letters"); }
void F_StringDigits(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Filter<false, true>(r, a, "string_digits"); }
void F_StringLettersDigits(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Filter<true, true>(r, a, "string_lettersdigits"); }

}  // namespace

bool String_ResultFits(uint64_t bytes, const char* builtin) {
    if (bytes <= kMaxBuiltinText) return true;
    char message[96];
    std::snprintf(message, sizeof message, "%s :: Execution Error - String too long", builtin);
    Code_Error_ReportRuntime(message, false);
    return false;
}

// None of the family runs code or touches a variable: each keeps to its arguments.
void String_AddTypeTests() {
    Code_Function_AddKeepingToArguments("is_real", F_IsReal, 1);
    Code_Function_AddKeepingToArguments("is_string", F_IsString, 1);
}

void String_AddFunctions() {
    Code_Function_AddKeepingToArguments("real", F_Real, 1);
    Code_Function_AddKeepingToArguments("string", F_String, 1);
    Code_Function_AddKeepingToArguments("string_format", F_StringFormat, 3);
    Code_Function_AddKeepingToArguments("chr", F_Chr, 1);
    Code_Function_AddKeepingToArguments("ansi_char", F_AnsiChar, 1);
    Code_Function_AddKeepingToArguments("ord", F_Ord, 1);
    Code_Function_AddKeepingToArguments("string_length", F_StringLength, 1);
    Code_Function_AddKeepingToArguments("string_pos", F_StringPos, 2);
    Code_Function_AddKeepingToArguments("string_copy", F_StringCopy, 3);
    Code_Function_AddKeepingToArguments("string_char_at", F_StringCharAt, 2);
    Code_Function_AddKeepingToArguments("string_byte_length", F_StringByteLength, 1);
    Code_Function_AddKeepingToArguments("string_byte_at", F_StringByteAt, 2);
    Code_Function_AddKeepingToArguments("string_delete", F_StringDelete, 3);
    Code_Function_AddKeepingToArguments("string_insert", F_StringInsert, 3);
    Code_Function_AddKeepingToArguments("string_lower", F_StringLower, 1);
    Code_Function_AddKeepingToArguments("string_upper", F_StringUpper, 1);
    Code_Function_AddKeepingToArguments("string_repeat", F_StringRepeat, 2);
    Code_Function_AddKeepingToArguments("string_letters", F_StringLetters, 1);
    Code_Function_AddKeepingToArguments("string_digits", F_StringDigits, 1);
    Code_Function_AddKeepingToArguments("string_lettersdigits", F_StringLettersDigits, 1);
    Code_Function_AddKeepingToArguments("string_replace", F_StringReplace, 3);
    Code_Function_AddKeepingToArguments("string_replace_all", F_StringReplaceAll, 3);
    Code_Function_AddKeepingToArguments("string_count", F_StringCount, 2);
}
