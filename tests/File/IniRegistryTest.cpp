// INI files in the save area through one open file, and the registry kept for one run.
#include "File/FileSupport.h"

using namespace filetest;

namespace {

// Checks text and number settings through two stores that work by different rules. The INI
// built-ins act on a single open file: ini_open reads it from either folder, changes stay in
// memory, and they reach the save area when the file is left or swept at shut-down. Their section
// and key names are case-sensitive. The registry needs no opening, ignores case in names and lives
// in memory until Registry_FreeAll. Both keep numbers as text with six decimals.
TEST_F(Files, IniReadsWritesAndFlushes) {
    WriteFile(Game("set.ini"), "[Video]\nwidth=640\nname=plain\nempty=\n");
    Call("ini_open", {"set.ini"});
    struct Read {
        const char* fn;
        const char* section;
        const char* key;
        Arg def;
        Value expect;
    };
    // The default follows the type of the read. A string read given the number 5 as default
    // answers an empty string, while a number read takes the leading digits of a text default, so
    // 12abc gives 12. The default is for missing keys only: name holds plain, which reads as 0 and
    // not as 3.
    const Read reads[] = {
        {"ini_read_string", "Video", "name", "d", {true, 0, "plain"}},
        {"ini_read_string", "video", "name", "d", {true, 0, "d"}},  // names keep their case
        {"ini_read_string", "Video", "none", 5, {true, 0, ""}},
        {"ini_read_real", "Video", "width", 0, {false, 640, ""}},
        {"ini_read_real", "Video", "none", "12abc", {false, 12, ""}},
        {"ini_read_real", "Video", "none", "", {false, 0, ""}},
        {"ini_read_real", "Video", "none", 7.5, {false, 7.5, ""}},
        {"ini_read_real", "Video", "name", 3, {false, 0, ""}},
    };
    for (const Read& r : reads) {
        // Call is used instead of Real or Str so that one table can cover both kinds of answer.
        Value v = Call(r.fn, {r.section, r.key, r.def});
        EXPECT_EQ(v.isText, r.expect.isText) << r.fn << " " << r.section << "." << r.key;
        EXPECT_EQ(v.text, r.expect.text) << r.fn << " " << r.section << "." << r.key;
        EXPECT_EQ(v.real, r.expect.real) << r.fn << " " << r.section << "." << r.key;
    }
    EXPECT_EQ(Real("ini_key_exists", {"Video", "width"}), 1);
    EXPECT_EQ(Real("ini_key_exists", {"Video", "Width"}), 0);
    EXPECT_EQ(Real("ini_section_exists", {"Video"}), 1);

    Call("ini_write_real", {"Video", "scale", 0.5});
    // Six decimals turn this value into 0.000000, so reading it back gives 0. The default of 1 in
    // that read would show up if the key had not been stored.
    Call("ini_write_real", {"Video", "tiny", 0.0000001});
    EXPECT_EQ(Real("ini_read_real", {"Video", "scale", 0}), 0.5);
    EXPECT_EQ(Str("ini_read_string", {"Video", "scale", ""}), "0.500000");
    EXPECT_EQ(Real("ini_read_real", {"Video", "tiny", 1}), 0);
    // The type must fit the function: text for ini_write_real, or a number for ini_write_string,
    // is reported and nothing is stored, so the key bad never comes to exist.
    Call("ini_write_real", {"Video", "bad", "1"});
    EXPECT_TRUE(Reported(TakeConsole(), "Wrong argument types for ini_write_real"));
    Call("ini_write_string", {"Video", "bad", 1});
    EXPECT_TRUE(Reported(TakeConsole(), "Wrong argument types for ini_write_string"));
    EXPECT_EQ(Real("ini_key_exists", {"Video", "bad"}), 0);
    Call("ini_write_string", {"Video", "empty", ""});
    EXPECT_EQ(Str("ini_read_string", {"Video", "empty", "d"}), "") << "a key without a value is not missing";
    Call("ini_key_delete", {"Video", "empty"});
    Call("ini_write_string", {"Sound", "on", "yes"});
    Call("ini_section_delete", {"Sound"});
    EXPECT_EQ(Real("ini_section_exists", {"Sound"}), 0);
    EXPECT_FALSE(fs::exists(Save("set.ini"))) << "nothing is written before the file is left";

    // Opening the next file writes the first one into the save area.
    Call("ini_open", {"other.ini"});
    const std::string written = ReadFile(Save("set.ini"));
    EXPECT_NE(written.find("scale=0.500000"), std::string::npos) << written;
    EXPECT_EQ(written.find("empty"), std::string::npos) << written;
    // The game's own file keeps its old content, including the key that was deleted; only the copy
    // in the save area has the changes.
    EXPECT_EQ(ReadFile(Game("set.ini")), "[Video]\nwidth=640\nname=plain\nempty=\n");
    // A file left open at the end is written by the shut-down sweep.
    Call("ini_write_string", {"A", "b", "c"});
    File_CloseAllTextFiles();
    EXPECT_NE(ReadFile(Save("other.ini")).find("b=c"), std::string::npos);
    EXPECT_EQ(TakeConsole(), "");
}

// With no file open, each function reports an error and answers the number 0. That holds for
// ini_read_string too, which gives neither text nor its default. The two delete functions have a
// message of their own, and ini_close stays silent.
TEST_F(Files, IniWithoutAnOpenFileIsReported) {
    struct Case {
        const char* fn;
        std::vector<Arg> args;
        const char* message;
    };
    const Case cases[] = {
        {"ini_read_string", {"s", "k", "d"}, "Trying to read from undefined INI file"},
        {"ini_read_real", {"s", "k", 1}, "Trying to read from undefined INI file"},
        {"ini_write_string", {"s", "k", "v"}, "Trying to read from undefined INI file"},
        {"ini_write_real", {"s", "k", 1}, "Trying to read from undefined INI file"},
        {"ini_key_exists", {"s", "k"}, "Trying to read from undefined INI file"},
        {"ini_section_exists", {"s"}, "Trying to read from undefined INI file"},
        {"ini_key_delete", {"s", "k"}, "Trying to change undefined INI file"},
        {"ini_section_delete", {"s"}, "Trying to change undefined INI file"},
    };
    for (const Case& c : cases) {
        Value v = Call(c.fn, c.args);
        EXPECT_FALSE(v.isText) << c.fn;
        EXPECT_EQ(v.real, 0) << c.fn;
        EXPECT_TRUE(Reported(TakeConsole(), c.message)) << c.fn;
    }
    Call("ini_close");
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(Files, RegistryKeepsTextForOneRun) {
    Call("registry_write_string", {"Name", "first"});
    // Same entry as Name, so the second write replaces the first.
    Call("registry_write_string", {"NAME", "second"});
    EXPECT_EQ(Str("registry_read_string", {"name"}), "second");
    Call("registry_write_real", {"level", 2.25});
    EXPECT_EQ(Str("registry_read_string", {"LEVEL"}), "2.250000");
    // The number is kept as the text 2.250000 and is parsed again when read as a number.
    EXPECT_EQ(Real("registry_read_real", {"level"}), 2.25);
    EXPECT_EQ(Real("registry_exists", {"Level"}), 1);
    EXPECT_EQ(Str("registry_read_string", {"never"}), "");
    EXPECT_EQ(Real("registry_read_real", {"never"}), 0);
    EXPECT_EQ(Real("registry_exists", {"never"}), 0);
    Call("registry_write_string_ext", {"Software\\x", "Name", "v"});
    Call("registry_write_real_ext", {"Software\\x", "Name", 1});
    // After the root is changed, the entry written under Software\x must read as missing: empty
    // text, 0, and not existing.
    Call("registry_set_root", {1});
    EXPECT_EQ(Str("registry_read_string_ext", {"Software\\x", "Name"}), "");
    EXPECT_EQ(Real("registry_read_real_ext", {"Software\\x", "Name"}), 0);
    EXPECT_EQ(Real("registry_exists_ext", {"Software\\x", "Name"}), 0);
    // Empties the whole registry. TearDown makes the same call, so entries do not pass from one
    // test to the next.
    Registry_FreeAll();
    EXPECT_EQ(Real("registry_exists", {"name"}), 0);
}

}  // namespace
