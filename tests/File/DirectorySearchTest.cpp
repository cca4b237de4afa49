// Directory searches: the mask matcher, and file_find_* over the save area and the game's folder
// with the folders a game must not list.
#include "File/FileSupport.h"
#include "Files/Function/Function_File.h"

using namespace filetest;

namespace {

// Checks searches from two sides: File_MaskMatches called directly with pairs of mask and name,
// then the file_find_* built-ins over real files. The search tests use the sandbox of the Files
// fixture, place files in the save and game folders, and collect what a mask gives through List.
// The search position is kept by the built-ins, so file_find_first has to come before
// file_find_next. Masks that lead out of both folders must give an empty list and print nothing.
TEST(MaskMatch, WindowsMasks) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.*", "readme", true},       {"*.*", ".", true},           {"*", "", true},
        {"*.txt", "notes.TXT", true},  {"*.TXT", "notes.txt", true}, {"*.txt", "notes.txt.bak", false},
        {"*.txt", "txt", false},       {"save?.dat", "save1.dat", true}, {"save?.dat", "save.dat", false},
        {"save?.dat", "save12.dat", false}, {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false},
        {"*a", "banana", true},        {"**x", "x", true},           {"level", "LEVEL", true},
        {"level", "level2", false},    {"", "x", false},             {"?", "", false},
        {"\xC4*", "\xC4pfel", true},
    };
    for (const Case& c : cases) EXPECT_EQ(File_MaskMatches(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
}

class Search : public Files {
protected:
    // Every name a search gives, first to last.
    std::vector<std::string> List(Arg mask) {
        std::vector<std::string> names;
        // file_find_next takes no arguments, so it continues the latest file_find_first. An empty
        // string marks the end, which is why a search without any match gives an empty list.
        for (std::string n = Str("file_find_first", {mask, 0}); !n.empty(); n = Str("file_find_next")) names.push_back(n);
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(Search, ListsTheSaveAreaThenTheGameFolderEachNameOnce) {
    WriteFile(Save("a.txt"), "saved");
    WriteFile(Save("B.TXT"), "saved");
    WriteFile(Game("a.txt"), "shipped");
    WriteFile(Game("c.txt"), "shipped");
    WriteFile(Game("d.dat"), "shipped");
    fs::create_directories(Game("levels"));
    WriteFile(Game("levels/one.lvl"), "1");
    WriteFile(Save("levels/two.lvl"), "2");

    EXPECT_EQ(List("*.txt"), (Names{"a.txt", "B.TXT", "c.txt"}));
    // The expected order is alphabetical without regard to case, across both folders: levels
    // exists in both, yet comes after d.dat, which only the game folder has.
    EXPECT_EQ(List("*.*"), (Names{".", "..", "a.txt", "B.TXT", "c.txt", "d.dat", "levels"}));
    EXPECT_EQ(List("levels\\*.LVL"), (Names{"one.lvl", "two.lvl"}));
    EXPECT_EQ(List("levels/"), Names{});
    EXPECT_EQ(List("*.none"), Names{});
    // A number in place of the mask finds nothing and raises no error.
    EXPECT_EQ(List(1.0), Names{});

    // A search that ran out stays open and keeps answering nothing; a close ends it.
    EXPECT_EQ(Str("file_find_first", {"d.*", 0}), "d.dat");
    EXPECT_EQ(Str("file_find_next"), "");
    EXPECT_EQ(Str("file_find_next"), "");
    EXPECT_EQ(Str("file_find_first", {"*.txt", 0}), "a.txt");
    EXPECT_EQ(Real("file_find_close"), 0);
    EXPECT_EQ(Str("file_find_next"), "");
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(Search, FoldersOutsideTheSandboxListNothing) {
    WriteFile(root + "/outside.txt", "x");
    WriteFile(root + "/cwd/here.txt", "x");
    fs::create_directory_symlink(root, Save("up"));
    const std::string absolute = root + "/*.txt";
    for (const char* mask : {"..\\*.txt", "../../*", "up/*.txt", "up\\cwd\\*", "/etc/*", absolute.c_str()}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(List(mask), Names{});
    }
    EXPECT_EQ(TakeConsole(), "");
}

}  // namespace
