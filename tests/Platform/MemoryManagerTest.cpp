// What the memory ceiling counts (MemoryManager::InUse) comes back whole when blocks go, the
// set of live blocks tells ours from any other address, and the heap keeps its free top.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/LiveSet.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int64_t kMapped = 40 << 20;  // past the size blocks are mapped on their own from

struct CostCase {
    const char* name;
    int64_t size;     // the block made
    int64_t resized;  // what a MEM_REALLOC makes of it (0: none)
    bool moves;       // the resize is to move it
};

// Each case runs twice: the first run grows the manager's own tables (kept for later blocks),
// the second is measured.
TEST(MemoryManagerCost, InUseComesBackAfterFreesAndMovingResizes) {
    const CostCase cases[] = {
        {"small", 24, 0, false},
        {"mapped", kMapped, 0, false},
        {"small moved by growth", 24, 4096, true},
        {"small moved into a mapping", 100, kMapped, true},
        {"mapped grown", kMapped, kMapped * 2, false},
    };
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int run = 0; run < 2; ++run) {
            const int64_t before = MemoryManager::InUse();
            std::vector<void*> held;
            void* p = nullptr;
            // Where the heap lets a block grow in place, another try with a block held right
            // behind the next one.
            for (int attempt = 0; attempt < 64; ++attempt) {
                p = MEM_ALLOC(c.size, false);
                ASSERT_NE(p, nullptr);
                if (c.moves) held.push_back(MEM_ALLOC(24, false));
                EXPECT_GE(MemoryManager::InUse(), before + c.size);
                if (!c.resized) break;
                void* q = MEM_REALLOC_UNCLEARED(p, c.resized);
                ASSERT_NE(q, nullptr);
                EXPECT_TRUE(MemoryManager::IsManaged(q));
                EXPECT_GE(MemoryManager::InUse(), before + c.resized);
                const bool moved = q != p;
                if (moved) EXPECT_FALSE(MemoryManager::IsManaged(p));
                p = q;
                if (moved || !c.moves) break;
                held.push_back(p);
                p = nullptr;
            }
            ASSERT_NE(p, nullptr) << "the block never moved";
            for (void* h : held) MEM_FREE(h);
            MEM_FREE(p);
            if (run == 1) EXPECT_EQ(MemoryManager::InUse(), before);
        }
    }
}

// Blocks side by side, in a fresh region of addresses (a mapped block), and gone: only the
// start of a live block is ours.
TEST(MemoryManagerCost, OnlyTheStartOfALiveBlockIsOurs) {
    std::vector<char*> row;
    for (int i = 0; i < 64; ++i) row.push_back(static_cast<char*>(MEM_ALLOC(16 + i % 3 * 16, false)));
    auto* mapped = static_cast<char*>(MEM_ALLOC(kMapped, false));
    auto* gone = static_cast<char*>(MEM_ALLOC(48, false));
    MEM_FREE(gone);
    char local[32];
    struct Address {
        const char* name;
        const void* p;
        bool ours;
    };
    const Address cases[] = {
        {"first of the row", row[0], true},
        {"last of the row", row[63], true},
        {"mapped", mapped, true},
        {"inside a block, at a 16-byte step", row[10] + 16, false},
        {"inside a block, off the step", row[10] + 1, false},
        {"a block's header", row[10] - MemoryManager::kHeaderSize, false},
        {"inside the mapped block", mapped + (1 << 20), false},
        {"a block freed", gone, false},
        {"the stack", local, false},
        {"null", nullptr, false},
    };
    for (const Address& a : cases) EXPECT_EQ(MemoryManager::IsManaged(a.p), a.ours) << a.name;
    // Every 16-byte step inside blocks of 2 KB filled with what looks like a block's header,
    // which span two words of 64 bits of the set (a bit for each 16 bytes): one starting in
    // the first half of its word, one in the second.
    std::vector<char*> wide;
    bool half[2] = {false, false};
    for (int i = 0; i < 64 && !(half[0] && half[1]); ++i) {
        wide.push_back(static_cast<char*>(MEM_ALLOC(2048 + 16 * i, false)));
        const uint32_t header[4] = {16, MemoryManager::kGuard1, MemoryManager::kGuard2, 0};
        for (int at = 0; at < 2048; at += 16) std::memcpy(wide.back() + at, header, sizeof header);
        half[(reinterpret_cast<uintptr_t>(wide.back()) / 16 & 63) >= 32] = true;
    }
    EXPECT_TRUE(half[0] && half[1]);
    for (char* w : wide) {
        EXPECT_TRUE(MemoryManager::IsManaged(w));
        for (int at = 16; at < 2048; at += 16) EXPECT_FALSE(MemoryManager::IsManaged(w + at)) << at;
    }
    for (char* w : wide) MEM_FREE(w);
    const int64_t rejected = MemoryManager::RejectedFrees();
    MEM_FREE(row[10] + 16);
    MEM_FREE(mapped + (1 << 20));
    EXPECT_EQ(MemoryManager::RejectedFrees(), rejected + 2);
    EXPECT_TRUE(MemoryManager::IsManaged(row[10]));
    for (char* p : row) MEM_FREE(p);
    MEM_FREE(mapped);
    EXPECT_FALSE(MemoryManager::IsManaged(row[0]));
    EXPECT_FALSE(MemoryManager::IsManaged(mapped));
}

// The heap keeps the free top a frame's working memory leaves (the graphics driver frees its
// memory every frame; given back, the next frame faults it all in again), and blocks of up to
// 32 MB come from the heap. The sanitizer's allocator takes the C library's place and has no
// such policy: there is nothing to measure.
TEST(MemoryManagerHeap, TheFreeTopStaysAndLargeBlocksStayInTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator replaces the heap whose policy this checks";
#else
    malloc_trim(0);  // no free top left for the blocks below to come from
    const size_t mapped0 = mallinfo2().hblkhd;
    void* texture = MEM_ALLOC(16 << 20, false);
    EXPECT_EQ(mallinfo2().hblkhd, mapped0) << "a 16 MB block was mapped on its own";
    void* huge = MEM_ALLOC(kMapped, false);
    EXPECT_GE(mallinfo2().hblkhd, mapped0 + size_t(kMapped)) << "a 40 MB block stayed in the heap";
    MEM_FREE(huge);
    EXPECT_EQ(mallinfo2().hblkhd, mapped0) << "a mapped block was not given back";
    MEM_FREE(texture);

    std::vector<void*> frame;
    for (int i = 0; i < 256; ++i) frame.push_back(std::malloc(64 << 10));  // 16 MB in the heap
    const size_t arena = mallinfo2().arena;
    for (void* p : frame) std::free(p);
    EXPECT_GE(mallinfo2().arena + (1 << 20), arena) << "the free top went back to the system";
#endif
}

}  // namespace

// Leaves whose megabytes share a home slot sit one after another in the set's table; taking
// one out must move the later ones of the run up, or a lookup stops at the gap and a live
// block reads as foreign. The runs are built on purpose from addresses alone (the set reads
// nothing at them): a first leaf emptied ahead of the rest, one in the middle, and a run that
// wraps past the table's last slot, with a leaf of the next home in each.
TEST(MemoryManagerLiveSet, EveryBlockAfterAFreedLeafIsStillFound) {
    using MemoryManager::LiveSet;
    constexpr size_t kSlots = LiveSet::kFirstSlots;
    // Megabytes of address by their home slot in the first table (few enough leaves that it
    // does not grow), from a high base that no real block of this test is in.
    static constexpr uintptr_t kBase = uintptr_t(1) << 40 >> LiveSet::kRegionShift;
    auto sharing = [](size_t home, size_t n) {
        std::vector<uintptr_t> regions;
        for (uintptr_t r = kBase; regions.size() < n; ++r)
            if (LiveSet::HomeSlot(r, kSlots) == home) regions.push_back(r);
        return regions;
    };
    auto at = [](uintptr_t region, uintptr_t offset) {
        return reinterpret_cast<const void*>((region << LiveSet::kRegionShift) + offset);
    };
    struct Run {
        const char* name;
        size_t home;
        size_t emptied;  // which of the run's leaves loses its block
    };
    const Run runs[] = {{"the first emptied", 5, 0}, {"one in the middle emptied", 20, 1}, {"wrapping past the last slot", kSlots - 1, 0}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        LiveSet set;
        std::vector<uintptr_t> regions = sharing(run.home, 3);
        regions.push_back(sharing((run.home + 1) % kSlots, 1)[0]);  // its home is taken by the run
        for (uintptr_t r : regions) {
            ASSERT_TRUE(set.Insert(at(r, 16)));
            ASSERT_TRUE(set.Insert(at(r, 4096)));
        }
        set.Erase(at(regions[run.emptied], 16));
        set.Erase(at(regions[run.emptied], 4096));
        for (size_t i = 0; i < regions.size(); ++i) {
            // (A block lost here would fail its erasing below: the run stops.)
            ASSERT_EQ(set.Contains(at(regions[i], 16)), i != run.emptied) << i;
            ASSERT_EQ(set.Contains(at(regions[i], 4096)), i != run.emptied) << i;
            EXPECT_FALSE(set.Contains(at(regions[i], 32))) << i;
        }
        // And the rest go the same way, each found until it goes.
        for (size_t i = 0; i < regions.size(); ++i) {
            if (i == run.emptied) continue;
            set.Erase(at(regions[i], 16));
            set.Erase(at(regions[i], 4096));
            for (size_t k = i + 1; k < regions.size(); ++k)
                if (k != run.emptied) ASSERT_TRUE(set.Contains(at(regions[k], 16))) << i << " " << k;
        }
        EXPECT_EQ(set.Cost(), int64_t(kSlots * sizeof(void*)));
    }
}
