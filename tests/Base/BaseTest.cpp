/*
 * Exercises the base layer through its public functions: the counting allocator, number
 * conversions, text helpers, console output, the function registry and the argument registers.
 * Much of that state belongs to the whole process, so the allocator cases compare totals with a
 * baseline read at their start instead of with zero. A case that installs a ceiling, capture, sink
 * or script finder sets it back to zero or null once it is done, because a later case in the same
 * process would otherwise run with it. The registry case empties the registry at both ends for the
 * same reason.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <malloc.h>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Platform/MemoryManager.h"

TEST(MemoryManager, TotalsFollowAllocAndFree) {
    int64_t bytes0 = MemoryManager::TotalBytes(), blocks0 = MemoryManager::BlockCount();
    EXPECT_EQ(MEM_ALLOC(0, true), nullptr);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes0);
    void* a = MEM_ALLOC(10, true);
    void* b = MEM_ALLOC(30, false);
    // The total counts the bytes asked for, 10 + 30 = 40, with nothing added for headers or
    // rounding; GetSize below reports the plain 10 as well.
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes0 + 40);
    EXPECT_EQ(MemoryManager::TotalBytes(1), MemoryManager::TotalBytes(2));
    EXPECT_EQ(MemoryManager::BlockCount(), blocks0 + 2);
    EXPECT_EQ(MemoryManager::GetSize(a), 10u);
    MEM_FREE(a);
    MEM_FREE(b);
    // Freeing null is accepted and moves neither count.
    MEM_FREE(nullptr);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes0);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks0);
}

TEST(MemoryManager, ReAllocKeepsAndZeroes) {
    auto* p = static_cast<unsigned char*>(MEM_ALLOC(4, false));
    std::memcpy(p, "abcd", 4);
    // An unchanged size gives the same pointer back, so p stays valid for the next step.
    EXPECT_EQ(MEM_REALLOC(p, 4), p);
    // The four added bytes must be zero although the block was first taken with false as its
    // second argument.
    auto* q = static_cast<unsigned char*>(MEM_REALLOC(p, 8));
    EXPECT_EQ(std::memcmp(q, "abcd\0\0\0\0", 8), 0);
    auto* r = static_cast<unsigned char*>(MEM_REALLOC(q, 2));
    EXPECT_EQ(std::memcmp(r, "ab", 2), 0);
    EXPECT_EQ(MEM_REALLOC(r, 0), nullptr);
    EXPECT_EQ(MEM_ALLOC(-5, false), nullptr);

    // A large block grows in place or moves whole: contents kept, the rest zero, the totals
    // and the set of live blocks follow it.
    const int64_t bytes0 = MemoryManager::TotalBytes(), blocks0 = MemoryManager::BlockCount();
    auto* big = static_cast<unsigned char*>(MEM_ALLOC(1 << 20, false));
    std::memset(big, 7, 1 << 20);
    auto* bigger = static_cast<unsigned char*>(MEM_REALLOC(big, 8 << 20));
    ASSERT_NE(bigger, nullptr);
    EXPECT_TRUE(MemoryManager::IsManaged(bigger));
    // A grown block may keep its address, so the old pointer must have left the live set only when
    // the block moved.
    if (bigger != big) EXPECT_FALSE(MemoryManager::IsManaged(big));
    EXPECT_EQ(MemoryManager::GetSize(bigger), 8u << 20);
    // Index 1048575 is the last byte of the old 1 MiB and still holds 7; the last byte of the 8
    // MiB lies in the added part and is 0.
    EXPECT_EQ(bigger[(1 << 20) - 1], 7);
    EXPECT_EQ(bigger[(8 << 20) - 1], 0);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes0 + (8 << 20));
    EXPECT_EQ(MEM_REALLOC(bigger, int64_t(1) << 40), nullptr);  // refused, the block kept
    // The refused resize returned null but left the block with the caller, so it still has to be
    // freed here.
    MEM_FREE(bigger);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes0);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks0);
}

TEST(MemoryManager, ForeignPointerIsRefusedNotRead) {
    // Each refused free adds one to this counter. One pointer is on the stack, the other lies one
    // byte inside a live array, and the delete[] afterwards needs that array untouched.
    int64_t rejected = MemoryManager::RejectedFrees();
    char stackBuf[4];
    MEM_FREE(stackBuf);
    char* heap = new char[3];
    MEM_FREE(heap + 1);
    delete[] heap;
    EXPECT_EQ(MemoryManager::RejectedFrees(), rejected + 2);
}

TEST(Common, RealToIntRoundsHalfToEven) {
    struct Case { double in; int32_t out; };
    // Rounding comes before the range check: 2147483647.4 becomes 2147483647 and fits, while
    // 2147483647.5 is a tie that goes to the even 2147483648, does not fit and gives INT32_MIN, as
    // NaN does. 0.49999999999999994 is the largest double below one half; adding 0.5 and taking
    // the floor would wrongly give 1.
    const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                          {2147483648.0, INT32_MIN}, {2147483647.0, INT32_MAX},
                          {std::numeric_limits<double>::quiet_NaN(), INT32_MIN}, {-1e300, INT32_MIN},
                          {2147483647.4, INT32_MAX}, {2147483647.5, INT32_MIN}, {-2147483648.4, INT32_MIN},
                          {-2147483648.5, INT32_MIN}, {-2147483647.5, -2147483648}, {0.49999999999999994, 0},
                          {-0.0, 0}, {1e15 + 0.5, INT32_MIN}, {-7.5, -8}, {1234567.5, 1234568}};
    for (const Case& c : cases) EXPECT_EQ(Real_ToInt(c.in), c.out) << c.in;
    // Here the fraction is dropped before the range check, so 2147483647.9 still gives INT32_MAX,
    // while 2147483648.0 is out of range and gives INT32_MIN.
    const Case truncated[] = {{-2.9, -2}, {1e20, INT32_MIN}, {2147483647.9, INT32_MAX}, {-2147483648.9, INT32_MIN},
                              {-2147483649.0, INT32_MIN}, {2147483648.0, INT32_MIN},
                              {std::numeric_limits<double>::quiet_NaN(), INT32_MIN}, {-0.7, 0}};
    for (const Case& c : truncated) EXPECT_EQ(Real_Truncate(c.in), c.out) << c.in;
}

// Positions and counts round the same way but keep going past 32 bits, held at 2^62 either way.
TEST(Common, RealToPositionKeepsHugeValuesHuge) {
    struct Case { double in; int64_t out; };
    constexpr int64_t kHeld = int64_t(1) << 62;
    // NaN gives 0 here, unlike Real_ToInt, and infinities are held at the same limits as 1e300.
    const Case cases[] = {{2.5, 2}, {-2.5, -2}, {3.5, 4}, {2147483648.0, 2147483648}, {4294967297.0, 4294967297},
                          {2147483648.5, 2147483648}, {-2147483649.0, -2147483649}, {1e300, kHeld}, {-1e300, -kHeld},
                          {HUGE_VAL, kHeld}, {-HUGE_VAL, -kHeld}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) EXPECT_EQ(Real_ToPosition(c.in), c.out) << c.in;
}

TEST(Common, RealFromTextReadsDecimalOnly) {
    struct Case { const char* text; double value; size_t used; };
    // The used count includes leading blanks: two spaces and two digits make 4 for the first case.
    // An exponent without digits is not consumed, so "1e+" uses 1, and "0x10" stops after its
    // zero. A value too large becomes infinity but still consumes its whole text.
    const Case cases[] = {
        {"  12abc", 12.0, 4},  {"-3.25e2", -325.0, 7}, {"+.5", 0.5, 3},    {"5.", 5.0, 2},
        {"0x10", 0.0, 1},      {"inf", 0.0, 0},        {"-nan", 0.0, 0},   {"1e", 1.0, 1},
        {"1e+", 1.0, 1},       {".", 0.0, 0},          {"", 0.0, 0},       {"\t\n7", 7.0, 3},
        {"1e400", HUGE_VAL, 5}, {"0.1", 0.1, 3},
    };
    for (const Case& c : cases) {
        // Starting at 99 shows that the function writes the count even when it reads no number.
        size_t used = 99;
        EXPECT_EQ(Real_FromText(c.text, std::strlen(c.text), &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    // The length bounds the read: no terminator is needed.
    const char digits[] = {'1', '2', '3'};
    EXPECT_EQ(Real_FromText(digits, 2), 12.0);
    EXPECT_EQ(Real_FromText(nullptr), 0.0);
}

TEST(Common, RandomMatchesTheLinearCongruence) {
    Random_SetSeed(1);
    // The new state is 2745024, and shifting it right by 16 bits leaves 41. The second number
    // depends on that state being carried over.
    EXPECT_EQ(Random_Next(), 41);  // (1*214013+2531011)>>16 & 0x7fff
    EXPECT_EQ(Random_Next(), 18467);
    Random_SetSeed(2101988);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(Random_Below(1), 0);
        // A bound of 0 gives 0 instead of dividing by zero.
        EXPECT_EQ(Random_Below(0), 0);
        int r = Random_Below(10);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 10);
    }
}

TEST(Common, StringHelpers) {
    char* x = MEM_STRDUP("12");
    // The first argument adds no text of its own, or the result would be "1212abc". The same block
    // is also a source, so its text must be read before it is replaced, and x must take the
    // returned pointer.
    x = String_Chain(x, x, "abc");
    EXPECT_STREQ(x, "12abc");
    EXPECT_GE(MemoryManager::GetSize(x), 6u);
    EXPECT_EQ(String_Chain(nullptr, "", nullptr), nullptr);
    MEM_FREE(x);

    char* h = nullptr;
    String_AssignTrimmed(&h, "  hi\t\n");
    EXPECT_STREQ(h, "hi");
    String_AssignTrimmed(&h, "\t ");
    EXPECT_STREQ(h, "");
    // Bytes above 0x7F at the end are trimmed like blanks, so both bytes of the accented letter
    // go.
    String_AssignTrimmed(&h, "caf\xC3\xA9");
    EXPECT_STREQ(h, "caf");
    String_AssignTrimmed(&h, nullptr);
    EXPECT_EQ(h, nullptr);

    // Positions count from 1: "lo" starts at index 3, giving 4. That leaves 0 free for the null
    // cases below.
    EXPECT_EQ(String_Position("lo", "hello"), 4);
    EXPECT_EQ(String_Position(nullptr, "hello"), 0);
    EXPECT_EQ(String_Position("lo", nullptr), 0);

    char16_t* w = String_ToWide("A\x80");
    EXPECT_EQ(w[0], u'A');
    // Each byte is widened with its sign, so 0x80 becomes 0xFF80; no UTF-8 is decoded. The way
    // back keeps the low byte and restores the text.
    EXPECT_EQ(w[1], char16_t(0xFF80));
    char* back = String_FromWide(w);
    EXPECT_STREQ(back, "A\x80");
    MEM_FREE(w);
    MEM_FREE(back);
}

// The ceiling holds what blocks cost the heap, not the bytes asked for: small blocks taken
// until the ceiling refuses one grow the heap by no more than a tenth over the room it left
// (counting only the bytes asked, texts of a few bytes took three to five times the room).
TEST(MemoryManager, SmallBlocksReachTheCeilingAtTheirHeapCost) {
    Code_Error_Reset();
    Code_Error_SetOptions(false, false);
    constexpr int64_t kRoom = 8 << 20;
    for (int64_t size : {1, 9, 24, 100, 1000, 5000}) {
        SCOPED_TRACE(size);
        std::vector<void*> blocks;
        // Reserved before the baseline is read, so that the vector does not grow on the heap while
        // the blocks are being measured.
        blocks.reserve(size_t(kRoom / size) + 1);
        malloc_trim(0);
        const int64_t heap0 = MemoryManager::HeapBytes();
        // The ceiling is an absolute amount, so the room is added to what is already in use.
        MemoryManager::SetCeiling(MemoryManager::InUse() + kRoom);
        while (void* p = MEM_ALLOC(size, false)) blocks.push_back(p);
        const int64_t grown = MemoryManager::HeapBytes() - heap0;
        // Zero lifts the ceiling again before anything else needs memory.
        MemoryManager::SetCeiling(0);
        for (void* p : blocks) MEM_FREE(p);
        EXPECT_TRUE(Code_Error_Occurred());
        Code_Error_Reset();
        // (How far below the room it stops depends on when the table of live blocks, which
        // the ceiling counts too, next doubles.)
        EXPECT_FALSE(blocks.empty());
        EXPECT_LT(grown, kRoom * 11 / 10);
    }
}

// The usage line counts past 2 GiB without going negative (the blocks are never touched, so
// the machine lends no pages to them).
TEST(MemoryManager, UsageLinePrintsTotalsPastTwoGiB) {
    std::string captured;
    Console_SetCapture(&captured);
    const int64_t before = MemoryManager::TotalBytes();
    void* a = MEM_ALLOC(int64_t(1) << 30, false);
    void* b = MEM_ALLOC((int64_t(1) << 30) + 4096, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int64_t total = MemoryManager::TotalBytes();
    MemoryManager::ReportUsage();
    MEM_FREE(a);
    MEM_FREE(b);
    Console_SetCapture(nullptr);
    // Together the blocks take 2147487744 bytes, which is already above INT32_MAX.
    EXPECT_EQ(total, before + (int64_t(2) << 30) + 4096);
    char hex[32];
    std::snprintf(hex, sizeof hex, "%08llx", static_cast<unsigned long long>(total));
    EXPECT_EQ(captured, "Total memory used = " + std::to_string(total) + "(0x" + hex + ") bytes\n");
}

TEST(Console, OutputReachesCaptureAndDebugSinkCut) {
    std::string captured;
    Console_SetCapture(&captured);
    // Static because the sink is a lambda without captures, which can reach this variable but not
    // a local one.
    static std::string debugText;
    Console_SetDebugSink([](const char* t) { debugText = t; });
    std::string big(5000, 'x');
    g_pConsole->Output("%s", big.c_str());
    g_pConsole->Output(nullptr);
    Console_SetDebugSink(nullptr);
    Console_SetCapture(nullptr);
    // The null format added nothing. The capture gets all 5000 characters, while the sink gets at
    // most 4095 of them.
    EXPECT_EQ(captured.size(), 5000u);
    EXPECT_EQ(debugText.size(), 4095u);
}

namespace {
void Nop(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}
}

TEST(Registry, GrowsAndFindsFirstMatch) {
    Code_Function_Free();
    for (int i = 0; i < 501; ++i) Code_Function_Add(("fn" + std::to_string(i)).c_str(), Nop, i % 3);
    // The 501st entry takes the capacity to 1000.
    EXPECT_EQ(Code_Function_Capacity(), 1000);
    Code_Function_Add("fn7", Nop, 9);  // a duplicate: lookups still find the first
    int32_t idx;
    ASSERT_TRUE(Code_Function_Find("fn7", &idx));
    EXPECT_EQ(idx, 7);
    // Entry 7 was added with 7 % 3 = 1 argument; the duplicate, at index 501, would give 9.
    EXPECT_EQ(Code_Function_GetArgCount(7), 1);
    EXPECT_FALSE(Code_Function_Find("nope", &idx));
    EXPECT_EQ(idx, -1);
    EXPECT_FALSE(Code_Function_Find("", &idx));
    // An index without an entry gives -100, but from 100000 on the indices stand for script
    // functions and give -1.
    EXPECT_EQ(Code_Function_GetArgCount(99999), -100);
    EXPECT_EQ(Code_Function_GetArgCount(100000), -1);
    EXPECT_EQ(Code_Function_GetArgCount(-1), -100);

    Code_Function_SetScriptFinder([](const char* n, int32_t* i) {
        if (std::strcmp(n, "fn3") == 0) { *i = 2; return true; }
        return false;
    });
    ASSERT_TRUE(Code_Function_Find("fn3", &idx));
    // The finder is asked before the registry, where "fn3" has index 3. Its own index 2 comes back
    // as 100000 + 2.
    EXPECT_EQ(idx, 100002);
    Code_Function_SetScriptFinder(nullptr);
    Code_Function_Free();
}

TEST(Registry, ArgumentRegisters) {
    Code_SetArgument(15, VALUE_STRING, 0, "hi");
    EXPECT_STREQ(g_Arguments[15].str, "hi");
    // Registers run from 0 to 15, so 16 is one past the last.
    Code_SetArgument(16, VALUE_REAL, 3, nullptr);  // ignored
    Code_SetArgument(15, VALUE_REAL, 2.5, nullptr);
    // Storing a number also clears the text pointer left by the earlier string.
    EXPECT_EQ(g_Arguments[15].str, nullptr);
    EXPECT_EQ(g_Arguments[15].val, 2.5);
    Code_FreeArguments();
}
