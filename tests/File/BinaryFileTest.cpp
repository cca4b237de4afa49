// The binary-file built-ins: where a name is opened, the slot table, and the byte operations.
#include "File/FileSupport.h"

using namespace filetest;

namespace {

// Drives the binary-file built-ins by name, as game code would, and checks three things after each
// step: the returned number, the console text and the bytes on disk. Opening answers a slot number
// from 1 to 31, or -1, and the other calls take that slot until it is closed. Taking the console
// also empties it, so each check sees only what was reported since the one before.
TEST_F(Files, BinaryOpenChoosesTheFolderByMode) {
    struct Case {
        const char* what;
        const char* inSave;  // null: no such file there
        const char* inGame;
        const char* name;
        int mode;
        int firstByte;        // -1: the open fails
        const char* saveAfter;  // the save-area file after writing "Z" at the start (null: none)
    };
    const Case cases[] = {
        {"save area before the game's folder", "S1", "G1", "f.bin", 0, 'S', nullptr},
        {"the game's folder when the save area has none", nullptr, "G1", "f.bin", 0, 'G', nullptr},
        {"missing file for reading", nullptr, nullptr, "f.bin", 0, -1, nullptr},
        {"mode 1 creates the file and its folders", nullptr, nullptr, "a/b/f.bin", 1, 0, "Z"},
        {"mode 2 creates the file", nullptr, nullptr, "f.bin", 2, 0, "Z"},
        {"mode 2 of a game file changes a copy", nullptr, "G1", "f.bin", 2, 'G', "Z1"},
        {"mode 1 of a game file writes the save area", nullptr, "G1", "f.bin", 1, 0, "Z"},
        {"mode 2 of a save-area file changes it in place", "S12", "G1", "f.bin", 2, 'S', "Z12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With an error code, remove_all reports trouble instead of throwing. Both folders are
        // made anew so that no case sees files of the one before.
        std::error_code ec;
        fs::remove_all(root + "/save", ec);
        fs::remove_all(root + "/game", ec);
        fs::create_directories(root + "/save");
        fs::create_directories(root + "/game");
        if (c.inSave) WriteFile(Save(c.name), c.inSave);
        if (c.inGame) WriteFile(Game(c.name), c.inGame);
        double slot = Real("file_bin_open", {c.name, c.mode});
        if (c.firstByte < 0) {
            EXPECT_EQ(slot, -1);
            EXPECT_EQ(TakeConsole(), std::string("Error opening binary file ") + c.name + "\n");
            continue;
        }
        // Each case gets slot 1 because the case before closed its slot and a failed open uses
        // none.
        ASSERT_EQ(slot, 1);
        if (c.mode != 1) {
            // A new file has nothing to read: the read fails and the slot stays usable.
            EXPECT_EQ(Real("file_bin_read_byte", {slot}), c.firstByte);
            // Goes back to the start so that Z replaces the first byte: "G1" becomes "Z1" and
            // "S12" becomes "Z12". Mode 1 needs no seek, as it begins with an empty file.
            Real("file_bin_seek", {slot, 0});
        }
        if (c.mode != 0) Real("file_bin_write_byte", {slot, 'Z'});
        Real("file_bin_close", {slot});
        if (c.saveAfter) EXPECT_EQ(ReadFile(Save(c.name)), c.saveAfter);
        if (c.inGame) EXPECT_EQ(ReadFile(Game(c.name)), c.inGame) << "the game's file never changes";
        // Throws away the read error of a newly made file, which would otherwise spoil the exact
        // console comparison of a later failing open.
        TakeConsole();
    }
}

TEST_F(Files, BinarySlotsRunOutAtThirtyOneAndAreReusedLowestFirst) {
    // Stops at the first wrong number, since the steps below rely on slots 1 to 31 all being
    // taken.
    for (int i = 1; i <= 31; ++i) ASSERT_EQ(Real("file_bin_open", {"f" + std::to_string(i), 1}), i);
    EXPECT_EQ(Real("file_bin_open", {"more", 1}), -1);
    EXPECT_TRUE(Reported(TakeConsole(), "Cannot open another file (maximum exceeded)."));
    Real("file_bin_close", {7});
    Real("file_bin_close", {5});
    // Slot 7 was freed first, but the lowest free number is handed out.
    EXPECT_EQ(Real("file_bin_open", {"again", 1}), 5);
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(Files, BinaryBytesPositionsAndSizes) {
    double w = Real("file_bin_open", {"bytes.bin", 1});
    // Six values give six bytes; -1 is stored as 0xFF.
    for (double v : {256.0, 65.5, -1.0, 1.0, 2.0, 3.0}) Real("file_bin_write_byte", {w, v});
    EXPECT_EQ(Real("file_bin_position", {w}), 6);
    EXPECT_EQ(Real("file_bin_size", {w}), 6);
    Real("file_bin_close", {w});
    // 256 keeps its low byte, 65.5 rounds to the even 66.
    EXPECT_EQ(ReadFile(Save("bytes.bin")), std::string("\0\x42\xFF\x01\x02\x03", 6));

    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        double s = Real("file_bin_open", {"bytes.bin", mode});
        for (int k = 0; k < 3; ++k) Real("file_bin_read_byte", {s});
        EXPECT_EQ(Real("file_bin_size", {s}), 6);
        EXPECT_EQ(Real("file_bin_read_byte", {s}), 1) << "the size leaves the position on the 4th byte";
        Real("file_bin_seek", {s, 5});
        EXPECT_EQ(Real("file_bin_read_byte", {s}), 3);
        EXPECT_EQ(TakeConsole(), "");
        // Zero is also a valid byte, as the first one here is, so only the message tells a failed
        // read from a real 0.
        EXPECT_EQ(Real("file_bin_read_byte", {s}), 0);
        EXPECT_TRUE(Reported(TakeConsole(), "Error reading byte."));
        Real("file_bin_close", {s});
    }

    // A mode-0 slot ignores writes; a mode-2 slot switches between reading and writing.
    double r = Real("file_bin_open", {"bytes.bin", 0});
    Real("file_bin_write_byte", {r, 9});
    EXPECT_EQ(TakeConsole(), "");
    // Seeking beyond the six bytes is allowed and the position is kept; only the read that follows
    // fails.
    Real("file_bin_seek", {r, 100});
    EXPECT_EQ(Real("file_bin_position", {r}), 100);
    Real("file_bin_read_byte", {r});
    EXPECT_TRUE(Reported(TakeConsole(), "Error reading byte."));
    Real("file_bin_close", {r});
    double rw = Real("file_bin_open", {"bytes.bin", 2});
    Real("file_bin_read_byte", {rw});
    // Reading and writing share one position: the read takes byte 0, X replaces the 0x42 at 1, and
    // the next read gets the 0xFF at 2.
    Real("file_bin_write_byte", {rw, 'X'});
    EXPECT_EQ(Real("file_bin_read_byte", {rw}), 0xFF);
    Real("file_bin_close", {rw});
    EXPECT_EQ(ReadFile(Save("bytes.bin")), std::string("\0X\xFF\x01\x02\x03", 6));
}

TEST_F(Files, BinaryRewriteStartsTheFileAfresh) {
    WriteFile(Save("r.bin"), "old bytes");
    double s = Real("file_bin_open", {"r.bin", 2});
    // Drops the nine old bytes and turns the mode-2 slot, which could read before, into one that
    // only writes.
    Real("file_bin_rewrite", {s});
    Real("file_bin_write_byte", {s, 'n'});
    Real("file_bin_read_byte", {s});
    EXPECT_TRUE(Reported(TakeConsole(), "Error reading byte.")) << "the slot is now for writing only";
    Real("file_bin_close", {s});
    EXPECT_EQ(ReadFile(Save("r.bin")), "n");
    // A game file rewritten lands in the save area.
    WriteFile(Game("g.bin"), "game");
    s = Real("file_bin_open", {"g.bin", 0});
    // Rewriting also makes a slot opened for reading writable.
    Real("file_bin_rewrite", {s});
    Real("file_bin_write_byte", {s, 'w'});
    Real("file_bin_close", {s});
    EXPECT_EQ(ReadFile(Save("g.bin")), "w");
    EXPECT_EQ(ReadFile(Game("g.bin")), "game");
}

TEST_F(Files, BinaryMisuseIsReported) {
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* message;
    };
    // Slot 3 is in range but not open, while 0, 32 and -1 lie outside 1 to 31; both kinds get the
    // same report and answer 0.
    const Case cases[] = {
        {"file_bin_close", {3}, "Trying to close unopened file."},
        {"file_bin_rewrite", {3}, "Trying to rewrite unopened file."},
        {"file_bin_position", {0}, "File is not opened."},
        {"file_bin_size", {32}, "File is not opened."},
        {"file_bin_seek", {3, 0}, "File is not opened."},
        {"file_bin_read_byte", {-1}, "File is not opened."},
        {"file_bin_write_byte", {3, 1}, "File is not opened."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real(c.name, c.args), 0) << c.name;
        EXPECT_TRUE(Reported(TakeConsole(), c.message)) << c.name;
    }
    // A mode-1 slot cannot be read.
    double s = Real("file_bin_open", {"w.bin", 1});
    Real("file_bin_read_byte", {s});
    EXPECT_TRUE(Reported(TakeConsole(), "Error reading byte."));
}

}  // namespace
