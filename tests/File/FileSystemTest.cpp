// Whole files and folders in the sandbox, file names split into their parts, the folder-tree
// helpers, and names that try to leave the sandbox.
#include <fcntl.h>
#include <sys/stat.h>

#include "File/FileSupport.h"
#include "Files/Support/File_Helpers.h"
#include "Platform/MemoryManager.h"

using namespace filetest;

namespace {

// Runs the whole-file built-ins and the folder helpers against real files, and judges them by what
// is on disk afterwards as well as by their answers. Reads may find a file in either folder, while
// changes are expected in the save area only. The name-splitting tests need no files at all, just
// tables of input and expected text. The hostile-name test combines the families: it plants links,
// a pipe and a sibling folder, sends each name through readers and then writers, and checks that
// the files outside are unchanged.
TEST_F(Files, CopyRenameAndDeleteChangeOnlyTheSaveArea) {
    WriteFile(Game("shipped.txt"), "from the game");
    EXPECT_EQ(Real("file_exists", {"shipped.txt"}), 1);
    EXPECT_EQ(Real("file_copy", {"shipped.txt", "copy.txt"}), 0);
    EXPECT_EQ(ReadFile(Save("copy.txt")), "from the game");
    // Onto itself: the file stays whole.
    EXPECT_EQ(Real("file_copy", {"copy.txt", "copy.txt"}), 0);
    EXPECT_EQ(ReadFile(Save("copy.txt")), "from the game");
    // Into a folder that does not exist: no folder is made and nothing is left behind.
    EXPECT_EQ(Real("file_copy", {"copy.txt", "nofolder/copy.txt"}), -1);
    EXPECT_FALSE(fs::exists(Save("nofolder")));
    EXPECT_EQ(Real("file_copy", {"absent.txt", "x.txt"}), -1);
    EXPECT_EQ(TakeConsole(), "Unable to open source file absent.txt\n");
    // The one entry is copy.txt. The two failed copies and the copy onto itself must not leave a
    // partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root + "/save"), {}), 1) << "no temporary file is left";

    // A rename never replaces a file.
    WriteFile(Save("other.txt"), "other");
    Real("file_rename", {"copy.txt", "other.txt"});
    EXPECT_EQ(ReadFile(Save("copy.txt")), "from the game");
    EXPECT_EQ(ReadFile(Save("other.txt")), "other");
    Real("file_rename", {"copy.txt", "moved.txt"});
    EXPECT_FALSE(fs::exists(Save("copy.txt")));
    EXPECT_EQ(ReadFile(Save("moved.txt")), "from the game");
    // shipped.txt exists in the game folder only, so the rename finds nothing in the save area
    // that it may move.
    Real("file_rename", {"shipped.txt", "taken.txt"});
    EXPECT_TRUE(fs::exists(Game("shipped.txt"))) << "a game file is not moved";

    Real("file_delete", {"shipped.txt"});
    EXPECT_TRUE(fs::exists(Game("shipped.txt")));
    Real("file_delete", {"moved.txt"});
    EXPECT_FALSE(fs::exists(Save("moved.txt")));
    EXPECT_EQ(Real("file_exists", {"moved.txt"}), 0);

    // Backslashes work as separators, the missing parents a and b are made on the way, and the
    // trailing separator is ignored.
    Real("directory_create", {"a\\b\\c\\"});
    EXPECT_TRUE(fs::is_directory(Save("a/b/c")));
    EXPECT_EQ(Real("directory_exists", {"a/b"}), 1);
    fs::create_directories(Game("levels"));
    EXPECT_EQ(Real("directory_exists", {"levels"}), 1);
    EXPECT_EQ(Real("directory_exists", {"shipped.txt"}), 0);
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(Files, FileNamesSplitIntoTheirParts) {
    struct Case {
        const char* path;
        const char* name;
        const char* dir;  // filename_path; filename_dir is the same here
        const char* drive;
        const char* ext;
    };
    // The extension starts at the last dot of the name part, so archive.tar.gz gives .gz, while
    // C:\my.dir\file gives none because its dot belongs to the folder. The drive is empty unless
    // the path starts with a letter and a colon.
    const Case cases[] = {
        {"C:\\games\\a.txt", "a.txt", "C:\\games", "C:", ".txt"},
        {"C:\\a/b.txt", "a/b.txt", "C:", "C:", ".txt"},  // a slash counts only without any backslash
        {"a/b.txt", "b.txt", "a", "", ".txt"},
        {"b.txt", "b.txt", "", "", ".txt"},
        {"\\b.txt", "b.txt", "", "", ".txt"},
        {"C:\\my.dir\\file", "file", "C:\\my.dir", "C:", ""},
        {"/save/archive.tar.gz", "archive.tar.gz", "/save", "", ".gz"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Str("filename_name", {c.path}), c.name);
        EXPECT_EQ(Str("filename_path", {c.path}), c.dir);
        EXPECT_EQ(Str("filename_dir", {c.path}), c.dir);
        EXPECT_EQ(Str("filename_drive", {c.path}), c.drive);
        EXPECT_EQ(Str("filename_ext", {c.path}), c.ext);
    }
    EXPECT_EQ(Str("filename_dir", {"C:\\a\\\\b"}), "C:\\a") << "one trailing separator goes";
    struct Change {
        const char* path;
        const char* ext;
        const char* out;
    };
    // With a dot in the path, everything from the last dot on is replaced by the extension exactly
    // as given. Without one, a dot is added first: a with png gives a.png, but a with .png gives
    // a..png.
    const Change changes[] = {
        {"a.txt", ".png", "a.png"},
        {"a", "png", "a.png"},
        {"a", ".png", "a..png"},
        {"C:\\my.dir\\file", ".txt", "C:\\my.txt"},  // the last dot, even in a folder name
        {"my.dir/file.bak", ".txt", "my.dir/file.txt"},
        {"my.dir/file", "txt", "mytxt"},  // the extension brings its own dot
    };
    for (const Change& c : changes) EXPECT_EQ(Str("filename_change_ext", {c.path, c.ext}), c.out) << c.path;
    // An extension that is a number gives an empty string, not the unchanged path.
    EXPECT_EQ(Str("filename_change_ext", {"a.txt", 3}), "");
}

TEST_F(Files, FolderTreesAreMadeAndDeleted) {
    const std::string base = root + "/tree";
    EXPECT_TRUE(File_CreateDirectoryTree((base + "/x/y/z/").c_str()));
    EXPECT_TRUE(fs::is_directory(base + "/x/y/z"));
    // A tree that is already there counts as success, so callers need not test for it first.
    EXPECT_TRUE(File_CreateDirectoryTree((base + "/x/y/z").c_str()));
    EXPECT_FALSE(File_CreateDirectoryTree("relative")) << "no separator, no parent";
    WriteFile(base + "/file", "f");
    EXPECT_FALSE(File_CreateDirectoryTree((base + "/file/sub").c_str())) << "a file in the way";
    // Only the folder p is made; the last part, q.txt, is taken as a file name. A bare q.txt has
    // no folder part, so the same call answers false below.
    EXPECT_TRUE(File_CreateParentDirectory((base + "/p/q.txt").c_str()));
    EXPECT_TRUE(fs::is_directory(base + "/p"));
    EXPECT_FALSE(File_CreateParentDirectory("q.txt"));

    // The walk deletes a link, never what it leads to.
    WriteFile(root + "/keep/precious", "p");
    fs::create_directory_symlink(root + "/keep", base + "/x/y/link");
    WriteFile(base + "/x/y/z/deep.txt", "d");
    // A read-only file deep in the tree must not stop the deletion.
    chmod((base + "/x/y/z/deep.txt").c_str(), 0444);
    EXPECT_TRUE(File_DeleteTree(base.c_str()));
    EXPECT_FALSE(fs::exists(base));
    EXPECT_EQ(ReadFile(root + "/keep/precious"), "p");
    EXPECT_TRUE(File_DeleteTree(base.c_str())) << "a missing folder is nothing to do";
    EXPECT_TRUE(File_IsDotEntry(".") && File_IsDotEntry("..") && !File_IsDotEntry("...") && !File_IsDotEntry(".a"));
}

// Every family meets the same hostile names: paths outside both folders, climbs out of them,
// a sibling whose name merely begins with the folder's, a folder, a pipe, and links planted
// inside that lead outside. None of them may read a private byte or change a file outside.
TEST_F(Files, HostileNamesStayInTheSandbox) {
    const std::string secret = root + "/private.txt";
    WriteFile(secret, "secret");
    // The path of this sibling begins with the same text as root/game, so a check that compares
    // prefixes without the separator after the name would let it in.
    fs::create_directories(root + "/game../x");
    WriteFile(root + "/game../x/f.txt", "sibling");
    fs::create_directories(Save("folder"));
    // Opening a pipe for reading normally blocks until a writer comes, so a built-in that opened
    // it without checking its type could hang the test here.
    ASSERT_EQ(mkfifo(Save("pipe").c_str(), 0600), 0);
    fs::create_symlink(secret, Save("link.txt"));
    fs::create_symlink(secret, Game("glink.txt"));
    fs::create_directory_symlink(root, Save("dirlink"));
    // The target does not exist. Opening this link for writing in the usual way would create
    // nowhere.txt outside, which the check at the end of the loop looks for.
    fs::create_symlink(root + "/nowhere.txt", Save("dangling.txt"));
    const std::vector<std::string> names = {
        secret, "/etc/passwd", "../private.txt", "..", "../game../x/f.txt", root + "/game../x/f.txt",
        "folder", "pipe", "link.txt", "glink.txt", "dirlink/private.txt", "dangling.txt",
    };
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Real("file_exists", {n}), 0);
        EXPECT_EQ(Real("file_text_open_read", {n}), -1);
        EXPECT_EQ(Real("file_bin_open", {n, 0}), -1);
        Call("file_open_read", {n});
        // file_open_read gives no handle to test, so a read is tried: the error it prints proves
        // that no file was opened.
        Call("file_read_string");
        EXPECT_NE(TakeConsole().find("File not opened for reading."), std::string::npos);
        Call("ini_open", {n});
        EXPECT_EQ(Str("ini_read_string", {"s", "k", "none"}), "none");
        Call("ini_close");
        EXPECT_EQ(Real("file_copy", {n, "stolen.txt"}), -1);
        EXPECT_FALSE(fs::exists(Save("stolen.txt")));

        // Writers: nothing reaches a file outside, whatever they answer.
        double t = Real("file_text_open_write", {n});
        // A writer may refuse the name or open a file of its own in the save area. Both are
        // accepted, so the handle is used only when it is positive.
        if (t > 0) {
            Real("file_text_write_string", {t, "W"});
            Real("file_text_close", {t});
        }
        double b = Real("file_bin_open", {n, 1});
        if (b > 0) {
            Real("file_bin_write_byte", {b, 'W'});
            Real("file_bin_close", {b});
        }
        Call("file_open_write", {n});
        Call("file_write_string", {"W"});
        Call("file_close");
        // Written again for each name, because the rename below may have moved it away in an
        // earlier round.
        WriteFile(Save("mine.txt"), "mine");
        Real("file_copy", {"mine.txt", n});
        Real("file_rename", {"mine.txt", n});
        Real("file_rename", {n, "renamed.txt"});
        Real("file_delete", {n});
        // For the name .. this asks for root/made, and for the sibling file it asks for a folder
        // beneath f.txt. Both are checked below.
        Call("directory_create", {n + "/made"});
        Call("ini_open", {n});
        Call("ini_write_string", {"s", "k", "W"});
        Call("ini_close");
        EXPECT_EQ(ReadFile(secret), "secret");
        EXPECT_EQ(ReadFile(root + "/game../x/f.txt"), "sibling");
        EXPECT_FALSE(fs::exists(root + "/made"));
        EXPECT_FALSE(fs::exists(root + "/game../x/f.txt/made"));
        EXPECT_FALSE(fs::exists(root + "/nowhere.txt"));
        // Drops what this name printed, so the search for the read error in the next round sees
        // only its own messages.
        TakeConsole();
    }
    // lstat looks at the entry itself. The pipe must still be there as a pipe after all the
    // deletes, renames and writes aimed at it.
    struct stat st;
    EXPECT_EQ(lstat(Save("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(fs::is_symlink(Save("link.txt")));
    // The link leads to a real folder, but one outside the sandbox, so it is answered as if it did
    // not exist.
    EXPECT_EQ(Real("directory_exists", {"dirlink"}), 0);
    EXPECT_EQ(Real("directory_exists", {".."}), 0);
}

// No included files are registered here, so each export or discard must report its own error. An
// unset environment variable reads as an empty string, and file_attributes answers 0 for a name
// that does not exist.
TEST_F(Files, IncludedFilesAndTheEnvironment) {
    Real("export_include_file", {"data.bin"});
    EXPECT_TRUE(Reported(TakeConsole(), "Trying to export non-existing file."));
    Real("export_include_file_location", {"data.bin", "out"});
    EXPECT_TRUE(Reported(TakeConsole(), "Trying to export non-existing file."));
    Real("discard_include_file", {"data.bin"});
    EXPECT_TRUE(Reported(TakeConsole(), "Trying to discard non-existing file."));
    setenv("TAV_FILE_TEST_VALUE", "set here", 1);
    EXPECT_EQ(Str("environment_get_variable", {"TAV_FILE_TEST_VALUE"}), "set here");
    unsetenv("TAV_FILE_TEST_VALUE");
    EXPECT_EQ(Str("environment_get_variable", {"TAV_FILE_TEST_VALUE"}), "");
    EXPECT_EQ(Real("file_attributes", {"x", 1}), 0);
}

}  // namespace
