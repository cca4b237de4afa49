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
    HighScore_SetEntry(2, "", 800);  // written without a name, and so with score 0
    ASSERT_TRUE(HighScore_Save(path.c_str()));
    Bytes want = {'H', 'I', 'S', 'C'};
    Put32(want, 0);
    Put32(want, 3);
    want.insert(want.end(), {'A', 'n', 'n'});
    Put32(want, 900);
    Put32(want, 0);
    Put32(want, 0);
    for (int i = 3; i <= 10; ++i) {
        Put32(want, 8);
        want.insert(want.end(), {'<', 'n', 'o', 'b', 'o', 'd', 'y', '>'});
        Put32(want, 0);
    }
    const uint32_t end = static_cast<uint32_t>(want.size());
    for (int i = 0; i < 4; ++i) want[4 + i] = static_cast<uint8_t>(end >> (8 * i));
    EXPECT_EQ(ReadAll(path), want);

    HighScore_Init();
    ASSERT_TRUE(HighScore_Load(path.c_str()));
    EXPECT_EQ(HighScore_GetName(1), std::string("Ann"));
    EXPECT_EQ(HighScore_GetScore(1), 900);
    EXPECT_EQ(HighScore_GetScore(2), 0);
    // Saved again, the same bytes.
    ASSERT_TRUE(HighScore_Save(path.c_str()));
    EXPECT_EQ(ReadAll(path), want);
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
    HighScore_SetPlaceholder("anon");
    HighScore_Clear();
    EXPECT_EQ(HighScore_GetName(10), std::string("anon"));
}

}  // namespace
