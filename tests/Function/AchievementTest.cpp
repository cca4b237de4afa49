// The achievement queue over "achievementcache.dat" in a save area of the test's own: what the
// loader keeps of a file, what each step of the state machine does to the queue and the file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Function/Achievement.h"
#include "Files/IO/Win32/LoadSave.h"

namespace {

// The folder callbacks below are lambdas without captures, so the path has to live outside the
// fixture. They hand out c_str(), which stays good only until g_save is changed.
std::string g_save;

struct Rec {
    int32_t kind;
    std::string name;
    uint32_t value;
};

// Builds the cache file as the loader expects it: four bytes of kind, low byte first, then the
// name, a zero byte and four bytes of value. {1, "a", 5} gives 01 00 00 00 61 00 05 00 00 00.
std::string Bytes(const std::vector<Rec>& recs) {
    std::string out;
    for (const Rec& r : recs) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(static_cast<uint32_t>(r.kind) >> (8 * i)));
        out += r.name;
        out.push_back('\0');
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(r.value >> (8 * i)));
    }
    return out;
}

// Copies the bits instead of converting the number: 0.5f gives 0x3F000000, where a cast would give
// 0.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

class AchievementQueue : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[] = "/tmp/tav_achievement_XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root_ = buf;
        g_save = root_ + "/save";
        std::filesystem::create_directories(g_save);
        LoadSave_Folders folders;
        folders.gameDirectory = [] { return g_save.c_str(); };
        folders.saveDirectory = [] { return g_save.c_str(); };
        folders.workingDirectory = [] { return g_save.c_str(); };
        LoadSave_SetFolders(folders);
        // The online flag outlives a single test, so it is read here, before a test can change it.
        // Free then gives the test an empty queue, which AchievementQueue_Load needs: it does not
        // load over entries that are present.
        online_ = AchievementQueue_IsOnline();
        AchievementQueue_Free();
    }
    // The online flag the platform's start-up set is put back for the tests that run after.
    void TearDown() override {
        AchievementQueue_Free();
        AchievementQueue_SetOnline(online_);
        LoadSave_SetFolders(LoadSave_Folders{});
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    static std::string Path() { return g_save + "/achievementcache.dat"; }
    static void WriteCache(const std::string& bytes) { std::ofstream(Path(), std::ios::binary) << bytes; }
    // A missing file also reads as the empty string, so a test that must tell the two apart has to
    // ask whether the file exists.
    static std::string Cache() {
        std::ifstream in(Path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> out;
        std::string name;
        for (int32_t i = 0; AchievementQueue_Entry(i, nullptr, &name, nullptr); ++i) out.push_back(name);
        return out;
    }
    static void Steps(int n) {
        for (int i = 0; i < n; ++i) AchievementQueue_Update();
    }
    std::string root_;
    bool online_ = false;
};

TEST_F(AchievementQueue, LoadsWhatTheFileHoldsWholeAndWritesItBack) {
    const std::vector<Rec> two = {{1, "a", 5}, {2, "bc", FloatBits(0.5f)}};
    struct Case {
        const char* what;
        std::string file;
        int32_t count;
        std::string rewritten;
    };
    std::vector<Rec> many;
    for (int i = 0; i < 3000; ++i) many.push_back({1 + i % 4, "n" + std::to_string(i), static_cast<uint32_t>(i)});
    // Loading stops at the same 2,049 entries as adding does, one above kAchievementQueueLimit,
    // and keeps the first ones of the file.
    const std::vector<Rec> kept(many.begin(), many.begin() + 2049);
    const std::string full = Bytes(two);
    // The damaged files hold two whole records and a third that breaks off; only the third is
    // lost. Their lengths are given by hand because the literals contain zero bytes: 8 is four
    // bytes of kind, x, its zero byte and two of the four value bytes.
    const Case cases[] = {
        {"two records", full, 2, full},
        {"3,000 records", Bytes(many), 2049, Bytes(kept)},
        {"a name without its zero byte", full + std::string("\x01\0\0\0abc", 7), 2, full},
        {"a value cut short", full + std::string("\x01\0\0\0x\0\x05\0", 8), 2, full},
        {"a kind cut short", full + std::string("\x01\0", 2), 2, full},
        {"an empty file", "", 0, ""},
    };
    for (const Case& c : cases) {
        AchievementQueue_Free();
        WriteCache(c.file);
        AchievementQueue_Load();
        EXPECT_EQ(AchievementQueue_Count(), c.count) << c.what;
        // Loading alone already rewrites the file, without the broken tail or the records over the
        // limit. The Save that follows must not change it again.
        EXPECT_TRUE(Cache() == c.rewritten) << c.what;
        AchievementQueue_Save();
        EXPECT_TRUE(Cache() == c.rewritten) << c.what;
    }
    // The two records as they were, in order, bit for bit.
    AchievementQueue_Free();
    WriteCache(full);
    AchievementQueue_Load();
    int32_t kind = 0;
    std::string name;
    uint32_t bits = 0;
    ASSERT_TRUE(AchievementQueue_Entry(1, &kind, &name, &bits));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(name, "bc");
    EXPECT_EQ(bits, FloatBits(0.5f));
    // A queue that holds entries is not loaded again; a missing file leaves the queue empty.
    AchievementQueue_Load();
    EXPECT_EQ(AchievementQueue_Count(), 2);
    AchievementQueue_Free();
    std::filesystem::remove(Path());
    AchievementQueue_Load();
    EXPECT_EQ(AchievementQueue_Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(AchievementQueue, StepsHandOnDropAndRetryEntries) {
    // Kinds 0 and 5 are dropped one at a time, each with the pause of 600 steps.
    WriteCache(Bytes({{0, "zero", 1}, {5, "five", 2}, {1, "one", 3}}));
    AchievementQueue_Load();
    AchievementQueue_SetOnline(true);
    Steps(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"five", "one"}));
    EXPECT_TRUE(Cache() == Bytes({{5, "five", 2}, {1, "one", 3}}));
    EXPECT_EQ(AchievementQueue_State(), ACHIEVEMENT_WAITING);
    Steps(kAchievementRetrySteps);
    EXPECT_EQ(AchievementQueue_Count(), 2) << "nothing is taken during the pause";
    // The 600 steps before this left the queue as it was; two more are enough to end the pause and
    // take the next entry.
    Steps(2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"one"}));
    Steps(kAchievementRetrySteps + 2);
    EXPECT_EQ(AchievementQueue_State(), ACHIEVEMENT_POSTING);
    // No answer comes: the entry stays queued and posting.
    Steps(50);
    EXPECT_EQ(AchievementQueue_State(), ACHIEVEMENT_POSTING);
    EXPECT_EQ(Names(), (std::vector<std::string>{"one"}));

    // A failed post goes behind the last entry; a done one leaves the queue and the file.
    AchievementQueue_Free();
    WriteCache(Bytes({{1, "a", 1}, {4, "b", 2}, {3, "c", FloatBits(1.5f)}}));
    AchievementQueue_Load();
    AchievementQueue_SetOnline(true);
    Steps(1);
    // No answer arrives in this test, so the state is set by hand to what a failed post would
    // leave, and the next Update acts on it.
    AchievementQueue_SetState(ACHIEVEMENT_FAILED);
    Steps(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_TRUE(Cache() == Bytes({{4, "b", 2}, {3, "c", FloatBits(1.5f)}, {1, "a", 1}}));
    Steps(kAchievementRetrySteps + 2);
    EXPECT_EQ(AchievementQueue_State(), ACHIEVEMENT_POSTING) << "the new head is handed on after the pause";
    AchievementQueue_SetState(ACHIEVEMENT_DONE);
    // Success removes the head and goes straight to idle, whereas a failed post or a dropped kind
    // is followed by the pause.
    Steps(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"c", "a"}));
    EXPECT_TRUE(Cache() == Bytes({{3, "c", FloatBits(1.5f)}, {1, "a", 1}}));
    EXPECT_EQ(AchievementQueue_State(), ACHIEVEMENT_IDLE);
}

TEST_F(AchievementQueue, OfflineQueueIsLeftAloneAndAdditionsStopAtTheLimit) {
    const std::string file = Bytes({{0, "zero", 1}, {1, "one", 3}});
    WriteCache(file);
    AchievementQueue_Load();
    // 700 steps are more than the pause, and online the very first step would drop the head, whose
    // kind is 0. An unchanged queue therefore shows that being offline stops the steps.
    Steps(700);
    EXPECT_EQ(AchievementQueue_Count(), 2);
    EXPECT_TRUE(Cache() == file);

    AchievementQueue_Free();
    std::filesystem::remove(Path());
    AchievementQueue_LoadAndAdd(2, "first", FloatBits(2.0f));
    EXPECT_TRUE(Cache() == Bytes({{2, "first", FloatBits(2.0f)}}));
    // With 2,048 queued one more is taken, and then none.
    AchievementQueue_Free();
    // Equal entries are not merged, so 2,048 copies fill the queue to the limit. "last" still goes
    // in as entry 2,049, and "refused" leaves the count and the last name as they were.
    WriteCache(Bytes(std::vector<Rec>(kAchievementQueueLimit, Rec{1, "x", 1})));
    AchievementQueue_Load();
    AchievementQueue_Add(1, "last", 1);
    AchievementQueue_Add(1, "refused", 1);
    EXPECT_EQ(AchievementQueue_Count(), kAchievementQueueLimit + 1);
    EXPECT_EQ(Names().back(), "last");
}

}  // namespace
