/*
 * Keeps one bit per possible block start, grouped into leaves by megabyte of address, and finds
 * leaves through a linearly probed table that stays at most half full. Insert makes a missing leaf
 * and Erase frees one whose count reaches zero, while cost_ follows both and the table's growth.
 * The last leaf found is remembered to skip the probe, so freeing a leaf must also drop that
 * shortcut.
 */
#include "Platform/LiveSet.h"

#include <cstdlib>

#include "Platform/MemoryManager.h"

namespace MemoryManager {

LiveSet::LiveSet() : leafCost_(HeapCost(int64_t(sizeof(Leaf)))) {}

LiveSet::~LiveSet() {
    for (size_t i = 0; i < cap_; ++i) std::free(slots_[i]);
    std::free(slots_);
}

size_t LiveSet::HomeSlot(uintptr_t region, size_t slots) {
    return size_t((region * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}

// Must predict just what NewLeaf and Grow will add to cost_, because the allocator checks its
// ceiling with this figure before inserting.
int64_t LiveSet::GrowthFor(const void* p) const {
    if (FindLeaf(RegionOf(p))) return 0;
    return leafCost_ + (NeedsGrowth() ? int64_t(NextCapacity() - cap_) * int64_t(sizeof(Leaf*)) : 0);
}

bool LiveSet::Contains(const void* p) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    // Bit() drops the low four address bits, so without this test a pointer 8 bytes into a block
    // would match the block's own bit.
    if (a & (kGranule - 1)) return false;
    const Leaf* leaf = FindLeaf(a >> kRegionShift);
    return leaf && (leaf->bits[Word(a)] & Bit(a)) != 0;
}

bool LiveSet::Insert(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    Leaf* leaf = FindLeaf(a >> kRegionShift);
    if (!leaf && !(leaf = NewLeaf(a >> kRegionShift))) return false;
    leaf->bits[Word(a)] |= Bit(a);
    // Counts even when the bit was already set, so inserting a block twice would keep the leaf
    // after its last block went.
    ++leaf->count;
    return true;
}

void LiveSet::Erase(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    Leaf* leaf = FindLeaf(a >> kRegionShift);
    leaf->bits[Word(a)] &= ~Bit(a);
    if (--leaf->count == 0) FreeLeaf(leaf);
}

LiveSet::Leaf* LiveSet::FindLeaf(uintptr_t region) const {
    if (last_ && last_->region == region) return last_;
    if (!cap_) return nullptr;
    // Ends without a bound on i because growth at half load leaves empty slots: with 64 slots, the
    // 33rd leaf doubles the table first.
    for (size_t i = Home(region);; i = (i + 1) & (cap_ - 1)) {
        Leaf* leaf = slots_[i];
        if (!leaf) return nullptr;
        if (leaf->region == region) return last_ = leaf;
    }
}

LiveSet::Leaf* LiveSet::NewLeaf(uintptr_t region) {
    if (NeedsGrowth() && !Grow()) return nullptr;
    auto* leaf = static_cast<Leaf*>(std::calloc(1, sizeof(Leaf)));
    if (!leaf) return nullptr;
    leaf->region = region;
    Place(leaf);
    ++count_;
    cost_ += leafCost_;
    return last_ = leaf;
}

void LiveSet::FreeLeaf(Leaf* leaf) {
    // Backward shift: a later leaf of the same probe run moves into the gap unless its home lies
    // after the gap (it would then be found before it), so that no gap hides one.
    const size_t mask = cap_ - 1;
    size_t gap = Home(leaf->region);
    while (slots_[gap] != leaf) gap = (gap + 1) & mask;
    for (size_t j = (gap + 1) & mask; slots_[j]; j = (j + 1) & mask) {
        // Compares distances from slot j, wrapped by the mask, back to its home and to the gap.
        // With the gap at 5 and j at 6, a leaf with home 5 moves (1 >= 1) and one with home 6
        // stays (0 < 1).
        if (((j - Home(slots_[j]->region)) & mask) >= ((j - gap) & mask)) {
            slots_[gap] = slots_[j];
            gap = j;
        }
    }
    slots_[gap] = nullptr;
    --count_;
    if (last_ == leaf) last_ = nullptr;
    cost_ -= leafCost_;
    std::free(leaf);
}

void LiveSet::Place(Leaf* leaf) {
    size_t i = Home(leaf->region);
    while (slots_[i]) i = (i + 1) & (cap_ - 1);
    slots_[i] = leaf;
}

bool LiveSet::Grow() {
    const size_t newCap = NextCapacity();
    auto** fresh = static_cast<Leaf**>(std::calloc(newCap, sizeof(Leaf*)));
    if (!fresh) return false;
    Leaf** old = slots_;
    const size_t oldCap = cap_;
    slots_ = fresh;
    cap_ = newCap;
    // Homes depend on cap_, so the new table and capacity must be in place before the leaves are
    // placed again.
    for (size_t i = 0; i < oldCap; ++i)
        if (old[i]) Place(old[i]);
    std::free(old);
    cost_ += int64_t(newCap - oldCap) * int64_t(sizeof(Leaf*));
    return true;
}

}  // namespace MemoryManager
