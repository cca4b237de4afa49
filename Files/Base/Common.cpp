#include "Files/Base/Common.h"

#include <cstdlib>
#include <cmath>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Port/Dialogs/Dialogs.h"

// Adding and taking away 1.5 x 2^52 leaves a real below 2^51 in size rounded to a whole number
// by the processor's rounding, halves to even in the default mode, which the player never
// changes: no library call for the values game code passes.
constexpr double kRoundingShift = 6755399441055744.0;

int32_t Real_ToInt(double d) {
    if (d > -2147483648.5 && d < 2147483647.5) {
        return static_cast<int32_t>((d + kRoundingShift) - kRoundingShift);
    }
    if (std::isnan(d)) return INT32_MIN;
    // nearbyint rounds halves to even in the default rounding mode, which the player never changes.
    double r = std::nearbyint(d);
    if (r < -2147483648.0 || r > 2147483647.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

int32_t Real_Truncate(double d) {
    // The conversion truncates toward zero, defined wherever the truncated value fits.
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return INT32_MIN;  // NaN or out of range
}

int64_t Real_TruncateToInt64(double d) {
    if (std::isnan(d)) return INT64_MIN;
    double r = std::trunc(d);
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(r);
}

int64_t Real_RoundSaturated(double d) {
    if (std::isnan(d)) return 0;
    double r = std::nearbyint(d);
    if (r < -9223372036854775808.0) return INT64_MIN;
    if (r >= 9223372036854775808.0) return INT64_MAX;
    return static_cast<int64_t>(r);
}

int64_t Real_ToPosition(double d) {
    constexpr int64_t kLimit = int64_t(1) << 62;
    const int64_t r = Real_RoundSaturated(d);
    return r < -kLimit ? -kLimit : r > kLimit ? kLimit : r;
}

double Real_FromText(const char* text, size_t len, size_t* used) {
    if (used) *used = 0;
    if (!text) return 0.0;
    size_t p = 0;
    auto isDigit = [&](size_t k) { return k < len && text[k] >= '0' && text[k] <= '9'; };
    while (p < len && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r'))) ++p;
    size_t start = p;
    if (p < len && (text[p] == '+' || text[p] == '-')) ++p;
    size_t digits = 0;
    while (isDigit(p)) { ++p; ++digits; }
    if (p < len && text[p] == '.') {
        ++p;
        while (isDigit(p)) { ++p; ++digits; }
    }
    if (digits == 0) return 0.0;
    // An exponent counts only when at least one digit follows its sign.
    if (p < len && (text[p] == 'e' || text[p] == 'E')) {
        size_t q = p + 1;
        if (q < len && (text[q] == '+' || text[q] == '-')) ++q;
        if (isDigit(q)) {
            while (isDigit(q)) ++q;
            p = q;
        }
    }
    // What was scanned is plain decimal, so the C library's reader (in the "C" locale) gives the
    // correctly rounded value and cannot wander into its hexadecimal or named forms.
    std::string copy(text + start, p - start);
    double v = std::strtod(copy.c_str(), nullptr);
    if (used) *used = p;
    return v;
}

double Real_FromText(const char* text) { return text ? Real_FromText(text, std::strlen(text)) : 0.0; }

namespace {
uint32_t g_randState = 2101988u;
}

void Random_SetSeed(uint32_t seed) { g_randState = seed; }
uint32_t Random_GetSeed() { return g_randState; }

int Random_Next() {
    g_randState = g_randState * 214013u + 2531011u;
    return static_cast<int>((g_randState >> 16) & 0x7FFFu);
}

float Random_Real() { return static_cast<float>(Random_Next() * (1.0 / 32768.0)); }

int32_t Random_Below(int32_t n) {
    float r = static_cast<float>(Random_Next() * (1.0 / 32768.0));
    if (r >= 1.0f) r = 0.9999f;
    return Real_Truncate(static_cast<double>(n) * static_cast<double>(r));
}

char* String_Chain(char* dst, const char* t1, const char* t2, const char* t3, const char* t4,
                   const char* t5, const char* t6, const char* t7, const char* t8, const char* t9,
                   const char* t10) {
    const char* in[10] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10};
    size_t len[10];
    size_t total = 0;
    bool any = false;
    for (int i = 0; i < 10; ++i) {
        len[i] = (in[i] && *in[i]) ? std::strlen(in[i]) : 0;
        if (len[i]) any = true;
        total += len[i];
    }
    if (!any) return dst;
    // Texts may point into dst itself; copy them out before the block moves.
    std::string joined;
    joined.reserve(total);
    for (int i = 0; i < 10; ++i)
        if (len[i]) joined.append(in[i], len[i]);
    char* out = static_cast<char*>(MEM_REALLOC(dst, static_cast<int64_t>(total) + 1));
    if (!out) return dst;
    std::memcpy(out, joined.data(), total);
    out[total] = 0;
    return out;
}

char16_t* String_ToWide(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    auto* w = static_cast<char16_t*>(MEM_ALLOC(static_cast<int64_t>((n + 1) * sizeof(char16_t)), false));
    if (!w) return nullptr;
    for (size_t i = 0; i < n; ++i)
        w[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    w[n] = 0;
    return w;
}

char* String_FromWide(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    auto* s = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(n + 1), false));
    if (!s) return nullptr;
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(text[i] & 0xFF);
    s[n] = 0;
    return s;
}

int32_t String_Position(const char* needle, const char* haystack) {
    if (!needle || !haystack) return 0;
    const char* p = std::strstr(haystack, needle);
    return p ? static_cast<int32_t>(p - haystack) + 1 : 0;
}

void String_Assign(char** holder, const char* text) {
    if (!text) {
        MEM_FREE(*holder);
        *holder = nullptr;
        return;
    }
    size_t n = std::strlen(text);
    if (*holder && MemoryManager::GetSize(*holder) >= n + 1) {
        std::memmove(*holder, text, n + 1);
        return;
    }
    char* copy = MemoryManager::StrDupN(text, n, __FILE__, __LINE__);
    MEM_FREE(*holder);
    *holder = copy;
}

void String_AssignTrimmed(char** holder, const char* text) {
    if (!text) {
        MEM_FREE(*holder);
        *holder = nullptr;
        return;
    }
    auto trim = [](char c) { return static_cast<signed char>(c) <= 32; };
    const char* b = text;
    const char* e = text + std::strlen(text);
    while (b < e && trim(*b)) ++b;
    while (e > b && trim(e[-1])) --e;
    std::string copy(b, e);
    String_Assign(holder, copy.c_str());
}

namespace {
const char* (*g_captionSource)() = nullptr;
}  // namespace

void Message_SetCaptionSource(const char* (*caption)()) { g_captionSource = caption; }

void Message_Show(const char* utf8) {
    // A message box cannot be seen over a full screen.
    Graphics::ExitFullscreen();
    DialogRequest req;
    req.caption = g_captionSource ? (g_captionSource() ? g_captionSource() : "") : "";
    req.text = utf8 ? utf8 : "";
    req.buttons = {"OK"};
    req.defaultButton = 0;
    req.escapeButton = 0;
    Dialogs_Show(req);
}
