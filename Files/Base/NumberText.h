// The texts game code sees for numbers: `string` of a real and the fixed-point form of
// `string_format`. Both spell infinities and NaN the way every other real-to-text conversion of
// the player does, and neither builds a printf format out of game numbers.
#pragma once
#include <cstddef>
#include <cstdint>

// "1.#INF", "-1.#INF", "1.#QNAN" or "-1.#IND" for a value that is not finite; null otherwise.
const char* Real_NonFiniteText(double d);

// The widest text the two writers below produce, terminator included.
constexpr size_t kRealTextSize = 1200;
// Field width and precision of Real_FormatFixed are kept to these.
constexpr int64_t kRealTextMaxWidth = 1000;
constexpr int64_t kRealTextMaxPrecision = 100;

// `string` of a real: a value that is a 32-bit whole number prints as an integer ("3"),
// anything else with two decimals ("2.50", "-0.00", "3000000000.00"). Writes at most size bytes
// with the terminator; answers the length written.
int32_t Real_ToScriptText(char* out, size_t size, double d);

// The value right-aligned in a field of `width` characters with `precision` decimals, as
// "%*.*f" writes it. Negative width or precision count as 0; both are capped by the limits
// above. Answers the length written.
int32_t Real_FormatFixed(char* out, size_t size, double d, int64_t width, int64_t precision);
