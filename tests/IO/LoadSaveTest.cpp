#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "Files/Base/FileReplace.h"
#include "Files/Base/IniFile.h"
#include "Files/Function/Function_HighScore.h"
#include "Files/Support/Support_Stream.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace fs = std::filesystem;

namespace {

std::string g_game, g_save, g_wd;
const char* GameDir() { return g_game.c_str(); }
const char* SaveDir() { return g_save.empty() ? nullptr : g_save.c_str(); }
const char* WorkDir() { return g_wd.c_str(); }

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// root/game is the game's folder (working_directory without a trailing separator, the game
// directory with one), root/save the save area, root/elsewhere the current directory.
class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tav_loadsave_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = fs::path(tmpl).string();
        fs::create_directories(root + "/game");
        fs::create_directories(root + "/save");
        fs::create_directories(root + "/elsewhere");
        g_game = root + "/game/";
        g_save = root + "/save/";
        g_wd = root + "/game";
        LoadSave_SetFolders({GameDir, SaveDir, WorkDir});
        oldCwd = fs::current_path();
        fs::current_path(root + "/elsewhere");
    }
    void TearDown() override {
        fs::current_path(oldCwd);
        LoadSave_SetFolders({});
        LoadSave_FreeLists();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string Bundle(const std::string& name) {
        char out[kLoadSavePathSize];
        LoadSave_ResolveBundlePath(out, sizeof out, name.c_str());
        return out;
    }
    std::string Save(const std::string& name) {
        char out[kLoadSavePathSize];
        LoadSave_ResolveSaveAreaPath(out, sizeof out, name.c_str());
        return out;
    }
    std::string root;
    fs::path oldCwd;
};

TEST_F(Sandbox, NamesMapIntoTheirFolderOrAreRefused) {
    // "@" stands for the temporary root; an empty expectation is a refusal.
    struct Case { const char* cwd; const char* name; const char* bundle; const char* save; };
    const Case cases[] = {
        {"elsewhere", "data.txt", "@/game/data.txt", "@/save/data.txt"},
        {"elsewhere", "sub\\x.txt", "@/game/sub/x.txt", "@/save/sub/x.txt"},
        {"elsewhere", ".\\a\\..\\b.txt", "@/game/b.txt", "@/save/b.txt"},
        {"elsewhere", "a//./b", "@/game/a/b", "@/save/a/b"},
        {"elsewhere", "../x", "", ""},
        {"elsewhere", "sub/../../x", "", ""},
        {"elsewhere", "..\\..\\etc\\passwd", "", ""},
        {"elsewhere", "/etc/passwd", "", ""},
        {"elsewhere", "@/game/level.dat", "@/game/level.dat", "@/save/level.dat"},
        {"elsewhere", "@\\game\\level.dat", "@/game/level.dat", "@/save/level.dat"},
        {"elsewhere", "@/game2/x", "", ""},
        {"elsewhere", "@/game/../save/x", "", "@/save/x"},
        {"elsewhere", "@/save/slot1", "", "@/save/slot1"},
        {"elsewhere", "@/save/../x", "", ""},
        {"elsewhere", "@/save2/x", "", ""},
        // The game's own folder as the current directory: a name that only shares the
        // folder's characters must not reach the save area's parent.
        {"game", "@/game../x", "", ""},
        {"game", "@/game/../x", "", ""},
        {"game", "x.ini", "@/game/x.ini", "@/save/x.ini"},
        {"game", "../save/x", "", "@/save/x"},
        // The folder holding the game's folder and the save area as the current directory: the
        // longest folder that holds a name decides, so a name in the game's folder or the save
        // area denotes that file, while a relative name is still taken against the current one.
        {"", "@/game/level.dat", "@/game/level.dat", "@/save/level.dat"},
        {"", "data.txt", "@/game/data.txt", "@/save/data.txt"},
        {"", "@/save/slot1", "@/game/save/slot1", "@/save/slot1"},
    };
    for (const Case& c : cases) {
        fs::current_path(root + "/" + c.cwd);
        auto expand = [&](const char* t) {
            std::string s(t);
            size_t at = s.find('@');
            if (at != std::string::npos) s.replace(at, 1, root);
            return s;
        };
        std::string name = expand(c.name);
        EXPECT_EQ(Bundle(name), expand(c.bundle)) << c.cwd << " " << name;
        EXPECT_EQ(Save(name), expand(c.save)) << c.cwd << " " << name;
    }
}

TEST_F(Sandbox, OverlongNullAndMissingFoldersAreRefused) {
    char out[kLoadSavePathSize];
    EXPECT_FALSE(LoadSave_ResolveBundlePath(out, sizeof out, nullptr));
    EXPECT_STREQ(out, "");
    std::string longName(3000, 'a');
    EXPECT_FALSE(LoadSave_ResolveBundlePath(out, sizeof out, longName.c_str()));
    EXPECT_STREQ(out, "");
    char small[8];
    EXPECT_FALSE(LoadSave_ResolveBundlePath(small, sizeof small, "data.txt"));
    EXPECT_STREQ(small, "");

    g_save.clear();  // no application-data folder: nothing is writable
    EXPECT_EQ(Save("data.txt"), "");
    EXPECT_FALSE(LoadSave_WriteToSaveArea("data.txt", "x", 1));
    EXPECT_EQ(Bundle("data.txt"), root + "/game/data.txt");
}

TEST_F(Sandbox, PickedPathsOpenOnlyForTheirListAndOnlyAsPicked) {
    WriteFile(root + "/picked/Notes.txt", "picked");
    const std::string picked = root + "/picked/Notes.txt";
    EXPECT_EQ(Bundle(picked), "");
    LoadSave_AddOpenListPath(picked.c_str());
    EXPECT_EQ(Bundle(picked), picked);
    EXPECT_EQ(Save(picked), "") << "an opened file is not writable";
    // Names differ by case here: another casing is another file, and is not picked.
    WriteFile(root + "/picked/notes.txt", "other");
    EXPECT_EQ(Bundle(root + "/picked/notes.txt"), "");
    EXPECT_EQ(Bundle(root + "/PICKED/Notes.txt"), "");
    EXPECT_EQ(Bundle(root + "/picked/../picked/Notes.txt"), picked);
    EXPECT_EQ(Bundle(root + "/picked/Other.txt"), "");

    LoadSave_AddSaveListPath((root + "/out\\Result.txt").c_str());
    EXPECT_EQ(Save(root + "/out/Result.txt"), root + "/out/Result.txt");
    EXPECT_EQ(Bundle(root + "/out/Result.txt"), "");
}

TEST_F(Sandbox, OnlyRegularFilesOpenAndLinksDoNotClimbOut) {
    WriteFile(root + "/game/secret.txt", "inside");
    WriteFile(root + "/secret.txt", "outside");
    fs::create_directories(root + "/outside/deeper");
    fs::create_directory_symlink(root + "/outside/deeper", root + "/game/link");
    fs::create_symlink(root + "/nothing", root + "/game/dangling");
    fs::create_directories(root + "/game/folder");
    ASSERT_EQ(mkfifo((root + "/game/pipe").c_str(), 0600), 0);

    // "link/.." is resolved on the text, never through the link's target.
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadFromBundle("link/../secret.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "inside");
    MEM_FREE(data);
    EXPECT_EQ(LoadSave_ReadFromBundle("link/../../secret.txt", &size), nullptr);

    for (const char* name : {"link", "dangling", "folder", "pipe", "missing.txt"}) {
        EXPECT_FALSE(LoadSave_ExistsInBundle(name)) << name;
        EXPECT_EQ(LoadSave_SizeInBundle(name), -1) << name;
        EXPECT_EQ(LoadSave_ReadFromBundle(name, &size), nullptr) << name;
        EXPECT_EQ(MemFile_Open(name, "r"), nullptr) << name;
    }
    EXPECT_TRUE(LoadSave_ExistsInBundle("secret.txt"));
    EXPECT_EQ(LoadSave_SizeInBundle("secret.txt"), 6);
    EXPECT_EQ(LoadSave_OpenRegularFile((root + "/game/pipe").c_str(), "wb"), nullptr);
    EXPECT_EQ(LoadSave_OpenRegularFile((root + "/game/folder").c_str(), "rb"), nullptr);
}

// A name whose target, links followed, leaves the game's folder or the save area is refused
// like any other name outside them; links that stay inside still work.
TEST_F(Sandbox, LinksWhoseTargetLeavesTheFolderAreRefused) {
    WriteFile(root + "/game/inside.txt", "inside");
    WriteFile(root + "/secret.txt", "outside");
    fs::create_directories(root + "/outside");
    fs::create_symlink(root + "/secret.txt", root + "/game/out.txt");
    fs::create_symlink(root + "/game/inside.txt", root + "/game/alias.txt");
    fs::create_directory_symlink(root + "/outside", root + "/save/outdir");
    fs::create_symlink(root + "/created.txt", root + "/save/dangling.sav");
    fs::create_directories(root + "/save/real");
    fs::create_directory_symlink(root + "/save/real", root + "/save/alias");

    int32_t size = 0;
    EXPECT_EQ(Bundle("out.txt"), "");
    EXPECT_EQ(LoadSave_ReadFromBundle("out.txt", &size), nullptr);
    uint8_t* data = LoadSave_ReadFromBundle("alias.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "inside");
    MEM_FREE(data);

    for (const char* name : {"outdir/x.sav", "outdir/new/deeper.sav", "dangling.sav"}) {
        EXPECT_EQ(Save(name), "") << name;
        EXPECT_FALSE(LoadSave_WriteToSaveArea(name, "abc", 3)) << name;
    }
    EXPECT_TRUE(fs::is_empty(root + "/outside"));
    EXPECT_FALSE(fs::exists(root + "/created.txt"));
    EXPECT_TRUE(LoadSave_WriteToSaveArea("alias/kept.sav", "abc", 3));
    EXPECT_EQ(ReadFile(root + "/save/real/kept.sav"), "abc");
}

// A second hard link makes a save-area file reach wherever the other name lies: it is refused
// like a name outside the area, for reading, writing and existence, and the outside file is
// never touched. The game's own folder may hold linked files.
TEST_F(Sandbox, HardLinkedFilesOfTheSaveAreaAreRefused) {
    WriteFile(root + "/secret.txt", "outside");
    ASSERT_EQ(link((root + "/secret.txt").c_str(), (root + "/save/linked.sav").c_str()), 0);
    fs::create_symlink(root + "/save/linked.sav", root + "/save/alias.sav");
    WriteFile(root + "/game/shipped.txt", "bundle");
    ASSERT_EQ(link((root + "/game/shipped.txt").c_str(), (root + "/game/copy.txt").c_str()), 0);

    int32_t size = 0;
    for (const char* name : {"linked.sav", "alias.sav"}) {
        EXPECT_EQ(Save(name), "") << name;
        EXPECT_FALSE(LoadSave_ExistsInSaveArea(name)) << name;
        EXPECT_EQ(LoadSave_ReadFromSaveArea(name, &size), nullptr) << name;
        EXPECT_EQ(MemFile_Open(name, "r"), nullptr) << name;
        EXPECT_FALSE(LoadSave_WriteToSaveArea(name, "changed", 7)) << name;
    }
    EXPECT_EQ(ReadFile(root + "/secret.txt"), "outside");
    EXPECT_EQ(ReadFile(root + "/save/linked.sav"), "outside");
    // Once the other name is gone, the file is an ordinary one of the save area again.
    fs::remove(root + "/secret.txt");
    EXPECT_TRUE(LoadSave_ExistsInSaveArea("linked.sav"));
    EXPECT_TRUE(LoadSave_WriteToSaveArea("alias.sav", "changed", 7));
    EXPECT_EQ(ReadFile(root + "/save/linked.sav"), "changed");
    EXPECT_TRUE(fs::is_symlink(root + "/save/alias.sav"));

    uint8_t* data = LoadSave_ReadFromBundle("copy.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "bundle");
    MEM_FREE(data);
}

// An outside process may swap a link in after a name was mapped and before the file is opened.
// The open itself refuses what the mapping would have refused: a second hard link, a link
// leading out, a folder swapped for a link to one outside; nothing outside is read, changed or
// created, by any road that opens a mapped path.
TEST_F(Sandbox, ALinkSwappedInAfterTheMappingIsRefusedWhereTheFileIsOpened) {
    const std::string secret = "[s]\nk=outside\n";
    WriteFile(root + "/secret.txt", secret);
    WriteFile(root + "/outside/f.txt", "outside");
    WriteFile(root + "/save/race.txt", "[s]\nk=inside\n");
    WriteFile(root + "/save/sub/f.txt", "inside");
    const std::string race = Save("race.txt"), inSub = Save("sub/f.txt"), newInSub = Save("sub/new.txt");
    const std::string sub = Save("sub"), deepInSub = Save("sub/deep/er");
    ASSERT_FALSE(race.empty() || inSub.empty() || newInSub.empty() || sub.empty() || deepInSub.empty());
    // What the file opened now is reaches outside; every mode is refused.
    auto refused = [&](const std::string& path, const char* what) {
        for (const char* mode : {"rb", "r+b", "ab", "wb", "w+b", "a+b"}) {
            FILE* f = LoadSave_OpenRegularFile(path.c_str(), mode);
            EXPECT_EQ(f, nullptr) << what << " " << mode;
            if (f) std::fclose(f);
        }
        int32_t size = 0;
        uint8_t* whole = LoadSave_ReadWholeFile(path.c_str(), &size);
        EXPECT_EQ(whole, nullptr) << what;
        MEM_FREE(whole);
        CStream stream;
        EXPECT_FALSE(stream.LoadFromFile(path.c_str())) << what;
        EXPECT_FALSE(HighScore_Load(path.c_str())) << what;
    };
    const std::string name = root + "/save/race.txt";
    fs::remove(name);
    ASSERT_EQ(link((root + "/secret.txt").c_str(), name.c_str()), 0);
    refused(race, "a hard link");
    // Replaced whole, a hard link is a name of the save area given to a new file: the file
    // outside keeps its bytes.
    ASSERT_TRUE(FileReplace_WriteWhole(race.c_str(), "changed", 7));
    EXPECT_EQ(ReadFile(root + "/secret.txt"), secret);
    fs::remove(name);
    ASSERT_EQ(link((root + "/secret.txt").c_str(), name.c_str()), 0);
    // INI files open through the same routine, whatever the mapping answered.
    LoadSave_InstallIniFileMaps();
    IniFile_SetSaveAreaMap([](char* out, size_t size, const char*) { std::snprintf(out, size, "%srace.txt", g_save.c_str()); });
    IniFile_SetBundleMap([](char* out, size_t, const char*) { out[0] = 0; });
    {
        IniFile ini("race.txt", false);
        EXPECT_STREQ(ini.ReadString("s", "k", "none"), "none");
    }
    IniFile_SetSaveAreaMap(nullptr);
    IniFile_SetBundleMap(nullptr);
    fs::remove(name);
    fs::create_symlink(root + "/secret.txt", name);
    refused(race, "a link to a file outside");
    // A whole-file write replaces in the folder the mapping checked, or nowhere.
    EXPECT_FALSE(FileReplace_WriteWhole(race.c_str(), "changed", 7));
    fs::remove(name);
    fs::create_symlink(root + "/created.txt", name);
    refused(race, "a link to nothing outside");
    EXPECT_FALSE(FileReplace_WriteWhole(race.c_str(), "changed", 7));
    fs::remove_all(root + "/save/sub");
    fs::create_directory_symlink(root + "/outside", root + "/save/sub");
    refused(inSub, "a folder swapped for a link");
    refused(newInSub, "a new file in a folder swapped for a link");
    const char* leaf = nullptr;
    EXPECT_EQ(LoadSave_OpenFolderOf(inSub.c_str(), &leaf), -1) << "removing and renaming work in no such folder";
    EXPECT_EQ(LoadSave_OpenFolder(sub.c_str()), -1) << "nor is it listed";
    EXPECT_FALSE(LoadSave_CreateFolder(deepInSub.c_str())) << "nor are folders made in it";
    EXPECT_FALSE(LoadSave_CreateFolderOf(newInSub.c_str()));
    EXPECT_FALSE(FileReplace_WriteWhole(inSub.c_str(), "changed", 7));
    EXPECT_FALSE(FileReplace_WriteWhole(newInSub.c_str(), "changed", 7));
    EXPECT_EQ(fs::directory_iterator(root + "/outside")->path().filename(), "f.txt");
    EXPECT_EQ(std::distance(fs::directory_iterator(root + "/outside"), fs::directory_iterator()), 1);

    EXPECT_EQ(ReadFile(root + "/secret.txt"), secret);
    EXPECT_EQ(ReadFile(root + "/outside/f.txt"), "outside");
    EXPECT_FALSE(fs::exists(root + "/created.txt"));
    EXPECT_FALSE(fs::exists(root + "/outside/new.txt"));
    // A link that stays inside still opens where the mapping let it.
    fs::remove(name);
    WriteFile(root + "/save/real.txt", "inside");
    fs::create_symlink(root + "/save/real.txt", name);
    const int folder = LoadSave_OpenFolderOf(race.c_str(), &leaf);
    EXPECT_GE(folder, 0);
    EXPECT_STREQ(leaf, "race.txt");
    if (folder >= 0) close(folder);
    // And so does a folder link that stays inside: folders are made through it.
    fs::remove(root + "/save/sub");
    fs::create_directories(root + "/save/real");
    fs::create_directory_symlink(root + "/save/real", root + "/save/sub");
    EXPECT_TRUE(LoadSave_CreateFolder(deepInSub.c_str()));
    EXPECT_TRUE(fs::is_directory(root + "/save/real/deep/er"));
    const int listed = LoadSave_OpenFolder(sub.c_str());
    EXPECT_GE(listed, 0);
    if (listed >= 0) close(listed);
    FILE* f = LoadSave_OpenRegularFile(race.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("+", f);
    std::fclose(f);
    EXPECT_EQ(ReadFile(root + "/save/real.txt"), "inside+");
}

// An outside process swaps the name between a file of its own and a hard link to a file
// outside as fast as it can, while the name is opened again and again: no open may hand out
// the file outside. A rename over the name drops the outside file's link count a moment before
// the name's lookup sees the new file, which a check of count and name alone let through about
// one open in twenty.
TEST_F(Sandbox, AHardLinkSwappedInTightlyIsNeverOpened) {
    const std::string secret = root + "/secret.txt", name = root + "/save/race.txt";
    const std::string linked = root + "/save/race.lnk", fresh = root + "/save/race.new";
    WriteFile(secret, "outside");
    WriteFile(name, "inside");
    const std::string race = Save("race.txt");
    ASSERT_FALSE(race.empty());
    struct stat outside {};
    ASSERT_EQ(stat(secret.c_str(), &outside), 0);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) {
            if (link(secret.c_str(), linked.c_str()) == 0) rename(linked.c_str(), name.c_str());
            WriteFile(fresh, "inside");
            rename(fresh.c_str(), name.c_str());
        }
    });
    long opened = 0, reachedOutside = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        FILE* f = LoadSave_OpenRegularFile(race.c_str(), "ab");
        if (!f) continue;
        ++opened;
        struct stat st {};
        if (fstat(fileno(f), &st) == 0 && st.st_ino == outside.st_ino) ++reachedOutside;
        std::fclose(f);
    }
    stop = true;
    swapper.join();
    EXPECT_GT(opened, 100);
    EXPECT_EQ(reachedOutside, 0) << "of " << opened << " opens";
    EXPECT_EQ(ReadFile(secret), "outside");
}

// The last check of a save-area open, made on a descriptor after its name changed: the file
// must still be known by the name it was opened by, and by no other, in its folder.
TEST_F(Sandbox, AFileWhoseOpenedNameChangedFailsTheLastCheck) {
    const std::string folder = root + "/save", name = folder + "/slot.dat";
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool passes;
    };
    const Case cases[] = {
        {"none", [] {}, true},
        {"renamed in its folder", [&] { fs::rename(name, folder + "/other.dat"); }, false},
        {"moved to a folder below", [&] {
             fs::create_directories(folder + "/sub");
             fs::rename(name, folder + "/sub/slot.dat");
         }, false},
        {"removed", [&] { fs::remove(name); }, false},
        {"replaced by another file", [&] {
             WriteFile(folder + "/fresh.dat", "new");
             fs::rename(folder + "/fresh.dat", name);
         }, false},
        {"given a second name", [&] { fs::create_hard_link(name, folder + "/twin.dat"); }, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        WriteFile(name, "slot");
        const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(dir, 0);
        ASSERT_GE(fd, 0);
        c.apply();
        EXPECT_EQ(LoadSave_OnlyNameIsHere(fd, dir, "slot.dat"), c.passes) << c.change;
        close(fd);
        close(dir);
    }
}

TEST_F(Sandbox, WritesGoToTheSaveAreaAndMemFilesPreferTheBundle) {
    ASSERT_TRUE(LoadSave_WriteToSaveArea("slots\\one\\game.sav", "abc", 3));
    EXPECT_EQ(ReadFile(root + "/save/slots/one/game.sav"), "abc");
    EXPECT_TRUE(LoadSave_ExistsInSaveArea("slots/one/game.sav"));
    EXPECT_FALSE(LoadSave_ExistsInBundle("slots/one/game.sav"));
    EXPECT_EQ(LoadSave_SizeInSaveArea("slots/one/game.sav"), 3);

    ASSERT_TRUE(LoadSave_WriteToSaveArea("slots/one/game.sav", "z", 1));  // truncated, not patched
    EXPECT_EQ(ReadFile(root + "/save/slots/one/game.sav"), "z");
    EXPECT_FALSE(LoadSave_WriteToSaveArea("../escaped.txt", "x", 1));
    EXPECT_FALSE(fs::exists(root + "/escaped.txt"));
    EXPECT_FALSE(LoadSave_WriteToSaveArea("slots", "x", 1)) << "a folder is not overwritten";
    EXPECT_FALSE(LoadSave_WriteToSaveArea("n.txt", nullptr, 4));

    // Present in both places: the memory file reads the bundle's copy.
    WriteFile(root + "/game/both.txt", "bundle");
    ASSERT_TRUE(LoadSave_WriteToSaveArea("both.txt", "save", 4));
    MemFile* f = MemFile_Open("both.txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->data), f->size), "bundle");
    MemFile_Close(f);
    f = MemFile_Open("slots/one/game.sav", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 1);
    MemFile_Close(f);

    // An empty file is a memory file of size 0, at its end at once.
    ASSERT_TRUE(LoadSave_WriteToSaveArea("empty", "", 0));
    f = MemFile_Open("empty", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 0);
    EXPECT_TRUE(MemFile_Eof(f));
    EXPECT_EQ(MemFile_GetC(f), 0xFF);
    MemFile_Close(f);
}

TEST_F(Sandbox, IniFilesReadSaveAreaFirstAndWriteOnlyThere) {
    LoadSave_InstallIniFileMaps();
    WriteFile(root + "/game/conf.ini", "[a]\nk=bundle\n");
    {
        IniFile ini("conf.ini", false);
        EXPECT_STREQ(ini.ReadString("a", "k", "none"), "bundle");
        ASSERT_TRUE(ini.WriteString("a", "k", "saved"));
        ASSERT_TRUE(ini.Flush());
    }
    EXPECT_EQ(ReadFile(root + "/game/conf.ini"), "[a]\nk=bundle\n") << "the bundle is never written";
    EXPECT_EQ(ReadFile(root + "/save/conf.ini"), "[a]\r\nk=saved\r\n");
    {
        IniFile ini("conf.ini", false);
        EXPECT_STREQ(ini.ReadString("a", "k", "none"), "saved");
    }
    {
        IniFile ini("../escape.ini", false);
        ASSERT_TRUE(ini.WriteString("a", "k", "v"));
        EXPECT_FALSE(ini.Flush());
    }
    EXPECT_FALSE(fs::exists(root + "/escape.ini"));
    IniFile_SetSaveAreaMap(nullptr);
    IniFile_SetBundleMap(nullptr);
}

// A memory file over exactly the given bytes (no terminator behind them, so the sanitizer
// sees any read past the end).
MemFile* MakeMemFile(const std::string& bytes) {
    auto* f = static_cast<MemFile*>(MEM_ALLOC(sizeof(MemFile), true));
    f->data = static_cast<uint8_t*>(MEM_ALLOC(bytes.empty() ? 1 : static_cast<int64_t>(bytes.size()), true));
    std::memcpy(f->data, bytes.data(), bytes.size());
    f->size = static_cast<int32_t>(bytes.size());
    f->position = 0;
    return f;
}

TEST(MemFile, SeekAnswersTheOldPositionAndStaysInsideTheFile) {
    struct Case { int32_t from; int64_t offset; int whence; int32_t to; };
    const Case cases[] = {
        {5, 0, 2, 100},      {5, 10, 2, 90},      {5, 3, 0, 3},          {5, 7, 1, 12},
        {5, 3, 9, 5},        {5, -1, 0, 0},       {5, 1000, 0, 100},     {5, -200, 2, 100},
        {5, 101, 2, 0},      {5, -6, 1, 0},       {5, INT64_MAX, 1, 100}, {5, INT64_MIN, 2, 100},
        {5, INT64_MIN, 1, 0}, {5, INT64_MIN, 0, 0},
    };
    MemFile* f = MakeMemFile(std::string(100, 'x'));
    for (const Case& c : cases) {
        f->position = c.from;
        EXPECT_EQ(MemFile_Seek(f, c.offset, c.whence), c.from);
        EXPECT_EQ(MemFile_Tell(f), c.to) << c.offset << " whence " << c.whence;
    }
    MemFile_Close(f);
}

TEST(MemFile, GetCAndReadStopAtTheEnd) {
    MemFile* f = MakeMemFile("abcdef");
    EXPECT_EQ(MemFile_GetC(f), 'a');
    char buf[16] = {};
    EXPECT_EQ(MemFile_Read(buf, 2, 2, f), 4);
    EXPECT_STREQ(buf, "bcde");
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(MemFile_Read(buf, 4, 4, f), 1);  // only what is left
    EXPECT_STREQ(buf, "f");
    EXPECT_TRUE(MemFile_Eof(f));
    EXPECT_EQ(MemFile_GetC(f), 0xFF);
    EXPECT_EQ(MemFile_Tell(f), 7) << "GetC advances past the end";
    EXPECT_EQ(MemFile_Read(buf, 1, 1, f), 0);
    // A product that overflows 32 or even 64 bits copies what is left, nothing more.
    f->position = 3;
    EXPECT_EQ(MemFile_Read(buf, INT64_C(1) << 32, INT64_C(1) << 32, f), 3);
    f->position = 3;
    EXPECT_EQ(MemFile_Read(buf, 0x10000, 0x10001, f), 3);
    EXPECT_EQ(MemFile_Read(buf, -1, 4, f), 0);
    MemFile_Close(f);
}

TEST(MemFile, ReadRealParsesWithinTheData) {
    struct Case { const char* text; double value; int32_t used; int32_t endPos; };
    const Case cases[] = {
        {"  12.5 rest", 12.5, 4, 6}, {"-3e2", -300.0, 4, 4}, {"\n\t7", 7.0, 1, 3},
        {"0x10,", 0.0, 1, 1},        {"abc", 0.0, 0, 0},      {"   ", 0.0, 0, 3},
        {"inf", 0.0, 0, 0},          {"nan", 0.0, 0, 0},      {"1e+x", 1.0, 1, 1},
        {"1.5e", 1.5, 3, 3},         {"42", 42.0, 2, 2},      {"+.5x", 0.5, 3, 3},
    };
    for (const Case& c : cases) {
        MemFile* f = MakeMemFile(c.text);
        double v = -1;
        EXPECT_EQ(MemFile_ReadReal(f, &v), c.used) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        EXPECT_EQ(MemFile_Tell(f), c.endPos) << c.text;
        MemFile_Close(f);
    }
    MemFile* f = MakeMemFile("1 2 3");
    double a = 0, b = 0, c = 0, d = 0;
    MemFile_ReadReal(f, &a);
    MemFile_ReadReal(f, &b);
    MemFile_ReadReal(f, &c);
    EXPECT_EQ(MemFile_ReadReal(f, &d), 0);
    EXPECT_EQ(a + b * 10 + c * 100, 321);
    MemFile_Close(f);
}

}  // namespace

