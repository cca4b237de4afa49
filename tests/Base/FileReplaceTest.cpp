// Whole-file replacement: the target changes only when the new file is complete, a failure
// leaves the old file and no temporary, links are written through, and the temporaries of
// ended runs are recognised and removed while those of running ones stay.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Files/Base/FileReplace.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tav_replace_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

TEST_F(FileReplaceTest, TheTargetChangesOnlyWhenTheNewFileIsWhole) {
    const std::string target = dir + "/game.sav";
    ASSERT_TRUE(FileReplace_WriteWhole(target.c_str(), "first", 5));
    EXPECT_EQ(ReadFile(target), "first");
    ASSERT_TRUE(FileReplace_WriteWhole(target.c_str(), "", 0));
    EXPECT_EQ(ReadFile(target), "");
    ASSERT_TRUE(FileReplace_WriteWhole(target.c_str(), "old", 3));

    // A writer that gives up half-way: the old file stays, the temporary goes.
    FileReplace r;
    FILE* f = FileReplace_Begin(&r, target.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(FileReplace_IsTemporaryName(fs::path(r.temp).filename().c_str())) << r.temp;
    EXPECT_EQ(fs::path(r.temp).parent_path(), fs::path(dir));
    std::fputs("half", f);
    EXPECT_FALSE(FileReplace_Finish(&r, false));
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"game.sav"});
    EXPECT_FALSE(FileReplace_Finish(&r, true)) << "finished once";

    // Whatever is in the way that is not a regular file is refused and left alone.
    fs::create_directory(dir + "/folder");
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    for (const char* name : {"/folder", "/pipe", "/missing/x.sav", ""}) {
        EXPECT_FALSE(FileReplace_WriteWhole((dir + name).c_str(), "x", 1)) << name;
    }
    EXPECT_FALSE(FileReplace_WriteWhole(nullptr, "x", 1));
    EXPECT_FALSE(FileReplace_WriteWhole(target.c_str(), nullptr, 1));
    EXPECT_TRUE(fs::is_directory(dir + "/folder"));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"folder", "game.sav", "pipe"}));
}

TEST_F(FileReplaceTest, LinksAreWrittenThroughAndPermissionsKept) {
    fs::create_directory(dir + "/real");
    WriteFile(dir + "/real/target.ini", "old");
    chmod((dir + "/real/target.ini").c_str(), 0600);
    fs::create_symlink(dir + "/real/target.ini", dir + "/alias.ini");
    ASSERT_TRUE(FileReplace_WriteWhole((dir + "/alias.ini").c_str(), "new", 3));
    EXPECT_TRUE(fs::is_symlink(dir + "/alias.ini"));
    EXPECT_EQ(ReadFile(dir + "/real/target.ini"), "new");
    struct stat st {};
    ASSERT_EQ(stat((dir + "/real/target.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Names(dir + "/real"), std::vector<std::string>{"target.ini"});
    // A link that leads nowhere does not create its target.
    fs::create_symlink(dir + "/nowhere", dir + "/dangling");
    EXPECT_FALSE(FileReplace_WriteWhole((dir + "/dangling").c_str(), "x", 1));
    EXPECT_FALSE(fs::exists(dir + "/nowhere"));
}

TEST_F(FileReplaceTest, TemporariesOfEndedRunsAreRemovedAndOthersKept) {
    // A temporary of this run (still open), one of a run that has ended, one of a pid that now
    // belongs to a process started later (this one, with another start time), and names that
    // only look alike.
    FileReplace mine;
    ASSERT_NE(FileReplace_Begin(&mine, (dir + "/kept.sav").c_str()), nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    fs::create_directories(dir + "/slots/deep");
    const std::string ended = ".tavtmp-" + std::to_string(child) + "-1-0";
    const std::string reused = ".tavtmp-" + std::to_string(getpid()) + "-1-7";
    WriteFile(dir + "/" + ended, "cut");
    WriteFile(dir + "/slots/deep/" + ended, "cut");
    WriteFile(dir + "/" + reused, "cut");
    const std::vector<std::string> lookalikes = {".tavtmp-", ".tavtmp-12-x-3", "tavtmp-1-1-1", ".tavtmp-1-1-1.txt", "save.sav"};
    for (const std::string& n : lookalikes) WriteFile(dir + "/" + n, "mine");
    // A folder of that form is never removed.
    fs::create_directory(dir + "/slots/" + ended);

    EXPECT_EQ(FileReplace_RemoveStale(dir.c_str()), 3);
    EXPECT_TRUE(fs::exists(mine.temp));
    EXPECT_FALSE(fs::exists(dir + "/" + ended));
    EXPECT_FALSE(fs::exists(dir + "/slots/deep/" + ended));
    EXPECT_FALSE(fs::exists(dir + "/" + reused));
    EXPECT_TRUE(fs::is_directory(dir + "/slots/" + ended));
    for (const std::string& n : lookalikes) EXPECT_TRUE(fs::exists(dir + "/" + n)) << n;
    for (const std::string& n : lookalikes) EXPECT_FALSE(FileReplace_IsTemporaryName(n.c_str())) << n;
    EXPECT_TRUE(FileReplace_IsTemporaryName(ended.c_str()));
    EXPECT_TRUE(FileReplace_Finish(&mine, true));
    EXPECT_EQ(FileReplace_RemoveStale((dir + "/none").c_str()), 0);
}

}  // namespace
