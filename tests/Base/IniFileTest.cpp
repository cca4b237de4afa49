/*
 * Runs the INI class against real files in a folder made for each test. Two mapping callbacks turn
 * a plain name into a path below a save folder or a bundle folder; loading tries the save folder
 * first, and flushing writes only there. Edits stay in memory and mark the object dirty until
 * Flush or a special WriteString command sends them out. Each test's IniFile objects are gone
 * before TearDown, which checks that the allocator total is back at its starting value.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Base/IniFile.h"
#include "Platform/MemoryManager.h"

namespace fs = std::filesystem;

namespace {

// Kept outside the fixture because the mapping callbacks are plain functions that receive no
// context.
std::string g_saveDir, g_bundleDir;
bool g_refuse = false;

void MapInto(const std::string& base, char* out, size_t outSize, const char* name) {
    std::string p = base + "/" + name;
    // An empty result tells the caller that the name is refused. Using >= leaves room for the
    // terminator: a buffer of 10 takes at most 9 characters, and the copy below adds the tenth
    // byte.
    if (g_refuse || p.size() >= outSize) p.clear();
    std::memcpy(out, p.c_str(), p.size() + 1);
}
void SaveMap(char* out, size_t outSize, const char* name) { MapInto(g_saveDir, out, outSize, name); }
void BundleMap(char* out, size_t outSize, const char* name) { MapInto(g_bundleDir, out, outSize, name); }

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty text, not as an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Ini : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time apart.
        root = fs::path(::testing::TempDir()) / ("ini_" + std::to_string(getpid()) + "_" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run may have had the same process id and left files behind.
        fs::remove_all(root);
        g_saveDir = (root / "save").string();
        g_bundleDir = (root / "bundle").string();
        fs::create_directories(g_saveDir);
        fs::create_directories(g_bundleDir);
        g_refuse = false;
        IniFile_SetSaveAreaMap(SaveMap);
        IniFile_SetBundleMap(BundleMap);
        // Read last, after the setup, so the difference in TearDown comes from the test body
        // alone.
        bytes0 = MemoryManager::TotalBytes();
    }
    void TearDown() override {
        EXPECT_EQ(MemoryManager::TotalBytes(), bytes0);
        IniFile_SetSaveAreaMap(nullptr);
        IniFile_SetBundleMap(nullptr);
        fs::remove_all(root);
    }
    std::string Save(const char* name) { return g_saveDir + "/" + name; }
    std::string Bundle(const char* name) { return g_bundleDir + "/" + name; }
    fs::path root;
    int64_t bytes0 = 0;
};

}  // namespace

TEST_F(Ini, ParsesTheFileForms) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;  // null: absent
    };
    // Blanks around keys and values are trimmed, but those inside the section brackets are kept.
    // Both ';' and '#' start a note, even straight after '=' or inside a key, so "x=;c" has no
    // value and is not stored, while the next line is still read. CR, LF and CR LF all end a line.
    const Case cases[] = {
        {"[a]\nx=1\n[a]\nx=2\n", "a", "x", "2"},          // the later of two equal names wins
        {"[a]\nx=1\nx=3\n", "a", "x", "3"},
        {"[a]\nx=\ny=3\n", "a", "x", nullptr},            // an empty value is not stored
        {"[a]\nx=\ny=3\n", "a", "y", "3"},
        {"[a]\nx = 5 ; note\n", "a", "x", "5"},
        {"[a]\nx = a#b\n", "a", "x", "a"},
        {"[a]\nx=;c\ny=2", "a", "x", nullptr},
        {"[a]\nx=;c\ny=2", "a", "y", "2"},
        {"[a]\n# a comment\nkey=v\n", "a", "key", "v"},  // LF-only breaks keep the first letter
        {"[a]\r\n; c\r\nkey=v\r\n", "a", "key", "v"},
        {"[a]\rkey=v\r", "a", "key", "v"},
        {"[ s ]\nk=v", " s ", "k", "v"},
        {"[a]\nk=v  \t\nj=w", "a", "k", "v"},
        {"[a]\nx \t=\tval", "a", "x", "val"},
        {"[a]\nx#=1", "a", "x", "1"},
        {"k=1\n[a]\nj=2", "a", "k", nullptr},              // keys before the first section
        {"[a]\nx=[b]", "a", "x", "[b]"},
        {"[a]\nnoequals\n[b]\nk=1\n", "b", "k", "1"},      // a line without '=' keeps the header
        {"[a]\nnoequals\n[b]\nk=1\n", "a", "noequals\n[b]\nk", nullptr},
        {"[a]\nno equals\nk=1\n", "a", "k", "1"},
        {"[a\nk=v", "a\nk=v", "k", nullptr},               // no ']': nothing more
        {"", "a", "k", nullptr},
        {"[a]\nk=v", "A", "k", nullptr},                   // case-sensitive
    };
    for (const Case& c : cases) {
        WriteFile(Bundle("t.ini"), c.text);
        IniFile ini("t.ini", false);
        // With null as the default, a missing key can be told from a stored text.
        const char* got = ini.ReadString(c.section, c.key, nullptr);
        if (c.value) {
            EXPECT_STREQ(got, c.value) << c.text;
        } else {
            EXPECT_EQ(got, nullptr) << c.text;
        }
        // Loading stores entries too, but that must not count as a change, or every file read
        // would be written back.
        EXPECT_FALSE(ini.IsDirty());
    }
}

TEST_F(Ini, TypedReadsAndDefaults) {
    WriteFile(Bundle("t.ini"), "[n]\ni=42\nneg=-7x\nbig=99999999999\nf=2.5\nhuge=1e300\ntext=abc\n");
    IniFile ini("t.ini", false);
    EXPECT_EQ(ini.ReadInt("n", "i", 0), 42);
    EXPECT_EQ(ini.ReadInt("n", "neg", 0), -7);
    // A number too large for 32 bits is held at the limit instead of wrapping.
    EXPECT_EQ(ini.ReadInt("n", "big", 0), INT32_MAX);
    // The default serves only for a missing key or section; text without digits is present and
    // reads as 0, not 5.
    EXPECT_EQ(ini.ReadInt("n", "text", 5), 0);
    EXPECT_EQ(ini.ReadInt("n", "none", 5), 5);
    EXPECT_EQ(ini.ReadInt("none", "i", 6), 6);
    EXPECT_EQ(ini.ReadFloat("n", "f", 0), 2.5f);
    // 1e300 is beyond the range of float, about 3.4e38, so the conversion gives infinity.
    EXPECT_TRUE(std::isinf(ini.ReadFloat("n", "huge", 0)));
    EXPECT_EQ(ini.ReadFloat("n", "none", 1.5f), 1.5f);
    EXPECT_STREQ(ini.ReadString(nullptr, "i", "d"), "d");
    EXPECT_STREQ(ini.ReadString("n", nullptr, "d"), "d");
}

TEST_F(Ini, FlushWritesNewestFirstAndTwoCyclesRestoreTheOrder) {
    const std::string original = "[a]\r\nk1=1\r\nk2=2\r\n[b]\r\nk3=3\r\n";
    WriteFile(Bundle("o.ini"), original);
    {
        IniFile ini("o.ini", false);
        EXPECT_TRUE(ini.Flush());  // nothing changed: nothing written
        EXPECT_FALSE(fs::exists(Save("o.ini")));
        // This key is not stored, which makes it a way to force an unchanged file to be written,
        // as the Flush below does.
        EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "other", "x"));  // marks dirty only
        EXPECT_TRUE(ini.IsDirty());
        EXPECT_FALSE(fs::exists(Save("o.ini")));
        ASSERT_TRUE(ini.Flush());
        EXPECT_FALSE(ini.IsDirty());
    }
    // Both levels come out reversed: section b before a, and k2 before k1 inside a. Loading and
    // flushing once more turns them round again.
    EXPECT_EQ(ReadFile(Save("o.ini")), "[b]\r\nk3=3\r\n[a]\r\nk2=2\r\nk1=1\r\n");
    {
        IniFile ini("o.ini", false);  // the save area is read before the bundle
        // The command writes the file at once, even though this object has no edits of its own.
        ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    }
    EXPECT_EQ(ReadFile(Save("o.ini")), original);
    // The bundle copy keeps its first contents through both cycles.
    EXPECT_EQ(ReadFile(Bundle("o.ini")), original);
}

TEST_F(Ini, EditsAndTheCommandChannel) {
    IniFile ini("new.ini", false);  // found nowhere: empty
    EXPECT_EQ(ini.FindSection("s"), nullptr);
    EXPECT_TRUE(ini.WriteString("s", "k", "v"));
    EXPECT_TRUE(ini.WriteString("s", "j", "w"));
    EXPECT_TRUE(ini.WriteString("t", "k", "1"));
    // Writing an existing key replaces its value but keeps its place, so k still comes after the
    // newer j in the file below.
    EXPECT_TRUE(ini.WriteString("s", "k", "v2"));
    EXPECT_STREQ(ini.ReadString("s", "k", nullptr), "v2");
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("s", nullptr, "v"));
    // The value must match exactly. The lower-case form still returns true, yet it writes no file
    // and creates no section.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "now"));  // not the command
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_FALSE(fs::exists(Save("new.ini")));
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(ReadFile(Save("new.ini")), "[t]\r\nk=1\r\n[s]\r\nj=w\r\nk=v2\r\n");

    EXPECT_FALSE(ini.DeleteKey("s", "zz"));
    EXPECT_FALSE(ini.DeleteKey("zz", "k"));
    // Deleting something that is not there must leave the object unchanged, so the earlier flush
    // still counts.
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_TRUE(ini.DeleteKey("s", "k"));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_EQ(ini.ReadString("s", "k", nullptr), nullptr);
    EXPECT_STREQ(ini.ReadString("s", "j", nullptr), "w");
    EXPECT_FALSE(ini.DeleteSection("zz"));
    EXPECT_TRUE(ini.DeleteSection("t"));
    EXPECT_EQ(ini.FindSection("t"), nullptr);
    ASSERT_TRUE(ini.Flush());
    EXPECT_EQ(ReadFile(Save("new.ini")), "[s]\r\nj=w\r\n");
}

TEST_F(Ini, TextsWithLineBreaksCannotAddLines) {
    IniFile ini("inj.ini", false);
    // A value is cut at its first line break, so "[evil]" and "x=1" do not reach the file.
    EXPECT_TRUE(ini.WriteString("s", "k", "one\r\n[evil]\r\nx=1"));
    EXPECT_STREQ(ini.ReadString("s", "k", nullptr), "one");
    EXPECT_TRUE(ini.WriteString("s", "n", nullptr));  // a null value is the empty text
    EXPECT_STREQ(ini.ReadString("s", "n", nullptr), "");
    // A key or section name with a line break is refused as a whole, not cut as a value is.
    EXPECT_FALSE(ini.WriteString("s", "a\n[evil]\nb", "v"));
    EXPECT_FALSE(ini.WriteString("s]\r\nx=1\r\n[t", "k", "v"));
    ASSERT_TRUE(ini.Flush());
    // Reading the file back with a second object shows what was really written, not what the first
    // one holds in memory.
    IniFile back("inj.ini", false);
    EXPECT_EQ(back.FindSection("evil"), nullptr);
    EXPECT_EQ(back.FindSection("t"), nullptr);
    EXPECT_STREQ(back.ReadString("s", "k", nullptr), "one");
    EXPECT_EQ(back.ReadString("s", "n", nullptr), nullptr);  // empty values do not survive a reload
}

TEST_F(Ini, FailedFlushStaysDirtyAndFoldersFollowTheMapping) {
    // This folder would appear in the working directory if Flush made folders from the name as
    // given instead of from the mapped path. It is removed first so that a leftover cannot fail
    // the test.
    const fs::path cwdProbe = fs::current_path() / "inisub_probe";
    fs::remove_all(cwdProbe);
    IniFile ini("inisub_probe/deeper/f.ini", false);
    ini.WriteString("s", "k", "v");
    g_refuse = true;  // the sandbox refuses the name
    EXPECT_FALSE(ini.Flush());
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_FALSE(fs::exists(cwdProbe));  // no folder made from the unmapped name
    g_refuse = false;
    // The failed flush kept the edit, so trying again needs no new WriteString. It also creates
    // both missing folders below the save folder.
    ASSERT_TRUE(ini.Flush());
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(ReadFile(Save("inisub_probe/deeper/f.ini")), "[s]\r\nk=v\r\n");
    EXPECT_FALSE(fs::exists(cwdProbe));

    // A save path that cannot be written (its folder is a file).
    WriteFile(Save("blocker"), "x");
    IniFile bad("blocker/f.ini", false);
    bad.WriteString("s", "k", "v");
    EXPECT_FALSE(bad.Flush());
    EXPECT_TRUE(bad.IsDirty());
    // The command passes on the result of the flush, so a caller that uses only WriteString still
    // learns of the failure.
    EXPECT_FALSE(bad.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
}

TEST_F(Ini, TraceShowsTheFileAndFoldersAreNotRead) {
    WriteFile(Bundle("tr.ini"), "[a]\nk=v\n");
    std::string console;
    Console_SetCapture(&console);
    {
        // The trace is printed while the object loads or reads, so the object lives and ends
        // inside the capture.
        IniFile ini("tr.ini", true);
        EXPECT_STREQ(ini.ReadString("a", "k", nullptr), "v");
    }
    Console_SetCapture(nullptr);
    // The file's own line break is followed by one from the trace, hence the two at the end.
    EXPECT_EQ(console, "tr.ini file contents: [a]\nk=v\n\n");
    fs::create_directories(Save("dir.ini"));
    WriteFile(Bundle("dir.ini"), "[a]\nk=bundle\n");
    IniFile d("dir.ini", false);  // a folder in the save area is not a file: the bundle is read
    EXPECT_STREQ(d.ReadString("a", "k", nullptr), "bundle");
}
