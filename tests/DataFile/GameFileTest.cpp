// The container walk, the general chunk and the fix-ups, on files made by our own writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "Files/Base/Console.h"
#include "Files/Code/Bytecode.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Variable.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"
#include "writer/Description.h"
#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"

using tavw::Asm;
using tavw::GameWriter;
using tavw::VarInstance;

namespace {

// The copy through memcpy allows offsets that are not multiples of four. Nothing checks the range,
// so the caller must leave four bytes after the offset.
uint32_t Get32(const std::vector<uint8_t>& b, int64_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Reads the loaded block after the fix-ups, where Get32 reads the bytes as written. Comparing the
// two at one offset shows what the load changed.
uint32_t Block32(int64_t at) {
    uint32_t v;
    std::memcpy(&v, g_GameFile.block + at, 4);
    return v;
}

// A failed build is recorded but does not stop the test, and whatever bytes there are go back to
// the caller. Ask the writer for its offsets after this call, since the layout comes from the
// build.
std::vector<uint8_t> Build(GameWriter& w) {
    std::vector<uint8_t> bytes;
    std::string err;
    EXPECT_TRUE(w.Build(&bytes, &err)) << err;
    return bytes;
}

// Loads bytes the way start-up does: pre-scan, then the dispatcher.
bool Load(const std::vector<uint8_t>& bytes, bool dispatch = true) {
    // The loader works on its own copy, so the caller's bytes stay as written and may even be a
    // temporary.
    if (!g_GameFile.AdoptCopy(bytes.data(), bytes.size())) return false;
    if (!PreScanChunks(g_GameFile.block, g_GameFile.size)) return false;
    // With dispatch false the load ends after the pre-scan, which is enough for the general
    // chunk's fields and the registration of the built-in functions.
    return !dispatch || ProcessChunks(g_GameFile.block, g_GameFile.size);
}

class GameFileTest : public ::testing::Test {
protected:
    // Console output is collected in the member string, and tests read the order of the loading
    // steps from it.
    void SetUp() override { Console_SetCapture(&trace); }
    void TearDown() override {
        // The capture holds a pointer to a member of this fixture, so it must be dropped before
        // the fixture is destroyed. The reset keeps the global game file from carrying over into
        // the next test.
        Console_SetCapture(nullptr);
        g_GameFile.Reset();
    }
    std::string trace;
};

}  // namespace

TEST(Assembler, WordsMatchTheInstructionFormat) {
    Asm a;
    // Two instructions give three words: the 5 sits in the low half of the push itself, while the
    // pop of a variable needs a second word for its operand.
    a.PushE(5).Pop("x", Bc::kInt, VarInstance::Self());
    ASSERT_EQ(a.Words().size(), 3u);
    EXPECT_EQ(a.Words()[0], 0xC00F0005u);
    EXPECT_EQ(a.Words()[1], 0x4125FFFFu);
    EXPECT_EQ(a.Words()[2], 0xA0000000u);  // instance immediate, no index; id filled at load

    Asm b;
    std::string err;
    // Branches count in words from the branch itself. "b top" is word 1 and its target word 0, so
    // the distance is -1, or FFFFFF in 24 bits; "b next" is word 2 and its target word 3, so +1.
    ASSERT_TRUE(b.Assemble("top:\n  word 0\n  b top\n  b next\nnext:\n  exit\n", &err)) << err;
    ASSERT_TRUE(b.Finish(&err)) << err;
    EXPECT_EQ(b.Words()[1], 0xB7FFFFFFu);
    EXPECT_EQ(b.Words()[2], 0xB7000001u);
    EXPECT_EQ(b.Words()[3], Bc::kExitWord);

    Asm c;
    EXPECT_FALSE(c.Assemble("push.q 1", &err));
    EXPECT_FALSE(c.Assemble("pop.v.i nothing", &err));
    Asm d;
    // The label is never placed. Branch accepts that, because a label may be placed later; Finish
    // is where a missing target must be reported.
    d.Branch(Bc::kB, d.NewLabel());
    EXPECT_FALSE(d.Finish(&err));
}

TEST_F(GameFileTest, VariableChainRewritesExactlyTheReferencedWords) {
    GameWriter w;
    Asm a;
    // Uses at 0, 16 and 56: the operand words hold the distances 16 and 40.
    a.PushV("chain_var", VarInstance::Global());             // 0
    a.PushE(1).Op(Bc::kAdd, Bc::kInt, Bc::kVar);              // 8, 12
    a.Pop("chain_var", Bc::kVar, VarInstance::Self(), true);  // 16
    // Each of these pushes takes 8 bytes, an instruction and its number, so four of them fill 24
    // to 55 and put the last use at 56, 40 bytes after the one at 16.
    a.PushI(7).PushI(8).PushI(9).PushI(10);                   // 24 .. 56
    a.Pop("chain_var", Bc::kInt, VarInstance::FromStack());   // 56
    a.Exit();
    w.AddCode("main", a);
    std::vector<uint8_t> bytes = Build(w);
    int64_t c0 = w.CodeFileOffset(0);
    int64_t vari = w.ChunkDataOffset("VARI");
    // 24 bytes up to the end of the first pop, 32 for the four pushes, 8 for the second pop and 4
    // for the exit make 68.
    EXPECT_EQ(Get32(bytes, c0 - 4), 68u);  // entry: name offset, byte length, words
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + Get32(bytes, c0 - 8)), "main");
    // One variable gives one record of three words: the offset of its name, the number of uses and
    // the place of the first use.
    EXPECT_EQ(w.ChunkLength("VARI"), 12);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + Get32(bytes, vari)), "chain_var");
    EXPECT_EQ(Get32(bytes, vari + 4), 3u);
    // The chain starts at the instruction, not at its operand word, which lies four bytes further
    // on.
    EXPECT_EQ(Get32(bytes, vari + 8), static_cast<uint32_t>(c0));
    // The high bits describe this use and the low bits hold the distance to the next instruction
    // that uses the variable. The last use has no successor, so its distance is 0.
    EXPECT_EQ(Get32(bytes, c0 + 4), 0xA0000000u | 16);
    EXPECT_EQ(Get32(bytes, c0 + 20), 0x20000000u | 40);
    EXPECT_EQ(Get32(bytes, c0 + 60), 0x80000000u | 0);

    ASSERT_TRUE(Load(bytes)) << g_GameFile.error;
    uint32_t id = static_cast<uint32_t>(Code_Variable_GetId("chain_var"));
    ASSERT_GE(id, 100000u);
    // Every byte outside the three operand words must survive the load. The assertion is a fatal
    // one, so a wrong fix-up stops at the first changed byte instead of reporting thousands.
    for (int64_t at = 0; at < static_cast<int64_t>(bytes.size()); at += 1) {
        if (at == c0 + 4 || at == c0 + 20 || at == c0 + 60) continue;
        // Passes over all four bytes of each operand word, since a new id may change any of them.
        if ((at >= c0 + 4 && at < c0 + 8) || (at >= c0 + 20 && at < c0 + 24) || (at >= c0 + 60 && at < c0 + 64)) continue;
        ASSERT_EQ(g_GameFile.block[at], bytes[static_cast<size_t>(at)]) << "byte " << at << " changed";
    }
    // The id takes the place of the distance while the high bits stay, so each use still says how
    // it reaches the variable.
    EXPECT_EQ(Block32(c0 + 4), 0xA0000000u | id);
    EXPECT_EQ(Block32(c0 + 20), 0x20000000u | id);
    EXPECT_EQ(Block32(c0 + 60), 0x80000000u | id);
    // The code chunk has to come before the variables, because their chain runs through the code
    // words.
    EXPECT_NE(trace.find("Code_Load()\nVARI_Load()\nID_STRG\n"), std::string::npos) << trace;
}

TEST_F(GameFileTest, FunctionChainAcrossEntriesGetsTheRegistryIndex) {
    // The extra function in front keeps the tested one from being the first added by this test.
    // The index is looked up before the load and must still hold after it.
    Code_Function_Add("tav_test_first", nullptr, 0);
    Code_Function_Add("tav_test_fn", nullptr, 2);
    int32_t index = -1;
    ASSERT_TRUE(Code_Function_Find("tav_test_fn", &index));
    GameWriter w;
    Asm a, b;
    a.PushE(1).PushE(2).Call("tav_test_fn", 2).Popz(Bc::kVar).Exit();
    b.Call("tav_test_fn", 0).Exit();
    w.AddCode("one", a);
    w.AddCode("two", b);
    std::vector<uint8_t> bytes = Build(w);
    // The first call follows two one-word pushes, hence byte 8 of its entry; the second call opens
    // its entry.
    int64_t first = w.CodeFileOffset(0, 8), second = w.CodeFileOffset(1, 0);
    // The distance is measured in the file, so it crosses from one code entry into the next,
    // including the entry header between them.
    EXPECT_EQ(static_cast<int64_t>(Get32(bytes, first + 4)), second - first);
    ASSERT_TRUE(Load(bytes)) << g_GameFile.error;
    // Here the whole operand word becomes the registry index, whereas a variable's operand keeps
    // its high bits.
    EXPECT_EQ(Block32(first + 4), static_cast<uint32_t>(index));
    EXPECT_EQ(Block32(second + 4), static_cast<uint32_t>(index));
    EXPECT_EQ(Block32(first), 0xDA020002u);  // the instruction words themselves stay
    // The registry outlives the game file, so functions added by this test must be dropped here,
    // or later tests would find them.
    Code_Function_Free();
}

TEST_F(GameFileTest, GeneralChunkFields) {
    GameWriter w;
    tavw::GeneralInfo& g = w.General();
    g.gameName = "My Game";
    g.displayName = "Shown";
    // An absent name is written as offset 0 and comes back as a null pointer, not as an empty
    // text.
    g.configName = std::nullopt;
    g.gameId = 77;
    g.lastInstanceId = 100123;
    g.lastTileId = 10000456;
    g.width = 800;
    g.height = 600;
    g.windowFlags = 0x61;
    g.roomOrder = {3, 1, 2};
    std::vector<uint8_t> bytes = Build(w);
    // The layout itself, byte for byte where the fields lie.
    int64_t gen = w.ChunkDataOffset("GEN8");
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 4), "FORM");
    // The outer length leaves out its own eight-byte header of tag and length. Chunk data offsets
    // also point past such a header, so a chunk's tag lies at -8 and its length at -4.
    EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + gen - 8), 4), "GEN8");
    // The room count is at 100 and the list begins at 104; three rooms of four bytes each end at
    // 116.
    EXPECT_EQ(Get32(bytes, gen - 4), 116u);
    EXPECT_EQ(bytes[gen + 1], 8);
    EXPECT_EQ(Get32(bytes, gen + 8), 0u);  // no configuration name
    EXPECT_EQ(Get32(bytes, gen + 12), 100123u);
    EXPECT_EQ(Get32(bytes, gen + 20), 77u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + Get32(bytes, gen + 40)), "My Game");
    EXPECT_EQ(Get32(bytes, gen + 60), 800u);
    EXPECT_EQ(Get32(bytes, gen + 68), 0x61u);
    EXPECT_EQ(Get32(bytes, gen + 100), 3u);
    // The third room of the list lies at 104 + 2 * 4 = 112, and the order 3, 1, 2 puts room 2
    // there.
    EXPECT_EQ(Get32(bytes, gen + 112), 2u);
    ASSERT_TRUE(Load(bytes)) << g_GameFile.error;
    EXPECT_STREQ(g_GameFile.gameName, "My Game");
    EXPECT_STREQ(g_GameFile.displayName, "Shown");
    EXPECT_EQ(g_GameFile.configName, nullptr);
    EXPECT_EQ(g_GameFile.gameId, 77);
    EXPECT_EQ(g_GameFile.lastInstanceId, 100123);
    EXPECT_EQ(g_GameFile.lastTileId, 10000456);
    EXPECT_EQ(g_GameFile.windowWidth, 800);
    EXPECT_EQ(g_GameFile.windowHeight, 600);
    EXPECT_EQ(g_GameFile.windowFlags, 0x61u);
    EXPECT_EQ(g_GameFile.roomOrder, (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(g_GameFile.formatVersion, 8);
    EXPECT_EQ(g_GameFile.formatNumber, 800);
    EXPECT_FALSE(g_GameFile.hasBytecode);
    EXPECT_NE(trace.find("Get Header Information\nInitTVLFunctions\n"), std::string::npos);
}

// Every general chunk runs the header steps, but the built-in families are registered once
// per file: a file of many general chunks must not multiply the registry.
TEST_F(GameFileTest, ManyGeneralChunksRegisterTheFunctionsOnce) {
    GameWriter w;
    std::vector<uint8_t> bytes = Build(w);
    const int64_t gen = w.ChunkDataOffset("GEN8");
    // Takes the eight-byte header along with the data, so that each copy is a complete chunk to
    // the walk.
    const std::vector<uint8_t> chunk(bytes.begin() + gen - 8, bytes.begin() + gen + w.ChunkLength("GEN8"));
    // Starts from an empty registry, so the count after the load is what one registration adds.
    Code_Function_Free();
    ASSERT_TRUE(Load(bytes, false)) << g_GameFile.error;
    const int32_t once = Code_Function_Count();
    ASSERT_GT(once, 1000);
    // The copies go at the end, so the offsets inside them still name the first one's texts.
    for (int i = 0; i < 40; ++i) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    // The outer length must grow with the appended copies to cover them.
    const uint32_t form = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &form, 4);
    // Emptied again, so that an equal count shows this load registered the functions one time, not
    // that it found them from the load before.
    Code_Function_Free();
    // The first load has already traced one header line, which would spoil the count below.
    trace.clear();
    ASSERT_TRUE(Load(bytes, false)) << g_GameFile.error;
    EXPECT_EQ(Code_Function_Count(), once);
    size_t headers = 0;
    for (size_t at = trace.find("Get Header Information"); at != std::string::npos; at = trace.find("Get Header Information", at + 1))
        ++headers;
    // The original chunk and its 40 copies each run the header steps.
    EXPECT_EQ(headers, 41u);
    Code_Function_Free();
}

// A GEN7 or GENL tag with version 8 is read as any version-8 chunk: the version, not the tag,
// decides the layout (other versions are refused).
TEST_F(GameFileTest, OlderTagOfVersionEightReadsTheWindowSize) {
    for (const char* tag : {"GEN7", "GENL"}) {
        GameWriter w;
        w.General().tag = tag;
        w.General().width = 999;
        w.General().roomOrder = {4, 5};
        ASSERT_TRUE(Load(Build(w), false)) << tag << ": " << g_GameFile.error;
        EXPECT_EQ(g_GameFile.windowWidth, 999) << tag;
        EXPECT_EQ(g_GameFile.formatVersion, 8) << tag;
    }
}

TEST_F(GameFileTest, SplashModeAndDebugMode) {
    struct Case {
        uint32_t flags;
        uint8_t debug;
        int32_t splash;
        int32_t debugMode;
    };
    // Of the bits 0x200, 0x400 and 0x800 the highest one set decides the splash mode: 0x600 gives
    // 2 and 0xE00 gives 3. The debug mode is 1 when the low bit of the debug byte is clear, so 0
    // and 2 give 1, while 1 and 3 give 0.
    const Case cases[] = {{0x20, 0, 0, 1}, {0x200, 1, 1, 0}, {0x400, 0, 2, 1},
                          {0x600, 0, 2, 1}, {0xE00, 2, 3, 1}, {0x800, 3, 3, 0}};
    for (const Case& c : cases) {
        GameWriter w;
        w.General().windowFlags = c.flags;
        w.General().debug = c.debug;
        ASSERT_TRUE(Load(Build(w))) << g_GameFile.error;
        EXPECT_EQ(g_GameFile.splashMode, c.splash) << std::hex << c.flags;
        EXPECT_EQ(GameFile_DebugMode(), c.debugMode) << int(c.debug);
    }
}

TEST_F(GameFileTest, ZeroLengthChunksArePassedOverWhateverTheirTag) {
    GameWriter w;
    w.AddRawChunk("CODE", {});
    w.AddRawChunk("VARI", {});
    w.AddRawChunk("QQQQ", {});
    // Puts the empty chunks between the two real ones, so the walk has to step over them to reach
    // the strings.
    w.SetChunkOrder({"GEN8", "CODE", "VARI", "QQQQ", "STRG"});
    ASSERT_TRUE(Load(Build(w))) << g_GameFile.error;
    EXPECT_FALSE(g_GameFile.hasBytecode);  // the zero-length code chunk is never handled
    // Empty chunks are still listed and traced; what they skip is the handling, which is why the
    // unknown tag does not fail this load.
    EXPECT_EQ(g_GameFile.chunks.size(), 5u);
    EXPECT_EQ(trace.find("Code_Load()"), std::string::npos);
    EXPECT_NE(trace.find("Process Chunk: QQQQ   0\n"), std::string::npos);
}

TEST_F(GameFileTest, UnknownChunkBetweenKnownOnesFailsTheLoadAfterReadingBoth) {
    // Registered before the load, so that the function chunk's fix-up has an index to write.
    Code_Function_Add("tav_known_fn", nullptr, 0);
    GameWriter w;
    Asm a;
    a.Call("tav_known_fn", 0).Exit();
    w.AddCode("main", a);
    w.AddRawChunk("ZZZZ", {1, 2, 3});
    // The function chunk stands after the unknown one. A walk that gave up at the unknown tag
    // would leave the call's operand unpatched.
    w.SetChunkOrder({"GEN8", "CODE", "ZZZZ", "FUNC", "STRG"});
    std::vector<uint8_t> bytes = Build(w);
    EXPECT_FALSE(Load(bytes));
    // The number is the tag read as a 32-bit value: four times 0x5A, the letter Z, is 1515870810.
    EXPECT_NE(trace.find("Process Chunk: ZZZZ   3\nunknown Chunk ZZZZ:1515870810\nProcess Chunk: FUNC"), std::string::npos) << trace;
    int32_t index = -1;
    ASSERT_TRUE(Code_Function_Find("tav_known_fn", &index));
    EXPECT_EQ(Block32(w.CodeFileOffset(0, 4)), static_cast<uint32_t>(index));  // FUNC still read
    // The reason names the place of the chunk's header, eight bytes before its data.
    EXPECT_EQ(g_GameFile.reason, "unknown chunk ZZZZ at offset " + std::to_string(w.ChunkDataOffset("ZZZZ") - 8));
    Code_Function_Free();
}

TEST_F(GameFileTest, StringTableAndStringOperands) {
    GameWriter w;
    // Entered before anything else, these texts take the indices 0 to 4.
    for (int i = 0; i < 5; ++i) w.String("s" + std::to_string(i));
    Asm a;
    a.PushS("fifth").PushSIndex(2).Popz(Bc::kString).Popz(Bc::kString).Exit();
    w.AddCode("strings", a);
    std::vector<uint8_t> bytes = Build(w);
    // The general chunk's names come after the five, then the code's text.
    EXPECT_EQ(w.String("fifth"), 5);
    ASSERT_TRUE(Load(bytes)) << g_GameFile.error;
    ASSERT_GE(g_GameFile.strings.size(), 6u);
    const GameString& s5 = g_GameFile.strings[5];
    // A record starts with four bytes ahead of its text, and the entry points into the loaded
    // block itself. Such pointers hold as long as the block does.
    EXPECT_EQ(s5.text, reinterpret_cast<const char*>(g_GameFile.block + s5.record + 4));
    EXPECT_STREQ(Code_String_Get(5), "fifth");
    EXPECT_EQ(Code_String_Get(5), s5.text);
    EXPECT_EQ(Code_String_FileCount(), static_cast<int32_t>(g_GameFile.strings.size()));
    // push.s keeps the index; run-time strings go after the file's.
    EXPECT_EQ(Block32(w.CodeFileOffset(0, 4)), 5u);
    int32_t n = Code_String_Count();
    // A new text gets the old count as its index. One the file already holds, such as "s3", gives
    // back the file's index and adds nothing.
    EXPECT_EQ(Code_String_Intern("made at run time"), n);
    EXPECT_EQ(Code_String_Intern("s3"), 3);
    EXPECT_STREQ(Code_String_Get(n), "made at run time");
    EXPECT_EQ(Code_String_Get(n + 1), nullptr);
}

TEST_F(GameFileTest, DescriptionBuildsTheSameFileAsTheApi) {
    const char* text =
        "[general]\nname = Described\nwindow_flags = 0x400\nroom_order = last 0\n"
        "[strings]\n\"first\"\n"
        "[code main]\npush.e 5\npop.v.i self.described_var\npush.s \"first\"\npopz.s\nexit\n"
        "[room first]\n[room -]\n[room last]\n";
    GameWriter fromText;
    tavw::DescriptionParser p;
    std::string err;
    ASSERT_TRUE(p.Parse(text, "t.txt", fromText, &err)) << err;
    GameWriter fromApi;
    fromApi.General().gameName = "Described";
    fromApi.General().windowFlags = 0x400;
    // The text names one room and numbers the other: "last" is index 2, because the gap written as
    // [room -] takes index 1.
    fromApi.General().roomOrder = {2, 0};
    // The order in which texts enter the table decides their indices, so this one is entered
    // first, as the [strings] section does.
    fromApi.String("first");
    Asm a;
    a.PushE(5).Pop("described_var", Bc::kInt).PushS("first").Popz(Bc::kString).Exit();
    fromApi.AddCode("main", a);
    tavw::RoomDesc first, last;
    first.name = "first";
    last.name = "last";
    fromApi.Section<tavw::RoomSection>().Add(first);
    fromApi.Section<tavw::RoomSection>().AddGap();
    fromApi.Section<tavw::RoomSection>().Add(last);
    EXPECT_EQ(Build(fromText), Build(fromApi));

    GameWriter bad;
    EXPECT_FALSE(p.Parse("[general]\nwidth = wide\n", "bad.txt", bad, &err));
    EXPECT_EQ(err, "bad.txt:2: width needs a number from 1 to 2147483647: wide is a name, not a number");
    EXPECT_FALSE(p.Parse("[code x]\npush.e 5\nfrob\n", "bad.txt", bad, &err));
    EXPECT_EQ(err.rfind("bad.txt:3: ", 0), 0u) << err;
    EXPECT_FALSE(p.Parse("[nothing]\n", "bad.txt", bad, &err));
}

// A file is read whole and exactly, whether one thread reads it or several share it (a large one,
// whose size is no multiple of their parts); an empty or missing file is no game file.
TEST(GameFileRead, ReadsEveryByteAtAnySize) {
    // Named by the process so that runs of this test in several builds at once do not share it.
    const std::string path = ::testing::TempDir() + "tav_read_whole." + std::to_string(getpid()) + ".bin";
    // One byte, then 12293 bytes, which is five past three blocks of 4096, then 12345 bytes over
    // 40 MiB.
    for (uint64_t n : {uint64_t(1), uint64_t(4096 * 3 + 5), uint64_t(40u << 20) + 12345}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> bytes(n);
        uint32_t x = 2463534242u;
        for (uint8_t& b : bytes) {
            // A xorshift sequence does not repeat within these sizes, so a part read to the wrong
            // place shows in the comparison. Its seed must not be 0, which would stay 0 for ever.
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = uint8_t(x);
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, n, f), n);
        std::fclose(f);
        uint8_t* block = nullptr;
        uint64_t size = 0;
        ASSERT_TRUE(GameFile_ReadFile(path.c_str(), &block, &size));
        ASSERT_EQ(size, n);
        EXPECT_EQ(std::memcmp(block, bytes.data(), n), 0);
        // The block belongs to the caller after a successful read.
        MEM_FREE(block);
    }
    std::fclose(std::fopen(path.c_str(), "wb"));
    // Starts from values that are not null and not 0, so the checks below show that a failed read
    // clears both outputs.
    uint8_t* block = reinterpret_cast<uint8_t*>(1);
    uint64_t size = 1;
    EXPECT_FALSE(GameFile_ReadFile(path.c_str(), &block, &size));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
    std::remove(path.c_str());
    EXPECT_FALSE(GameFile_ReadFile(path.c_str(), &block, &size));
}
