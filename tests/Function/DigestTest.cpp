// MD5, SHA-1 and base64: the codecs on raw bytes and the eight built-ins, against digests and
// encodings computed once with Python's hashlib and base64.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Base/Digest.h"
#include "Files/IO/Win32/LoadSave.h"
#include "tests/Function/Call.h"

using call::Call;
using call::S;

namespace {

// n bytes of "abc...zabc...", the message of every row below.
std::string Letters(size_t n) {
    // The text has period 26: byte 25 is 'z' and byte 26 is 'a' again. With n = 0 the loop does
    // not run and the message is empty.
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// One pass through init, update, final and hex. The buffer holds 32 hex digits and the ending
// zero, which the conversion to std::string relies on.
std::string Md5(const void* p, uint64_t n) {
    MD5Context c;
    MD5_Init(&c);
    MD5_Update(&c, p, n);
    MD5_Final(&c);
    char hex[33];
    MD5_Hex(&c, hex);
    return hex;
}
std::string Md5(const std::string& s) { return Md5(s.data(), s.size()); }

// A refused result comes back as the word "corrupted", which can equal no 40-digit digest, so the
// caller's comparison fails and shows why.
std::string Sha1(const std::string& s) {
    SHA1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, s.data(), s.size());
    if (!SHA1_Result(&c)) return "corrupted";
    char hex[41];
    SHA1_Hex(&c, hex);
    return hex;
}

std::string Encode(const std::string& s) {
    // The '?' filler makes a missing ending zero visible to the check on out[n]. Reading out[n] is
    // allowed even for n equal to the size, since std::string keeps a zero there.
    std::string out(Base64_EncodedSize(s.size()), '?');
    uint64_t n = Base64_Encode(s.data(), s.size(), out.data());
    EXPECT_EQ(out[n], 0);
    out.resize(n);
    return out;
}

// capacity counts the ending zero as well, so it must be at least 1: out[n] is read below even
// when nothing was decoded. The default, 2 MiB, has room for the 1 MiB row.
std::string Decode(const std::string& text, uint64_t capacity = 1 << 21) {
    // Filled with a byte other than zero, so that the zero found at out[n] must have been written
    // by the decoder.
    std::vector<uint8_t> out(capacity, 0xEE);
    uint64_t n = Base64_Decode(text.c_str(), capacity, out.data());
    EXPECT_EQ(out[n], 0);
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

// Python: hashlib.md5(d).hexdigest(), hashlib.sha1(d).hexdigest(), base64.b64encode(d) for
// d = the letters above; the 1 MiB row keeps the MD5 of its base64 text.
struct Known {
    size_t size;
    const char* md5;
    const char* sha1;
    const char* base64;
};
// Both digests append one byte and an 8-byte length, then fill up to 64-byte blocks. 55 bytes are
// the most that fit one block (55 + 1 + 8 = 64), 56 need a second, and 63, 64 and 65 lie around a
// full block.
const Known kKnown[] = {
    {0, "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709", ""},
    {1, "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8", "YQ=="},
    {55, "0d7ae056b2f015cd7dc67494efd658f1", "a617d006d1ca12671785098a19a87fe58443bde9",
     "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5emFiYw=="},
    {56, "31fcfb5165169eb55898e7e4cf34d19a", "4ad5bb7ae3c4024768d364b77c52128ea3cffebe",
     "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5emFiY2Q="},
    {63, "1b30c0670c15e7da3c2ba7bce77ebe99", "fc8a5ab77259625085ead3ec96515b3b8d933fad",
     "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5emFiY2RlZmdoaWpr"},
    {64, "a2eaf6295c32adc403865fd96a2f182b", "93249d4c2f8903ebf41ac358473148ae6ddd7042",
     "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5emFiY2RlZmdoaWprbA=="},
    {65, "eba2cce0ca8df47e62414a736b3105a2", "cf2a63cc308225cf07b498d2309a01dd0df52f67",
     "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5emFiY2RlZmdoaWprbG0="},
    {1 << 20, "b63ba06de0e8a9626d5bcf27e93bf32d", "dd89d1965604bd939ec68a6ca4552788f0eb1f88",
     "md5:afa43a09c89e7ebcad4197c7f9ae5b4b"},
};

// The longest encoding spelled out in the table has 88 characters (22 groups of 4 for 64 or 65
// bytes), so a limit of 100 turns just the 1 MiB row into a digest.
std::string Base64Check(const std::string& encoded) {
    return encoded.size() > 100 ? "md5:" + Md5(encoded) : encoded;
}

}  // namespace

// Runs each test once per SHA-1 implementation. The switch outlives a test, so what
// SHA1_UseHardware returned in SetUp is handed back to it in TearDown.
class DigestCodecs : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { was_ = SHA1_UseHardware(GetParam()); }
    void TearDown() override { SHA1_UseHardware(was_); }
    bool was_ = true;
};
INSTANTIATE_TEST_SUITE_P(Sha1, DigestCodecs, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Hardware" : "Portable"); });

TEST_P(DigestCodecs, MatchTheReferenceValuesAtTheBlockEdges) {
    for (const Known& k : kKnown) {
        const std::string data = Letters(k.size);
        SCOPED_TRACE(k.size);
        EXPECT_EQ(Md5(data), k.md5);
        EXPECT_EQ(Sha1(data), k.sha1);
        const std::string encoded = Encode(data);
        EXPECT_EQ(Base64Check(encoded), k.base64);
        EXPECT_EQ(Decode(encoded), data);

        // Fed in uneven pieces, the digests do not change.
        MD5Context m;
        MD5_Init(&m);
        SHA1Context s;
        SHA1_Reset(&s);
        // The steps run 1, 4, 13, 40, 24, 73 and stay within 1 to 97, so pieces start at odd
        // places in a block and some are longer than one. "at" moves on by the old step before the
        // next one is worked out.
        for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 97 + 1) {
            // The last piece is cut to what is left: for 55 bytes the pieces are 1, 4, 13 and 37,
            // not 40.
            size_t n = std::min(step, data.size() - at);
            MD5_Update(&m, data.data() + at, n);
            SHA1_Input(&s, data.data() + at, n);
        }
        MD5_Final(&m);
        ASSERT_TRUE(SHA1_Result(&s));
        char hm[33], hs[41];
        MD5_Hex(&m, hm);
        SHA1_Hex(&s, hs);
        EXPECT_STREQ(hm, k.md5);
        EXPECT_STREQ(hs, k.sha1);
    }
    // Every byte value, three times over.
    std::string all;
    // 256 leaves a remainder of 1 when divided by 3, so each round shifts the values by one place
    // and every value meets all three positions of a base64 group. The 768 bytes encode to 1024
    // characters without padding.
    for (int r = 0; r < 3; ++r)
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Md5(all), "e6899eaaf06fd702f3ed3f988eb19362");
    EXPECT_EQ(Sha1(all), "ac2a264c8ec1f4232a40854e8239bc3a697ab1d2");
    EXPECT_EQ(Md5(Encode(all)), "5ac938c511a0ab8bf71bdc92d55e9123");
    EXPECT_EQ(Decode(Encode(all)), all);
    EXPECT_EQ(Md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// Leftover bits below a whole byte are dropped: "YQ" carries 12 bits and gives one byte, "Y"
// carries 6 and gives none. "YW Jj" stops at the blank after 12 bits, hence "a".
TEST(Digest, DecodingStopsAtPaddingBlanksAndStrayCharacters) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"YWJj", "abc"},     {"YWI=", "ab"},      {"YQ", "a"},        {"Y", ""},         {"", ""},
        {"YW Jj", "a"},      {"YWJj\nYWJj", "abc"}, {"YWJj!YWJj", "abc"}, {"YQ==YWJj", "a"},
        {"YWJjZA", "abcd"},  {"-YWJj", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
    // No more than capacity - 1 bytes are written, then the zero.
    EXPECT_EQ(Decode("YWJjZGVm", 5), "abcd");
    // A capacity of 1 has room for the ending zero alone.
    EXPECT_EQ(Decode("YWJjZGVm", 1), "");
}

TEST(Digest, InputAfterTheResultCorruptsTheContext) {
    SHA1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, "abc", 3);
    ASSERT_TRUE(SHA1_Result(&c));
    ASSERT_TRUE(SHA1_Result(&c));  // asking again changes nothing
    char hex[41];
    SHA1_Hex(&c, hex);
    EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
    SHA1_Input(&c, "d", 1);
    EXPECT_TRUE(c.corrupted);
    EXPECT_FALSE(SHA1_Result(&c));
    // A length past 2^64 bits corrupts it as well.
    SHA1_Reset(&c);
    // The two halves together count bits, here 2^64 - 1, so a single byte more overflows them.
    // Setting them by hand spares feeding that much input. The reset before it clears the earlier
    // corruption, which would otherwise hide the cause.
    c.lengthHigh = c.lengthLow = 0xFFFFFFFFu;
    SHA1_Input(&c, "a", 1);
    EXPECT_FALSE(SHA1_Result(&c));
}

TEST(Digest, BuiltinsDigestAndEncodeGameStrings) {
    // The literal is split because "\xACa" would be read as one longer hex escape. It is 6 bytes
    // in UTF-8 and also 6 in UTF-16 (E9 00 AC 20 61 00), so the digests differ by content, not
    // length.
    const std::string eEuroA = "\xC3\xA9\xE2\x82\xAC" "a";
    for (const Known& k : kKnown) {
        // The 1 MiB row holds a digest in its base64 column, not text that could be compared or
        // decoded here.
        if (k.size > 1000) continue;
        const std::string data = Letters(k.size);
        EXPECT_EQ(Call("md5_string_utf8", {data}), S(k.md5));
        EXPECT_EQ(Call("sha1_string_utf8", {data}), S(k.sha1));
        EXPECT_EQ(Call("base64_encode", {data}), S(k.base64));
        EXPECT_EQ(Call("base64_decode", {k.base64}), S(data));
    }
    // The unicode forms hash two bytes a character (UTF-16 little-endian), not the UTF-8 bytes.
    EXPECT_EQ(Call("md5_string_unicode", {eEuroA}), S("76700ef1f2bf8b888b6c97267f980297"));
    EXPECT_EQ(Call("sha1_string_unicode", {eEuroA}), S("506377672b95c75b0abf90e1c9ad35954d3e2f36"));
    EXPECT_EQ(Call("md5_string_utf8", {eEuroA}), S("af778029026274389a923ebe849ccc33"));
    // The same digest as for zero bytes of input: no terminator is hashed.
    EXPECT_EQ(Call("md5_string_unicode", {""}), S("d41d8cd98f00b204e9800998ecf8427e"));
    // A zero byte ends the decoded string.
    EXPECT_EQ(Call("base64_decode", {"YQBi"}), S("a"));
    // Wrong arguments give the empty string.
    for (const char* name : {"base64_encode", "base64_decode", "md5_string_utf8", "md5_string_unicode", "md5_file",
                             "sha1_string_utf8", "sha1_string_unicode", "sha1_file"}) {
        // First a number where a string is expected, then one argument too many.
        EXPECT_EQ(Call(name, {5}), S("")) << name;
        EXPECT_EQ(Call(name, {"a", "b"}), S("")) << name;
    }
}

namespace {
// The folder callbacks below capture nothing, so they reach the paths through these globals. The
// pointers they return hold as long as the strings are not changed.
std::string g_bundle, g_save;
void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // anything reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

// A name in the save area wins over the same name in the game's folder; a name in neither
// gives the empty string.
TEST(Digest, FileBuiltinsReadTheSaveAreaFirstThenTheBundle) {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char buf[] = "/tmp/tav_digest_XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    g_bundle = std::string(buf) + "/game";
    g_save = std::string(buf) + "/save";
    LoadSave_Folders folders;
    folders.gameDirectory = [] { return g_bundle.c_str(); };
    folders.saveDirectory = [] { return g_save.c_str(); };
    folders.workingDirectory = [] { return g_bundle.c_str(); };
    LoadSave_SetFolders(folders);
    const std::string big = Letters(1 << 20);
    WriteFile(g_bundle + "/big.bin", big);
    WriteFile(g_bundle + "/both.txt", "abc");
    // The two files differ in content, so the digest tells which folder was read: the 65-letter
    // row's value means the save area.
    WriteFile(g_save + "/both.txt", Letters(65));
    WriteFile(g_save + "/sub/tiny.txt", "a");

    EXPECT_EQ(Call("md5_file", {"big.bin"}), S("b63ba06de0e8a9626d5bcf27e93bf32d"));
    EXPECT_EQ(Call("sha1_file", {"big.bin"}), S("dd89d1965604bd939ec68a6ca4552788f0eb1f88"));
    EXPECT_EQ(Call("md5_file", {"both.txt"}), S("eba2cce0ca8df47e62414a736b3105a2"));
    EXPECT_EQ(Call("sha1_file", {"both.txt"}), S("cf2a63cc308225cf07b498d2309a01dd0df52f67"));
    // The backslash has to work as a folder separator, since the file was written as sub/tiny.txt.
    EXPECT_EQ(Call("md5_file", {"sub\\tiny.txt"}), S("0cc175b9c0f1b6a831c399e269772661"));
    EXPECT_EQ(Call("md5_file", {"missing.txt"}), S(""));
    EXPECT_EQ(Call("sha1_file", {""}), S(""));
    // That file does exist beside the game's folder, so the empty answer comes from refusing the
    // path and not from a missing file.
    EXPECT_EQ(Call("md5_file", {"../save/both.txt"}), S(""));  // nothing outside the two folders
    // Default folders are put back before the directory goes, so later tests do not look into a
    // deleted one.
    LoadSave_SetFolders(LoadSave_Folders{});
    std::error_code ec;
    std::filesystem::remove_all(buf, ec);
}
