// The high-score table: where new scores land, and "hiscore.dat" written and read byte for byte,
// with damaged files refused whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Function/Function_HighScore.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

std::string TempPath() {
    char buf[] = "/tmp/tav_hiscore_XXXXXX";
    int fd = mkstemp(buf);
    close(fd);
    return buf;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<std::pair<std::string, int32_t>> Table() {
    std::vector<std::pair<std::string, int32_t>> t;
    for (int i = 1; i <= kHighScoreEntries; ++i) t.emplace_back(HighScore_GetName(i), HighScore_GetScore(i));
    return t;
}

class HighScore : public ::testing::Test {
protected:
    void SetUp() override { HighScore_Init(); }
    void TearDown() override {
        std::remove(path.c_str());
        HighScore_Init();
    }
    std::string path = TempPath();
};

TEST_F(HighScore, NewScoresGoBelowEqualOnesAndDropTheLast) {
    struct Case {
        int32_t fill;  // every entry's score before the add
        int32_t add;
        int place;     // where it lands, 0 for nowhere
    };
    const Case cases[] = {{500, 500, 0}, {500, 501, 1}, {0, 0, 0}, {0, 1, 1}, {500, 499, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.add);
        for (int i = 1; i <= kHighScoreEntries; ++i) HighScore_SetEntry(i, ("p" + std::to_string(i)).c_str(), c.fill);
        HighScore_Add("new", c.add);
        for (int i = 1; i <= kHighScoreEntries; ++i) {
            const int old = c.place == 0 || i < c.place ? i : i - 1;
            EXPECT_EQ(HighScore_GetName(i), i == c.place ? std::string("new") : "p" + std::to_string(old)) << i;
        }
    }
    // Into the middle: ranks below it move down by one.
    for (int i = 1; i <= kHighScoreEntries; ++i) HighScore_SetEntry(i, "x", 100 - 10 * i);
    HighScore_Add("mid", 65);
    EXPECT_EQ(HighScore_GetScore(3), 70);
    EXPECT_EQ(HighScore_GetName(4), std::string("mid"));
    EXPECT_EQ(HighScore_GetScore(5), 60);
    EXPECT_EQ(HighScore_GetScore(10), 10);
    // Outside 1..10 there is nothing.
    for (int i : {0, 11, -1}) {
        EXPECT_EQ(HighScore_GetScore(i), 0);
        EXPECT_EQ(HighScore_GetName(i), std::string(""));
    }
}

TEST_F(HighScore, TheFileHoldsTagEndAndRecordsAndReadsBack) {
    HighScore_SetEntry(1, "Ann", 900);
    HighScore_SetEntry(2, "", 800);  // an empty name is still a name: its score is kept
    ASSERT_TRUE(HighScore_Save(path.c_str()));
    auto image = [](int32_t second) {
        Bytes b = {'H', 'I', 'S', 'C'};
        Put32(b, 0);
        Put32(b, 3);
        b.insert(b.end(), {'A', 'n', 'n'});
        Put32(b, 900);
        Put32(b, 0);
        Put32(b, second);
        for (int i = 3; i <= 10; ++i) {
            Put32(b, 8);
            b.insert(b.end(), {'<', 'n', 'o', 'b', 'o', 'd', 'y', '>'});
            Put32(b, 0);
        }
        const uint32_t end = static_cast<uint32_t>(b.size());
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(end >> (8 * i));
        return b;
    };
    EXPECT_EQ(ReadAll(path), image(800));

    HighScore_Init();
    ASSERT_TRUE(HighScore_Load(path.c_str()));
    EXPECT_EQ(HighScore_GetName(1), std::string("Ann"));
    EXPECT_EQ(HighScore_GetScore(1), 900);
    EXPECT_EQ(HighScore_GetScore(2), 800);
    // Read back with length 0, entry 2 has no name now, so the next save gives it score 0.
    ASSERT_TRUE(HighScore_Save(path.c_str()));
    EXPECT_EQ(ReadAll(path), image(0));
    ASSERT_TRUE(HighScore_Save(path.c_str()));
    EXPECT_EQ(ReadAll(path), image(0));
}

TEST_F(HighScore, DamagedFilesLeaveTheTableAsItWas) {
    HighScore_SetEntry(1, "keep", 42);
    const auto before = Table();
    Bytes good = {'H', 'I', 'S', 'C'};
    Put32(good, 0);
    Put32(good, 2);
    good.insert(good.end(), {'z', 'z'});
    Put32(good, 7);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes negative = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    Put32(negative, -5);
    Bytes pastEnd = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    Put32(pastEnd, 1000);
    pastEnd.insert(pastEnd.end(), {'a', 'b'});
    Bytes untagged = good;
    untagged[0] = 'X';
    Bytes cutInName(good.begin(), good.begin() + 13);
    const Case cases[] = {{"negative length", negative}, {"length past the end", pastEnd}, {"untagged", untagged},
                          {"cut inside a name", cutInName}, {"empty", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.bytes);
        EXPECT_FALSE(HighScore_Load(path.c_str()));
        EXPECT_EQ(Table(), before);
    }
    EXPECT_FALSE(HighScore_Load("/nonexistent/dir/hiscore.dat"));
    EXPECT_EQ(Table(), before);

    // A file cut after a whole record: the rest keep their scores and lose their names.
    WriteAll(path, good);
    ASSERT_TRUE(HighScore_Load(path.c_str()));
    EXPECT_EQ(HighScore_GetName(1), std::string("zz"));
    EXPECT_EQ(HighScore_GetScore(1), 7);
    EXPECT_EQ(HighScore_GetName(2), std::string(""));
}

TEST_F(HighScore, ClearingUsesTheCurrentPlaceholder) {
    HighScore_SetPlaceholder(nullptr);
    HighScore_Clear();
    for (int i = 1; i <= kHighScoreEntries; ++i) EXPECT_EQ(HighScore_GetName(i), std::string(""));
    // Entries without a name: ten records of length 0 and score 0.
    HighScore_SetEntry(10, nullptr, 5);  // an absent name given to an entry is the empty name
    ASSERT_TRUE(HighScore_Save(path.c_str()));
    const Bytes file = ReadAll(path);
    ASSERT_EQ(file.size(), 8u + 10 * 8);
    EXPECT_EQ(Bytes(file.begin() + 8, file.end() - 8), Bytes(9 * 8, 0));
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), Bytes({5, 0, 0, 0}));
    HighScore_SetPlaceholder("anon");
    HighScore_Clear();
    EXPECT_EQ(HighScore_GetName(10), std::string("anon"));
}

}  // namespace

#include <filesystem>
#include <functional>
#include <sstream>

#include "support/ImageFiles.h"
#include "tests/Function/PackedGame.h"

namespace {

// Plays the packed game twice on one save area on the VM, then twice on the tree executor
// (-oldexec) on another; every run must exit with 0, and check(run, console) judges it.
void PlayTwiceOnBothExecutors(const std::string& game, const std::string& dir,
                              const std::function<void(int, const std::string&)>& check) {
    for (const char* executor : {"", "-oldexec"}) {
        SCOPED_TRACE(*executor ? executor : "vm");
        const std::vector<std::string> env = {"XDG_DATA_HOME=" + dir + "/save" + executor};
        std::vector<std::string> args = {TAV_BINARY_DIR "/Tavelorin", "-game", game};
        if (*executor) args.push_back(executor);
        for (int run = 1; run <= 2; ++run) {
            std::string console;
            ASSERT_EQ(packed::RunProgram(args, env, dir, &console), 0) << console;
            check(run, console);
        }
    }
}

// A game packed by tavpack: the first run adds scores, every run prints the table and draws it
// onto a surface with a font whose glyphs are 4 x 6 white boxes, then reads where the drawn rows
// begin and end. The second run must find the same table in "hiscore.dat". Boxes past 32 bits
// draw off screen, with the sanitizers silent.
std::string HighScoreDescription() {
    std::ostringstream d;
    d << "[general]\nname = TavelorinHighScores\nwidth = 200\nheight = 150\nroom_order = 0\n\n"
         "[options]\nshow_errors = 0\n\n"
         "[page]\nfile = page.png\n[entries]\n0 0 8 8 0 0 8 8 8 8 0\n"
         "[font fnt_box]\nface = \"Box\"\nsize = 6\nfirst = 32\nlast = 126\nentry = 0\n";
    for (int c = 33; c <= 126; ++c) d << "glyph = " << c << " 0 0 4 6 5 0\n";
    d << "glyph = 32 0 0 0 6 5 0\n\n"
         "[script say]\nshow_debug_message(argument0 + \" = \" + string(argument1));\nreturn 0;\n\n"
         "[script edge]\n"
         "// The first and last white column of the row at y, or -1.\n"
         "var px, first, last; first = -1; last = -1;\n"
         "for (px = 0; px < 200; px += 1) if (surface_getpixel(argument0, px, argument1) == c_white) { if (first < 0) first = px; last = px }\n"
         "return string(first) + \" \" + string(last);\n\n"
         "[object table]\n"
         "event_source = 0 0 \"say(\\\"fresh\\\", highscore_value(1) == 0); if (highscore_value(1) == 0) {"
         " highscore_add(\\\"Ann\\\", 300); highscore_add(\\\"Bob\\\", 5000); highscore_add(\\\"Cy\\\", 300);"
         " score = 7; highscore_add_current() }"
         " var i; for (i = 1; i <= 10; i += 1) say(highscore_name(i), highscore_value(i))\"\n"
         "event_source = 8 0 \"var s, i; s = surface_create(200, 150); surface_set_target(s); draw_clear(c_black);"
         " draw_set_font(fnt_box); draw_set_color(c_white); draw_highscore(10, 10, 150, 110); surface_reset_target();"
         // A box past 32 bits each way is drawn (off screen) without overflowing the sums.
         " draw_highscore(-10000000000, 10000000000, 10000000000, -1000000000000); draw_highscore(2147483000, 0, -2147483000, 2147483000);"
         " for (i = 0; i < 5; i += 1) say(\\\"row \\\" + string(i + 1), edge(s, 12 + 10 * i)); surface_free(s); game_end()\"\n\n"
         "[room only]\nspeed = 60\ninstance = 0 0 0 100001\n";
    return d.str();
}

TEST(HighScoreGame, TheTableIsKeptBetweenRunsAndDrawnWithScoresAtTheRightEdge) {
    char buf[] = "/tmp/tav_highscore_game_XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string dir = buf, game = dir + "/highscores.win";
    std::ofstream(dir + "/game.txt") << HighScoreDescription();
    ASSERT_TRUE(testimg::Save(dir + "/page.png", testimg::PNG(testimg::Pixels(8 * 8, 0xFFFFFFFF), 8, 8)));
    std::string out;
    ASSERT_EQ(packed::RunProgram({TAV_BINARY_DIR "/tavpack", dir + "/game.txt", "-o", game}, {}, dir, &out), 0) << out;

    const std::vector<std::string> table = {"Bob = 5000", "Ann = 300", "Cy = 300", "DEFAULT = 7"};
    // Names start at x1 and every score, four digits or one, ends in the same column: the text
    // is as wide as its advances (5 a glyph), and the last box (4 wide) leaves one blank column
    // before x2 = 150, so its last pixel is 148.
    const std::vector<std::string> rows = {"row 1 = 10 148", "row 2 = 10 148", "row 3 = 10 148", "row 4 = 10 148",
                                           "row 5 = 10 148"};
    PlayTwiceOnBothExecutors(game, dir, [&](int run, const std::string& console) {
        std::vector<std::string> said = packed::Said(console);
        ASSERT_EQ(said.size(), 16u) << console;
        EXPECT_EQ(said[0], run == 1 ? "fresh = 1" : "fresh = 0");
        EXPECT_EQ(std::vector<std::string>(said.begin() + 1, said.begin() + 5), table) << console;
        EXPECT_EQ(said[5], "<nobody> = 0");
        EXPECT_EQ(std::vector<std::string>(said.begin() + 11, said.end()), rows) << console;
    });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// A score added with an empty name is a named entry: it is saved with its score, and the next
// run (which adds nothing, since "hiscore.dat" is there) finds it first.
TEST(HighScoreGame, AnEmptyNameKeepsItsScoreAcrossARestart) {
    char buf[] = "/tmp/tav_highscore_empty_XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string dir = buf, game = dir + "/empty.win";
    std::ofstream(dir + "/game.txt")
        << "[general]\nname = TavelorinEmptyName\nwidth = 64\nheight = 48\nroom_order = 0\n\n"
           "[object table]\n"
           "event_source = 0 0 \"if (!file_exists(\\\"hiscore.dat\\\")) highscore_add(\\\"\\\", 600);"
           " show_debug_message(\\\"first = \\\" + string(highscore_value(1)) + \\\" [\\\" + highscore_name(1) + \\\"]\\\");"
           " game_end()\"\n\n"
           "[room only]\nspeed = 30\ninstance = 0 0 0 100001\n";
    std::string out;
    ASSERT_EQ(packed::RunProgram({TAV_BINARY_DIR "/tavpack", dir + "/game.txt", "-o", game}, {}, dir, &out), 0) << out;
    PlayTwiceOnBothExecutors(game, dir, [](int run, const std::string& console) {
        EXPECT_EQ(packed::Said(console), std::vector<std::string>{"first = 600 []"}) << "run " << run << "\n" << console;
    });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
