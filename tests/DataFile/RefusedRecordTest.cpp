// A refused game file keeps which chunk and which record of its list the readers were at, so
// that the tool that made the file can name the record; the player's own reason is unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Run/Run_Steps.h"
#include "writer/Description.h"
#include "writer/GameWriter.h"

namespace {

// Three records of the kind, so that the damaged one is told from its neighbours.
struct Kind {
    const char* tag;
    std::string sections;
};

uint32_t Get32(const std::vector<uint8_t>& b, int64_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class RefusedRecord : public ::testing::Test {
protected:
    void SetUp() override { Console_SetCapture(&trace); }
    void TearDown() override {
        Console_SetCapture(nullptr);
        FreeLoadedGame(0);
    }
    std::string trace;
};

}  // namespace

TEST_F(RefusedRecord, ARefusalNamesTheRecordItWasReading) {
    const Kind kinds[] = {
        {"SPRT", "[sprite a]\n[sprite b]\n[sprite c]\n"},
        {"BGND", "[background a]\nentry = 0\n[background b]\nentry = 0\n[background c]\nentry = 0\n"},
        {"FONT", "[font a]\nentry = 0\n[font b]\nentry = 0\n[font c]\nentry = 0\n"},
        {"PATH", "[path a]\n[path b]\n[path c]\n"},
        {"SOND", "[sound a]\ntone = 440 0.01\n[sound b]\ntone = 440 0.01\n[sound c]\ntone = 440 0.01\n"},
        {"SCPT", "[script a]\nx = 1\n[script b]\nx = 1\n[script c]\nx = 1\n"},
        {"TMLN", "[timeline a]\n[timeline b]\n[timeline c]\n"},
        {"OBJT", "[object a]\n[object b]\n[object c]\n"},
        {"ROOM", "[room a]\n[room b]\n[room c]\n"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.tag);
        tavw::GameWriter w;
        tavw::DescriptionParser parser;
        std::string error;
        const std::string text = std::string("[general]\nroom_order = r\n[entries]\n0 0 1 1 0 0 1 1 1 1 0\n") +
                                 k.sections + "[room r]\n";
        ASSERT_TRUE(parser.Parse(text, "k.txt", w, &error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(w.Build(&bytes, &error)) << error;
        // Record 1's name is made to lie outside the file.
        const int64_t chunk = w.ChunkDataOffset(k.tag);
        ASSERT_GE(chunk, 0);
        ASSERT_EQ(Get32(bytes, chunk), k.tag == std::string("ROOM") ? 4u : 3u);
        const uint32_t record = Get32(bytes, chunk + 8);
        const uint32_t outside = static_cast<uint32_t>(bytes.size() + 100);
        std::memcpy(bytes.data() + record, &outside, 4);

        ASSERT_TRUE(g_GameFile.AdoptCopy(bytes.data(), bytes.size()));
        // The built-ins are registered by the first file's pre-scan only.
        g_GameFile.functionsRegistered = Code_Function_Count() > 0;
        EXPECT_FALSE(PreScanChunks(g_GameFile.block, g_GameFile.size) && LoadGameData());
        EXPECT_EQ(g_GameFile.reason, "the " + std::string(k.tag) + " chunk at offset " + std::to_string(chunk - 8) +
                                         " is damaged");
        uint32_t tag;
        std::memcpy(&tag, k.tag, 4);
        EXPECT_EQ(g_GameFile.refusedChunk, tag);
        EXPECT_EQ(g_GameFile.refusedRecord, 1);
        FreeLoadedGame(0);
    }
}
