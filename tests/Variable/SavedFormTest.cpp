/*
 * Checks the binary form in which variable lists and the global store are saved, in both
 * directions: saved bytes are compared with bytes put together by hand, and such bytes are loaded
 * back. Bytes builds an expected form, Reader turns it into a stream standing at its start, and
 * Written takes the saved bytes out of an output stream. The tests go through tag 442, the packed
 * rows of tag 441, damaged forms that must leave a list empty, and the globals with their declared
 * flags.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"

namespace {
// Little-endian byte builder for expected forms.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& i32(int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& f64(double d) {
        uint8_t raw[8];
        std::memcpy(raw, &d, 8);
        b.insert(b.end(), raw, raw + 8);
        return *this;
    }
    Bytes& str(const char* s) {
        // The length leaves out the terminator, and a null string is written as length 0 with no
        // bytes after it.
        i32(s ? static_cast<int32_t>(std::strlen(s)) : 0);
        if (s) b.insert(b.end(), s, s + std::strlen(s));
        return *this;
    }
    Bytes& val(int32_t kind, double d, const char* s) { return i32(kind).f64(d).str(s); }
};

// Takes the bytes up to the stream's current position, so it has to run before anything moves that
// position back.
std::vector<uint8_t> Written(const CStream& s) {
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetPosition());
}

// The caller owns the returned stream and hands it to CStream::Delete.
CStream* Reader(const std::vector<uint8_t>& bytes) {
    auto* s = new CStream(0);
    if (!bytes.empty()) s->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s->SetPosition(0);
    // A reading stream ends at its size.
    CStream* r = new CStream(0);
    r->AssignFrom(s, static_cast<int64_t>(bytes.size()), false);
    r->SetPosition(0);
    CStream::Delete(s);
    return r;
}

const int32_t kS = 100000 + 1;   // bucket 33
const int32_t kR = 100000 + 64;  // bucket 32 (100064 % 64)

struct ConsoleCapture {
    std::string text;
    // The console writes into this object's own text, so the destructor has to detach it before
    // the string goes away.
    ConsoleCapture() { Console_SetCapture(&text); }
    ~ConsoleCapture() { Console_SetCapture(nullptr); }
};
}  // namespace

TEST(VariableSavedForm, ByteForByteAndReload) {
    CVariableList l;
    ScriptValue s{VALUE_STRING, 0, const_cast<char*>("ab"), 0}, two{VALUE_REAL, 0, nullptr, 2}, five{VALUE_REAL, 0, nullptr, 5};
    l.SetValue(kS, 0, &s);
    l.SetValue(kR, 0, &five);
    // Index 32001 is row 1, column 1. Row 0 is therefore saved with no elements and row 1 with
    // two, the skipped column 0 being real 0.
    l.SetValue(kR, 32000 + 1, &two);
    CStream out(0);
    l.Save(&out);
    Bytes want;
    // The form opens with the tag and the number of variables. Each variable then gives its id,
    // its scalar, its row count and its rows, each row led by its own element count.
    want.i32(442).i32(2);
    // Bucket 32 (kR) before bucket 33 (kS).
    want.i32(kR).val(0, 5, nullptr).i32(2).i32(0).i32(2).val(0, 0, nullptr).val(0, 2, nullptr);
    want.i32(kS).val(1, 0, "ab").i32(0);
    EXPECT_EQ(Written(out), want.b);

    ConsoleCapture cap;
    CStream* in = Reader(want.b);
    CVariableList back;
    ASSERT_TRUE(back.Load(in));
    EXPECT_EQ(in->GetPosition(), in->GetSize());
    EXPECT_EQ(back.Count(), 2);
    ScriptValue v{};
    EXPECT_TRUE(back.GetValue(kS, 0, &v));
    EXPECT_STREQ(v.str, "ab");
    EXPECT_TRUE(back.GetValue(kR, 32001, &v));
    EXPECT_EQ(v.val, 2);
    ScriptValue_Free(&v);
    // Loading prints a line of 45 exclamation marks first, 46 characters with the newline, and
    // lists the loaded variables after it.
    EXPECT_EQ(cap.text.substr(0, 46), std::string(45, '!') + "\n");
    EXPECT_NE(cap.text.find(std::string(Code_Variable_GetName(kS)) + " = \"ab\"\n"), std::string::npos);

    // Saving what was loaded gives the same bytes.
    CStream again(0);
    back.Save(&again);
    EXPECT_EQ(Written(again), want.b);

    // A second load goes in front: count doubles, reads see the new values.
    in->SetPosition(0);
    ASSERT_TRUE(back.Load(in));
    EXPECT_EQ(back.Count(), 4);
    CStream::Delete(in);
}

TEST(VariableSavedForm, PackedRowsOf441) {
    Bytes f;
    // Tag 441 packs both dimensions into one number: 2 * 32000 + 3 stands for two rows of three.
    // The six values follow row by row, so row 1, column 2 is value 1 * 3 + 2 = 5.
    f.i32(441).i32(1).i32(kS).val(0, 9, nullptr).i32(2 * 32000 + 3);
    for (int i = 0; i < 6; ++i) f.val(0, i, nullptr);
    CStream* in = Reader(f.b);
    CVariableList l;
    ASSERT_TRUE(l.Load(in));
    VariableNode* n = l.Find(kS);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->rowCount, 2);
    EXPECT_EQ(n->rows[1].count, 3);
    EXPECT_EQ(n->rows[1].values[2].val, 5);
    CStream::Delete(in);
}

TEST(VariableSavedForm, HostileFormsAddNothing) {
    CVariableList good;
    ScriptValue s{VALUE_STRING, 0, const_cast<char*>("text"), 0};
    good.SetValue(kS, 0, &s);
    // A string scalar and a row of several elements let the cuts fall inside ids, values, text and
    // counts.
    good.SetValue(kR, 5, &s);
    CStream out(0);
    good.Save(&out);
    std::vector<uint8_t> bytes = Written(out);
    // Every truncation fails and leaves the list as it was.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CStream* in = Reader(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        CVariableList l;
        EXPECT_FALSE(l.Load(in)) << cut;
        EXPECT_EQ(l.Count(), 0);
        CStream::Delete(in);
    }
    // Absurd counts and lengths are refused before anything is allocated for them.
    std::vector<Bytes> bad(5);
    // In turn the forms carry a huge variable count, a huge row count, a huge element count, a
    // negative packed size and a huge string length.
    bad[0].i32(442).i32(0x7FFFFFFF);
    bad[1].i32(442).i32(1).i32(kS).val(0, 0, nullptr).i32(0x7FFFFFFF);
    bad[2].i32(442).i32(1).i32(kS).val(0, 0, nullptr).i32(1).i32(0x7FFFFFFF);
    bad[3].i32(441).i32(1).i32(kS).val(0, 0, nullptr).i32(-5);
    bad[4].i32(442).i32(1).i32(kS).i32(1).f64(0).i32(0x7FFFFFF0);
    for (auto& b : bad) {
        CStream* in = Reader(b.b);
        CVariableList l;
        EXPECT_FALSE(l.Load(in));
        EXPECT_EQ(l.Count(), 0);
        CStream::Delete(in);
    }
    // An unknown tag reads nothing more.
    Bytes other;
    other.i32(443).i32(1);
    CStream* in = Reader(other.b);
    CVariableList l;
    EXPECT_FALSE(l.Load(in));
    // Only the four bytes of the tag were taken.
    EXPECT_EQ(in->GetPosition(), 4);
    CStream::Delete(in);
}

TEST(VariableSavedForm, Globals) {
    Variable_Global_Init();
    ScriptValue v{VALUE_REAL, 0, nullptr, 3};
    Variable_Global_SetValue(kS, 0, &v);
    // Declaring also gives kR an entry in the list, so two variables are saved though only kS was
    // set.
    Variable_Global_Declare(kR);
    CStream out(0);
    Variable_Global_Save(&out);
    std::vector<uint8_t> bytes = Written(out);
    // Each variable takes 24 bytes: id 4, value 16 (kind 4, real 8, text length 4) and row count
    // 4.
    ASSERT_EQ(bytes.size(), 4 + (8 + 2 * 24) + 4 + 10000 * 4u);

    // A foreign tag leaves everything as it is.
    Bytes wrong;
    wrong.i32(701);
    CStream* in = Reader(wrong.b);
    EXPECT_FALSE(Variable_Global_Load(in));
    EXPECT_EQ(Variable_Global_List()->Count(), 2);
    CStream::Delete(in);

    // Loading replaces the present globals instead of piling on top of them.
    Variable_Global_SetValue(kS + 1, 0, &v);
    in = Reader(bytes);
    ASSERT_TRUE(Variable_Global_Load(in));
    EXPECT_EQ(Variable_Global_List()->Count(), 2);
    EXPECT_EQ(Variable_Global_List()->Find(kS + 1), nullptr);
    EXPECT_TRUE(Variable_Global_IsDeclared(kR));
    // Setting a global does not declare it, and the loaded flags keep that difference.
    EXPECT_FALSE(Variable_Global_IsDeclared(kS));
    EXPECT_EQ(Variable_Global_FlagCount(), 10000);
    CStream::Delete(in);

    // Truncated flags: refused, the loaded store stays.
    bytes.resize(bytes.size() - 2);
    in = Reader(bytes);
    EXPECT_FALSE(Variable_Global_Load(in));
    EXPECT_TRUE(Variable_Global_IsDeclared(kR));
    CStream::Delete(in);
    Variable_Free();
}
