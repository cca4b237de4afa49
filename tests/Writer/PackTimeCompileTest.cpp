// The compile tavpack runs on a description's source is the player's: the same built-in
// variables, the same meaning of a name declared global wherever the declaration stands, errors
// at the line at fault, and lines in run-time reports that are the description's. Each row is
// packed by tavpack and, when it packs, played by the player program: on both executors when
// the game carries its source, on the VM when it has compiled code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Code/Bytecode.h"
#include "Files/Code/VM.h"
#include "tests/Play/PlaySupport.h"
#include "writer/Description.h"
#include "writer/GameChunksWriter.h"

namespace {

struct Row {
    const char* name;
    std::string description;
    // Refused: what follows "tavpack: FILE:" in the message. Empty: the description packs.
    std::string refused;
    play::Lines lines;              // what the packed game prints
    std::vector<std::string> said;  // texts the message (refused) or the player's output holds
};

class PackTimeCompile : public play::PlayTest {
protected:
    int PackCode(const std::string& description, std::string* said) {
        std::ofstream(dir.path + "/game.txt") << description;
        return play::RunCapture({"/bin/sh", "-c", "exec \"$0\" \"$1\" -o \"$2\" 2>&1", TAV_BINARY_DIR "/tavpack",
                                 dir.path + "/game.txt", dir.path + "/game.win"},
                                said);
    }
    void Check(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            std::string said;
            const int rc = PackCode(row.description, &said);
            if (!row.refused.empty()) {
                EXPECT_EQ(rc, 1) << said;
                EXPECT_EQ(said.rfind("tavpack: " + dir.path + "/game.txt:" + row.refused, 0), 0u) << said;
                for (const std::string& text : row.said) EXPECT_NE(said.find(text), std::string::npos) << said;
                continue;
            }
            ASSERT_EQ(rc, 0) << said;
            const bool compiled = row.description.find("[script-code") != std::string::npos;
            for (const char* exec : {"", "-oldexec"}) {
                if (compiled && *exec) continue;
                SCOPED_TRACE(*exec ? exec : "VM");
                play::Player p;
                ASSERT_TRUE(p.Start(dir.path + "/game.win", *exec ? std::vector<std::string>{exec} : std::vector<std::string>{},
                                    home.path, dir.path));
                const int played = p.Finish(play::kStartSeconds);
                const std::string out = p.Output();
                if (row.said.empty()) {
                    EXPECT_EQ(played, 0) << p.Errors();
                    EXPECT_EQ(play::Joined(p.GameLines()), play::Joined(row.lines)) << out;
                }
                // A run that ends in an error report: its lines, then the report.
                for (const std::string& text : row.said) EXPECT_NE(out.find(text), std::string::npos) << out;
                for (const std::string& line : row.said.empty() ? play::Lines{} : row.lines)
                    EXPECT_NE(out.find(line + "\n"), std::string::npos) << out;
            }
        }
    }
};

const std::string kHead = "[general]\nroom_order = r\n[room r]\ninstance = 0 0 o 100001\n[object o]\n";  // 1-5
const std::string kCompiled = "[script-code unused]\nx = 1\n";

// The player keeps these names for its built-in variables (of an instance, of the game, of the
// physics): no source may declare them as locals, in either kind of game.
const std::vector<Row> kBuiltInLocals = {
    {"an instance variable in an event of a source game", kHead + "event_source = 0 0 \"var x; x = 1\"\n",
     "6: object o event 0 0: Error in code at line 6:", {}, {"Cannot redeclare a builtin variable."}},
    {"an instance variable in an event of a compiled game", kHead + "event_source = 0 0 \"var x; x = 1\"\n" + kCompiled,
     "6: object o event 0 0: Error in code at line 6:", {}, {"Cannot redeclare a builtin variable."}},
    {"a game variable in a script of a source game", kHead + "[script s]\nvar score;\n",
     "7: script s: Error in code at line 7:", {}, {"Cannot redeclare a builtin variable."}},
    {"a game variable in a script of a compiled game", kHead + "[script s]\nvar score;\n" + kCompiled,
     "7: script s: Error in code at line 7:", {}, {"Cannot redeclare a builtin variable."}},
    {"a physics variable in script code", kHead + "[script-code c]\nn = 1\nvar phy_speed_x;\n",
     "8: code c: Error in code at line 8:", {}, {"Cannot redeclare a builtin variable."}},
    {"a variable of the game's own is a local", kHead + "event_source = 0 0 \"var n; n = 2; show_debug_message(n); game_end()\"\n",
     "", {"2"}, {}},
};

// A script that reads a global before the section that declares it: the name is global
// wherever it is named, in a [script-code] section compiled as it is read, in a script and in
// an event, as in the player, which compiles every piece of a game before any of it runs.
const std::string kDeclaredLater = "[general]\nroom_order = r\n"
                                   "[script reader]\nreturn gv\n"
                                   "[object o]\n"
                                   "event_source = 0 0 \"main(); show_debug_message(\\\"event \\\" + string(gv) + "
                                   "\\\" \\\" + string(reader())); alarm[0] = 1\"\n";
const std::string kDeclaring = "[script main]\nvar n;\nn = 5;\nglobalvar gv;\ngv = n;\n[room r]\ninstance = 0 0 o 100001\n";
const std::vector<Row> kGlobalsDeclaredLater = {
    {"in a game with compiled code",
     "[script-code late]\nshow_debug_message(\"late \" + string(gv))\ngame_end()\n" + kDeclaredLater +
         "event = 2 0 late\n" + kDeclaring,
     "", {"event 5 5", "late 5"}, {}},
    {"in a game without",
     kDeclaredLater + "event_source = 2 0 \"show_debug_message(\\\"late \\\" + string(gv)); game_end()\"\n" + kDeclaring,
     "", {"event 5 5", "late 5"}, {}},
};

// A compile error names the line at fault: in a section, the description line of the fault
// (blank and comment lines counted); in a one-line value, the value's line, the message
// counting the value's own further lines after it.
const std::string kFaultySection = "\nscore += 1\n# a comment keeps its line\n\nx = ;\n";  // 6-10
const std::vector<Row> kCompileErrors = {
    {"a script", kHead + "[script add_points]" + kFaultySection, "10: script add_points: Error in code at line 10:",
     {}, {"   x = ;\n"}},
    {"a script of a compiled game", kHead + kCompiled + "[script add_points]" + kFaultySection,
     "12: script add_points: Error in code at line 12:", {}, {"   x = ;\n"}},
    {"script code", kHead + "[script-code add_points]" + kFaultySection, "10: code add_points: Error in code at line 10:",
     {}, {"   x = ;\n"}},
    {"a one-line value's second line", kHead + "event_source = 0 0 \"x = 1\\ny = ;\"\n",
     "6: object o event 0 0: Error in code at line 7:", {}, {"   y = ;\n"}},
    {"a room's creation code", "[general]\nroom_order = r\n[room r]\nsource = \"n = (\"\n",
     "4: room r creation code: Error in code at line 4:", {}, {}},
};

// A run-time error in a script called from an event names both lines as the description
// counts them (from 0, as the player's report counts), with their texts.
const std::vector<Row> kRunTimeLines = {
    {"a script called from an event",
     "[general]\nroom_order = r\n" + kCompiled +                               // 1-4
         "[script fails]\nshow_debug_message(\"in fails\")\nn = 1;\nn = n + \"text\";\n"  // 5-8
         "[object o]\n\n\nevent_source = 0 0 \"fails()\"\n"                             // 9-12
         "[room r]\ninstance = 0 0 o 100001\n",
     "", {"in fails"}, {" at fails (line 7) - n = n + \"text\";\n", "called from - o_event_0_0 (line 11) - fails()\n"}},
};

TEST_F(PackTimeCompile, BuiltInVariablesAreNoLocalsInEitherKindOfGame) { Check(kBuiltInLocals); }

TEST_F(PackTimeCompile, AGlobalDeclaredInALaterSectionIsGlobalInEarlierOnes) { Check(kGlobalsDeclaredLater); }

TEST_F(PackTimeCompile, CompileErrorsNameTheLineAtFault) { Check(kCompileErrors); }

TEST_F(PackTimeCompile, RunTimeReportsNameTheDescriptionsLines) {
    setenv("TAV_NO_DIALOGS", "1", 1);
    Check(kRunTimeLines);
    unsetenv("TAV_NO_DIALOGS");
}

// The debug-information file holds each piece of source once, without the lines above it: a
// description with twice the events gives a file about twice as large.
TEST_F(PackTimeCompile, TheDebugFileGrowsWithTheDescription) {
    auto debugSize = [](int events) {
        std::string text = "[general]\nroom_order = r\n" + kCompiled + "[room r]\n";
        for (int i = 0; i < events; ++i)
            text += "[object o" + std::to_string(i) + "]\nevent_source = 0 0 \"n = " + std::to_string(i) + "\"\n";
        tavw::GameWriter w;
        tavw::DescriptionParser parser;
        std::string error;
        EXPECT_TRUE(parser.Parse(text, "game.txt", w, &error)) << error;
        std::vector<uint8_t> debug;
        EXPECT_TRUE(tavw::WriteDebugFile(tavw::DebugEntriesOf(w), &debug, &error)) << error;
        return static_cast<double>(debug.size());
    };
    const double once = debugSize(1000), twice = debugSize(2000);
    EXPECT_LT(twice / once, 2.2) << once << " bytes, then " << twice;
}

// One game's declarations are its own: packed after a game that declares gv global, a game
// that only names gv writes it as the instance's variable, as the player would read it.
TEST_F(PackTimeCompile, AGameDoesNotInheritTheDeclarationsOfTheLastOnePacked) {
    auto scopeOfGv = [](const std::string& code) {
        tavw::GameWriter w;
        tavw::DescriptionParser parser;
        std::string error;
        EXPECT_TRUE(parser.Parse("[general]\nroom_order = r\n[room r]\n[script-code c]\n" + code, "game.txt", w, &error))
            << error;
        if (w.CodeCount() != 1) return 0;
        const tavw::Asm& words = w.Code(0).code;
        for (const tavw::Asm::Reference& use : words.Variables())
            if (use.name == "gv") return Bc::ImmOf(words.Words()[use.offset / 4]);
        return 0;
    };
    EXPECT_EQ(scopeOfGv("globalvar gv;\ngv = 1\n"), kInstGlobal);
    EXPECT_EQ(scopeOfGv("gv = 1\n"), kInstUnspecified);
}

}  // namespace
