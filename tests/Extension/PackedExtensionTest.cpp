// Extension packages and external calls as a game reaches them: a description packed by
// tavpack, the test library beside the game, played by the player program on the bytecode
// VM and on the tree executor, its console compared.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Extension/ExtFixture.h"
#include "Play/PlaySupport.h"
#include "writer/Description.h"

namespace {

std::vector<std::string> Lines(const std::string& console) {
    std::vector<std::string> out;
    std::istringstream in(console);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Total memory used", 0) != 0 && !line.empty()) out.push_back(line);
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

class PackedExtension : public ext::Folders {
protected:
    void SetUp() override {
        Folders::SetUp();
        dir = root;
        for (const char* name : {"ext.so", "ext2.so"}) Place(game, name);
        setenv("XDG_DATA_HOME", save.c_str(), 1);
    }
    // Packs the description into the game folder; answers the game file.
    std::string Pack(const std::string& description) {
        std::string file = game + "/ext.win", out;
        EXPECT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", description, "-o", file}, &out), 0) << out;
        return file;
    }
    // Writes a description into the folder and packs it.
    std::string PackText(const std::string& text) {
        std::string description = dir + "/game.txt";
        std::ofstream(description) << text;
        return Pack(description);
    }
    std::string Play(const std::string& file, const char* executor, int* status) {
        std::vector<std::string> args = {TAV_BINARY_DIR "/Tavelorin", "-game", file};
        if (*executor) args.push_back(executor);
        std::string console;
        *status = play::RunCapture(args, &console);
        return console;
    }
    std::string dir;
};

TEST_F(PackedExtension, PackageFunctionsAndExternalCallsReachTheLibraryOnBothExecutors) {
    const std::string file = Pack(TAV_SOURCE_DIR "/tests/Extension/extension_game.txt");
    const std::vector<std::string> expected = {
        "package start",
        "script start",
        "mix = 208",
        "greet = hello ann/hello ",
        "add = 5",
        "lonely = 0",
        "external_call = 208",
        "external_call2 = 208",
        "one too few = 0",
        "external_define2 = 5.50",
        "text result = hello bob",
        "after free = 0",
        "defined again = 208",
        "planted = -1",
        "wrong count = 0",
        "text among five = 0",
        "four may mix = 1",
        "package end",
    };
    for (const char* executor : {"", "-oldexec"}) {
        int status = -1;
        std::string console = Play(file, executor, &status);
        EXPECT_EQ(status, 0) << executor << "\n" << console;
        std::vector<std::string> lines = Lines(console), said;
        for (const std::string& l : lines)
            if (l.find(" = ") != std::string::npos || l.find(" start") != std::string::npos ||
                l == "package end")
                said.push_back(l);
        EXPECT_EQ(said, expected) << executor << "\n" << console;
        for (const char* message : {"Error defining an external function.", "Wrong number of arguments to external_define()",
                                    "DLL functions with more than 4 arguments cannot have string arguments"})
            EXPECT_TRUE(Has(lines, message)) << executor << ": " << message << "\n" << console;
    }
}

const char* const kHeader = R"([general]
name = TavelorinExtensionSmall
width = 160
height = 120
room_order = 0

[options]
show_errors = 0
)";

const char* const kRoom = R"(
[room only]
speed = 60
instance = 0 0 0 100001
)";

// The writer's compiler turns package names into extension calls; the loader's fix-ups find
// them among the game file's packages, and the VM calls the library.
TEST_F(PackedExtension, WriterCompiledCodeCallsPackageFunctionsByName) {
    const std::string file = PackText(std::string(kHeader) + R"(
[extension Mixer]
file = ext.dll kind=1
function = mix id=3 external=s_211 args=real,text result=real
function = greet id=0 external=greet args=text result=text

[script-code create]
show_debug_message("mix = " + string(mix(1.5, "abc")))
show_debug_message(greet("writer"))
game_end()

[object caller]
event = 0 0 create
)" + kRoom);
    int status = -1;
    std::string console = Play(file, "", &status);
    EXPECT_EQ(status, 0) << console;
    std::vector<std::string> lines = Lines(console);
    EXPECT_TRUE(Has(lines, "mix = 208")) << console;
    EXPECT_TRUE(Has(lines, "hello writer")) << console;
}

TEST_F(PackedExtension, AMissingInitFunctionOrAHostileChunkStopsTheGame) {
    struct Case {
        const char* what;
        const char* package;
        const char* message;
        bool loads;  // the loader takes the package; else tavpack refuses it and the file is made in code
    } cases[] = {
        {"missing init", "file = ext.dll kind=1 init=nowhere\nfunction = mix id=0 external=s_1 result=real",
         "Could not locate initialization function nowhere", true},
        {"negative id", "file = ext.dll kind=1\nfunction = mix id=-1 external=s_1 result=real", "Failed to load the game",
         false},
        {"huge id", "file = ext.dll kind=1\nfunction = mix id=70000 external=s_1 result=real", "Failed to load the game",
         false},
    };
    // The player's message about the package would wait for a person: nobody answers it here.
    setenv("TAV_NO_DIALOGS", "1", 1);
    for (const Case& c : cases) {
        std::string package = c.package;
        const std::string text = std::string(kHeader) + "\n[extension Broken]\n" + package + R"d(

[object caller]
event_source = 0 0 "show_debug_message(\"room entered\"); game_end()"
)d" + kRoom;
        std::string file;
        if (c.loads) {
            file = PackText(text);
        } else {
            // tavpack reads the game back with the player's loader and refuses it, naming the
            // package's section (line 10); the library writes the file without that check.
            std::ofstream(dir + "/game.txt") << text;
            std::string said;
            EXPECT_EQ(play::RunCapture({"/bin/sh", "-c", "exec \"$0\" \"$1\" -o \"$2\" 2>&1", TAV_BINARY_DIR "/tavpack",
                                        dir + "/game.txt", game + "/refused.win"},
                                       &said),
                      1);
            EXPECT_EQ(said.rfind("tavpack: " + dir + "/game.txt:10: the player refuses the game: ", 0), 0u) << said;
            tavw::GameWriter w;
            tavw::DescriptionParser parser;
            std::string error;
            file = game + "/ext.win";
            ASSERT_TRUE(parser.Parse(text, dir + "/game.txt", w, &error) && w.WriteFile(file, &error)) << error;
        }
        for (const char* executor : {"", "-oldexec"}) {
            int status = -1;
            std::string console = Play(file, executor, &status);
            EXPECT_NE(console.find(c.message), std::string::npos) << c.what << executor << "\n" << console;
            EXPECT_EQ(console.find("room entered"), std::string::npos) << c.what << executor;
        }
    }
    unsetenv("TAV_NO_DIALOGS");
}

}  // namespace
