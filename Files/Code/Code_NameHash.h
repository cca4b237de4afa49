// The compiler's name tables (variables, built-in functions, constants). They are searched
// once per name of every text compiled, with the token's text as it is: no string is built
// per lookup, and names are short, so a byte-wise FNV-1a beats a general-purpose hash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct NameHash {
    size_t operator()(std::string_view name) const noexcept {
        uint64_t h = 14695981039346656037ull;
        for (const char c : name) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Name -> number, by open addressing over a power-of-two table: one hash of the name, then
// mostly one probe. Keys are copied in, so the index never points into its callers' storage.
// An allocator that throws leaves the index as it was (the table a game grows at run time
// takes its bytes where they are held to a ceiling).
template <typename CharAlloc = std::allocator<char>>
class BasicNameIndex {
public:
    // The number stored under name, or null.
    const int32_t* Find(std::string_view name) const {
        if (slots_.empty()) return nullptr;
        const size_t h = NameHash{}(name);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.length < 0) return nullptr;
            if (s.hash == h && static_cast<size_t>(s.length) == name.size() &&
                keys_.compare(static_cast<size_t>(s.offset), name.size(), name) == 0)
                return &s.value;
        }
    }
    // Stores value under name; an existing entry keeps its number unless replace is set.
    void Insert(std::string_view name, int32_t value, bool replace) {
        if ((used_ + 1) * 4 > slots_.size() * 3) Rehash(slots_.empty() ? 64 : slots_.size() * 2);
        const size_t h = NameHash{}(name);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.length < 0) {
                const auto offset = static_cast<int64_t>(keys_.size());
                keys_.append(name);
                s = Slot{h, offset, static_cast<int64_t>(name.size()), value};
                ++used_;
                return;
            }
            if (s.hash == h && static_cast<size_t>(s.length) == name.size() &&
                keys_.compare(static_cast<size_t>(s.offset), name.size(), name) == 0) {
                if (replace) s.value = value;
                return;
            }
        }
    }
    void Clear() {
        slots_.clear();
        keys_.clear();
        used_ = 0;
        mask_ = 0;
    }

private:
    struct Slot {
        size_t hash = 0;
        int64_t offset = 0;
        int64_t length = -1;  // -1: free
        int32_t value = 0;
    };
    using SlotAlloc = typename std::allocator_traits<CharAlloc>::template rebind_alloc<Slot>;
    void Rehash(size_t size) {
        std::vector<Slot, SlotAlloc> grown(size, Slot{});
        const size_t mask = size - 1;
        for (const Slot& s : slots_) {
            if (s.length < 0) continue;
            size_t i = s.hash & mask;
            while (grown[i].length >= 0) i = (i + 1) & mask;
            grown[i] = s;
        }
        slots_.swap(grown);
        mask_ = mask;
    }
    std::vector<Slot, SlotAlloc> slots_;
    std::basic_string<char, std::char_traits<char>, CharAlloc> keys_;  // every key, one after the other
    size_t used_ = 0;
    size_t mask_ = 0;
};
using NameIndex = BasicNameIndex<>;
