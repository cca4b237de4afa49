// The ds structures on their own: value rules, each structure's operations and their text forms,
// hostile texts included.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/CRC.h"
#include "Platform/MemoryManager.h"

namespace {

// A value that owns its text for the length of a test.
struct V {
    DsValue v{VALUE_REAL, 0, nullptr, 0};
    V() = default;
    V(double d) { v.val = d; }
    V(const char* s) {
        v.kind = VALUE_STRING;
        v.str = s ? MEM_STRDUP(s) : nullptr;
    }
    V(const V& o) { DsValue_Copy(&v, &o.v); }
    V& operator=(const V& o) {
        DsValue_Copy(&v, &o.v);
        return *this;
    }
    ~V() { DsValue_Release(&v); }
    const DsValue* operator&() const { return &v; }
};
V Absent() {
    V a;
    a.v.kind = VALUE_STRING;
    return a;
}

// A value as a test reads it: "r:<real>", "s:<text>" or "s:<absent>".
std::string Show(const DsValue* v) {
    if (!v) return "none";
    if (v->kind == VALUE_STRING) return v->str ? "s:" + std::string(v->str) : "s:<absent>";
    char buf[64];
    std::snprintf(buf, sizeof buf, "r:%.17g", v->val);
    return buf;
}

std::string Take(char* text) {
    std::string s = text ? text : "<null>";
    MEM_FREE(text);
    return s;
}

std::vector<std::string> Items(const CDS_List& l) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < l.Size(); ++i) out.push_back(Show(l.Get(i)));
    return out;
}

void Fill(CDS_List& l, const std::vector<V>& values) {
    for (const V& v : values) l.Add(&v);
}

class DsTest : public ::testing::Test {
protected:
    void TearDown() override { DsValue_SetPrecision(1e-08); }
};

// ---------------------------------------------------------------- values

TEST_F(DsTest, CompareFollowsPrecisionSinglePrecisionAndKinds) {
    struct Row {
        double precision;
        V a, b;
        int expected;
    } rows[] = {
        {-0.5, 1.0, 1.4, 0},             // the precision is the absolute value
        {-0.5, 1.0, 1.5, -1},            // 0.5 is not greater than 0.5
        {1e-08, 0.1, 0.1, 0},
        {1e-08, 0.5, 0.5000001, -1},     // about 1.2e-07 apart in single precision
        {1e-08, 100000000.0, 100000001.0, 0},
        {1e-08, 1.0, 1.00000001, 0},
        {0, 3.0, 3.0, 1},                // strict: nothing is equal at precision 0
        {1e-08, 2.0, 1.0, 1},
        {1e-08, "B", "a", -1},
        {1e-08, "a", "B", 1},
        {1e-08, "", "", 0},
        {1e-08, "\xC3\xA9", "z", 1},     // bytes compare unsigned
        {1e-08, Absent(), Absent(), 1},
        {1e-08, Absent(), "", 1},
        {1e-08, 3.0, "3", 1},
        {1e-08, "3", 3.0, 1},
        {1e-08, 1e300, 1e300, 1},        // beyond single precision both are infinite
    };
    for (const Row& r : rows) {
        DsValue_SetPrecision(r.precision);
        EXPECT_EQ(DsValue_Compare(&r.a, &r.b), r.expected) << Show(&r.a) << " vs " << Show(&r.b) << " at " << r.precision;
    }
    V marked(4.0);
    marked.v.kind = static_cast<int32_t>(0x80000000u);
    V four(4.0);
    EXPECT_EQ(DsValue_Compare(&marked, &four), 1);
    EXPECT_EQ(DsValue_GetPrecision(), 1e-08);
}

TEST_F(DsTest, OperateSetsAddsAndMultipliesAcrossKinds) {
    struct Row {
        int op;
        V dst, src;
        std::string expected;
    } rows[] = {
        {1, 7.0, "cd", "s:cd"},
        {1, "ab", 5.0, "r:5"},
        {1, "ab", Absent(), "s:<absent>"},
        {2, 2.0, 3.0, "r:5"},
        {2, "ab", "cd", "s:abcd"},
        {2, Absent(), "cd", "s:cd"},
        {2, "ab", 5.0, "r:5"},
        {2, 5.0, "x", "s:x"},
        {3, 2.0, 3.0, "r:6"},
        {3, "ab", 2.0, "s:ab"},
        {3, 2.0, "x", "r:2"},
        {4, 2.0, 3.0, "r:2"},
    };
    for (Row& r : rows) {
        DsValue_Operate(r.op, &r.dst.v, &r.src);
        EXPECT_EQ(Show(&r.dst), r.expected) << "op " << r.op << " with " << Show(&r.src);
    }
    // A real stored over a text keeps the text block (the text forms write it); a text stored
    // over a real keeps the real.
    V cell("ab");
    V five(5.0);
    DsValue_Operate(1, &cell.v, &five);
    ASSERT_NE(cell.v.str, nullptr);
    EXPECT_STREQ(cell.v.str, "ab");
    V seven(7.0), cd("cd");
    DsValue_Operate(1, &seven.v, &cd);
    EXPECT_EQ(seven.v.val, 7.0);
}

TEST_F(DsTest, AddingTextsKeepsTheWholeJoinedText) {
    const std::string a(2000, 'a'), b(2000, 'b');
    V cell(a.c_str()), src(b.c_str());
    DsValue_Operate(2, &cell.v, &src);
    EXPECT_EQ(std::string(cell.v.str), a + b);
    DsValue_Operate(2, &cell.v, &cell.v);  // onto itself
    EXPECT_EQ(std::string(cell.v.str), a + b + a + b);
}

TEST_F(DsTest, HashIsTheComplementedCrcOfTextOrRealBytes) {
    struct Row {
        V v;
        uint32_t hash;
    } rows[] = {{"abc", 0xCADBBE3Du}, {"", 0xFFFFFFFFu}, {Absent(), 0xFFFFFFFFu}, {1.0, 0x3807EC16u},
                {"a", 0x174841BCu}, {"b", 0x8E411006u}, {"c", 0xF9462090u}};
    for (const Row& r : rows) EXPECT_EQ(DsValue_Hash(&r.v), r.hash) << Show(&r.v);
}

// The byte CRC of a real, worked out from its bytes (whatever way the map hashes it).
uint32_t CrcOfReal(double d) { return CRC_HashBuffer(&d, 8); }
double RealOfBits(uint64_t bits) { return std::bit_cast<double>(bits); }

TEST_F(DsTest, RealsWithoutLowBitsHashAsTheirBytes) {
    std::mt19937_64 rng(7);
    std::vector<double> reals = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, 1048575.0, 2097151.0, 1e300, 0.1,
                                 INFINITY, -INFINITY, std::nan(""), 4294967296.0, 2147483647.0, 1.0000000001};
    for (int i = 0; i < 2000; ++i) {
        const uint64_t r = rng();
        reals.push_back(RealOfBits(r & ~uint64_t(0xFFFFFFFF)));  // the low word zero
        reals.push_back(RealOfBits(r));
    }
    for (const double d : reals) {
        const V v(d);
        ASSERT_EQ(DsValue_Hash(&v), CrcOfReal(d)) << std::hex << std::bit_cast<uint64_t>(d);
    }
}

// ---------------------------------------------------------------- stack, queue, list

TEST_F(DsTest, EmptyStructuresGiveNothing) {
    CDS_Stack s;
    CDS_Queue q;
    CDS_List l;
    EXPECT_EQ(s.Pop(), nullptr);
    EXPECT_EQ(s.Top(), nullptr);
    EXPECT_FALSE(q.Dequeue(nullptr));
    EXPECT_EQ(q.Head(), nullptr);
    EXPECT_EQ(q.Tail(), nullptr);
    EXPECT_EQ(l.Get(0), nullptr);
    EXPECT_TRUE(s.Empty() && q.Empty() && l.Empty());
}

TEST_F(DsTest, StackIsLastInFirstOutAndGrowsBySixteen) {
    CDS_Stack s;
    for (int i = 0; i < 17; ++i) {
        V v(i);
        s.Push(&v);
    }
    EXPECT_EQ(s.Capacity(), 32);
    EXPECT_EQ(Show(s.Top()), "r:16");
    EXPECT_EQ(Show(s.Pop()), "r:16");
    EXPECT_EQ(s.Size(), 16);
    s.Clear();
    EXPECT_EQ(s.Capacity(), 0);
    V x("x");
    s.Push(&x);
    EXPECT_EQ(s.Capacity(), 16);
    EXPECT_EQ(Show(s.Top()), "s:x");
}

TEST_F(DsTest, QueueCompactsOnlyPastSixteenAndHalfTheTail) {
    auto filled = [](CDS_Queue& q, int n) {
        for (int i = 0; i < n; ++i) {
            V v(i);
            q.Enqueue(&v);
        }
    };
    CDS_Queue big;
    filled(big, 40);
    for (int i = 0; i < 17; ++i) big.Dequeue(nullptr);
    EXPECT_EQ(big.HeadIndex(), 17);  // 17 > 16 but not > 20
    big.Dequeue(nullptr);
    EXPECT_EQ(big.HeadIndex(), 18);
    V out;
    for (int i = 0; i < 3; ++i) big.Dequeue(&out.v);
    EXPECT_EQ(Show(&out), "r:20");
    EXPECT_EQ(big.HeadIndex(), 0);
    EXPECT_EQ(big.TailIndex(), 19);
    EXPECT_EQ(Show(big.Head()), "r:21");
    EXPECT_EQ(Show(big.Tail()), "r:39");

    CDS_Queue small;
    filled(small, 20);
    for (int i = 0; i < 17; ++i) small.Dequeue(nullptr);
    EXPECT_EQ(small.HeadIndex(), 0);
    EXPECT_EQ(small.TailIndex(), 3);
    EXPECT_EQ(small.Size(), 3);
    std::vector<std::string> rest;
    while (small.Dequeue(&out.v)) rest.push_back(Show(&out));
    EXPECT_EQ(rest, (std::vector<std::string>{"r:17", "r:18", "r:19"}));
}

TEST_F(DsTest, ListInsertReplaceDeleteAndFind) {
    CDS_List l;
    Fill(l, {1.0, 2.0, 3.0});
    V nine(9.0), ab("ab");
    l.Insert(3, &nine);   // at count appends
    l.Insert(5, &nine);   // past count: nothing
    l.Insert(-1, &nine);  // nothing
    l.Insert(0, &ab);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"s:ab", "r:1", "r:2", "r:3", "r:9"}));
    l.Replace(1, &ab);
    l.Replace(5, &nine);
    l.Delete(4);
    l.Delete(-1);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"s:ab", "s:ab", "r:2", "r:3"}));
    l.Delete(0);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"s:ab", "r:2", "r:3"}));
    V three(3.0), threeText("3"), nearly(3.0000000001);
    EXPECT_EQ(l.FindIndex(&threeText), -1);
    EXPECT_EQ(l.FindIndex(&nearly), 2);
    EXPECT_EQ(l.FindIndex(&ab), 0);
}

// The slots past a list's values are never read or freed: a deleted value's text moves down and
// its old slot is written whole by the next add, whether numbers or texts come after, across
// growth into large blocks, clears, copies and read-back texts. Checked against a plain model
// (the sanitizers catch a text freed twice or lost).
TEST_F(DsTest, ListsMatchAModelThroughEveryChangeAndGrowth) {
    std::mt19937 rng(4242);
    CDS_List l;
    std::vector<std::string> model;
    auto value = [&](int i) { return (rng() & 1) ? V(static_cast<double>(i)) : V(("t" + std::to_string(i)).c_str()); };
    for (int step = 0; step < 20000; ++step) {
        const uint32_t op = rng() % 100;
        const int n = static_cast<int>(model.size());
        if (op < 55) {
            const V v = value(step);
            l.Add(&v);
            model.push_back(Show(&v));
        } else if (op < 65) {
            const V v = value(step);
            const int at = static_cast<int>(rng() % static_cast<uint32_t>(n + 1));
            l.Insert(at, &v);
            model.insert(model.begin() + at, Show(&v));
        } else if (op < 85 && n > 0) {
            const int at = (rng() & 1) ? n - 1 : static_cast<int>(rng() % static_cast<uint32_t>(n));
            l.Delete(at);
            model.erase(model.begin() + at);
        } else if (op < 93 && n > 0) {
            const V v = value(step);
            const int at = static_cast<int>(rng() % static_cast<uint32_t>(n));
            l.Replace(at, &v);
            model[static_cast<size_t>(at)] = Show(&v);
        } else if (op < 95) {
            CDS_List copy;
            copy.Assign(&l);
            l.Clear();
            EXPECT_TRUE(l.Empty());
            l.Assign(&copy);
        } else if (op < 96) {
            CDS_List back;
            ASSERT_TRUE(back.ReadFromString(Take(l.WriteToString()).c_str()));
            l.Assign(&back);
        } else if (op < 97 && step % 3 == 0) {
            l.Clear();
            model.clear();
        }
        if (step % 997 == 0 || step == 19999) {
            ASSERT_EQ(Items(l), model) << "step " << step;
        }
    }
    // Numbers alone, past the size whose blocks are kept for the next list, then texts into
    // the slots they leave.
    CDS_List big;
    for (int i = 0; i < 10000; ++i) {
        const V v(i);
        big.Add(&v);
    }
    for (int i = 0; i < 5000; ++i) big.Delete(big.Size() - 1);
    for (int i = 0; i < 3; ++i) {
        const V t("x");
        big.Add(&t);
    }
    ASSERT_EQ(big.Size(), 5003);
    EXPECT_EQ(Show(big.Get(4999)), "r:4999");
    EXPECT_EQ(Show(big.Get(5002)), "s:x");
    EXPECT_EQ(big.Get(5003), nullptr);
    EXPECT_EQ(big.Get(-1), nullptr);
}

// A list that grows takes the largest block a dropped list left, up to several times what it
// asks: it fills that block without reaching past it, and gives it back whole for the next.
TEST_F(DsTest, ListsGrowIntoTheLargerBlocksDroppedListsLeave) {
    for (int round = 0; round < 3; ++round) {
        auto first = std::make_unique<CDS_List>();
        for (int i = 0; i < 60000; ++i) {
            const V v(i);
            first->Add(&v);
        }
        first.reset();
        // Texts and numbers, inserted and deleted on the way, across every size the kept
        // blocks span (the sanitizers catch a slot past the block or a text lost).
        CDS_List l;
        std::vector<std::string> model;
        for (int i = 0; i < 70000; ++i) {
            const V v = (i % 7 == 0) ? V(("t" + std::to_string(i)).c_str()) : V(static_cast<double>(i));
            if (i % 1000 == 999) {
                l.Insert(0, &v);
                model.insert(model.begin(), Show(&v));
                l.Delete(static_cast<int32_t>(model.size()) / 2);
                model.erase(model.begin() + static_cast<long>(model.size()) / 2);
            } else {
                l.Add(&v);
                model.push_back(Show(&v));
            }
        }
        ASSERT_EQ(Items(l), model) << "round " << round;
    }
}

TEST_F(DsTest, SortIsTheInsertionSortStepForStep) {
    struct Row {
        std::vector<V> in;
        bool ascending;
        std::vector<std::string> out;
    } rows[] = {
        {{3.0, 1.0, 2.0}, true, {"r:1", "r:2", "r:3"}},
        {{3.0, 1.0, 2.0}, false, {"r:3", "r:2", "r:1"}},
        {{1.0, 2.0, "a"}, true, {"s:a", "r:1", "r:2"}},
        {{"b", 1.0, "a"}, true, {"s:a", "r:1", "s:b"}},
        {{"b", 1.0, "a"}, false, {"s:b", "r:1", "s:a"}},
        // Equal reals: ascending keeps their order, descending reverses it.
        {{1.0, 1.000000001}, true, {"r:1", "r:1.0000000010000001"}},
        {{1.0, 1.000000001}, false, {"r:1.0000000010000001", "r:1"}},
    };
    for (Row& r : rows) {
        CDS_List l;
        Fill(l, r.in);
        l.Sort(r.ascending);
        EXPECT_EQ(Items(l), r.out);
    }
}

TEST_F(DsTest, ShuffleDrawsFromTheGameGenerator) {
    CDS_List l;
    Fill(l, {0.0, 1.0, 2.0, 3.0, 4.0, 5.0});
    Random_SetSeed(2101988);
    l.Shuffle();
    EXPECT_EQ(Items(l), (std::vector<std::string>{"r:5", "r:4", "r:2", "r:0", "r:3", "r:1"}));
    EXPECT_EQ(Random_GetSeed(), [] {
        uint32_t s = 2101988;
        for (int i = 0; i < 96; ++i) s = s * 214013u + 2531011u;
        return s;
    }());
}

TEST_F(DsTest, CopiesAreDeepAndACopyOntoItselfChangesNothing) {
    CDS_List l;
    Fill(l, {"x", 2.0});
    l.Assign(&l);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"s:x", "r:2"}));
    CDS_List c;
    c.Assign(&l);
    l.Clear();
    EXPECT_EQ(Items(c), (std::vector<std::string>{"s:x", "r:2"}));

    CDS_Stack s;
    V a("a");
    s.Push(&a);
    s.Assign(&s);
    EXPECT_EQ(Show(s.Top()), "s:a");

    // A full queue (tail at capacity) copies every element in order.
    CDS_Queue q;
    for (int i = 0; i < 16; ++i) {
        V v(i);
        q.Enqueue(&v);
    }
    q.Dequeue(nullptr);
    q.Assign(&q);
    CDS_Queue qc;
    qc.Assign(&q);
    EXPECT_EQ(qc.Size(), 15);
    EXPECT_EQ(Take(qc.WriteToString()), Take(q.WriteToString()));
    qc.Assign(nullptr);
    EXPECT_TRUE(qc.Empty());
}

// ---------------------------------------------------------------- map

std::vector<std::string> Keys(const CDS_Map& m) {
    std::vector<std::string> out;
    CDS_Map::Table::Iterator it(&m.Entries());
    for (CDS_MapEntry* e = it.First(); e; e = it.Next()) {
        const DsValue k = e->GetKey();
        out.push_back(Show(&k));
    }
    return out;
}

std::string KeyOf(const CDS_MapEntry* e) {
    if (!e) return "none";
    const DsValue k = e->GetKey();
    return Show(&k);
}

TEST_F(DsTest, MapIteratesBucketByBucketAndFindsNeighbours) {
    CDS_Map m;
    for (const char* k : {"a", "b", "c"}) {
        V key(k), value(1.0);
        EXPECT_TRUE(m.Add(&key, &value));
    }
    EXPECT_EQ(Keys(m), (std::vector<std::string>{"s:b", "s:c", "s:a"}));
    V a("a"), b("b"), c("c"), zz("zz");
    struct Row {
        const char* what;
        const CDS_MapEntry* got;
        const char* expected;
    } rows[] = {
        {"first", m.FindFirst(), "s:b"},          {"last", m.FindLast(), "s:a"},
        {"next b", m.FindNext(&b), "s:c"},        {"next c", m.FindNext(&c), "s:a"},
        {"next a", m.FindNext(&a), "none"},       {"next zz", m.FindNext(&zz), "none"},
        {"previous b", m.FindPrevious(&b), "none"}, {"previous a", m.FindPrevious(&a), "s:c"},
    };
    for (const Row& r : rows) EXPECT_EQ(KeyOf(r.got), r.expected) << r.what;
}

TEST_F(DsTest, MapKeysAreTheirHashes) {
    CDS_Map m;
    V one(1.0), oneText("1"), x("x"), y("y");
    EXPECT_TRUE(m.Add(&one, &x));
    EXPECT_TRUE(m.Add(&oneText, &y));  // a different hash
    EXPECT_FALSE(m.Add(&one, &y));     // kept the first value
    EXPECT_STREQ(m.Find(&one)->valueText, "x");
    EXPECT_FALSE(m.Replace(&x, &y));   // new: added
    EXPECT_TRUE(m.Replace(&x, &one));  // present: replaced
    const DsValue got = m.Find(&x)->GetValue();
    EXPECT_EQ(Show(&got), "r:1");
    V nearly(1.0000000001);
    EXPECT_EQ(m.FindNext(&nearly), nullptr);
    EXPECT_FALSE(m.Exists(&nearly));

    // A text whose bytes are those of a real has the real's hash: one key.
    const char bytes[] = "abcdefgh";
    double d;
    std::memcpy(&d, bytes, 8);
    V text(bytes), real(d);
    CDS_Map same;
    EXPECT_TRUE(same.Add(&text, &x));
    EXPECT_FALSE(same.Add(&real, &y));
    EXPECT_EQ(KeyOf(same.Find(&real)), "s:abcdefgh");
    same.Delete(&real);
    EXPECT_TRUE(same.Empty());
    same.Delete(&real);  // absent: harmless
}

TEST_F(DsTest, MapsTakeTheirBucketsOnlyWhenFilled) {
    // Ten thousand small maps (a decoded JSON text of small objects) must not each hold the
    // whole bucket array before they hold anything.
    V k("k");
    const int64_t before = MemoryManager::TotalBytes();
    std::vector<CDS_Map*> maps;
    for (int i = 0; i < 10000; ++i) maps.push_back(new CDS_Map());
    EXPECT_LT(MemoryManager::TotalBytes() - before, 1 << 20);
    maps[0]->Add(&k, &k);
    EXPECT_GE(MemoryManager::TotalBytes() - before, CDS_Map::kBuckets * 16);
    EXPECT_TRUE(maps[0]->Exists(&k));
    EXPECT_FALSE(maps[1]->Exists(&k));
    for (CDS_Map* m : maps) delete m;
    EXPECT_EQ(MemoryManager::TotalBytes(), before);
}

TEST_F(DsTest, LargeMapsFindEveryKeyAndKeepTheirOrder) {
    CDS_Map m, small;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) names.push_back("key" + std::to_string(i));
    for (const std::string& n : names) {
        V k(n.c_str()), v(static_cast<double>(n.size()));
        m.Add(&k, &v);
    }
    EXPECT_EQ(m.Size(), 3000);
    for (int i = 0; i < 3000; i += 2) {
        V k(names[static_cast<size_t>(i)].c_str());
        m.Delete(&k);
    }
    for (int i = 0; i < 3000; ++i) {
        V k(names[static_cast<size_t>(i)].c_str());
        EXPECT_EQ(m.Exists(&k), i % 2 == 1) << names[static_cast<size_t>(i)];
    }
    // The same keys added to a map that never grew large iterate the same way.
    for (int i = 1; i < 3000; i += 2) {
        V k(names[static_cast<size_t>(i)].c_str()), v(1.0);
        small.Add(&k, &v);
    }
    EXPECT_EQ(Keys(m), Keys(small));

    // Long keys and text values own blocks of their own; deleted entries' room is reused, and
    // copies, replacements and clearing free exactly what they should (the leak checker
    // watches).
    CDS_Map texts;
    const std::string pad(40, 'p');
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 200; ++i) {
            V k((pad + std::to_string(i)).c_str()), v(("value" + std::to_string(i)).c_str());
            texts.Add(&k, &v);
        }
        for (int i = 0; i < 200; i += 3) {
            V k((pad + std::to_string(i)).c_str()), v(static_cast<double>(i));
            texts.Replace(&k, &v);
        }
        for (int i = 0; i < 200; i += 2) {
            V k((pad + std::to_string(i)).c_str());
            texts.Delete(&k);
        }
    }
    EXPECT_EQ(texts.Size(), 100);
    V k7((pad + "7").c_str()), k9((pad + "9").c_str());
    EXPECT_STREQ(texts.Find(&k7)->valueText, "value7");
    EXPECT_EQ(texts.Find(&k9)->valueReal, 9.0);
    CDS_Map copy;
    copy.Assign(&texts);
    texts.Clear();
    EXPECT_EQ(copy.Size(), 100);
    EXPECT_STREQ(copy.Find(&k7)->keyText, k7.v.str);

    // A text naming one key twice keeps both entries; lookups find the first, and after it is
    // deleted the second.
    std::string text;
    for (int i = 0; i < 100; ++i) text += "0:" + std::to_string(40 + i % 10) + ":" + std::to_string(40 + i / 10) + ",";
    text += "0:40:3FF0";
    CDS_Map twice;
    twice.ReadFromString(text.c_str());
    EXPECT_EQ(twice.Size(), 101);
    V two(2.0);
    EXPECT_EQ(twice.Find(&two)->valueReal, 2.0);
    twice.Delete(&two);
    EXPECT_EQ(twice.Find(&two)->valueReal, 131072.0);  // the digits 41: exponent 0x410
}

// Large maps find real keys through an index of their own bits; the key is still its hash.
TEST_F(DsTest, LargeMapsOfRealKeysStillTellKeysByTheirHash) {
    const char bytes[] = "abcdefgh";
    double d;
    std::memcpy(&d, bytes, 8);
    V text(bytes), real(d), x("x"), y("y");
    for (const bool realFirst : {false, true}) {
        CDS_Map m;
        for (int i = 0; i < 200; ++i) {
            V k(static_cast<double>(i)), v(static_cast<double>(i));
            m.Add(&k, &v);
        }
        EXPECT_TRUE(m.Add(realFirst ? &real : &text, &x));
        EXPECT_FALSE(m.Add(realFirst ? &text : &real, &y)) << realFirst;
        const std::string first = realFirst ? Show(&real) : "s:abcdefgh";
        EXPECT_EQ(KeyOf(m.Find(&real)), first) << realFirst;
        EXPECT_EQ(KeyOf(m.Find(&text)), first) << realFirst;
        m.Delete(realFirst ? &text : &real);  // the other key of the hash deletes it
        EXPECT_FALSE(m.Exists(&real));
        EXPECT_FALSE(m.Exists(&text));
        EXPECT_TRUE(m.Add(&real, &y));
        EXPECT_STREQ(m.Find(&real)->valueText, "y");
        EXPECT_EQ(m.Size(), 201);
    }

    // 0 and -0, and NaN: keys by their bytes.
    CDS_Map z;
    for (int i = 1; i < 100; ++i) {
        V k(static_cast<double>(i));
        z.Add(&k, &k);
    }
    V zero(0.0), minusZero(-0.0), nan(std::nan("")), one(1.0);
    EXPECT_TRUE(z.Add(&zero, &x));
    EXPECT_TRUE(z.Add(&minusZero, &y));
    EXPECT_TRUE(z.Add(&nan, &x));
    EXPECT_FALSE(z.Add(&nan, &y));
    EXPECT_STREQ(z.Find(&nan)->valueText, "x");
    z.Delete(&zero);
    EXPECT_FALSE(z.Exists(&zero));
    EXPECT_STREQ(z.Find(&minusZero)->valueText, "y");
    EXPECT_EQ(z.Find(&one)->valueReal, 1.0);
}

// The real whose low word is zero and whose hash is h, found by solving the CRC's linear map
// over the high word bit by bit (independent of how the map undoes it).
double ShortRealNamedBy(uint32_t h) {
    const uint32_t base = CrcOfReal(0.0);
    uint32_t image[32], pre[32];
    for (int i = 0; i < 32; ++i) {
        image[i] = CrcOfReal(RealOfBits(uint64_t(1) << (32 + i))) ^ base;
        pre[i] = 1u << i;
    }
    // Gaussian elimination: row i ends with its lowest set bit at a pivot no other row holds.
    for (int bit = 0, row = 0; bit < 32 && row < 32; ++bit) {
        int at = row;
        while (at < 32 && !(image[at] >> bit & 1)) ++at;
        if (at == 32) continue;
        std::swap(image[at], image[row]);
        std::swap(pre[at], pre[row]);
        for (int j = 0; j < 32; ++j)
            if (j != row && (image[j] >> bit & 1)) {
                image[j] ^= image[row];
                pre[j] ^= pre[row];
            }
        ++row;
    }
    uint32_t want = h ^ base, hi = 0;
    for (int i = 0; i < 32; ++i) {
        const int bit = std::countr_zero(image[i]);
        if (want >> bit & 1) {
            want ^= image[i];
            hi ^= pre[i];
        }
    }
    const double d = RealOfBits(static_cast<uint64_t>(hi) << 32);
    EXPECT_EQ(CrcOfReal(d), h);
    return d;
}

// A whole-number key and a text or a real with a fraction can share a hash: they are one key in
// a map of any size, whichever came first, and a key of the hash finds and deletes it.
TEST_F(DsTest, ShortRealKeysShareHashesWithTextsAndOtherReals) {
    const V text("abcd"), fraction(0.1), huge(1e300);
    V x("x"), y("y");
    for (const V* other : {std::addressof(text), std::addressof(fraction), std::addressof(huge)}) {
        const V whole(ShortRealNamedBy(DsValue_Hash(&other->v)));
        for (const int filler : {0, 200, 5000}) {
            for (const bool wholeFirst : {false, true}) {
                CDS_Map m;
                for (int i = 0; i < filler; ++i) {
                    V k(static_cast<double>(i) + 0.5 * (i % 7 == 3)), v(static_cast<double>(i));
                    m.Add(&k, &v);
                }
                const V& first = wholeFirst ? whole : *other;
                const V& second = wholeFirst ? *other : whole;
                const std::string what = Show(&other->v) + " filler " + std::to_string(filler) + (wholeFirst ? " whole first" : "");
                EXPECT_TRUE(m.Add(&first, &x)) << what;
                EXPECT_FALSE(m.Add(&second, &y)) << what;
                EXPECT_EQ(KeyOf(m.Find(&second)), Show(&first.v)) << what;
                EXPECT_EQ(KeyOf(m.Find(&first)), Show(&first.v)) << what;
                EXPECT_TRUE(m.Replace(&second, &y)) << what;
                EXPECT_STREQ(m.Find(&first)->valueText, "y") << what;
                m.Delete(&second);
                EXPECT_FALSE(m.Exists(&first)) << what;
                EXPECT_FALSE(m.Exists(&second)) << what;
                EXPECT_EQ(m.Size(), filler) << what;
                EXPECT_TRUE(m.Add(&second, &x)) << what;
                EXPECT_EQ(KeyOf(m.Find(&first)), Show(&second.v)) << what;
            }
        }
    }
}

// Whatever the keys, a map iterates bucket by bucket (the low 12 bits of the hash) and within a
// bucket in the order the keys came, also across the index's growth with deletes between.
TEST_F(DsTest, LargeMapsIterateInBucketOrderAcrossGrowthAndDeletes) {
    struct Entry {
        std::string shown;
        uint32_t hash;
        bool alive;
    };
    std::vector<Entry> model;
    std::unordered_map<std::string, size_t> live;  // a present key's entry in the model
    CDS_Map m;
    std::mt19937 rng(11);
    const auto keyOf = [](int i) -> V {
        switch (i % 5) {
        case 0: return V(static_cast<double>(i));
        case 1: return V(static_cast<double>(-i) - 0.25);
        case 2: return V(("t" + std::to_string(i)).c_str());
        case 3: return V(static_cast<double>(i) * 4096.0);  // one bucket's worth of homes
        default: return V(static_cast<double>(i) + 3000000.0);  // whole, past the short reals
        }
    };
    const auto note = [&](const V& k) {
        live[Show(&k.v)] = model.size();
        model.push_back({Show(&k.v), DsValue_Hash(&k.v), true});
    };
    for (int i = 0; i < 20000; ++i) {
        const V k = keyOf(i), v(static_cast<double>(i));
        ASSERT_TRUE(m.Add(&k, &v)) << i;
        note(k);
        if (i % 3 == 2) {  // delete an earlier key now and then, and add some back later
            const int gone = static_cast<int>(rng() % static_cast<uint32_t>(i));
            const V g = keyOf(gone);
            const auto at = live.find(Show(&g.v));
            if (at == live.end()) continue;
            model[at->second].alive = false;
            live.erase(at);
            m.Delete(&g);
            EXPECT_FALSE(m.Exists(&g)) << gone;
            if (gone % 2) {
                EXPECT_TRUE(m.Add(&g, &v)) << gone;
                note(g);
            }
        }
    }
    std::erase_if(model, [](const Entry& e) { return !e.alive; });
    std::stable_sort(model.begin(), model.end(), [](const Entry& a, const Entry& b) { return (a.hash & 4095) < (b.hash & 4095); });
    std::vector<std::string> expected;
    for (const Entry& e : model) expected.push_back(e.shown);
    EXPECT_EQ(Keys(m), expected);
    for (const std::string& shown : {std::string("r:0"), std::string("r:-1.25"), std::string("s:t2")}) {
        const bool present = std::find(expected.begin(), expected.end(), shown) != expected.end();
        const V k = shown == "s:t2" ? V("t2") : V(shown == "r:0" ? 0.0 : -1.25);
        EXPECT_EQ(m.Exists(&k), present) << shown;
    }
    CDS_Map copy;
    copy.Assign(&m);
    EXPECT_EQ(Keys(copy), expected);
    EXPECT_EQ(Take(copy.WriteToString()), Take(m.WriteToString()));
}

// A large map links its new entries at their buckets only when something walks them; whatever
// comes first after a run of adds sees every entry in its place.
TEST_F(DsTest, LargeMapsShowNewEntriesToWhateverComesFirst) {
    std::vector<std::pair<std::string, uint32_t>> order;  // key shown, hash
    const auto fill = [&](CDS_Map& m, bool fresh = true) {
        order.clear();
        for (int i = 0; i < 300; ++i) {
            const V k = i % 10 == 9 ? V(("k" + std::to_string(i)).c_str()) : V(static_cast<double>(i) * 1.5);
            const V v(("v" + std::to_string(i)).c_str());
            ASSERT_EQ(m.Add(&k, &v), fresh) << i;
            order.push_back({Show(&k.v), DsValue_Hash(&k.v)});
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return (a.second & 4095) < (b.second & 4095); });
    };
    const auto shown = [&] {
        std::vector<std::string> out;
        for (const auto& e : order) out.push_back(e.first);
        return out;
    };
    {
        CDS_Map m;
        fill(m);
        EXPECT_EQ(m.Size(), 300);
        EXPECT_EQ(KeyOf(m.FindLast()), order.back().first);
        EXPECT_EQ(Keys(m), shown());
    }
    {
        CDS_Map m;
        fill(m);
        EXPECT_EQ(KeyOf(m.FindFirst()), order.front().first);
        EXPECT_EQ(Keys(m), shown());
    }
    {
        CDS_Map m, copy;
        fill(m);
        copy.Assign(&m);
        EXPECT_EQ(Keys(copy), shown());
        fill(m, false);  // a second round onto the first: all refused
        EXPECT_EQ(m.Size(), 300);
        EXPECT_EQ(Take(copy.WriteToString()), Take(m.WriteToString()));
    }
    {
        CDS_Map m;
        fill(m);
        const V newest(298 * 1.5), text("k299");
        EXPECT_EQ(KeyOf(m.FindNext(&newest)), [&] {
            for (size_t i = 0; i + 1 < order.size(); ++i)
                if (order[i].first == Show(&newest.v)) return order[i + 1].first;
            return std::string("none");
        }());
        m.Delete(&text);
        m.Delete(&newest);
        EXPECT_FALSE(m.Exists(&newest));
        EXPECT_EQ(m.Size(), 298);
        std::erase_if(order, [&](const auto& e) { return e.first == Show(&newest.v) || e.first == "s:k299"; });
        EXPECT_EQ(Keys(m), shown());
    }
    {
        CDS_Map m;
        fill(m);
        m.Clear();  // the waiting entries' texts go too (the leak checker watches)
        EXPECT_TRUE(m.Empty());
        EXPECT_EQ(m.FindFirst(), nullptr);
        fill(m);
        EXPECT_EQ(Keys(m), shown());
    }
}

TEST_F(DsTest, LargeMapsOfStridedRealKeysFindAndDeleteEveryKey) {
    // Multiples of a large power of two all share one plain home in the real keys' index.
    const auto key = [](int i) { return static_cast<double>(i) * 1048576.0; };
    CDS_Map m, survivors;
    for (int i = 0; i < 3000; ++i) {
        V k(key(i)), v(static_cast<double>(i));
        EXPECT_TRUE(m.Add(&k, &v));
    }
    for (int i = 0; i < 3000; ++i) {
        V k(key(i));
        ASSERT_NE(m.Find(&k), nullptr) << i;
        EXPECT_EQ(m.Find(&k)->valueReal, i);
    }
    for (int i = 0; i < 3000; i += 3) {
        V k(key(i));
        m.Delete(&k);
    }
    for (int i = 0; i < 3000; ++i) {
        V k(key(i)), v(static_cast<double>(i));
        EXPECT_EQ(m.Exists(&k), i % 3 != 0) << i;
        if (i % 3) survivors.Add(&k, &v);
    }
    EXPECT_EQ(Keys(m), Keys(survivors));
    CDS_Map copy;
    copy.Assign(&m);
    EXPECT_EQ(Keys(copy), Keys(m));
    V k4(key(4));
    EXPECT_EQ(copy.Find(&k4)->valueReal, 4.0);
    EXPECT_EQ(Take(copy.WriteToString()), Take(m.WriteToString()));
}

// ---------------------------------------------------------------- priority queue

TEST_F(DsTest, PriorityTakesTheFirstSlotOfLowestOrHighestPriority) {
    CDS_Priority p;
    for (auto [v, pr] : std::vector<std::pair<const char*, double>>{{"a", 5}, {"b", 1}, {"c", 3}, {"d", 1}}) {
        V value(v), priority(pr);
        p.Add(&value, &priority);
    }
    V out;
    p.DeleteMin(&out.v);
    EXPECT_EQ(Show(&out), "s:b");
    EXPECT_EQ(Show(p.ValueAt(0)) + Show(p.ValueAt(1)) + Show(p.ValueAt(2)), "s:as:ds:c");
    EXPECT_EQ(Show(p.FindMin()), "s:d");
    EXPECT_EQ(Show(p.FindMax()), "s:a");
    p.DeleteMax(&out.v);
    EXPECT_EQ(Show(&out), "s:a");

    CDS_Priority ties;
    V x("x"), y("y"), two(2.0), nine(9.0);
    ties.Add(&x, &two);
    ties.Add(&y, &two);
    ties.Add(&x, &two);
    EXPECT_EQ(Show(ties.FindMin()), "s:x");
    EXPECT_EQ(Show(ties.FindMax()), "s:x");
    ties.ChangePriority(&x, &nine);  // the lower of the two slots
    EXPECT_EQ(Show(ties.PriorityAt(0)) + Show(ties.PriorityAt(2)), "r:9r:2");
    ties.DeleteValue(&x);  // the last entry moves into slot 0
    EXPECT_EQ(Show(ties.ValueAt(0)) + Show(ties.PriorityAt(0)), "s:xr:2");
    ties.Assign(&ties);
    EXPECT_EQ(ties.Size(), 2);

    CDS_Priority empty;
    empty.DeleteMin(&out.v);
    EXPECT_EQ(Show(&out), "r:0");
    EXPECT_EQ(empty.FindMin(), nullptr);
    V near1(1.0), near2(1.00000001);
    empty.Add(&x, &near2);
    empty.Add(&y, &near1);
    EXPECT_EQ(Show(empty.FindMin()), "s:x");  // the priorities tie
}

// ---------------------------------------------------------------- grid

std::vector<std::string> Cells(const CDS_Grid& g) {
    std::vector<std::string> out;
    for (int32_t y = 0; y < g.Height(); ++y)
        for (int32_t x = 0; x < g.Width(); ++x) out.push_back(Show(g.Get(x, y)));
    return out;
}

// Cell (x, y) holds 10 * x + y.
void Number(CDS_Grid& g) {
    for (int32_t x = 0; x < g.Width(); ++x)
        for (int32_t y = 0; y < g.Height(); ++y) {
            V v(10.0 * x + y);
            g.Operate(1, x, y, &v);
        }
}

TEST_F(DsTest, GridRegionsClipAndTakeTheirCornersInEitherOrder) {
    CDS_Grid g(8, 8);
    V one(1.0);
    g.OperateRegion(1, 5, 5, 2, 2, &one);
    EXPECT_EQ(g.GetSum(2, 2, 5, 5), 16);
    EXPECT_EQ(g.GetSum(0, 0, 7, 7), 16);
    g.OperateRegion(2, 6, 6, 100, 100, &one);  // cut at the edges
    EXPECT_EQ(g.GetSum(-5, -5, 100, 100), 16 + 4);
    g.OperateRegion(1, 20, 20, 30, 30, &one);  // entirely outside
    EXPECT_EQ(g.GetSum(20, 20, 30, 30), 0);
    EXPECT_EQ(g.GetMax(20, 20, 30, 30), -100000000.0);
    EXPECT_EQ(g.GetMean(2, 2, 3, 3), 1);
    V ab("ab");
    g.OperateRegion(1, 0, 0, 1, 1, &ab);
    EXPECT_EQ(g.GetMax(0, 0, 1, 1), -100000000.0);  // strings are skipped
    EXPECT_EQ(g.GetMin(0, 0, 1, 1), 100000000.0);
    EXPECT_EQ(g.GetMean(0, 0, 1, 1), 0);
    EXPECT_TRUE(g.ValueExists(0, 0, 7, 7, &ab));
    EXPECT_EQ(g.ValueX(0, 0, 7, 7, &one), 2);  // column by column: (2, 2) comes first
    EXPECT_EQ(g.ValueY(0, 0, 7, 7, &one), 2);
    V two(2.0);
    EXPECT_FALSE(g.ValueExists(0, 0, 7, 7, &two));
    EXPECT_EQ(g.ValueX(0, 0, 7, 7, &two), 0);
}

TEST_F(DsTest, GridDisksHoldTheCellsWithinTheRadius) {
    struct Row {
        double x, y, r;
        double count;
    } rows[] = {
        {2, 3, 0, 1},       {2.5, 3, 0, 0},       {0, 0, 1, 3},     {2, 2, -1, 0},
        {2, 2, 1e300, 25},  {2, 2, NAN, 0},       {NAN, 2, 1, 0},   {2, 2, INFINITY, 25},
        {-1e300, 2, 1, 0},  {2, 2, 1.5, 9},       {2, 2, -0.1, 0},
    };
    for (const Row& r : rows) {
        CDS_Grid g(5, 5);
        V one(1.0);
        g.OperateDisk(1, r.x, r.y, r.r, &one);
        EXPECT_EQ(g.GetSum(0, 0, 4, 4), r.count) << r.x << "," << r.y << " r " << r.r;
        EXPECT_EQ(g.GetDiskSum(r.x, r.y, r.r), r.count);
    }
    CDS_Grid g(5, 5);
    V one(1.0);
    g.Operate(1, 2, 3, &one);
    EXPECT_TRUE(g.ValueDiskExists(2, 3, 0, &one));
    EXPECT_EQ(g.ValueDiskX(2, 2, 1, &one), 2);
    EXPECT_EQ(g.ValueDiskY(2, 2, 1, &one), 3);
    EXPECT_EQ(g.GetDiskMax(0, 0, 1), 0);
}

TEST_F(DsTest, GridTransfersHandleOverlapAndEdges) {
    // Within one grid, both directions of overlap copy the block as it was.
    for (int dir = 0; dir < 2; ++dir) {
        CDS_Grid g(5, 5), before(5, 5);
        Number(g);
        before.Assign(&g);
        const int from = dir == 0 ? 0 : 1, to = dir == 0 ? 1 : 0;
        g.OperateGridRegion(1, &g, from, from, from + 2, from + 2, to, to);
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
                EXPECT_EQ(Show(g.Get(to + x, to + y)), Show(before.Get(from + x, from + y))) << dir << " " << x << "," << y;
    }
    CDS_Grid src(10, 10);
    Number(src);
    struct Row {
        int xpos, ypos;
        double sum;
    } rows[] = {
        {4, 4, 9 * 66.0},                    // all 9 cells of (5,5)-(7,7)
        {8, 8, 55 + 56 + 65 + 66.0},         // the 4 that fit
        {-1, -1, 66 + 67 + 76 + 77.0},       // the columns left of the grid are dropped
        {10, 0, 0},
    };
    for (const Row& r : rows) {
        CDS_Grid dst(10, 10);
        dst.OperateGridRegion(1, &src, 5, 5, 7, 7, r.xpos, r.ypos);
        EXPECT_EQ(dst.GetSum(0, 0, 9, 9), r.sum) << r.xpos;
    }
    CDS_Grid dst(10, 10);
    dst.OperateGridRegion(1, &src, 0, 0, 9, 9, -2147483647 - 1, 0);  // no overflow
    EXPECT_EQ(dst.GetSum(0, 0, 9, 9), 0);
}

TEST_F(DsTest, GridResizeShuffleAndSizes) {
    CDS_Grid g(3, 3);
    Number(g);
    ASSERT_TRUE(g.Resize(2, 4));
    EXPECT_EQ(Cells(g), (std::vector<std::string>{"r:0", "r:10", "r:1", "r:11", "r:2", "r:12", "r:0", "r:0"}));
    CDS_Grid shuffled(3, 2);
    Number(shuffled);
    Random_SetSeed(7);
    shuffled.Shuffle();
    EXPECT_EQ(Cells(shuffled), (std::vector<std::string>{"r:11", "r:0", "r:21", "r:10", "r:1", "r:20"}));

    CDS_Grid negative(-3, 4);
    EXPECT_TRUE(negative.Ok());
    EXPECT_EQ(negative.Width(), 0);
    EXPECT_EQ(negative.Height(), 4);
    negative.Shuffle();
    CDS_Grid huge(1000000, 1000000);
    EXPECT_FALSE(huge.Ok());
    EXPECT_FALSE(g.Resize(2147483647, 2147483647));
    EXPECT_EQ(g.Width(), 2);
    EXPECT_TRUE(g.Resize(-1, 2));
    EXPECT_EQ(g.Width(), 0);
}

// ---------------------------------------------------------------- text forms

TEST_F(DsTest, TextFormsAreFixedByteForByte) {
    CDS_List l;
    Fill(l, {1.0, "a"});
    EXPECT_EQ(Take(l.WriteToString()),
              "2D0100000200000000000000000000000000F03F000000000100000000000000000000000100000061");
    CDS_Stack s;
    EXPECT_EQ(Take(s.WriteToString()), "6500000000000000");
    struct MapRow {
        std::vector<std::pair<V, V>> entries;
        const char* text;
    } maps[] = {
        {{{"a", 1.0}}, "1:61:3FF0"},
        {{{1.0, "x"}}, "2:3FF0:78"},
        {{{"a", 0.0}, {"b", "c"}}, "3:62:63,1:61:"},
        {{{0.1, -1.0}, {100.0, 0.5}}, "0:4059:3FE0,0:3FB999999999999A:BFF0"},
        {{}, ""},
    };
    for (MapRow& r : maps) {
        CDS_Map m;
        for (auto& [k, v] : r.entries) m.Add(&k, &v);
        EXPECT_EQ(Take(m.WriteToString()), r.text);
    }
    CDS_Map m;
    m.ReadFromString("1:61:3FF0");
    V a("a");
    EXPECT_EQ(m.Find(&a)->valueReal, 1.0);
    m.ReadFromString("0::");
    V zero(0.0);
    ASSERT_NE(m.Find(&zero), nullptr);
    EXPECT_EQ(m.Find(&zero)->valueReal, 0.0);
    m.ReadFromString("1::");
    EXPECT_STREQ(m.FindFirst()->keyText, "");  // an empty field is the empty text
    m.ReadFromString("1:61:3ff0");             // lower case is not a digit here
    EXPECT_NE(m.Find(&a)->valueReal, 1.0);
}

TEST_F(DsTest, EveryKindReadsBackWhatItWrote) {
    CDS_List l;
    Fill(l, {1.5, "", "text", Absent(), -0.0});
    CDS_List l2;
    ASSERT_TRUE(l2.ReadFromString(Take(l.WriteToString()).c_str()));
    EXPECT_EQ(Items(l2), (std::vector<std::string>{"r:1.5", "s:<absent>", "s:text", "s:<absent>", "r:-0"}));

    CDS_Stack s, s2;
    for (const V& v : {V("x"), V(2.0)}) s.Push(&v);
    ASSERT_TRUE(s2.ReadFromString(Take(s.WriteToString()).c_str()));
    EXPECT_EQ(Show(s2.Pop()), "r:2");
    EXPECT_EQ(Show(s2.Pop()), "s:x");

    // A queue writes all its slots and reads back head, tail and capacity.
    CDS_Queue q, q2;
    V v("v");
    q.Enqueue(&v);
    const std::string qt = Take(q.WriteToString());
    EXPECT_EQ(qt.size(), 2u * (16 + 16 * 16 + 1));
    ASSERT_TRUE(q2.ReadFromString(qt.c_str()));
    EXPECT_EQ(q2.Capacity(), 16);
    EXPECT_EQ(Show(q2.Head()), "s:v");

    CDS_Priority p, p2;
    for (int i = 0; i < 3; ++i) {
        V value(i), priority(-i);
        p.Add(&value, &priority);
    }
    ASSERT_TRUE(p2.ReadFromString(Take(p.WriteToString()).c_str()));
    for (int i = 0; i < 20; ++i) {
        V value(i), priority(i);
        p2.Add(&value, &priority);
    }
    EXPECT_EQ(p2.Size(), 23);
    CDS_Priority p3;
    ASSERT_TRUE(p3.ReadFromString(Take(p2.WriteToString()).c_str()));
    EXPECT_EQ(p3.Size(), 23);
    EXPECT_EQ(Show(p3.FindMin()), "r:2");

    CDS_Grid g(3, 2), g2(1, 1);
    Number(g);
    V t("t");
    g.Operate(1, 2, 1, &t);
    ASSERT_TRUE(g2.ReadFromString(Take(g.WriteToString()).c_str()));
    EXPECT_EQ(Cells(g2), Cells(g));

    CDS_Map m, m2;
    for (auto& [k, val] : std::vector<std::pair<V, V>>{{"k", "v"}, {2.0, 3.0}, {"", Absent()}}) m.Add(&k, &val);
    const std::string mt = Take(m.WriteToString());
    m2.ReadFromString(mt.c_str());
    EXPECT_EQ(Take(m2.WriteToString()), mt);
    EXPECT_EQ(m2.Size(), 3);

    // Lower-case stream text reads like upper case; a list's text is no stack's.
    std::string lower = Take(l.WriteToString());
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CDS_List l3;
    ASSERT_TRUE(l3.ReadFromString(lower.c_str()));
    EXPECT_EQ(Items(l3), Items(l2));
    EXPECT_FALSE(s2.ReadFromString(lower.c_str()));
}

// Little-endian hex of int32 words, for building hostile texts.
std::string Words(std::initializer_list<uint32_t> words) {
    std::string s;
    char buf[9];
    for (uint32_t w : words) {
        std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", w & 255, (w >> 8) & 255, (w >> 16) & 255, w >> 24);
        s += buf;
    }
    return s;
}
// A value record: a real 1 with a text of the given length word and the bytes given.
std::string Record(uint32_t length, const std::string& bytes = "") {
    return Words({0}) + "000000000000F03F" + Words({length}) + bytes;
}

TEST_F(DsTest, HostileStreamTextsAreRefusedAndChangeNothing) {
    CDS_Stack s;
    CDS_Queue q;
    CDS_List l;
    CDS_Priority p;
    CDS_Grid g(2, 2);
    V keep("keep"), one(1.0);
    s.Push(&keep);
    q.Enqueue(&keep);
    l.Add(&keep);
    p.Add(&keep, &one);
    g.Operate(1, 1, 1, &keep);
    const std::string before = Take(s.WriteToString()) + Take(q.WriteToString()) + Take(l.WriteToString()) +
                               Take(p.WriteToString()) + Take(g.WriteToString());
    struct Row {
        const char* what;
        std::string text;
    } rows[] = {
        {"empty", ""},
        {"short id", "6500"},
        {"wrong id", Words({999, 0})},
        {"stack cut short", Words({101, 2}) + Record(0)},
        {"stack negative", Words({101, 0xFFFFFFFFu})},
        {"stack huge", Words({101, 0x7FFFFFFFu})},
        {"text longer than left", Words({101, 1}) + Record(5, "6162")},
        {"text length negative", Words({101, 1}) + Record(0x80000000u)},
        {"list cut in a record", Words({301, 1}) + "00000000000000"},
        {"list huge", Words({301, 0x10000000u}) + Record(0)},
        {"queue head past tail", Words({201, 0, 1, 1}) + Record(0)},
        {"queue tail past capacity", Words({201, 2, 0, 1}) + Record(0)},
        {"queue head negative", Words({201, 0, 0xFFFFFFFFu, 1}) + Record(0)},
        {"queue capacity negative", Words({201, 0, 0, 0x80000000u})},
        {"queue cut short", Words({201, 1, 0, 2}) + Record(0)},
        {"priority needs twice", Words({501, 1}) + Record(0)},
        {"priority huge", Words({501, 0x40000000u}) + Record(0) + Record(0)},
        {"grid negative", Words({601, 0xFFFFFFFFu, 1}) + Record(0)},
        {"grid huge", Words({601, 0x10000u, 0x10000u}) + Record(0)},
        {"grid cut short", Words({601, 2, 2}) + Record(0)},
        {"grid no height", Words({601, 1})},
    };
    for (const Row& r : rows) {
        EXPECT_FALSE(s.ReadFromString(r.text.c_str())) << r.what;
        EXPECT_FALSE(q.ReadFromString(r.text.c_str())) << r.what;
        EXPECT_FALSE(l.ReadFromString(r.text.c_str())) << r.what;
        EXPECT_FALSE(p.ReadFromString(r.text.c_str())) << r.what;
        EXPECT_FALSE(g.ReadFromString(r.text.c_str())) << r.what;
    }
    EXPECT_FALSE(s.ReadFromString(nullptr));
    const std::string after = Take(s.WriteToString()) + Take(q.WriteToString()) + Take(l.WriteToString()) +
                              Take(p.WriteToString()) + Take(g.WriteToString());
    EXPECT_EQ(after, before);

    // An odd last digit is ignored; a huge grid of no cells costs nothing.
    EXPECT_TRUE(l.ReadFromString((Words({301, 1}) + Record(0) + "A").c_str()));
    EXPECT_EQ(Items(l), (std::vector<std::string>{"r:1"}));
    EXPECT_TRUE(g.ReadFromString(Words({601, 0x7FFFFFFFu, 0}).c_str()));
    EXPECT_EQ(g.Width(), 0x7FFFFFFF);
    V x(1.0);
    g.OperateRegion(1, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, &x);
    EXPECT_EQ(g.GetSum(0, 0, 0x7FFFFFFF, 0x7FFFFFFF), 0);
}

TEST_F(DsTest, HostileMapTextsReadHarmlessly) {
    struct Row {
        const char* text;
        int32_t size;
    } rows[] = {
        {"1", 1},          {"1:", 1},        {"1:6", 1},          {"3:616", 1},        {":", 1},
        {",", 1},          {"0:3FF000000000000000000001:40", 1},  {"2:3F:7", 1},        {"1:61:62:63", 2},
        {"1:61,", 1},      {"1:61,,", 1},    {"\xFF:\xFF\xFF", 1}, {"zz:zz:zz,zz", 2},
    };
    for (const Row& r : rows) {
        CDS_Map m;
        EXPECT_TRUE(m.ReadFromString(r.text));
        EXPECT_EQ(m.Size(), r.size) << r.text;
        MEM_FREE(m.WriteToString());
    }
    CDS_Map m;
    m.ReadFromString("0:3FF000000000000000000001:40");  // digits past 16 are ignored
    EXPECT_EQ(m.FindFirst()->keyReal, 1.0);
    EXPECT_EQ(m.FindFirst()->valueReal, 2.0);
    m.ReadFromString(nullptr);
    EXPECT_TRUE(m.Empty());
}

}  // namespace
