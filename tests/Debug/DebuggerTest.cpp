// The debugger of a -debug run, played in this process on games packed by the writer: value
// texts, "Debug.ini", the commands, the watches and the information windows. The dialogs'
// responder is set throughout, so no window of the debugger opens and the input query is
// answered from the test.
#include "tests/Game/GameSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Win32/Debug_MainM.h"
#include "Files/Run/Profiler.h"
#include "Win32/TavelorinM.h"
#include "Files/Function/InputQuery.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Port/Ui/Ui.h"
#include "Port/Window/Messages.h"
#include "tests/Window/XServer.h"

using game::Ev;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Rows(const CDebugInfoWindow& w, int list = 0) { return w.model.lists[static_cast<size_t>(list)].rows; }

class Debugger : public game::SaveAreaTest {
protected:
    void SetUp() override {
        SaveAreaTest::SetUp();
        Ui_SetResponder([this](UiForm& f) {
            asked.push_back(f.title);
            if (answers.empty()) return kUiCancel;
            f.Find(kUiQueryEdit)->text = answers.front();
            answers.erase(answers.begin());
            return kUiOk;
        });
    }
    void TearDown() override {
        Ui_SetResponder(nullptr);
        SaveAreaTest::TearDown();
    }
    std::string IniPath() const { return home.path + "/TavelorinGameTest/Debug.ini"; }

    // Seven tickers (100001 to 100007, x = 10 * n) counting global.v up to 10, and one "other"
    // (100008) with a sprite.
    std::string World(bool unsetIsError = true, const std::string& name = "game.win") {
        game::Game g;
        // Reading a variable never set is an error (on the VM), so a watch on one cannot be
        // evaluated.
        g.Options().unsetIsError = unsetIsError;
        std::vector<uint32_t> px(8 * 8, 0xFF00FF00u);
        g.w.Section<tavw::TexturePagesSection>().pages.push_back(tavw::MakeRawBlock(8, 8, 0, px.data()));
        const int32_t item = g.w.Section<tavw::TexturePageItemsSection>().Add(tavw::PageItem{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0});
        game::AddSprites(g, {"spr_first"}, item);
        const int32_t ticker = g.Object("ticker", {Ev(0, 0, "hp = 3; label = \"t\"; if (id == 100001) { global.v = 0; show_debug_message(\"ready\") }"),
                                                  Ev(3, 0, "if (id == 100001) { if (global.v < 10) global.v += 1; show_debug_message(\"step \" + string(global.v)) }")});
        const int32_t other = g.Object("other", {Ev(0, 0, "sprite_index = spr_first; global.w = \"text\"")});
        std::vector<game::Game::Placed> placed;
        for (int n = 1; n <= 7; ++n) placed.push_back({10 * n, 10, ticker, ""});
        placed.push_back({200, 10, other, ""});
        g.Room("main", placed);
        return g.Write(dir.path, name);
    }

    std::vector<std::string> answers, asked;
};

// Where a window opens: beside the game when the screen has room, else over as little of it as
// the screen allows, and clear of the debugger's other windows where it can be.
TEST(DebugPlace, BesideTheGameWhereThereIsRoomElseOverAsLittleOfItAsPossible) {
    auto area = [](const DebugRect& a, const DebugRect& b) {
        const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
        const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        return w > 0 && h > 0 ? w * h : 0;
    };
    const DebugRect game{320, 272, 960, 752};  // 640 x 480 centred on 1280 x 1024
    const DebugRect form{0, 0, 300, 360}, globals{960, 0, 1280, 400};
    const DebugRect big{40, 12, 1240, 1012};    // 1200 x 1000 on the same screen
    struct Case {
        const char* what;
        int width, height;
        std::vector<DebugRect> avoid;
        int overGame;    // the least that the screen allows
        int overOthers;
    } cases[] = {
        {"the form beside a 640 x 480 game", 300, 360, {game}, 0, 0},
        {"a form too wide for the room beside it", 420, 360, {game}, 100 * 88, 0},
        {"the form beside a game that leaves no room", 300, 360, {big}, 260 * 348, 0},
        {"a window clear of the game and the form", 320, 400, {game, form}, 0, 0},
        {"the next one clear of those as well", 320, 400, {game, form, globals}, 0, 0},
        {"a window too wide for every strip", 480, 400, {game, form, globals}, 160 * 128, 0},
        {"a window larger than the screen", 1400, 1100, {game}, 640 * 480, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int x = -1, y = -1;
        Debug_FindPlace(c.width, c.height, 1280, 1024, c.avoid.data(), int(c.avoid.size()), &x, &y);
        const DebugRect r{x, y, x + c.width, y + c.height};
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(r.right, std::max(1280, c.width));
        EXPECT_LE(r.bottom, std::max(1024, c.height));
        EXPECT_EQ(area(r, c.avoid[0]), c.overGame) << x << "," << y;
        int others = 0;
        for (size_t i = 1; i < c.avoid.size(); ++i) others += area(r, c.avoid[i]);
        EXPECT_EQ(others, c.overOthers) << x << "," << y;
    }
}

TEST(DebugValueText, WholeTwoFourSixAndEightPlacesThenTen) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3, "3"},
        {-7, "-7"},
        {0.5, "0.50"},
        {0.125, "0.1250"},
        {1.0 / 3.0, "0.3333333333"},
        {12345678.5, "12345678.50"},
        // Outside the int32 range every test fails, whole or not.
        {3000000000.0, "3000000000.0000000000"},
        {-3000000000.5, "-3000000000.5000000000"},
    };
    std::string text;
    for (const auto& c : cases) {
        ScriptValue v{};
        ScriptValue_SetReal(&v, c.value);
        EXPECT_TRUE(Debug_ValueText(&text, &v));
        EXPECT_EQ(text, c.text) << c.value;
    }
    ScriptValue s{};
    ScriptValue_SetString(&s, "a string");
    EXPECT_TRUE(Debug_ValueText(&text, &s));
    EXPECT_EQ(text, "a string");
    ScriptValue_Free(&s);
    ScriptValue empty{VALUE_STRING, 0, nullptr, 0};
    EXPECT_FALSE(Debug_ValueText(&text, &empty));
    // Long texts stop at 255 characters, not bytes.
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";
    ScriptValue_SetString(&s, wide.c_str());
    Debug_ValueText(&text, &s);
    EXPECT_EQ(text, wide.substr(0, 510));
    ScriptValue_Free(&s);
}

TEST_F(Debugger, CommandsActOnlyInTheirStatesAndAStepIsOneStep) {
    const std::string file = World();
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-debug"}, {"-debug", "-oldexec"}}) {
        SCOPED_TRACE(options.back());
        bool pausedAtEnd = true;
        game::Played p = game::Play(file, options, [&](int frame) {
            auto mark = [](const char* m) { g_pConsole->Output("%s\n", m); };
            switch (frame) {
            case 1:  // not paused: Run and Step do nothing
                Debug_Command(kDebugCmdRun);
                Debug_Command(kDebugCmdStep);
                break;
            case 2: Debug_Command(kDebugCmdPause); break;
            case 4:
                mark("mark A");
                Debug_Command(kDebugCmdStep);
                break;
            case 5:
                mark("mark B");
                Debug_Command(kDebugCmdPause);  // already paused
                Debug_Command(kDebugCmdStep);
                mark("mark C");
                // Not running: nothing at all.
                run_flag = 0;
                Debug_Command(kDebugCmdStep);
                Debug_Command(kDebugCmdRun);
                run_flag = 1;
                break;
            case 6: Debug_Command(kDebugCmdRun); break;
            case 7:
                mark("mark D");
                pausedAtEnd = Run_GetDebuggerPause();
                Debug_Command(kDebugCmdStop);
                break;
            default: break;
            }
        });
        const std::vector<std::string> expect = {"ready",  "step 1", "step 2", "mark A", "step 3", "mark B",
                                                 "step 4", "mark C", "step 5", "mark D"};
        ASSERT_GE(p.out.size(), expect.size()) << p.trace;
        EXPECT_EQ(std::vector<std::string>(p.out.begin(), p.out.begin() + static_cast<long>(expect.size())), expect) << p.trace;
        EXPECT_FALSE(pausedAtEnd);
        EXPECT_TRUE(p.ended);  // Stop ended the run
        EXPECT_EQ(g_DebugForm, nullptr);
    }
}

TEST_F(Debugger, RestartWhilePausedEntersTheFirstRoomAgainWithAFreshForm) {
    const std::string file = World();
    bool newForm = false, paused = true;
    game::Played p = game::Play(file, {"-debug"}, [&](int frame) {
        if (frame == 2) Debug_Command(kDebugCmdPause);
        if (frame == 4) {
            // The old form is marked: a fresh one may well take its address again.
            g_DebugForm->model.title = "the old form";
            Debug_Command(kDebugCmdRestart);
            Debug_Command(kDebugCmdRestart);  // one request; the loop carries it out once
        }
        if (frame == 6) {
            newForm = g_DebugForm != nullptr && g_DebugForm->model.title != "the old form";
            paused = Run_GetDebuggerPause();
        }
    }, 7);
    // The paused game restarts at the next frame: its step, then the first room's creation.
    // The request is pending when the step begins, so the step runs no events: the restart
    // follows at once and the first room's creation comes next.
    const std::vector<std::string> expect = {"ready", "step 1", "step 2", "ready", "step 1"};
    ASSERT_GE(p.out.size(), expect.size()) << p.trace;
    EXPECT_EQ(std::vector<std::string>(p.out.begin(), p.out.begin() + static_cast<long>(expect.size())), expect) << p.trace;
    EXPECT_TRUE(newForm);
    EXPECT_FALSE(paused);
}

TEST_F(Debugger, AStepThatRestartsTheGameReplacesTheFormUnderItsOwnHandler) {
    game::Game g;
    g.Object("r", {Ev(0, 0, "show_debug_message(\"ready\")"), Ev(3, 0, "show_debug_message(\"step\"); game_restart()")});
    g.Room("main", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    const CDebugForm* before = nullptr;
    bool replaced = false, paused = true;
    game::Played p = game::Play(file, {"-debug"}, [&](int frame) {
        if (frame == 1) Debug_Command(kDebugCmdPause);
        if (frame == 2) {
            before = g_DebugForm;
            Debug_Command(kDebugCmdStep);
            replaced = g_DebugForm && g_DebugForm != before;
            paused = Run_GetDebuggerPause();
        }
    }, 4);
    EXPECT_TRUE(replaced);
    EXPECT_FALSE(paused);  // the old form resumed the game as it went
    // The start, the restarts of frames 0, 2 and 3, and the one of the step between them.
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "ready"), 5) << p.trace;
}

TEST_F(Debugger, StatusLabelsShowTheRoomTheFrameRateTheProfilersCountersAndTheInstances) {
    const std::string file = World();
    std::vector<std::string> labels, expected;
    game::Played p = game::Play(file, {"-debug"}, [&](int frame) {
        if (frame != 5) return;
        for (const UiControl& c : g_DebugForm->model.below)
            if (c.kind == UiControl::Label) labels.push_back(c.text);
        // What the last refresh, at the end of the previous step, read.
        const ProfilerStats stats = Profiler_GetStats();
        expected = {"Room Speed: " + std::to_string(Room_Current()->speed), "FPS: " + std::to_string(fps),
                    "Num Tex Swaps: " + std::to_string(stats.textureSwaps),
                    "Num Vertex Batches: " + std::to_string(stats.vertexBatches), "inst: 8", "mouse id: "};
    }, 6);
    EXPECT_EQ(labels, expected);
}

TEST_F(Debugger, ClosingTheFormWhilePausedResumesTheGameThenWritesTheSettings) {
    const std::string file = World();
    bool gone = false, paused = true, written = false;
    game::Played p = game::Play(file, {"-debug"}, [&](int frame) {
        if (frame == 2) Debug_Command(kDebugCmdPause);
        if (frame == 3) {
            UiPanelEvent close;
            close.kind = UiPanelEvent::Close;
            g_DebugForm->model.events.push_back(close);
            Debug_Pump();
            gone = g_DebugForm == nullptr;
            paused = Run_GetDebuggerPause();
            written = !Slurp(IniPath()).empty();
        }
    }, 5);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(paused);
    EXPECT_TRUE(written);
    // The game goes on without a form.
    EXPECT_NE(std::find(p.out.begin(), p.out.end(), "step 4"), p.out.end()) << p.trace;
}

TEST_F(Debugger, SettingsRoundTripThroughDebugIniInTheSaveArea) {
    const std::string file = World();
    // First run: no file, so nothing is shown and there are no watches.
    bool hiddenAtStart = false;
    int watchesAtStart = -1;
    game::Played first = game::Play(file, {"-debug"}, [&](int frame) {
        CDebugForm* f = g_DebugForm;
        if (frame == 1) {
            hiddenAtStart = true;
            for (const CDebugInfoWindow& w : f->windows) hiddenAtStart = hiddenAtStart && !w.visible;
            watchesAtStart = f->WatchCount();
            Debug_Command(kDebugCmdShowGlobals);
            Debug_Command(kDebugCmdShowMessages);
            Debug_ShowLocalsFor("100002", nullptr);
            answers = {"global.v", "1 +"};
            Debug_Command(kDebugCmdWatchAdd);
            Debug_Command(kDebugCmdWatchAdd);
            UiPanelEvent box;
            box.kind = UiPanelEvent::Check;
            box.id = kDebugCheckFps;
            box.value = 0;
            f->model.events.push_back(box);
            Debug_Pump();
        }
    }, 3);
    EXPECT_TRUE(hiddenAtStart);
    EXPECT_EQ(watchesAtStart, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"Provide an expression", "Provide an expression"}));
    // Without a screen no window is placed: each keeps its size at (0, 0).
    // The INI writer puts the newest section and key first: the file reads bottom-up after a
    // first run, and turns round with every run that reads it and writes it back.
    const std::string written =
        "[LocalsWindow8]\r\nVisible=false\r\n[LocalsWindow7]\r\nVisible=false\r\n[LocalsWindow6]\r\nVisible=false\r\n"
        "[LocalsWindow5]\r\nVisible=false\r\n[LocalsWindow4]\r\nVisible=false\r\n"
        "[LocalsWindow3]\r\nInstanceID=100002\r\nright=320\r\nleft=0\r\ntop=0\r\nbottom=400\r\nVisible=true\r\n"
        "[MessagesWindow]\r\nInstanceID=-1\r\nright=480\r\nleft=0\r\ntop=0\r\nbottom=400\r\nVisible=true\r\n"
        "[InstancesWindow]\r\nVisible=false\r\n"
        "[GlobalsWindow]\r\nInstanceID=-1\r\nright=320\r\nleft=0\r\ntop=0\r\nbottom=400\r\nVisible=true\r\n"
        "[DebugForm]\r\nNumWatches=2\r\nWatch1=1 +\r\nWatch0=global.v\r\nFPSVisible=false\r\n";
    const std::string turned =
        "[DebugForm]\r\nFPSVisible=false\r\nWatch0=global.v\r\nWatch1=1 +\r\nNumWatches=2\r\n"
        "[GlobalsWindow]\r\nVisible=true\r\nbottom=400\r\ntop=0\r\nleft=0\r\nright=320\r\nInstanceID=-1\r\n"
        "[InstancesWindow]\r\nVisible=false\r\n"
        "[MessagesWindow]\r\nVisible=true\r\nbottom=400\r\ntop=0\r\nleft=0\r\nright=480\r\nInstanceID=-1\r\n"
        "[LocalsWindow3]\r\nVisible=true\r\nbottom=400\r\ntop=0\r\nleft=0\r\nright=320\r\nInstanceID=100002\r\n"
        "[LocalsWindow4]\r\nVisible=false\r\n[LocalsWindow5]\r\nVisible=false\r\n[LocalsWindow6]\r\nVisible=false\r\n"
        "[LocalsWindow7]\r\nVisible=false\r\n[LocalsWindow8]\r\nVisible=false\r\n";
    EXPECT_EQ(Slurp(IniPath()), written);
    // Nothing is written into the current folder.
    EXPECT_FALSE(std::filesystem::exists("Debug.ini"));

    // Second run: the file brings everything back, and is written again turned round.
    debug_overlay_setting = kOverlayFps;
    bool restored = false;
    std::string title;
    game::Played second = game::Play(file, {"-debug"}, [&](int frame) {
        CDebugForm* f = g_DebugForm;
        if (frame != 2) return;
        restored = f->windows[kDebugGlobals].visible && !f->windows[kDebugInstances].visible &&
                   f->windows[kDebugMessages].visible && f->windows[3].visible && f->windows[3].instanceId == 100002 &&
                   f->windows[kDebugGlobals].saved[2] == 320 && f->windows[kDebugGlobals].saved[3] == 400 &&
                   f->WatchCount() == 2 && f->WatchAt(0)->expression == "global.v" && f->WatchAt(1)->expression == "1 +" &&
                   (debug_overlay_setting & kOverlayFps) == 0;
        title = f->windows[3].model.title;
    }, 4);
    EXPECT_TRUE(restored);
    EXPECT_EQ(title, "Instance Var: ticker (100002)");
    EXPECT_EQ(Slurp(IniPath()), turned);

    // The rectangles of the Globals and Instances windows in a run on the file given.
    auto places = [&](const std::string& ini) {
        std::ofstream(IniPath(), std::ios::binary) << ini;
        std::vector<int32_t> out;
        game::Play(file, {"-debug"}, [&](int frame) {
            if (frame != 2) return;
            for (int r : {kDebugGlobals, kDebugInstances})
                out.insert(out.end(), std::begin(g_DebugForm->windows[r].rect), std::end(g_DebugForm->windows[r].rect));
        }, 3);
        return out;
    };
    const std::vector<int32_t> unplaced = {0, 0, 320, 400, 0, 0, 320, 400};
    EXPECT_EQ(places("[InstancesWindow]\r\nVisible=true\r\n[GlobalsWindow]\r\nVisible=true\r\n"), unplaced);
    EXPECT_EQ(places("[GlobalsWindow]\r\nVisible=true\r\nleft=5\r\ntop=6\r\nright=105\r\nbottom=206\r\n"
                     "[InstancesWindow]\r\nVisible=true\r\n"),
              (std::vector<int32_t>{5, 6, 105, 206, 0, 0, 320, 400}));

    // A rectangle no window can have is no saved place.
    EXPECT_EQ(places("[GlobalsWindow]\r\nVisible=true\r\nleft=-2147483648\r\ntop=0\r\nright=2147483647\r\nbottom=10\r\n"
                     "[InstancesWindow]\r\nVisible=true\r\nleft=0\r\ntop=0\r\nright=100000\r\nbottom=10\r\n"),
              unplaced);
}

TEST_F(Debugger, WatchesShowValuesAndUnableToEvaluateWithoutDialogOrConsoleLine) {
    // The tree executor reads every failed variable as 0 while the unset-variable option is on,
    // so it plays the game without the option: there a missing instance cannot be read.
    const std::string vmFile = World(true, "vm.win"), treeFile = World(false, "tree.win");
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-debug"}, {"-debug", "-oldexec"}}) {
        SCOPED_TRACE(options.back());
        const bool tree = options.back() == "-oldexec";
        const std::string file = tree ? treeFile : vmFile;
        std::filesystem::remove(IniPath());
        std::vector<std::string> values;
        game::Played p = game::Play(file, options, [&](int frame) {
            if (frame == 0) {
                answers = {"global.v", "nothere", "1 +* 2", "(123).x", "global.w", "show_error(\"inside\", false)"};
                for (size_t i = 0, n = answers.size(); i < n; ++i) Debug_Command(kDebugCmdWatchAdd);
            }
            if (frame == 1) g_pConsole->Output("watches added\n");
            if (frame == 14) values = g_DebugForm->model.lists[1].rows;
        }, 15);
        // Without the option a variable never set reads as 0. The last watch raises an error
        // through the sink: that evaluation failed, and no second refresh starts.
        EXPECT_EQ(values, (std::vector<std::string>{"10", tree ? "0" : "Unable to evaluate", "Unable to evaluate",
                                                    "Unable to evaluate", "text", "Unable to evaluate"}));
        EXPECT_TRUE(p.shown.empty());
        // No error line at all: the watches are evaluated at every step, before and after.
        EXPECT_EQ(p.trace.find("ERROR"), std::string::npos) << p.trace;
        EXPECT_EQ(p.trace.find("Error in"), std::string::npos) << p.trace;
        EXPECT_NE(p.trace.find("watches added"), std::string::npos);
    }
}

// A watch runs game code, but its errors belong to the debugger: the game's error_occurred and
// error_last stay as they were, and a game whose every error is fatal goes on.
TEST_F(Debugger, AWatchsErrorLeavesTheGamesErrorStateAndItsFatalOptionAlone) {
    game::Game g;
    g.Options().errorsFatal = true;
    g.Object("o", {Ev(0, 0, "n = 0; show_debug_message(\"ready\")"),
                   Ev(3, 0, "n += 1; show_debug_message(\"step \" + string(n) + \" \" + string(error_occurred) + \" [\" + error_last + \"]\")")});
    g.Room("main", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-debug"}, {"-debug", "-oldexec"}}) {
        SCOPED_TRACE(options.back());
        std::filesystem::remove(IniPath());
        std::vector<std::string> values;
        game::Played p = game::Play(file, options, [&](int frame) {
            if (frame == 0) {
                answers = {"arcsin(2)", "show_error(\"inside\", false)", "show_error(\"stop\", true)", "error_occurred"};
                for (size_t i = 0, n = answers.size(); i < n; ++i) Debug_Command(kDebugCmdWatchAdd);
            }
            if (frame == 5) values = g_DebugForm->model.lists[1].rows;
        }, 7);
        EXPECT_EQ(values, (std::vector<std::string>{"Unable to evaluate", "Unable to evaluate", "Unable to evaluate", "0"}));
        EXPECT_FALSE(p.ended) << p.trace;
        EXPECT_NE(std::find(p.out.begin(), p.out.end(), "step 6 0 []"), p.out.end()) << p.trace;
        EXPECT_TRUE(p.shown.empty());
        EXPECT_EQ(p.trace.find("ERROR"), std::string::npos) << p.trace;
    }
}

TEST_F(Debugger, WindowsListGlobalsInstancesLocalsAndMessages) {
    const std::string file = World();
    std::vector<std::string> globalNames, expectedGlobals, ids, objects, sprites, localNames, localValues;
    std::string localsTitle;
    std::vector<int32_t> shown;  // instance ids of the Locals windows 3 to 8 after each lookup
    auto record = [&shown] {
        for (int r = kDebugFirstLocals; r <= kDebugLastLocals; ++r)
            shown.push_back(g_DebugForm->windows[r].visible ? g_DebugForm->windows[r].instanceId : 0);
    };
    std::string watchAdded, watchValue;
    std::vector<std::string> messages;
    std::string copied, copiedOne;
    size_t cappedRows = 0;
    std::string cappedTop;
    game::Played p = game::Play(file, {"-debug"}, [&](int frame) {
        CDebugForm* f = g_DebugForm;
        if (frame == 1) {
            Debug_Command(kDebugCmdShowGlobals);
            Debug_Command(kDebugCmdShowInstances);
            Debug_Command(kDebugCmdShowMessages);
            Debug_ShowLocalsFor("100002", nullptr);
        }
        if (frame == 3) {
            globalNames = Rows(f->windows[kDebugGlobals]);
            for (const char* n : kDebugGlobalNames) expectedGlobals.push_back(n);
            CVariableList* g = Variable_Global_List();
            for (int b = 0; b < CVariableList::kBuckets; ++b)
                for (VariableNode* n = g->Bucket(b); n; n = n->bucketNext) expectedGlobals.push_back(Code_Variable_GetName(n->id));
            ids = Rows(f->windows[kDebugInstances], 0);
            objects = Rows(f->windows[kDebugInstances], 1);
            sprites = Rows(f->windows[kDebugInstances], 2);
            localsTitle = f->windows[3].model.title;
            localNames = Rows(f->windows[3], 0);
            localValues = Rows(f->windows[3], 1);
            // Double-clicking the row of x adds a watch on that instance's x.
            f->windows[3].DoubleClick(0);
            watchAdded = f->WatchAt(0) ? f->WatchAt(0)->expression : "";
        }
        if (frame == 4) {
            watchValue = f->model.lists[1].rows.empty() ? "" : f->model.lists[1].rows[0];
            // The six-window rule: a shown id keeps its window, then the first hidden one, then
            // the last window is reused.
            for (const char* key : {"100001", "100003", "100004", "100005", "100006", "100002", "100007", "other", "0", "nothing", "4295067302"}) {
                Debug_ShowLocalsFor(key, nullptr);
                record();
            }
            g_pConsole->Output("first line\n");
            g_pConsole->Output("second line\n");
            messages = Rows(f->windows[kDebugMessages]);
            copied = Debug_MessagesText();
            f->windows[kDebugMessages].model.selected = {0, 1};
            copiedOne = Debug_MessagesText();
            f->windows[kDebugMessages].model.selected.clear();
            for (size_t i = 0; i < kDebugMessageRows + 5; ++i) g_pConsole->Output("line %zu\n", i);
            cappedRows = Rows(f->windows[kDebugMessages]).size();
            cappedTop = Rows(f->windows[kDebugMessages])[0];
        }
    }, 6);
    ASSERT_GT(globalNames.size(), 24u);
    EXPECT_EQ(globalNames, expectedGlobals);
    EXPECT_NE(std::find(globalNames.begin(), globalNames.end(), "v"), globalNames.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"100001", "100002", "100003", "100004", "100005", "100006", "100007", "100008"}));
    EXPECT_EQ(objects, (std::vector<std::string>{"ticker", "ticker", "ticker", "ticker", "ticker", "ticker", "ticker", "other"}));
    EXPECT_EQ(sprites.back(), "spr_first");
    EXPECT_EQ(sprites.front(), "<undefined>");
    EXPECT_EQ(localsTitle, "Instance Var: ticker (100002)");
    ASSERT_EQ(localNames.size(), 49u + 2u);
    EXPECT_EQ(std::vector<std::string>(localNames.begin(), localNames.begin() + 49),
              std::vector<std::string>(std::begin(kDebugLocalNames), std::end(kDebugLocalNames)));
    EXPECT_EQ(localValues[0], "20");        // x
    EXPECT_EQ(localValues[9], "100002");    // id
    EXPECT_EQ(watchAdded, "(100002).x");
    EXPECT_EQ(watchValue, "20");
    const std::vector<int32_t> expectShown = {
        100002, 100001, 0, 0, 0, 0,                 // 100001 to the first hidden window
        100002, 100001, 100003, 0, 0, 0,            //
        100002, 100001, 100003, 100004, 0, 0,       //
        100002, 100001, 100003, 100004, 100005, 0,  // five shown
        100002, 100001, 100003, 100004, 100005, 100006,  // the sixth
        100002, 100001, 100003, 100004, 100005, 100006,  // already shown: its own window
        100002, 100001, 100003, 100004, 100005, 100007,  // all six: the last one is reused
        100002, 100001, 100003, 100004, 100005, 100008,  // by object name: its first instance
        100002, 100001, 100003, 100004, 100005, 100008,  // "0" is id 0: no such instance
        100002, 100001, 100003, 100004, 100005, 100008,  // no such object
        100002, 100001, 100003, 100004, 100005, 100008,  // 2^32 + 100006 is no id
    };
    EXPECT_EQ(shown, expectShown);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], "second line");
    EXPECT_EQ(messages[1], "first line");
    EXPECT_EQ(copied.substr(0, 23), "second line\nfirst line\n");
    EXPECT_EQ(copiedOne, "first line\n");
    EXPECT_EQ(cappedRows, kDebugMessageRows);
    EXPECT_EQ(cappedTop, "line " + std::to_string(kDebugMessageRows + 4));
}

TEST_F(Debugger, WheelKeysAndToolsMoveSelectionsDeleteWatchesAndShowWindows) {
    const std::string file = World();
    std::vector<std::string> before, after;
    int selAfterWheel = -2, selPastEnd = -2;
    std::vector<int> windowWheel, messageWheel;
    bool escapeHid = false;
    int32_t askedLocals = 0;
    game::Played p = game::Play(file, {"-debug"}, [&](int frame) {
        CDebugForm* f = g_DebugForm;
        if (frame != 1) return;
        for (const char* e : {"1", "2", "3"}) f->AddWatch(e);
        f->RewriteWatchLists();
        f->model.current = -1;
        // Nothing selected: the Delete key deletes nothing.
        f->PreprocessMessage(Port::WM_KEYDOWN, Port::VK_DELETE, false, false, 0, kDebugFocusForm);
        f->model.current = 0;
        auto wheel = [f] { f->PreprocessMessage(Port::WM_MOUSEWHEEL, 0, false, false, 120, kDebugFocusForm); };
        wheel();  // a turn up moves the watch selection down a row
        selAfterWheel = f->model.current;
        wheel();
        wheel();  // one past the last row: no selection
        selPastEnd = f->model.current;
        f->model.current = 1;
        // A repeated Delete does nothing, and nor does one meant for another window.
        f->PreprocessMessage(Port::WM_KEYDOWN, Port::VK_DELETE, false, true, 0, kDebugFocusForm);
        f->PreprocessMessage(Port::WM_KEYDOWN, Port::VK_DELETE, false, false, 0, kDebugGlobals);
        before = f->model.lists[0].rows;
        f->PreprocessMessage(Port::WM_KEYDOWN, Port::VK_DELETE, false, false, 0, kDebugFocusForm);
        after = f->model.lists[0].rows;

        // In a window the wheel moves the other way: a turn down selects the next row.
        CDebugInfoWindow& globals = f->windows[kDebugGlobals];
        Debug_Command(kDebugCmdShowGlobals);
        Debug_FillGlobals(&globals);
        globals.model.current = 0;
        f->PreprocessMessage(Port::WM_MOUSEWHEEL, 0, false, false, -120, kDebugGlobals);
        windowWheel.push_back(globals.model.current);
        f->PreprocessMessage(Port::WM_MOUSEWHEEL, 0, false, false, 120, kDebugGlobals);
        windowWheel.push_back(globals.model.current);
        f->PreprocessMessage(Port::WM_MOUSEWHEEL, 0, false, false, 120, kDebugGlobals);  // stays at the top
        windowWheel.push_back(globals.model.current);
        // The Messages window moves its first selected row, never past the last one.
        CDebugInfoWindow& messages = f->windows[kDebugMessages];
        messages.model.lists[0].rows = {"b", "a"};
        messages.model.selected = {1, 0};
        f->PreprocessMessage(Port::WM_MOUSEWHEEL, 0, false, false, -120, kDebugMessages);
        messageWheel.push_back(messages.model.selected[1] && !messages.model.selected[0] ? 1 : 0);
        f->PreprocessMessage(Port::WM_MOUSEWHEEL, 0, false, false, -120, kDebugMessages);
        messageWheel.push_back(messages.model.selected[1] ? 1 : 0);
        // Escape in a window hides it.
        UiPanelEvent escape;
        escape.kind = UiPanelEvent::KeyDown;
        escape.id = 0x1B;
        globals.model.events.push_back(escape);
        Debug_Pump();
        escapeHid = !globals.visible;
        // Tools, Show Instance Variables asks for an id or an object name.
        answers = {"100003"};
        Debug_Command(kDebugCmdShowLocals);
        askedLocals = f->windows[kDebugFirstLocals].visible ? f->windows[kDebugFirstLocals].instanceId : 0;
    }, 3);
    EXPECT_EQ(selAfterWheel, 1);
    EXPECT_EQ(selPastEnd, -1);
    EXPECT_EQ(windowWheel, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(messageWheel, (std::vector<int>{1, 1}));  // the row moved, and stops at the last
    EXPECT_TRUE(escapeHid);
    EXPECT_EQ(askedLocals, 100003);
    EXPECT_EQ(before, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(after, (std::vector<std::string>{"1", "3"}));
}

}  // namespace
