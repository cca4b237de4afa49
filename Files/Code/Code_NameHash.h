// The hash of the compiler's name tables: names are short, so a byte-wise FNV-1a beats a
// general-purpose hash, and it is transparent, so that a table keyed by std::string is
// searched with a string_view of the token's text, without building a string per lookup.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept {
        uint64_t h = 14695981039346656037ull;
        for (const char c : name) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
        return static_cast<size_t>(h ^ (h >> 29));
    }
    size_t operator()(const std::string& name) const noexcept { return (*this)(std::string_view(name)); }
    size_t operator()(const char* name) const noexcept { return (*this)(std::string_view(name)); }
};
