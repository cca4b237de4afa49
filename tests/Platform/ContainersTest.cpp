/*
 * Checks the project's containers for what they delete, in which order, and what they hold
 * afterwards. Tracked objects log their ids when destroyed, and the fixture compares the memory
 * manager's totals before and after each test. The containers are locals of the test bodies, so
 * their destructors have already run when the totals are compared. Tests that lend stack objects
 * to a container read the log before the scope ends, because those objects log themselves too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Files/Base/TStringList.h"
#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_MEMORY.h"
#include "Files/Platform/cARRAY_STRUCTURE.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Platform/SLinkedList.h"

namespace {

// Counts its deletions so that double or missing deletes show.
struct Tracked {
    explicit Tracked(int id) : id(id) {}
    virtual ~Tracked() { deleted.push_back(id); }
    int id;
    static std::vector<int> deleted;
};
std::vector<int> Tracked::deleted;

class Containers : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is static, and stack objects of an earlier test add their ids as that test's
        // scope closes, after its last check.
        Tracked::deleted.clear();
        // A baseline rather than zero, so blocks that were alive before the test do not count
        // against it.
        bytes0 = MemoryManager::TotalBytes();
        blocks0 = MemoryManager::BlockCount();
    }
    void TearDown() override {
        EXPECT_EQ(MemoryManager::TotalBytes(), bytes0);
        EXPECT_EQ(MemoryManager::BlockCount(), blocks0);
    }
    int64_t bytes0 = 0, blocks0 = 0;
};

}  // namespace

TEST_F(Containers, OwningArrayDeletesWhatItDrops) {
    cARRAY_CLASS<Tracked> a;
    EXPECT_TRUE(a.SetLength(0));  // empty stays empty
    EXPECT_EQ(a.items, nullptr);
    ASSERT_TRUE(a.SetLength(2));
    a[0] = new Tracked(1);
    a[1] = new Tracked(2);
    ASSERT_TRUE(a.SetLength(5));
    EXPECT_EQ(a[0]->id, 1);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(a[i], nullptr);
    a[4] = new Tracked(5);
    ASSERT_TRUE(a.SetLength(2));  // shrinking deletes the cut-off object
    EXPECT_EQ(Tracked::deleted, std::vector<int>({5}));
    EXPECT_EQ(a.count, 2);
    // A negative length is refused and must leave the array as it was.
    EXPECT_FALSE(a.SetLength(-1));
    EXPECT_EQ(a.count, 2);
    a.SetLength(0);
    // The two survivors go in index order, 1 before 2, behind the 5 logged by the earlier shrink.
    EXPECT_EQ(Tracked::deleted, std::vector<int>({5, 1, 2}));
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.count, 0);
}

TEST_F(Containers, BorrowingArrayDeletesNothing) {
    Tracked t(7);
    {
        cARRAY_CLASS_NO_DELETE<Tracked> a;
        a.SetLength(3);
        a[1] = &t;
        // Drops slot 1 while it still holds &t, so regrowing would show a stale pointer if the
        // slot were not nulled.
        a.SetLength(1);
        a.SetLength(3);
        EXPECT_EQ(a[1], nullptr);  // regrown slots are null
        // Left in place on purpose: the array's destructor meets a non-null slot and must not
        // delete it.
        a[2] = &t;
    }
    EXPECT_TRUE(Tracked::deleted.empty());
}

TEST_F(Containers, MemoryArrayFreesDroppedBlocks) {
    cARRAY_MEMORY<char> names;
    names.SetLength(3);
    // A separate block for each slot, since the array frees them one by one.
    for (int i = 0; i < 3; ++i) names[i] = MEM_STRDUP("name");
    names.SetLength(1);  // frees two names: the teardown check counts them
    EXPECT_STREQ(names[0], "name");
    names.Clear();
    EXPECT_EQ(names.count, 0);
}

TEST_F(Containers, StructureArrayKeepsRecordsAndZeroesNewOnes) {
    struct Rec { int32_t a; double b; };
    cARRAY_STRUCTURE<Rec> r;
    r.SetLength(2);
    r[1] = {3, 4.5};
    r.SetLength(4);
    EXPECT_EQ(r[1].a, 3);
    EXPECT_EQ(r[1].b, 4.5);
    EXPECT_EQ(r[3].a, 0);
    EXPECT_EQ(r[3].b, 0.0);
    r.SetLength(2);
    EXPECT_EQ(r[1].a, 3);
}

TEST_F(Containers, HashKeepsDuplicatesInInsertionOrder) {
    Hash<Tracked> h(512);
    // The mask is the bucket count less one, so 512 buckets give 511.
    EXPECT_EQ(h.Mask(), 511);
    auto* first = new Tracked(1);
    auto* second = new Tracked(2);
    h.Insert(5, first);
    h.Insert(5, second);
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Find(5), first);
    EXPECT_EQ(h.Find(6), nullptr);
    // Deleting by key takes one entry, the oldest. The second object then answers for key 5, and a
    // third delete finds nothing.
    EXPECT_TRUE(h.Delete(5, kDeleteObject));
    EXPECT_EQ(Tracked::deleted, std::vector<int>({1}));
    EXPECT_EQ(h.Find(5), second);
    EXPECT_TRUE(h.Delete(5, kDeleteObject));
    EXPECT_FALSE(h.Delete(5, kDeleteObject));
    EXPECT_EQ(h.Count(), 0);
}

TEST_F(Containers, HashIteratesBucketsUpwardAndChainsInOrder) {
    Hash<Tracked> h(512);
    Tracked a(100000), b(100512), c(3), d(-1);
    // The bucket is the key's low nine bits: 100000 = 195 * 512 + 160, and 100512 is exactly 512
    // more, so the two share a chain. For -1 all bits are set, which gives 511.
    h.Insert(100000, &a);  // bucket 160
    h.Insert(3, &c);       // bucket 3
    h.Insert(100512, &b);  // bucket 160 again, behind a
    h.Insert(-1, &d);      // bucket 511
    std::vector<int> seen;
    Hash<Tracked>::Iterator it(&h);
    for (Tracked* v = it.First(); it.Valid(); v = it.Next()) seen.push_back(v->id);
    EXPECT_EQ(seen, std::vector<int>({3, 100000, 100512, -1}));
    // Stepping on after the end keeps returning null.
    EXPECT_EQ(it.Next(), nullptr);

    // Deleting the entry the iterator stood on after advancing keeps the walk intact.
    seen.clear();
    for (Tracked* v = it.First(); v;) {
        // The key must be read before Next, which moves the iterator on to another entry.
        int key = it.Key();
        seen.push_back(v->id);
        v = it.Next();
        h.Delete(key, kDeleteNone);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(h.Count(), 0);
    EXPECT_TRUE(Tracked::deleted.empty());  // stack objects are borrowed
}

TEST_F(Containers, HashRehashKeepsEveryEntryAndTheOrderOfRepeatedKeys) {
    // Four buckets for 64 entries makes long chains, 16 entries in each, which the rehash has to
    // split without swapping equal keys.
    Hash<Tracked> h(4);
    std::vector<std::unique_ptr<Tracked>> values;
    for (int i = 0; i < 64; ++i) {
        values.push_back(std::make_unique<Tracked>(i));
        // Keys 0..31, each twice: the second entry of a key must stay behind the first.
        h.Insert(i % 32, values.back().get());
    }
    ASSERT_TRUE(h.Rehash(33));  // rounded up to 64
    EXPECT_EQ(h.Mask(), 63);
    EXPECT_EQ(h.Count(), 64);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(h.Find(k), values[k].get()) << k;
        // Matches key and pointer together. Values k and k + 32 share key k, so removing the first
        // must uncover the second.
        EXPECT_TRUE(h.DeleteValue(k, values[k].get(), kDeleteNone));
        EXPECT_EQ(h.Find(k), values[k + 32].get()) << k;
    }
    EXPECT_EQ(h.Find(32), nullptr);
    EXPECT_EQ(h.Count(), 32);
    // The vector owns the objects, so the table only lets go of its pointers.
    h.Clear(kDeleteNone);
    // A lazy table that never took its buckets only changes its size.
    Hash<Tracked> lazy(4, true);
    ASSERT_TRUE(lazy.Rehash(1024));
    EXPECT_EQ(lazy.Mask(), 1023);
    Tracked t(1);
    // With the new mask this key lands in bucket 100000 & 1023 = 672, which the original four
    // buckets would not have had.
    lazy.Insert(100000, &t);
    EXPECT_EQ(lazy.Find(100000), &t);
    lazy.Clear(kDeleteNone);
}

TEST_F(Containers, HashClearReleasesByMode) {
    Hash<char> blocks(128);
    // With 128 buckets, keys 0 to 43 share theirs with two others and the rest with one, so Clear
    // has to free whole chains and not just their heads.
    for (int i = 0; i < 300; ++i) blocks.Insert(i, MEM_STRDUP("x"));
    blocks.Clear(kDeleteMemory);
    EXPECT_EQ(blocks.Count(), 0);
    EXPECT_EQ(blocks.Find(1), nullptr);
    Hash<Tracked> objs(3);  // not a power of two: rounded up
    EXPECT_EQ(objs.Mask(), 3);
    objs.Insert(1, new Tracked(1));
    objs.Insert(2, new Tracked(2));
    objs.Clear(kDeleteObject);
    EXPECT_EQ(Tracked::deleted, std::vector<int>({2, 1}));  // last bucket first
}

TEST_F(Containers, LinkedListAppendRemoveClear) {
    SLinkedList<Tracked> l;
    auto* a = new Tracked(1);
    auto* b = new Tracked(2);
    auto* c = new Tracked(3);
    l.Append(a);
    // Taking out the only node has to reset both ends, or the next Append would link to a removed
    // node.
    EXPECT_TRUE(l.Remove(a));
    EXPECT_EQ(l.head, nullptr);
    EXPECT_EQ(l.tail, nullptr);
    EXPECT_EQ(l.count, 0);
    l.Append(a);
    l.Append(b);
    l.Append(c);
    EXPECT_TRUE(l.Remove(b, kDeleteObject));
    EXPECT_FALSE(l.Remove(b));
    // Both directions must bridge the gap left by b: forward from a to c, and back from c to a.
    EXPECT_EQ(l.head->next->value, c);
    EXPECT_EQ(l.tail->prev->value, a);
    l.Clear(kDeleteObject);
    // 2 comes from the single removal, then Clear goes from head to tail with 1 and 3.
    EXPECT_EQ(Tracked::deleted, std::vector<int>({2, 1, 3}));
    EXPECT_EQ(l.count, 0);
}

// A value listed more than once leaves from its first node first; removals in any order find
// their node at once (200,000 taken out from the middle outwards).
TEST_F(Containers, LinkedListRemovesTheFirstOfRepeatsAndFindsNodesWithoutAWalk) {
    int v[3] = {0, 1, 2};
    SLinkedList<int> l;
    for (int* p : {&v[0], &v[1], &v[0], &v[2], &v[0]}) l.Append(p);
    auto order = [&] {
        std::vector<int> out;
        for (auto* n = l.head; n; n = n->next) out.push_back(*n->value);
        return out;
    };
    EXPECT_TRUE(l.Remove(&v[0]));
    EXPECT_EQ(order(), (std::vector<int>{1, 0, 2, 0}));
    EXPECT_TRUE(l.Remove(&v[0]));
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 0}));
    EXPECT_TRUE(l.Remove(&v[0]));
    EXPECT_FALSE(l.Remove(&v[0]));
    EXPECT_EQ(order(), (std::vector<int>{1, 2}));
    l.Clear(kDeleteNone);
    // Clear must also forget where its nodes were, or this lookup would find one that is gone.
    EXPECT_FALSE(l.Remove(&v[1]));

    constexpr int kCount = 200000;
    std::vector<int> many(kCount);
    for (int& x : many) l.Append(&x);
    const auto start = std::chrono::steady_clock::now();
    // Starts with items 100000 and 99999 and ends with 199999 and 0. The targets stay in the
    // middle of what remains, so searching from either end would visit about 10 billion nodes in
    // total.
    for (int k = 0; k < kCount / 2; ++k) {
        ASSERT_TRUE(l.Remove(&many[size_t(kCount / 2 + k)]));
        ASSERT_TRUE(l.Remove(&many[size_t(kCount / 2 - 1 - k)]));
    }
    // The limit is generous, meant to tell direct lookup from a walk and not to measure speed.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.head, nullptr);
}

TEST_F(Containers, StringListGetAndReuseAfterClear) {
    // One array holding two strings: "one" and its terminator fill four units, so kText + 4 is the
    // start of "two". The checks compare addresses, not text.
    static const char16_t kText[] = u"one\0two";
    TStringList<> s;
    s.Add(kText);
    s.Add(kText + 4);
    EXPECT_EQ(s.Get(1), kText + 4);
    EXPECT_EQ(s.Get(2), nullptr);
    EXPECT_EQ(s.Get(-1), nullptr);
    s.Clear();
    EXPECT_EQ(s.Get(0), nullptr);
    s.Add(kText);  // adding after a clear must not reach a freed node
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.Get(0), kText);
}
