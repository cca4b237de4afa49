/*
 * Formats doubles into buffers the caller supplies. Script text takes the integer form only when
 * the value survives a round trip through a 32-bit integer; the rest goes to the fixed-point
 * writer, which swaps in the special spellings before printf sees a NaN or infinity.
 */
#include "Files/Base/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"

const char* Real_NonFiniteText(double d) {
    if (std::isnan(d)) return std::signbit(d) ? "-1.#IND" : "1.#QNAN";
    if (std::isinf(d)) return d < 0 ? "-1.#INF" : "1.#INF";
    return nullptr;
}

namespace {
// Copies a fixed text, right-aligned in width columns like the numbers beside it.
int32_t PutPadded(char* out, size_t size, const char* text, int64_t width) {
    if (size == 0) return 0;
    int n = std::snprintf(out, size, "%*s", static_cast<int>(width), text);
    // snprintf answers the length it needed, not what it stored: width 20 in a 16-byte buffer
    // answers 20 but stores 15 characters, hence the cap.
    return static_cast<int32_t>(std::min<size_t>(n < 0 ? 0 : static_cast<size_t>(n), size - 1));
}
}  // namespace

int32_t Real_ToScriptText(char* out, size_t size, double d) {
    if (size == 0) return 0;
    int32_t n = Real_ToInt(d);
    // NaN compares unequal to everything, so it leaves here too.
    if (static_cast<double>(n) != d) return Real_FormatFixed(out, size, d, 0, 2);
    int len = std::snprintf(out, size, "%d", n);
    return static_cast<int32_t>(std::min<size_t>(len < 0 ? 0 : static_cast<size_t>(len), size - 1));
}

int32_t Real_FormatFixed(char* out, size_t size, double d, int64_t width, int64_t precision) {
    if (size == 0) return 0;
    width = std::clamp<int64_t>(width, 0, kRealTextMaxWidth);
    precision = std::clamp<int64_t>(precision, 0, kRealTextMaxPrecision);
    if (const char* special = Real_NonFiniteText(d)) return PutPadded(out, size, special, width);
    int len = std::snprintf(out, size, "%*.*f", static_cast<int>(width), static_cast<int>(precision), d);
    return static_cast<int32_t>(std::min<size_t>(len < 0 ? 0 : static_cast<size_t>(len), size - 1));
}
