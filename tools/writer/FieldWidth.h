// Reading a description's number into a field of the game file. A record's field has a width
// (int16_t, uint16_t, uint8_t, ...), and a value wider than the field would be cut by the cast
// into it: the player would then read another number than the line gives. Every field reads
// its number through Field_Read, which refuses what does not fit, with the line.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "writer/Description.h"

namespace tavw {

// The word as a number of field type T, within lo..hi as well when they are narrower than T.
// Otherwise *error says "KEY needs a number from LO to HI" with the line.
template <typename T>
bool Field_Read(const DescriptionLine& l, const std::string& key, const std::string& word, T* out, std::string* error,
                int64_t lo = std::numeric_limits<T>::min(), int64_t hi = std::numeric_limits<T>::max()) {
    static_assert(std::numeric_limits<T>::is_integer && sizeof(T) <= 4, "a field of at most 32 bits");
    lo = std::max<int64_t>(lo, std::numeric_limits<T>::min());
    hi = std::min<int64_t>(hi, std::numeric_limits<T>::max());
    int64_t n = 0;
    if (!Description_Number(l, key, word, lo, hi, &n, error)) return false;
    *out = static_cast<T>(n);
    return true;
}

}  // namespace tavw
