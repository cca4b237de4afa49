// The program entry: option parsing, the path mends, a normal run of the demo and a table of
// hostile game files, each refused with a message and a non-zero exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Function/InputQuery.h"
#include "Port/Dialogs/Dialogs.h"
#include "Port/Ui/Ui.h"
#include "Win32/TavelorinM.h"
#include "writer/Description.h"
#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"

using tavw::Asm;
using tavw::GameWriter;
using tavw::VarInstance;
namespace fs = std::filesystem;

namespace {

// Runs the player in-process through its own entry point and judges it by exit code, dialogs and
// console trace. A small good game file is built in memory with its chunk offsets noted, a case
// spoils some of its bytes, and the result goes to a scratch folder and is played. The command
// line and path functions are also called directly. Option flags, stored paths, the function
// table, environment variables and the dialog and console hooks belong to the whole process, so
// what one test leaves in them reaches the next unless it is reset.
struct TempDir {
    TempDir() {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char buf[] = "/tmp/tav_run_test_XXXXXX";
        path = mkdtemp(buf);
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code reports a failed removal instead of throwing, which
        // inside a destructor would end the whole test program.
        fs::remove_all(path, ec);
    }
    std::string path;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Runs the player as the command line would, with every dialog answered and recorded.
struct RunResult {
    int rc = -1;
    std::vector<std::string> shown;
    std::string trace;
};
RunResult RunPlayer(std::vector<std::string> args, const std::string& exeDir) {
    RunResult r;
    // Returning 0 answers every dialog at once, so no run waits for a user. The lambda holds r by
    // reference and may be called only while r is alive.
    Dialogs_SetResponder([&](const DialogRequest& q) {
        r.shown.push_back(q.text);
        return 0;
    });
    Console_SetCapture(&r.trace);
    std::string exe = exeDir + "/Tavelorin";
    Run_SetExecutablePath(exe.c_str());
    // The program name becomes argv[0] and has to go in before the pointers are gathered:
    // inserting later would move the strings and leave argv pointing at old places.
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    r.rc = Tavelorin_Main(static_cast<int>(argv.size()), argv.data());
    // Both hooks refer to r, so they are taken off before it is handed back; a later message would
    // otherwise be written into a result that is gone.
    Console_SetCapture(nullptr);
    Dialogs_SetResponder(nullptr);
    Run_SetExecutablePath(nullptr);
    return r;
}

// Reads a word in the machine's own byte order. memcpy allows offsets that are not aligned to 4.
// There is no range check, so at + 4 must not exceed the size of b.
uint32_t Get32(const std::vector<uint8_t>& b, int64_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Overwrites four bytes in place and never lengthens the vector. A case that first shortens the
// file can therefore only patch offsets that are still inside it.
void Put32(std::vector<uint8_t>& b, int64_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A good file with every chunk the loader fixes up, and where its parts ended up.
struct Base {
    std::vector<uint8_t> bytes;
    // Offsets of chunk data, not of chunk headers: the length word is at offset - 4 and the
    // four-letter id at offset - 8. They describe the good file and are not adjusted when a case
    // removes bytes.
    int64_t gen, code, vari, func, strg;
    // The operand at e0 + 4 keeps in its low 29 bits the distance to the next instruction that
    // refers to hv; the cases preserve the top three bits and change only that distance. A
    // distance of 8 leads to e0 + 8, a push with no operand word. At e0 + 20, 0x1FFFFFF0 reads as
    // -16 in 29 bits and leads from e0 + 16 back to e0, which has already been fixed up.
    int64_t e0, e1;     // first bytecode word of the two code entries
    // The record starts with the offset of the entry's name, followed at + 4 by the bytecode
    // length.
    int64_t rec0;       // record of code entry 0
};
Base MakeBase() {
    GameWriter w;
    w.General().gameName = "Hostile";
    w.General().roomOrder = {0};
    // One room whose creation code ends the game at once.
    tavw::RoomDesc room;
    room.name = "only_room";
    // Index of the third code entry, so "end" must stay the third AddCode call. The room runs that
    // one alone; "first" is there to be loaded and fixed up, and its tav_fn is registered with a
    // null routine.
    room.codeEntry = 2;
    w.Section<tavw::RoomSection>().Add(room);
    Asm a;
    // The numbers on the right are byte offsets inside the entry, and the table of hostile files
    // depends on them. An instruction with an operand takes 8 bytes and the others 4: the string
    // push at 24 has its operand at 28, so a code length of 28 cuts exactly between the two.
    // Adding or reordering instructions here means reworking those cases.
    a.PushV("hv", VarInstance::Self());                // 0
    a.PushE(1).Op(Bc::kAdd, Bc::kInt, Bc::kVar);       // 8, 12
    a.Pop("hv", Bc::kVar, VarInstance::Self());        // 16
    a.PushS("hello");                                  // 24
    a.Call("tav_fn", 1);                               // 32
    a.Popz(Bc::kVar).Exit();                           // 40, 44
    Asm b;
    b.PushV("hv", VarInstance::Global()).Popz(Bc::kVar).Exit();
    w.AddCode("first", a);
    w.AddCode("second", b);
    Asm end;
    end.Call("game_end", 0).Popz(Bc::kVar).Exit();
    w.AddCode("end", end);
    Base base;
    std::string err;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return one.
    EXPECT_TRUE(w.Build(&base.bytes, &err)) << err;
    // The offsets are known only once Build has laid the file out, so they are asked for after it.
    base.gen = w.ChunkDataOffset("GEN8");
    base.code = w.ChunkDataOffset("CODE");
    base.vari = w.ChunkDataOffset("VARI");
    base.func = w.ChunkDataOffset("FUNC");
    base.strg = w.ChunkDataOffset("STRG");
    base.e0 = w.CodeFileOffset(0);
    base.e1 = w.CodeFileOffset(1);
    // The first word of the code chunk is the number of entries; the list of record offsets starts
    // at + 4.
    base.rec0 = Get32(base.bytes, base.code + 4);
    return base;
}

// A refusal's reason, or how to make it from the spoiled file where it counts the file's bytes.
struct Why {
    // Not explicit, so that a table row can give a plain literal as its reason. Only the pointer
    // is captured, so the text has to outlive the object, as a literal does.
    Why(const char* text) : of([text](const Base&) { return std::string(text); }) {}
    // Takes the lambdas that compute a reason. A literal would match this constructor equally
    // well, but overload resolution prefers the one that is not a template.
    template <typename F>
    Why(F f) : of(f) {}
    std::function<std::string(const Base&)> of;
};

class RunTest : public ::testing::Test {
protected:
    // The good file calls tav_fn, and the loader refuses a file that calls a function missing from
    // the table, so the name is registered before each test of this fixture.
    void SetUp() override { Code_Function_Add("tav_fn", nullptr, 1); }
    TempDir dir;
};

}  // namespace

// The control for the hostile table: only because the unspoiled file plays to the end with no
// dialog can a refusal there be put down to the bytes that were changed.
TEST_F(RunTest, BaseFileRunsAndExitsZero) {
    Base b = MakeBase();
    WriteBytes(dir.path + "/good.win", b.bytes);
    RunResult r = RunPlayer({"-game", dir.path + "/good.win"}, dir.path);
    EXPECT_EQ(r.rc, 0) << r.trace;
    EXPECT_TRUE(r.shown.empty());
}

// Each refusal names the file and what is wrong with it on the console and in the dialog (or
// the dialog shows the loader's own message), and the run ends with exit code 1.
TEST_F(RunTest, HostileFilesAreRefused) {
    const auto n = [](uint64_t v) { return std::to_string(v); };
    struct Case {
        const char* what;
        // Changes the bytes of a fresh good file. The reason is worked out afterwards from the
        // same spoiled object, so it sees the new size and contents.
        std::function<void(Base&)> spoil;
        Why why;
        // Left empty, the dialog is expected to show the same full line as the console.
        std::string shown = {};  // the dialog's text when it is not the console's line
        bool registerFunction = true;
    };
    // The file starts with an 8-byte header whose second word gives the number of bytes after it.
    // Each chunk is an id, a length and its data. The first variable record, like the first
    // function record, holds a name offset, a reference count and the file offset of the first
    // reference. The string chunk holds a count and then offsets to records made of a length, the
    // text and a zero. A case that shortens the file usually mends the size word too, because the
    // size check would otherwise refuse it before the damage in question was reached.
    const std::vector<Case> cases = {
        {"size word one too large", [](Base& b) { Put32(b.bytes, 4, Get32(b.bytes, 4) + 1); }, [n](const Base& b) {
             // The size word leaves out the 8 header bytes and the message counts them in, so a
             // word that is one too large is reported as the real size plus one.
             return "the file is cut short: its header gives " + n(b.bytes.size() + 1) + " bytes, it has " + n(b.bytes.size());
         }},
        {"size word one too small", [](Base& b) { Put32(b.bytes, 4, Get32(b.bytes, 4) - 1); }, [n](const Base& b) {
             return "the file runs on past its end: its header gives " + n(b.bytes.size() - 1) + " bytes, it has " + n(b.bytes.size());
         }},
        {"file shorter than its header", [](Base& b) { b.bytes.resize(6); }, "the file is cut short: 6 bytes hold no header"},
        {"chunk header cut short", [](Base& b) {
             // Twelve bytes with a size word of 4 agree with each other, as 12 - 8 = 4, so the
             // size check passes. Only 4 bytes then remain at offset 8, where a chunk header needs
             // 8.
             b.bytes.resize(12);
             Put32(b.bytes, 4, 4);
         }, "the file is cut short inside the chunk header at offset 8"},
        {"file cut inside the last chunk", [](Base& b) {
             // The string chunk is the last one, so it loses the 10 bytes while its own length
             // word still claims them. The size word is mended below to let the scan get that far.
             b.bytes.resize(b.bytes.size() - 10);
             Put32(b.bytes, 4, static_cast<uint32_t>(b.bytes.size() - 8));
         }, [n](const Base& b) {
             return "the STRG chunk at offset " + n(b.strg - 8) + " runs past the end of the file: it gives " +
                    n(Get32(b.bytes, b.strg - 4)) + " bytes, " + n(b.bytes.size() - b.strg) + " are left";
         }},
        {"chunk length past the end", [](Base& b) { Put32(b.bytes, b.strg - 4, 0x7FFFFFFF); }, [n](const Base& b) {
             return "the STRG chunk at offset " + n(b.strg - 8) + " runs past the end of the file: it gives 2147483647 bytes, " +
                    n(b.bytes.size() - b.strg) + " are left";
         }},
        {"no general chunk", [](Base& b) {
             // Cut out whole: every offset behind it then points elsewhere, and the missing chunk
             // is still the reason given.
             const int64_t header = b.gen - 8;
             // The chunk length is read while the arguments are evaluated, before anything is
             // erased. The cut covers the 8-byte chunk header and the data.
             b.bytes.erase(b.bytes.begin() + header, b.bytes.begin() + b.gen + Get32(b.bytes, b.gen - 4));
             Put32(b.bytes, 4, static_cast<uint32_t>(b.bytes.size() - 8));
         }, "the file has no general chunk"},
        {"unknown chunk with data", [](Base& b) { std::memcpy(b.bytes.data() + b.func - 8, "ZUNK", 4); }, [n](const Base& b) { return "unknown chunk ZUNK at offset " + n(b.func - 8); }},
        {"general chunk too short for the window fields", [](Base& b) {
             // The general chunk (108 bytes) becomes 50 bytes and a 50-byte padding chunk.
             ASSERT_EQ(Get32(b.bytes, b.gen - 4), 108u);
             // 50 bytes of data, 8 of the new header and 50 of padding make up the old 108, so the
             // following chunk is still found where it was.
             Put32(b.bytes, b.gen - 4, 50);
             std::memcpy(b.bytes.data() + b.gen + 50, "PADD", 4);
             Put32(b.bytes, b.gen + 54, 50);
         }, "the general chunk is too short"},
        {"display name past the file", [](Base& b) { Put32(b.bytes, b.gen + 4, static_cast<uint32_t>(b.bytes.size() + 3)); }, "a name in the general chunk lies outside the file"},
        {"game name without its zero", [](Base& b) {
             // The last byte of the file stops being zero and the game name is pointed at it, so
             // the name would run off the end with no zero to close it.
             b.bytes.back() = 'x';
             Put32(b.bytes, b.gen + 40, static_cast<uint32_t>(b.bytes.size() - 1));
         }, "a name in the general chunk lies outside the file"},
        {"room order count huge", [](Base& b) { Put32(b.bytes, b.gen + 100, 0x7FFFFFFF); }, "the room order of 2147483647 rooms does not fit the general chunk"},
        {"room order count negative", [](Base& b) { Put32(b.bytes, b.gen + 100, static_cast<uint32_t>(-5)); }, "the room order of -5 rooms does not fit the general chunk"},
        {"string count huge", [](Base& b) { Put32(b.bytes, b.strg, 0x40000000); }, "the list of strings leaves its chunk"},
        {"string record past the chunk", [](Base& b) { Put32(b.bytes, b.strg + 4, static_cast<uint32_t>(b.bytes.size() + 100)); }, "the list of strings leaves its chunk"},
        {"string record inside another chunk", [](Base& b) { Put32(b.bytes, b.strg + 4, static_cast<uint32_t>(b.code)); }, "the list of strings leaves its chunk"},
        {"string length huge", [](Base& b) { Put32(b.bytes, Get32(b.bytes, b.strg + 4), 0xFFFFFFF0u); }, "string 0 does not end inside its chunk"},
        {"string without its zero", [](Base& b) {
             // Follows the first string offset to its record. The length word takes 4 bytes, so
             // the closing zero is at rec + 4 + length, and that is the byte replaced.
             uint32_t rec = Get32(b.bytes, b.strg + 4);
             b.bytes[rec + 4 + Get32(b.bytes, rec)] = 'x';
         }, "string 0 does not end inside its chunk"},
        {"code count huge", [](Base& b) { Put32(b.bytes, b.code, 0x10000000); }, "the list of code entries leaves its chunk"},
        {"code record outside its chunk", [](Base& b) { Put32(b.bytes, b.code + 4, static_cast<uint32_t>(b.strg + 8)); }, "the list of code entries leaves its chunk"},
        {"code length past the chunk", [](Base& b) { Put32(b.bytes, b.rec0 + 4, 0x1000); }, "code entry 0 runs past its chunk"},
        {"code length ends inside an operand", [](Base& b) { Put32(b.bytes, b.rec0 + 4, 28); }, "code entry 0 ends inside an instruction"},
        {"code name past the file", [](Base& b) { Put32(b.bytes, b.rec0, static_cast<uint32_t>(b.bytes.size() + 5)); }, "code entry 0 has a name outside the file"},
        {"first reference outside the code", [](Base& b) { Put32(b.bytes, b.vari + 8, static_cast<uint32_t>(b.strg)); }, "the chain of references to variable hv is broken"},
        {"first reference before the file", [](Base& b) { Put32(b.bytes, b.vari + 8, 0x80000000u); }, "the chain of references to variable hv is broken"},
        {"first reference off an instruction boundary", [](Base& b) { Put32(b.bytes, b.vari + 8, static_cast<uint32_t>(b.e0 + 4)); }, "the chain of references to variable hv is broken"},
        {"chain leaves the code", [](Base& b) { Put32(b.bytes, b.e0 + 4, (Get32(b.bytes, b.e0 + 4) & 0xE0000000u) | 0x0FFFFFF0u); }, "the chain of references to variable hv is broken"},
        {"chain steps onto an instruction without operand", [](Base& b) { Put32(b.bytes, b.e0 + 4, (Get32(b.bytes, b.e0 + 4) & 0xE0000000u) | 8); }, "the chain of references to variable hv is broken"},
        {"chain steps back onto a rewritten word", [](Base& b) { Put32(b.bytes, b.e0 + 20, (Get32(b.bytes, b.e0 + 20) & 0xE0000000u) | 0x1FFFFFF0u); }, "the chain of references to variable hv is broken"},
        {"reference count far too large", [](Base& b) { Put32(b.bytes, b.vari + 4, 0x7FFFFFFF); }, "the chain of references to variable hv is broken"},
        {"reference count negative", [](Base& b) { Put32(b.bytes, b.vari + 4, 0xFFFFFFFFu); }, "variable record 0 is damaged"},
        {"variable without a name", [](Base& b) { Put32(b.bytes, b.vari, 0); }, "variable record 0 is damaged"},
        {"variable name past the file", [](Base& b) { Put32(b.bytes, b.vari, static_cast<uint32_t>(b.bytes.size())); }, "variable record 0 is damaged"},
        {"function chain off an instruction boundary", [](Base& b) { Put32(b.bytes, b.func + 8, Get32(b.bytes, b.func + 8) + 2); }, "the chain of references to function tav_fn is broken"},
        {"function chain onto a variable's word", [](Base& b) { Put32(b.bytes, b.func + 8, static_cast<uint32_t>(b.e0)); }, "the chain of references to function tav_fn is broken"},
        {"function count huge", [](Base& b) { Put32(b.bytes, b.func + 4, 1000000); }, "the chain of references to function tav_fn is broken"},
        {"string operand past the table", [](Base& b) { Put32(b.bytes, b.e0 + 28, 9999); }, [n](const Base& b) {
             // The operand changed is that of the string push at e0 + 24. The limit in the message
             // is the count in the first word of the string chunk.
             return "code entry 0 names string 9999, past the " + n(Get32(b.bytes, b.strg)) + " strings of the file";
         }},
        {"general chunk of version 7", [](Base& b) { b.bytes[b.gen + 1] = 7; },
         "the general chunk is of format version 7, which carries no window size; only version 8 can be played"},
        {"GEN7 chunk of version 7", [](Base& b) {
             // Id and version byte change together. The message about the version shows that the
             // chunk is still recognised as the general one under this id.
             std::memcpy(b.bytes.data() + b.gen - 8, "GEN7", 4);
             b.bytes[b.gen + 1] = 7;
         }, "the general chunk is of format version 7, which carries no window size; only version 8 can be played"},
        {"GENL chunk of version 7", [](Base& b) {
             std::memcpy(b.bytes.data() + b.gen - 8, "GENL", 4);
             b.bytes[b.gen + 1] = 7;
         }, "the general chunk is of format version 7, which carries no window size; only version 8 can be played"},
        {"general chunk of version 5", [](Base& b) { b.bytes[b.gen + 1] = 5; },
         "the general chunk is of format version 5, which carries no window size; only version 8 can be played"},
        {"general chunk of version 9", [](Base& b) { b.bytes[b.gen + 1] = 9; },
         "the general chunk is of format version 9, which carries no window size; only version 8 can be played"},
        {"unknown function", [](Base&) {}, "unable to find function tav_fn", "Error on load\nUnable to find function tav_fn\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for every case, so that damage from one row never carries over into the next.
        Base b = MakeBase();
        c.spoil(b);
        WriteBytes(dir.path + "/bad.win", b.bytes);
        // Clears the table first because SetUp and the previous case have already registered
        // tav_fn; without this the "unknown function" row would find it and load.
        Code_Function_Free();
        if (c.registerFunction) Code_Function_Add("tav_fn", nullptr, 1);
        RunResult r = RunPlayer({"-game", dir.path + "/bad.win"}, dir.path);
        // The reason is asked for after the run, but from the bytes that were written to disk, as
        // nothing changes b in between.
        const std::string line = "Failed to load the game \"" + dir.path + "/bad.win\": " + c.why.of(b);
        EXPECT_EQ(r.rc, 1);
        // The newlines on both sides require the message to be a console line of its own and not
        // part of a longer one.
        EXPECT_NE(r.trace.find("\n" + line + "\n"), std::string::npos) << r.trace;
        // Comparing the whole list also fails the case when a second dialog appears or none does.
        EXPECT_EQ(r.shown, std::vector<std::string>{c.shown.empty() ? line : c.shown});
    }
}

TEST_F(RunTest, DemoDescriptionPacksAndRunsWithTheStartupTraces) {
    GameWriter w;
    tavw::DescriptionParser p;
    std::string err;
    ASSERT_TRUE(p.ParseFile(std::string(TAV_SOURCE_DIR) + "/examples/demo/game.txt", w, &err)) << err;
    ASSERT_TRUE(w.WriteFile(dir.path + "/demo.win", &err)) << err;
    RunResult r = RunPlayer({"-game", dir.path + "/demo.win"}, dir.path);
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.shown.empty());
    // Texts expected in this order. Other output may come between them, so only their sequence is
    // fixed.
    const char* order[] = {"TrovikLoadGame() - " , "Checking if INIFile ", "!!!!No INI File ", "Reading File ",
                           "Loaded File ", "IFF wad found\n", "Get Resolution\n", "Get Header Information\n",
                           "InitTVLFunctions\n", "Code_Load()\n", "VARI_Load()\n", "ID_STRG\n", "Create Window\n",
                           "Init Graphics\n", "Create Score Form\n", "Create Load Form\n", "Create Error Form\n",
                           "LoadGameData()\n", "PrepareGame()\n", "Run_Start\n"};
    size_t at = 0;
    for (const char* t : order) {
        size_t f = r.trace.find(t, at);
        // Fatal, because going on would set the next search's start to npos and make every later
        // text look missing as well.
        ASSERT_NE(f, std::string::npos) << t << " missing or out of order in\n" << r.trace;
        // The next search begins where this text was found, so a text that occurs only earlier in
        // the trace counts as missing.
        at = f;
    }
    EXPECT_NE(r.trace.find("TrovikLoadGame() - " + dir.path + "/demo.win\n"), std::string::npos);
}

TEST_F(RunTest, GameFileThatCannotBeReadIsNamedWithTheReason) {
    fs::create_directory(dir.path + "/folder.win");
    // A link that points to itself: resolving it fails with the system's "too many levels" error,
    // which is a different failure from a missing file.
    fs::create_symlink(dir.path + "/loop.win", dir.path + "/loop.win");
    std::ofstream(dir.path + "/text.win") << "not a FORM file";
    std::ofstream(dir.path + "/empty.win").close();
    const struct {
        const char* name;
        const char* why;
        // True only for text.win: it is read in full and then turned down for its contents, while
        // the others fail before "Loaded File" is printed. The empty file counts as not read.
        bool read;  // the file's bytes were read
    } cases[] = {
        {"nothing-here.win", "no such file", false},
        {"loop.win", "unreadable (Too many levels of symbolic links)", false},
        {"folder.win", "not a game file: it is a folder, not a regular file", false},
        {"empty.win", "not a game file", false},
        {"text.win", "not a game file", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path + "/" + c.name;
        const std::string message = "Failed to load the game \"" + file + "\": " + c.why;
        RunResult r = RunPlayer({"-game", file}, dir.path);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.shown, std::vector<std::string>{message});
        EXPECT_NE(r.trace.find("Reading File " + file + "\n"), std::string::npos) << r.trace;
        EXPECT_NE(r.trace.find("\n" + message + "\n"), std::string::npos) << r.trace;
        EXPECT_EQ(r.trace.find("Loaded File " + file + "\n") != std::string::npos, c.read) << r.trace;
        // In a good start this trace follows the recognition of the file format, so its absence
        // shows that the run stopped before the header was looked at.
        EXPECT_EQ(r.trace.find("Get Resolution"), std::string::npos) << r.trace;
    }
    // No game file at all and the chooser is cancelled: exit code 1, nothing to show.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The old value was copied into a string above because setenv may invalidate the pointer
    // getenv returned. The change affects the whole process and is undone after the run.
    setenv("PATH", "/nonexistent", 1);  // no zenity: the chooser asks through the prompt
    int asked = 0;
    Ui_SetResponder([&](UiForm&) {
        ++asked;
        return kUiCancel;
    });
    RunResult none = RunPlayer({}, dir.path);
    Ui_SetResponder(nullptr);
    setenv("PATH", oldPath.c_str(), 1);
    // Exactly one question: cancelling ends the run and does not bring the chooser up again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(none.rc, 1);
    EXPECT_TRUE(none.shown.empty());
}

TEST_F(RunTest, DataWinBesideTheExecutableWinsOverTheCommandLine) {
    Base b = MakeBase();
    WriteBytes(dir.path + "/data.win", b.bytes);
    // other.win does not exist, so an exit code of 0 already proves that data.win was played. The
    // debug flag staying 0 shows that -debug had no effect here either.
    RunResult r = RunPlayer({"-game", dir.path + "/other.win", "-debug"}, dir.path);
    EXPECT_EQ(r.rc, 0) << r.trace;
    EXPECT_EQ(debug_flag, 0);
    EXPECT_NE(r.trace.find("TrovikLoadGame() - " + dir.path + "/data.win\n"), std::string::npos) << r.trace;

    // A named pipe there is taken and refused, never opened: opening it would wait for a writer.
    fs::remove(dir.path + "/data.win");
    // mkfifo fails on an existing path, which is why the good data.win is removed first.
    ASSERT_EQ(mkfifo((dir.path + "/data.win").c_str(), 0600), 0);
    RunResult pipe = RunPlayer({}, dir.path);
    EXPECT_EQ(pipe.rc, 1);
    EXPECT_EQ(pipe.shown, std::vector<std::string>{"Failed to load the game \"" + dir.path +
                                                   "/data.win\": not a game file: it is a named pipe, not a regular file"});
}

// ---------------------------------------------------------------- command line

TEST(CommandLine, OptionsAndTheirResets) {
    struct Case {
        const char* line;
        // The oldexec column is the opposite of new_exec_flag: 1 here means the flag must end up
        // 0.
        uint8_t debug, ext, oldexec, noaudio, window, record, playback;
        int32_t overlay;
        const char* game;
        const char* recordFile;
    };
    // Worth noting in the rows: names are case-sensitive, so -DEBUG counts as unknown; of two
    // -game options the first is kept; -record and -playback share one file name and the later one
    // replaces it, giving r2; quotes hold a path with blanks together.
    const Case cases[] = {
        {"prog -debug -ext -oldexec", 1, 1, 1, 0, 0, 0, 0, 2, nullptr, nullptr},
        {"prog -noaudio -inawindow -unknown -DEBUG", 0, 0, 0, 1, 1, 0, 0, 0, nullptr, nullptr},
        {"prog -game /g/a.win -game /g/b.win", 0, 0, 0, 0, 0, 0, 0, 0, "/g/a.win", nullptr},
        {"prog -record r1 -playback r2", 0, 0, 0, 0, 0, 1, 1, 0, nullptr, "r2"},
        {"prog -game \"/g/with blanks/x.win\"", 0, 0, 0, 0, 0, 0, 0, 0, "/g/with blanks/x.win", nullptr},
        {"", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Run_ResetPaths();
        // Every flag starts at the opposite of its resting value, so an expected 0 proves that the
        // parser reset it and did not merely leave it alone.
        debug_flag = ext_trace_flag = no_audio_flag = in_a_window_flag = record_flag = playback_flag = 1;
        new_exec_flag = 0;
        ParseCommandLine(c.line);
        EXPECT_EQ(debug_flag, c.debug);
        EXPECT_EQ(ext_trace_flag, c.ext);
        EXPECT_EQ(new_exec_flag, c.oldexec ? 0 : 1);
        EXPECT_EQ(no_audio_flag, c.noaudio);
        EXPECT_EQ(in_a_window_flag, c.window);
        EXPECT_EQ(record_flag, c.record);
        EXPECT_EQ(playback_flag, c.playback);
        EXPECT_EQ(debug_overlay_setting, c.overlay);
        if (c.game)
            EXPECT_STREQ(game_file_name, c.game);
        else
            EXPECT_EQ(game_file_name, nullptr);
        // A null here means the name is not checked, unlike the game column, where null is itself
        // the expected value.
        if (c.recordFile) {
            EXPECT_STREQ(record_file_name, c.recordFile);
        }
    }
    // The trace flag is never reset by the parser.
    trace_flag = 0;
    ParseCommandLine("prog -trace");
    // The second line has no -trace, yet the flag is still 1 afterwards; the test has to clear it
    // by hand so that later tests start without it.
    ParseCommandLine("prog");
    EXPECT_EQ(trace_flag, 1);
    trace_flag = 0;
    Run_ResetPaths();
}

TEST(CommandLine, TokensQuotesAndTheBufferLimit) {
    // Leading blanks are skipped. Quotes are dropped and join their contents to the text around
    // them, so a"b c"d becomes ab cd. The pair of quotes after the tab is a token of its own,
    // though empty.
    const char* text = "  a\"b c\"d\t\"\" e";
    // The position returned is where the next call continues. After the last token it is the index
    // of the closing zero.
    size_t pos = NextCommandLineToken(0, text);
    EXPECT_STREQ(g_CommandToken, "ab cd");
    pos = NextCommandLineToken(pos, text);
    EXPECT_STREQ(g_CommandToken, "");
    pos = NextCommandLineToken(pos, text);
    EXPECT_STREQ(g_CommandToken, "e");
    EXPECT_EQ(text[pos], 0);

    std::string longToken(5000, 'x');
    NextCommandLineToken(0, longToken.c_str());
    // Of the 5000 characters only the first 4095 are kept; the rest is cut without overrunning the
    // token buffer.
    EXPECT_EQ(std::strlen(g_CommandToken), 4095u);

}

// Each argument is taken whole: quotes and blanks stay, and no length cuts it.
TEST(CommandLine, ArgumentsAreTakenAsTheyCame) {
    // The long name is 5003 characters, more than the 4095 a command line token can hold, so it
    // would come out shortened if arguments passed through that buffer.
    const std::string quoted = "/g/q\"uote.win", spaced = "/g/my game.win", huge = "/g/" + std::string(5000, 'y');
    const struct {
        std::vector<std::string> args;
        const char* game;
        // No value means unchecked, while an empty string means the name must be set and empty, as
        // after a -record with nothing behind it.
        std::optional<std::string> recordFile;
    } cases[] = {
        {{"-game", quoted}, "/g/q\"uote.win", {}},
        {{"-game", spaced, "-record", huge}, "/g/my game.win", huge},
        {{"-game", "", "-playback", "\"r\""}, nullptr, "\"r\""},
        {{"-record"}, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        Run_ResetPaths();
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "prog");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        ParseArguments(static_cast<int>(argv.size()), argv.data());
        if (c.game)
            EXPECT_STREQ(game_file_name, c.game);
        else
            EXPECT_EQ(game_file_name, nullptr);
        if (c.recordFile) {
            // Stops here on null, because the comparison below reads the characters behind the
            // pointer.
            ASSERT_NE(record_file_name, nullptr);
            EXPECT_EQ(record_file_name, *c.recordFile);
        }
    }
    Run_ResetPaths();
}

// ---------------------------------------------------------------- paths

TEST(Paths, RelativeGamePathIsMadeAbsoluteBeforeTheFolderIsTaken) {
    Run_ResetPaths();
    std::string cwd = fs::current_path().string();
    ParseCommandLine("prog -game sub/game.win");
    ASSERT_NE(game_file_name, nullptr);
    EXPECT_EQ(std::string(game_file_name), cwd + "/sub/game.win");
    EXPECT_EQ(std::string(GetGameDirectory()), cwd + "/sub/");
    Run_ResetPaths();
    // A bare name contains no slash to cut at. Its folder can be given only because the current
    // folder was put in front of it first.
    ParseCommandLine("prog -game bare.win");
    EXPECT_EQ(std::string(GetGameDirectory()), cwd + "/");
    Run_ResetPaths();
}

TEST(Paths, GameNameBecomesOneSafeFolderName) {
    // Slashes, backslashes and control characters each become an underscore. Dots stay inside a
    // longer name but are replaced when they are the whole of it, since "." and ".." would name
    // existing folders. An empty or null name still gives a usable one.
    const std::pair<const char*, const char*> cases[] = {
        {"My Game", "My Game"}, {"../../etc", ".._.._etc"}, {"..", "__"},  {".", "_"},
        {"", "_"},              {nullptr, "_"},             {"a/b\\c", "a_b_c"}, {"tab\there\n", "tab_here_"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(GameFile_SafeFolderName(in), out) << (in ? in : "(null)");
    // 255 bytes is the usual limit for one file name on Linux, so 400 characters are cut to that
    // length.
    EXPECT_EQ(GameFile_SafeFolderName(std::string(400, 'n').c_str()).size(), 255u);
}

TEST(Paths, SaveDirectoryUnderTheDataHome) {
    TempDir home;
    std::string old = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    Run_ResetPaths();
    GameWriter w;
    w.General().gameName = "../escape";
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(w.Build(&bytes, &err));
    ASSERT_TRUE(g_GameFile.AdoptCopy(bytes.data(), bytes.size()));
    // The scan has to come before the save folder is asked for: the folder is named after the
    // game, and that name is in the general chunk of the adopted file.
    ASSERT_TRUE(PreScanChunks(g_GameFile.block, g_GameFile.size));
    const char* save = GetSaveDirectory();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(std::string(save), home.path + "/.._escape/");
    // The scratch folder was empty, so asking for the path must also have created the directory.
    EXPECT_TRUE(fs::is_directory(home.path + "/.._escape"));
    g_GameFile.Reset();
    Run_ResetPaths();
    if (old.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", old.c_str(), 1);
}

TEST(Paths, TemporaryFolderIsPrivateAndRemovedWithoutFollowingLinks) {
    TempDir outside;
    std::ofstream(outside.path + "/keep.txt") << "keep";
    File_InitTempDirectory();
    ASSERT_NE(File_GetTempDirectoryPath(), nullptr);
    // Copied, because the stored path is gone once the folder has been removed and the checks
    // below still need it.
    std::string run = File_GetTempDirectoryPath();
    struct stat st;
    ASSERT_EQ(stat(run.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(run.find("/tv_ttt_"), std::string::npos);
    fs::create_directory(run + "/nested");
    std::ofstream(run + "/nested/file.txt") << "x";
    // A link to a folder outside the run's own. Removal must delete the link itself; going through
    // it would take keep.txt along.
    fs::create_directory_symlink(outside.path, run + "/link");
    File_RemoveTempDirectory();
    EXPECT_FALSE(fs::exists(run));
    EXPECT_TRUE(fs::exists(outside.path + "/keep.txt"));
    EXPECT_EQ(File_GetTempDirectoryPath(), nullptr);
}
