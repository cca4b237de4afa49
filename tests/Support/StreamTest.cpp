/*
 * Checks CStream from outside: values and strings as bytes, short reads, seeking, hex text, zlib
 * blocks, sub-streams, borrowed and copied ranges, files and a byte substitution. Reads and writes
 * share one position, so a typical case writes, sets the position back to 0 and reads. The
 * position marks the end of what was written, while GetSize can be larger, which is why several
 * checks measure by position. The fixture compares the MemoryManager total around each test, so
 * streams and texts handed out by a call must be released inside the test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "Files/Base/Console.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Copies from the start of the buffer whatever the position is; n is not checked here, so it must
// not exceed GetSize().
std::vector<uint8_t> Bytes(const CStream& s, int64_t n) {
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + n);
}

// A stream holding exactly the given bytes, ready to be read.
CStream* Reader(const std::vector<uint8_t>& bytes) {
    // The caller owns the stream and must pass it to CStream::Delete, or TearDown sees the bytes
    // still held.
    auto* s = new CStream(0);
    if (!bytes.empty()) s->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s->SetPosition(0);
    return s;
}

std::string TempPath(const char* leaf) {
    // The process id keeps test runs going on at the same time from sharing a file.
    return std::string(::testing::TempDir()) + "/" + leaf + "_" + std::to_string(getpid());
}

class Stream : public ::testing::Test {
protected:
    void SetUp() override { bytes0 = MemoryManager::TotalBytes(); }
    // Runs after the test body, so streams local to the body are already destroyed and only
    // unreleased memory shows. A failed ASSERT leaves the body early and can therefore cause a
    // second failure here.
    void TearDown() override { EXPECT_EQ(MemoryManager::TotalBytes(), bytes0); }
    int64_t bytes0 = 0;
};

}  // namespace

TEST_F(Stream, ValueFormsAreLittleEndianBytes) {
    CStream s(0);
    s.WriteInt(1);
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(Bytes(s, 4), (std::vector<uint8_t>{1, 0, 0, 0}));
    s.WriteString("abc");
    s.WriteBool(true);
    s.WriteDouble(1.0);
    s.WriteString(nullptr);
    s.WriteString("");
    s.WriteInt(-2);
    // Strings are a 4-byte length and then the characters without a terminator; a bool takes 4
    // bytes and a double 8. Null and empty text both become a zero length: 4 + 7 + 4 + 8 + 4 + 4 +
    // 4 = 35 bytes.
    const std::vector<uint8_t> expect = {1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 1, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0xFE, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(s.GetPosition(), static_cast<int64_t>(expect.size()));
    EXPECT_GE(s.GetSize(), s.GetPosition());
    EXPECT_EQ(Bytes(s, s.GetPosition()), expect);

    s.SetPosition(0);
    EXPECT_EQ(s.ReadInt(), 1);
    char* text = s.ReadNewString();
    EXPECT_STREQ(text, "abc");
    MEM_FREE(text);
    EXPECT_TRUE(s.ReadBool());
    EXPECT_EQ(s.ReadDouble(), 1.0);
    // Starts as a non-null dummy, so the null found afterwards must have been stored by
    // ReadString.
    char* nul = reinterpret_cast<char*>(1);
    EXPECT_TRUE(s.ReadString(&nul));
    EXPECT_EQ(nul, nullptr);  // null text
    EXPECT_EQ(s.ReadNewString(), nullptr);  // empty text
    EXPECT_EQ(s.ReadInt(), -2);
}

TEST_F(Stream, WriteGrowsPastAPositionBeyondTheData) {
    CStream s(4);
    // Setting the position does not grow the buffer; the write does. Two bytes at 10 need at least
    // 12, so the 4-byte buffer has to be enlarged and the bytes between filled.
    s.SetPosition(10);
    EXPECT_EQ(s.Write("xy", 2), 2);
    EXPECT_GE(s.GetSize(), 12);
    EXPECT_EQ(s.GetBuffer()[10], 'x');
    EXPECT_EQ(s.GetBuffer()[5], 0);  // the gap is zero
    s.SetPosition(s.GetSize() + 100);
    EXPECT_TRUE(s.WriteInt(7));
    // A negative position is accepted by SetPosition, but writes there store nothing and report 0
    // or false.
    s.SetPosition(-3);
    EXPECT_EQ(s.Write("a", 1), 0);
    EXPECT_FALSE(s.WriteInt(1));
    EXPECT_EQ(s.Write(nullptr, 3), 0);
    EXPECT_EQ(s.Write("a", 0), 0);
    // A write whose source is the stream's own buffer survives the buffer moving.
    CStream t(0);
    t.Write("abcd", 4);
    EXPECT_EQ(t.Write(t.GetBuffer(), 4), 4);
    EXPECT_EQ(std::memcmp(t.GetBuffer(), "abcdabcd", 8), 0);
}

TEST_F(Stream, ReadsPastTheEndGiveZerosAndStayInside) {
    CStream* s = Reader({0x11, 0x22});
    EXPECT_EQ(s->ReadInt(), 0x2211);  // the missing high bytes are zero
    EXPECT_EQ(s->ReadInt(), 0);
    EXPECT_EQ(s->ReadDouble(), 0.0);
    EXPECT_FALSE(s->ReadBool());
    char buf[4] = {9, 9, 9, 9};
    EXPECT_EQ(s->Read(buf, 4), 0);
    // A read that returns 0 leaves the destination as it was, so callers must go by the count.
    EXPECT_EQ(buf[0], 9);
    s->SetPosition(-8);
    EXPECT_EQ(s->ReadInt(), 0);
    EXPECT_EQ(s->Read(buf, 4), 0);
    // One of the two bytes lies behind position 1, so a request for 4 is cut to 1.
    s->SetPosition(1);
    EXPECT_EQ(s->Read(buf, 4), 1);
    EXPECT_EQ(buf[0], 0x22);
    CStream::Delete(s);
    CStream::Delete(nullptr);
}

TEST_F(Stream, StringLengthsMustFitWhatRemains) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
        const char* text;  // null: no text
        int64_t endPos;
    };
    // A length that does not fit fails and leaves the position at the end: 5 announced with 2 left
    // ends at 6, not at 4 behind the length. Missing length bytes count as zero, so {2, 0}
    // announces 2 with nothing left and fails, while {0, 0} is a valid empty text. The last row
    // stops at 4 + 2 = 6, before the 'z'.
    const Case cases[] = {
        {{}, true, nullptr, 0},                                   // nothing left
        {{2, 0}, false, nullptr, 2},                              // partial length word
        {{0, 0}, true, nullptr, 2},                               // partial, zero
        {{5, 0, 0, 0, 'a', 'b'}, false, nullptr, 6},              // longer than the rest
        {{0xFF, 0xFF, 0xFF, 0xFF, 'a'}, false, nullptr, 5},       // negative
        {{0xFF, 0xFF, 0xFF, 0x7F, 'a'}, false, nullptr, 5},       // huge
        {{2, 0, 0, 0, 'h', 'i', 'z'}, true, "hi", 6},
    };
    for (const Case& c : cases) {
        CStream* s = Reader(c.bytes);
        char* out = reinterpret_cast<char*>(1);
        EXPECT_EQ(s->ReadString(&out), c.ok);
        if (c.text) {
            EXPECT_STREQ(out, c.text);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(s->GetPosition(), c.endPos);
        MEM_FREE(out);
        CStream::Delete(s);
    }
}

TEST_F(Stream, SeekOrigins) {
    CStream s(16);
    // Origin 2 counts from the end (16 - 4 = 12), 1 from the current position (12 + 2 = 14) and 0
    // from the start. Another origin leaves the position alone and returns it.
    EXPECT_EQ(s.Seek(-4, 2), 12);
    EXPECT_EQ(s.Seek(2, 1), 14);
    EXPECT_EQ(s.Seek(3, 0), 3);
    EXPECT_EQ(s.Seek(100, 3), 3);
}

TEST_F(Stream, HexTextForms) {
    CStream s(0);
    const uint8_t b[] = {0x00, 0xAB, 0xFF};
    s.Write(b, 3);
    char* hex = nullptr;
    // The text covers the bytes before the position, here the 3 just written, and the result
    // counts bytes, not digits. The caller frees the text.
    EXPECT_EQ(s.ToHexString(&hex), 3);
    EXPECT_STREQ(hex, "00ABFF");
    MEM_FREE(hex);
    s.SetPosition(0);
    EXPECT_EQ(s.ToHexString(&hex), 0);
    EXPECT_EQ(hex, nullptr);
    s.SetPosition(1000);  // beyond the buffer: only the buffer is shown
    EXPECT_EQ(s.ToHexString(&hex), s.GetSize());
    MEM_FREE(hex);

    struct Case { const char* text; std::vector<uint8_t> bytes; };
    // Text is taken two characters at a time from its start: "zz41G1b2" splits into zz, 41, G1 and
    // b2, and only 41 and b2 give bytes.
    const Case cases[] = {
        {"00abff", {0x00, 0xAB, 0xFF}},
        {"0A1", {0x0A}},           // odd last digit dropped
        {"zz41G1b2", {0x41, 0xB2}},  // pairs that are not two digits are skipped
        {"q", {}},
    };
    for (const Case& c : cases) {
        CStream t(0);
        // Old content shows that the decoded bytes replace the buffer instead of being added to
        // it.
        t.Write("junk", 4);
        ASSERT_TRUE(t.FromHexString(c.text));
        EXPECT_EQ(t.GetPosition(), 0);
        ASSERT_EQ(t.GetSize(), static_cast<int64_t>(c.bytes.size())) << c.text;
        if (!c.bytes.empty()) {
            EXPECT_EQ(Bytes(t, t.GetSize()), c.bytes);
        }
    }
    CStream u(0);
    u.Write("ab", 2);
    // Unlike "q", which has no usable pair yet leaves an empty stream at position 0, empty text
    // keeps the old position.
    u.FromHexString("");  // empty text changes nothing
    EXPECT_EQ(u.GetPosition(), 2);
}

TEST_F(Stream, CompressedBlockRoundTrip) {
    CStream src(0);
    for (int i = 0; i < 20000; ++i) src.WriteInt(i * 7);
    src.SetPosition(src.GetSize());  // compress every byte of the buffer
    const int64_t srcSize = src.GetSize();
    // The position does not limit what is compressed: it is 123 here, yet the stream read back has
    // all srcSize bytes.
    src.SetPosition(123);

    CStream out(0);
    out.WriteInt(42);
    ASSERT_TRUE(out.WriteCompressed(&src));
    EXPECT_EQ(src.GetPosition(), 123);  // the source's position is kept
    out.WriteInt(99);
    int32_t blockLen;
    // Bytes 0 to 3 hold the 42, 4 to 7 the block's compressed length, and the zlib data starts at
    // 8.
    std::memcpy(&blockLen, out.GetBuffer() + 4, 4);

    std::string console;
    Console_SetCapture(&console);
    out.SetPosition(0);
    EXPECT_EQ(out.ReadInt(), 42);
    CStream* back = out.ReadCompressed();
    Console_SetCapture(nullptr);
    ASSERT_NE(back, nullptr);
    // The first line carries the compressed length; the Done line belongs to a successful read,
    // which the bad-block test relies on.
    EXPECT_EQ(console, "ZDecompressStream " + std::to_string(blockLen) + "\nDone ZDecompressStream\n");
    EXPECT_EQ(back->GetPosition(), 0);
    ASSERT_EQ(back->GetSize(), srcSize);
    EXPECT_EQ(std::memcmp(back->GetBuffer(), src.GetBuffer(), static_cast<size_t>(srcSize)), 0);
    EXPECT_EQ(out.ReadInt(), 99);  // the reader is left just behind the block
    CStream::Delete(back);

    // The block is a plain zlib stream of the bytes.
    std::vector<uint8_t> plain(static_cast<size_t>(srcSize));
    // Goes in as the room available and comes back as the number of bytes produced.
    uLongf plainLen = plain.size();
    ASSERT_EQ(uncompress(plain.data(), &plainLen, out.GetBuffer() + 8, static_cast<uLong>(blockLen)), Z_OK);
    EXPECT_EQ(plainLen, static_cast<uLongf>(srcSize));

    // An empty source makes a block that reads back empty.
    CStream empty(0), holder(0);
    // Even no bytes compress to a non-empty zlib stream, so this differs from a block of length 0,
    // which reads as null.
    ASSERT_TRUE(holder.WriteCompressed(&empty));
    holder.SetPosition(0);
    Console_SetCapture(&console);
    CStream* none = holder.ReadCompressed();
    Console_SetCapture(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetSize(), 0);
    CStream::Delete(none);
}

TEST_F(Stream, BadCompressedBlocksGiveNull) {
    std::string console;
    Console_SetCapture(&console);
    std::vector<std::vector<uint8_t>> bad = {
        {4, 0, 0, 0, 'n', 'o', 'p', 'e'},     // not zlib
        {9, 0, 0, 0, 0x78, 0x9C},             // length beyond the data
        {0xF0, 0xFF, 0xFF, 0xFF, 0x78, 0x9C}, // negative length
        {0, 0, 0, 0},                         // empty block
        {1, 0},                               // partial length
    };
    // A truncated zlib stream: the first half of a real block.
    CStream src(0);
    for (int i = 0; i < 1000; ++i) src.WriteInt(i);
    CStream packed(0);
    packed.WriteCompressed(&src);
    std::vector<uint8_t> cut(packed.GetBuffer(), packed.GetBuffer() + packed.GetPosition());
    int32_t half = (static_cast<int32_t>(cut.size()) - 4) / 2;
    // The length word is rewritten to match the cut data, so the length check passes and the
    // failure has to come from inflating. With 100 compressed bytes, half is 50 and 54 bytes
    // remain.
    std::memcpy(cut.data(), &half, 4);
    cut.resize(4 + static_cast<size_t>(half));
    bad.push_back(cut);
    for (const auto& b : bad) {
        CStream* s = Reader(b);
        EXPECT_EQ(s->ReadCompressed(), nullptr);
        // After a failure the position must still lie within the stream.
        EXPECT_LE(s->GetPosition(), s->GetSize());
        CStream::Delete(s);
    }
    // The inflation limit stops a block that grows too large.
    packed.SetPosition(0);
    EXPECT_EQ(packed.ReadCompressed(100), nullptr);
    packed.SetPosition(0);
    // The limit is inclusive: a block that inflates to exactly this many bytes is accepted.
    CStream* ok = packed.ReadCompressed(src.GetSize());
    ASSERT_NE(ok, nullptr);
    CStream::Delete(ok);
    Console_SetCapture(nullptr);
    // First and last match coincide, so the Done line was printed for the one good read and for
    // none of the failures.
    EXPECT_EQ(console.find("Done ZDecompressStream"), console.rfind("Done ZDecompressStream"));
}

TEST_F(Stream, SubStreamsAndAssign) {
    // Three length-prefixed parts in 16 bytes: length 3 at 0 with "abc" at 4, length 0 at 7, and
    // length 7 at 11 with only 'x' behind it.
    CStream* s = Reader({3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 7, 0, 0, 0, 'x'});
    CStream* sub = s->ReadSubStream();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetSize(), 3);
    EXPECT_EQ(sub->GetPosition(), 0);
    EXPECT_EQ(std::memcmp(sub->GetBuffer(), "abc", 3), 0);
    CStream::Delete(sub);
    EXPECT_EQ(s->GetPosition(), 7);
    sub = s->ReadSubStream();  // length 0: an empty stream, only the length consumed
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetSize(), 0);
    EXPECT_EQ(s->GetPosition(), 11);
    CStream::Delete(sub);
    EXPECT_EQ(s->ReadSubStream(), nullptr);  // 7 bytes announced, 1 left
    EXPECT_EQ(s->GetPosition(), s->GetSize());

    // Sharing borrows the bytes; the borrower never frees them and cannot grow.
    s->SetPosition(4);
    CStream shared(8);  // its own buffer is let go of first
    // Both positions move on by 3: the source goes from 4 to 7, and the borrower ends behind its
    // bytes, so it must be rewound before reading.
    EXPECT_EQ(shared.AssignFrom(s, 3, true), 3);
    EXPECT_TRUE(shared.IsBorrowed());
    EXPECT_EQ(shared.GetBuffer(), s->GetBuffer() + 4);
    EXPECT_EQ(shared.GetPosition(), 3);
    EXPECT_EQ(s->GetPosition(), 7);
    EXPECT_EQ(shared.Write("zz", 2), 0);
    shared.SetPosition(0);
    char c[3];
    EXPECT_EQ(shared.Read(c, 3), 3);
    EXPECT_EQ(shared.AssignFrom(s, 100, true), 0);  // beyond the source
    // Freeing does nothing to a borrowed buffer, and the pointer also shows that the refused
    // assignment kept the earlier one.
    shared.FreeBuffer();
    EXPECT_EQ(shared.GetBuffer(), s->GetBuffer() + 4);

    // Copying cuts to what remains; length 0 copies the whole source.
    CStream copy(0);
    s->SetPosition(12);
    EXPECT_EQ(copy.CopyFrom(s, 50), 4);
    EXPECT_EQ(s->GetPosition(), 16);
    // The source's position is ignored for length 0, and the 16 bytes are added behind the 4
    // already copied, giving 20.
    EXPECT_EQ(copy.CopyFrom(s, 0), 16);
    EXPECT_EQ(copy.GetPosition(), 20);
    EXPECT_EQ(s->GetPosition(), 16);
    CStream::Delete(s);
}

TEST_F(Stream, FilesHoldExactlyTheWrittenBytes) {
    std::string path = TempPath("stream.bin");
    CStream s(0);
    s.WriteInt(5);
    s.WriteInt(6);
    s.WriteString("hi");
    // Makes sure the buffer has spare bytes, so the 14 bytes loaded below (4 + 4 + 4 + 2) prove
    // that saving stops at the position.
    ASSERT_GT(s.GetSize(), s.GetPosition());
    ASSERT_TRUE(s.SaveToFile(path.c_str()));

    CStream in(0);
    in.SetPosition(2);
    ASSERT_TRUE(in.LoadFromFile(path.c_str(), 0));
    EXPECT_EQ(in.GetSize(), 14);
    EXPECT_EQ(in.GetPosition(), 2);  // the position is left alone
    EXPECT_EQ(std::memcmp(in.GetBuffer(), s.GetBuffer(), 14), 0);
    // Skipping 4 of the 14 bytes leaves 10, starting with the low byte of the 6.
    ASSERT_TRUE(in.LoadFromFile(path.c_str(), 4));
    EXPECT_EQ(in.GetSize(), 10);
    EXPECT_EQ(in.GetBuffer()[0], 6);
    EXPECT_TRUE(in.LoadFromFile(path.c_str(), 14));  // offset at the end: empty
    EXPECT_EQ(in.GetSize(), 0);
    EXPECT_FALSE(in.LoadFromFile(path.c_str(), 15));
    EXPECT_FALSE(in.LoadFromFile(path.c_str(), -1));
    EXPECT_FALSE(in.LoadFromFile((path + ".missing").c_str(), 0));
    EXPECT_EQ(in.GetBuffer(), nullptr);
    EXPECT_FALSE(in.LoadFromFile(::testing::TempDir().c_str(), 0));  // a folder
    EXPECT_FALSE(in.SaveToFile(path.c_str()));  // no buffer: nothing written
    std::remove(path.c_str());
}

TEST_F(Stream, UnscrambleUndoesTheSeedsSubstitution) {
    const StreamScrambleParams params = {250, 1, 10000, 253};
    uint8_t table[256];
    ASSERT_TRUE(Stream_BuildScrambleTable(123456789u, params, table));
    EXPECT_EQ(table[0], 0);
    std::vector<bool> seen(256);
    int moved = 0;
    for (int i = 0; i < 256; ++i) {
        // With 256 entries, all 256 flags can only be set if no value occurs twice; the
        // substitution can be undone only then.
        seen[table[i]] = true;
        moved += table[i] != i;
    }
    for (bool b : seen) EXPECT_TRUE(b);  // a permutation
    EXPECT_GT(moved, 100);

    std::vector<uint8_t> plain(300);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 37);
    std::vector<uint8_t> scrambled = plain;
    // Applies the table forwards from byte 5, so the first five stay plain. Unscramble gets the
    // same seed and start, and its length 0 means up to the end.
    for (size_t i = 5; i < scrambled.size(); ++i) scrambled[i] = table[scrambled[i]];
    CStream* s = Reader(scrambled);
    ASSERT_TRUE(s->Unscramble(123456789u, 5, 0, params));
    EXPECT_EQ(Bytes(*s, 300), plain);
    EXPECT_FALSE(s->Unscramble(1, 301, 0, params));
    // Start 0 is valid, so this call and the next are refused for their parameters alone.
    EXPECT_FALSE(s->Unscramble(1, 0, 0, StreamScrambleParams{0, 1, 1, 10}));
    EXPECT_FALSE(s->Unscramble(1, 0, 0, StreamScrambleParams{7, 1, 1, 255}));
    ASSERT_TRUE(s->Unscramble(99u, 10, 1000, params));  // a long length stops at the size
    CStream::Delete(s);
}
