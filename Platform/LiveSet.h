// The set of the memory manager's live blocks, so that telling ours from a foreign pointer never
// reads memory in front of a pointer we did not hand out: a bit for each 16 bytes of address
// (every block starts on such a boundary), in one leaf for each megabyte of address that holds
// the start of a live block, and an open-addressed table from megabytes to their leaves. Blocks
// made one after another sit side by side in the heap, so their bits share a cache line, where a
// hash of each address would cost a miss per block made and freed (a room of 50,000 instances
// makes and frees two blocks for each). A leaf goes with its last block, so that what the set
// costs comes back with the blocks: a leaf per megabyte of heap, a few bytes in a thousand.
// Only addresses are worked on: nothing at them is read.
#pragma once
#include <cstddef>
#include <cstdint>

namespace MemoryManager {

class LiveSet {
public:
    LiveSet();
    ~LiveSet();
    LiveSet(const LiveSet&) = delete;
    LiveSet& operator=(const LiveSet&) = delete;

    // What the set grows by to hold the block at p (a leaf and the table's growth for it).
    int64_t GrowthFor(const void* p) const;
    // What the set takes from the heap now, at what the heap takes for each of its blocks.
    int64_t Cost() const { return cost_; }

    bool Contains(const void* p) const;
    // Inserts a block not in the set; false (the set as it was) without memory for its leaf.
    bool Insert(const void* p);
    // Takes out a block in the set.
    void Erase(const void* p);

    // The table slot a megabyte of address is looked up from first, for a table of `slots`
    // (a power of two): for building runs of leaves that share it.
    static size_t HomeSlot(uintptr_t region, size_t slots);
    static constexpr int kRegionShift = 20;
    static constexpr size_t kFirstSlots = 64;

private:
    static constexpr uintptr_t kGranule = 16;
    static constexpr size_t kLeafWords = (size_t(1) << kRegionShift) / kGranule / 64;
    struct Leaf {
        uint64_t bits[kLeafWords];
        uintptr_t region;
        int64_t count;
    };

    static uintptr_t RegionOf(const void* p) { return reinterpret_cast<uintptr_t>(p) >> kRegionShift; }
    static size_t Word(uintptr_t a) { return (a & ((uintptr_t(1) << kRegionShift) - 1)) / kGranule / 64; }
    static uint64_t Bit(uintptr_t a) { return uint64_t(1) << ((a / kGranule) & 63); }
    size_t Home(uintptr_t region) const { return HomeSlot(region, cap_); }

    Leaf* FindLeaf(uintptr_t region) const;
    bool NeedsGrowth() const { return (count_ + 1) * 2 > cap_; }
    size_t NextCapacity() const { return cap_ ? cap_ * 2 : kFirstSlots; }
    Leaf* NewLeaf(uintptr_t region);
    void FreeLeaf(Leaf* leaf);
    void Place(Leaf* leaf);
    bool Grow();

    const int64_t leafCost_;
    int64_t cost_ = 0;
    Leaf** slots_ = nullptr;
    size_t cap_ = 0, count_ = 0;
    mutable Leaf* last_ = nullptr;  // the leaf found last: blocks come and go in runs
};

}  // namespace MemoryManager
