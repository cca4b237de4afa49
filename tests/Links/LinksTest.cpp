// Links between the player's modules, each checked in a game packed by the writer and played by
// the player's own start-up and frame loop: user constants, the call traces, the clock, the
// pixel centring of large games, the screen size of a room, and what the error dialog does
// with full screen and the clipboard.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Run.h"
#include "Files/Code/VM.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Stream.h"
#include "Port/Image/Image.h"
#include "Port/Window/Window.h"
#include "Platform/MemoryManager.h"
#include "tests/Play/PlaySupport.h"
#include "writer/Description.h"
#include "writer/TextureChunks.h"

using game::Ev;

// Games up to 1600 x 1200 must fit the screen unclamped.
static ::testing::Environment* const g_x = ::testing::AddGlobalTestEnvironment(new xtest::XServer("1920x1200x24"));

namespace {

class Links : public play::PlayTest {};

// ---------------------------------------------------------------- user constants

TEST_F(Links, UserConstantsReachCodeCompiledAtLoadAndInTheFile) {
    const std::string use =
        "show_debug_message(c_red); show_debug_message(my_sum); show_debug_message(greeting); game_end()";
    // Source compiled by the player at load.
    game::Game g;
    g.Options().constants = {{"c_red", "7"}, {" my_sum ", "1 + 2"}, {"greeting", "\"hi\" + \"!\""}};
    g.Room("r", {{0, 0, g.Object("o", {Ev(0, 0, use)}), ""}});
    const std::string source = g.Write(dir.path, "source.win");
    // Bytecode compiled by the writer into the file's code chunk.
    const std::string description =
        "[general]\nname = Constants\nwidth = 64\nheight = 48\nroom_order = 0\nlast_instance_id = 100001\n"
        "[options]\nconstant = c_red 7\nconstant = my_sum 1 + 2\nconstant = greeting \"\\\"hi\\\" + \\\"!\\\"\"\n"
        "[script-code create]\n" + use + "\n"
        "[object o]\nevent = 0 0 create\n"
        "[room r]\nspeed = 1000\ninstance = 0 0 0 100001\n";
    tavw::GameWriter w;
    tavw::DescriptionParser parser;
    std::string error;
    ASSERT_TRUE(parser.Parse(description, "constants.txt", w, &error)) << error;
    const std::string packed = dir.path + "/packed.win";
    ASSERT_TRUE(w.WriteFile(packed, &error)) << error;

    // A file that carries bytecode and no source runs on the VM only.
    for (const game::Played& p : {game::PlayBoth(source), game::Play(packed)}) {
        EXPECT_EQ(p.out, (std::vector<std::string>{"7", "3", "hi!"})) << p.trace;
        EXPECT_TRUE(p.ended);
        EXPECT_TRUE(p.shown.empty());
    }
}

TEST_F(Links, BadUserConstantStopsTheStartWithItsMessage) {
    struct Case {
        std::pair<std::string, std::string> constant;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"1abc", "5"}, "Constant name 1abc  is not valid."},
        {{"bad", "1 +"}, "Value for constant bad  is not valid."},
    };
    for (const Case& c : cases) {
        game::Game g;
        g.Options().constants = {c.constant};
        g.Room("r", {{0, 0, g.Object("o", {Ev(0, 0, "show_debug_message(\"started\")")}), ""}});
        game::Played p = game::Play(g.Write(dir.path));
        EXPECT_NE(p.rc, 0);
        EXPECT_EQ(p.out, std::vector<std::string>{}) << p.trace;
        ASSERT_FALSE(p.shown.empty());
        EXPECT_EQ(p.shown[0], c.message);
    }
}

// ---------------------------------------------------------------- traces

// The VM traces every unit it runs, every built-in and every script it calls.
TEST_F(Links, TraceFromTheCommandLineOrTheOptionsFile) {
    game::Game g;
    g.Script("greet", "show_debug_message(\"hello\")");
    g.Room("r", {{0, 0, g.Object("o", {Ev(0, 0, "greet(); game_end()")}), ""}});
    const std::string file = g.Write(dir.path);
    auto traced = [](const std::string& trace) {
        return trace.find("script = ") != std::string::npos &&
               trace.find("func call = show_debug_message\n") != std::string::npos &&
               trace.find("script call = Script.greet\n") != std::string::npos;
    };
    game::Played plain = game::Play(file);
    EXPECT_FALSE(traced(plain.trace)) << plain.trace;
    game::Played flag = game::Play(file, {"-trace"});
    EXPECT_TRUE(traced(flag.trace)) << flag.trace;
    trace_flag = 0;

    std::ofstream(dir.path + "/options.ini") << "[DEFAULT]\nTrace=1\n";
    game::Played ini = game::Play(file);
    EXPECT_TRUE(traced(ini.trace)) << ini.trace;
    trace_flag = 0;
    // The player program itself, with the option on its command line.
    std::remove((dir.path + "/options.ini").c_str());
    play::Player player;
    ASSERT_TRUE(player.Start(file, {"-trace"}, home.path, dir.path));
    EXPECT_EQ(player.Finish(), 0) << player.Errors();
    EXPECT_TRUE(traced(player.Output())) << player.Output();
}

// ---------------------------------------------------------------- the clock

// current_time counts from the start of the game, also in the first room's create events,
// and again from 0 after game_restart (global variables outlive the restart).
TEST_F(Links, ClockStartsWithTheGameAndAgainOnRestart) {
    game::Game g;
    g.Room("r", {{0, 0, g.Object("o", {Ev(0, 0, "global.pass += 1; show_debug_message(current_time < 1000)"),
                                          Ev(3, 0, "if (global.pass == 1) { sleep(1100); game_restart() } else game_end()")}),
                  ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_EQ(p.out, (std::vector<std::string>{"1", "1"})) << p.trace;
    EXPECT_TRUE(p.ended);
}

// ---------------------------------------------------------------- pixels and the screen

// A 2 x 2 white sprite at (100, 100) in a black room as large as the game: the projection's
// half-pixel correction must follow the room, or a large game is drawn a pixel up and left.
TEST_F(Links, LargeGamesDrawOnTheirPixels) {
    for (auto [w, h] : {std::pair{1280, 960}, std::pair{1600, 1200}}) {
        game::Game g;
        g.w.General().width = w;
        g.w.General().height = h;
        std::vector<uint32_t> white(4, 0xFFFFFFFFu);
        g.w.Section<tavw::TexturePagesSection>().pages = {tavw::MakePng(2, 2, white.data())};
        tavw::PageItem e;
        e.width = e.height = e.cropWidth = e.cropHeight = e.fullWidth = e.fullHeight = 2;
        tavw::SpriteInfo s;
        s.name = "dot";
        s.width = s.height = 2;
        s.right = s.bottom = 1;
        s.frames = {g.w.Section<tavw::TexturePageItemsSection>().Add(e)};
        g.w.Section<tavw::SpriteSection>().sprites = {s};
        tavw::ObjectDesc o;
        o.name = "o";
        o.sprite = 0;
        const int32_t obj = g.w.Section<tavw::ObjectSection>().Add(o);
        int32_t room = g.Room("r", {{100, 100, obj, ""}});
        auto& rd = *g.w.Section<tavw::RoomSection>().rooms[size_t(room)];
        rd.width = w;
        rd.height = h;
        rd.colour = 0;
        std::vector<uint32_t> seen;
        game::Play(g.Write(dir.path), {}, [&](int frame) {
            if (frame != 3) return;
            for (int xy : {99, 100, 101, 102}) seen.push_back(GR_Screen_Get_Pixel(xy, xy) & 0xFFFFFF);
        }, 4);
        EXPECT_EQ(seen, (std::vector<uint32_t>{0, 0xFFFFFF, 0xFFFFFF, 0})) << w << " x " << h;
    }
}

// Entering a room sets the game screen to the room's size.
TEST_F(Links, RoomEntrySetsTheScreenSize) {
    game::Game g;
    int32_t room = g.Room("r", {{0, 0, g.Object("o", {}), ""}});
    g.w.Section<tavw::RoomSection>().rooms[size_t(room)]->width = 320;
    g.w.Section<tavw::RoomSection>().rooms[size_t(room)]->height = 200;
    int32_t sw = 0, sh = 0;
    game::Play(g.Write(dir.path), {}, [&](int) { GR_D3D_Get_Screen_Size(&sw, &sh); }, 2);
    EXPECT_EQ(sw, 320);
    EXPECT_EQ(sh, 200);
}

// ---------------------------------------------------------------- the error dialog

// A run-time error in a full-screen game: the dialog opens only after full screen was left,
// and its Copy puts the error's text on the clipboard.
TEST_F(Links, ErrorDialogLeavesFullScreenAndCopiesItsText) {
    game::Game g;
    g.w.General().windowFlags |= 1;  // start in full screen
    g.Room("r", {{0, 0, g.Object("o", {Ev(0, 0, "done = 0"),
                                          Ev(3, 0, "if (done == 0) { done = 1; d = 0; x = 1 / d } else game_end()")}),
                  ""}});
    const std::string file = g.Write(dir.path);
    for (const char* exec : {"", "-oldexec"}) {
        bool fullAtStart = false, fullAtDialog = true;
        std::string clip;
        int dialogs = 0;
        std::vector<std::string> options;
        if (*exec) options.push_back(exec);
        game::Played p = game::Play(
            file, options, [&](int frame) { if (frame == 0) fullAtStart = g_Graphics.fullscreen; }, 50, [&] {
                // A VM error ends the process after its dialog; here the run just stops.
                VM_Hooks().terminate = [](int) {};
                Code_Error_Reset();  // the run before ended in a fatal error, in this process
                Dialogs_SetResponder([&](const DialogRequest& q) {
                    auto button = [&](const char* name) {
                        for (size_t i = 0; i < q.buttons.size(); ++i)
                            if (q.buttons[i] == name) return static_cast<int>(i);
                        return 0;
                    };
                    if (q.caption != "Code Error...") return 0;
                    if (dialogs++ == 0) {
                        fullAtDialog = g_Graphics.fullscreen;
                        return button("Copy");
                    }
                    clip = Port::GetClipboardText();
                    return button("Abort");
                });
            });
        VM_Hooks().terminate = nullptr;
        EXPECT_TRUE(fullAtStart) << exec;
        EXPECT_FALSE(fullAtDialog) << exec;
        EXPECT_EQ(dialogs, 2) << exec;
        EXPECT_NE(clip.find("for object o:"), std::string::npos) << exec << ": " << clip;
        EXPECT_TRUE(p.ended) << exec;
    }
}

}  // namespace

// ---------------------------------------------------------------- start-up pictures

namespace {

// test_pixel(x, y): the game screen's pixel as a script colour in six hexadecimal digits, for
// code that runs before the first frame of the game is drawn.
void F_TestPixel(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", GR_Screen_Get_Pixel(int32_t(args[0].val), int32_t(args[1].val)));
    ScriptValue_SetString(result, text);
}
void AddTestPixel() { Code_Function_Add("test_pixel", F_TestPixel, 2); }

// Channels within a small tolerance (the splash is filtered as it is drawn).
bool Near(uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 3) return false;
    return true;
}

}  // namespace

// Splash mode 1 draws built-in image 16 over the whole screen during the start-up frames; the
// first room's create event still finds it there.
TEST_F(Links, SplashShowsTheBuiltInPicture) {
    game::Game g;
    g.w.General().width = 512;
    g.w.General().height = 384;
    g.w.General().windowFlags |= 0x200;
    const std::vector<std::pair<int, int>> points = {{100, 100}, {300, 200}, {450, 50}};
    std::string code;
    for (auto [x, y] : points) code += "show_debug_message(test_pixel(" + std::to_string(x) + ", " + std::to_string(y) + "));";
    int32_t room = g.Room("r", {{0, 0, g.Object("o", {Ev(0, 0, code + "game_end()")}), ""}});
    g.w.Section<tavw::RoomSection>().rooms[size_t(room)]->width = 512;
    g.w.Section<tavw::RoomSection>().rooms[size_t(room)]->height = 384;
    game::Played p = game::Play(g.Write(dir.path), {}, nullptr, 200, AddTestPixel);
    ASSERT_EQ(p.out.size(), points.size()) << p.trace;

    BuiltinImages_SetTable();
    uint32_t w = 0, h = 0;
    uint32_t* image = Image::DecodeMemory(BuiltinImages_GetData(16), uint64_t(BuiltinImages_GetSize(16)), &w, &h);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(w * 1000 + h, 512384u);
    for (size_t i = 0; i < points.size(); ++i) {
        const uint32_t argb = image[size_t(points[i].second) * w + size_t(points[i].first)];
        const uint32_t want = ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
        const uint32_t got = uint32_t(std::stoul(p.out[i], nullptr, 16));
        EXPECT_TRUE(Near(got, want)) << std::hex << got << " " << want << " at " << std::dec << points[i].first;
    }
    MEM_FREE(image);
}

// The options chunk's loading image is drawn unscaled in the middle of the window.
TEST_F(Links, LoadingImageIsDrawnInTheMiddle) {
    game::Game g;
    g.w.General().width = 64;
    g.w.General().height = 48;
    std::vector<uint32_t> red(16, 0xFFFF0000u);
    g.w.Section<tavw::TexturePagesSection>().pages = {tavw::MakePng(4, 4, red.data())};
    tavw::PageItem e;
    e.width = e.height = e.cropWidth = e.cropHeight = e.fullWidth = e.fullHeight = 4;
    g.Options().loadingImage = g.w.Section<tavw::TexturePageItemsSection>().Add(e);
    g.Room("r", {{0, 0, g.Object("o", {Ev(0, 0, "show_debug_message(test_pixel(30, 22)); show_debug_message(test_pixel(33, 25));"
                                                "show_debug_message(test_pixel(29, 22)); show_debug_message(test_pixel(34, 25)); game_end()")}),
                  ""}});
    game::Played p = game::Play(g.Write(dir.path), {}, nullptr, 200, AddTestPixel);
    EXPECT_EQ(p.out, (std::vector<std::string>{"0000FF", "0000FF", "000000", "000000"})) << p.trace;
}

// The options chunk's show-the-cursor option decides the cursor at the start of the game.
TEST_F(Links, CursorFollowsTheShowCursorOption) {
    for (bool show : {true, false}) {
        game::Game g;
        g.Options().showCursor = show;
        g.Room("r", {{0, 0, g.Object("o", {}), ""}});
        int32_t index = 7;
        Port::Cursor* cursor = nullptr;
        game::Play(g.Write(dir.path), {}, [&](int) {
            index = GR_Window_Get_Cursor();
            cursor = Port::GetCursor();
        }, 2);
        EXPECT_EQ(index, show ? 0 : -1);
        EXPECT_EQ(cursor != nullptr, show);
    }
}

// ---------------------------------------------------------------- the scripts' stream form

namespace {

// The script's own form: 800 holds the text, 400 a compressed block of the scrambled text.
void WriteScriptForm(CStream* s, int32_t version, const char* text) {
    s->WriteInt(version);
    if (version == 800) {
        s->WriteString(text);
        return;
    }
    CStream plain;
    plain.WriteString(text);
    uint8_t table[256];
    ASSERT_TRUE(Stream_BuildScrambleTable(kScriptSourceSeed, kStreamScrambleScheme, table));
    for (int64_t i = 0; i < plain.GetSize(); ++i) plain.GetBuffer()[i] = table[plain.GetBuffer()[i]];
    s->WriteCompressed(&plain);
}

void WriteSlot(CStream* s, const char* name, int32_t version, const char* text) {
    s->WriteBool(name != nullptr);
    if (!name) return;
    s->WriteString(name);
    WriteScriptForm(s, version, text);
}

}  // namespace

TEST(ScriptStreamForm, BothTableVersionsGiveTheScriptsAndTheirText) {
    for (int32_t tableVersion : {400, 800}) {
        CStream s;
        s.WriteInt(tableVersion);
        s.WriteInt(3);
        const struct {
            const char* name;
            int32_t version;
            const char* text;
        } slots[] = {{nullptr, 0, nullptr}, {"plain", 800, "x = 1"}, {"hidden", 400, "return argument0 * 2"}};
        for (const auto& slot : slots) {
            if (tableVersion == 400) {
                WriteSlot(&s, slot.name, slot.version, slot.text);
                continue;
            }
            CStream block;
            WriteSlot(&block, slot.name, slot.version, slot.text);
            s.WriteCompressed(&block);
        }
        s.SetPosition(0);
        ASSERT_TRUE(Script_ReadAllFromStream(&s)) << tableVersion;
        ASSERT_EQ(Script_Count(), 3);
        EXPECT_FALSE(Script_Exists(0));
        EXPECT_STREQ(Script_GetName(1), "plain");
        EXPECT_EQ(Script_Get(1)->GetText(), "x = 1");
        EXPECT_EQ(Script_Get(2)->GetText(), "return argument0 * 2");
        // The text taken from the scrambled block is what compiles.
        EXPECT_TRUE(Script_Get(2)->Compile(false));
        Script_Clear();
    }
}

TEST(ScriptStreamForm, UnknownVersionsAndDamagedSlotsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(CStream&)> write;
    };
    const std::vector<Case> cases = {
        {"table version", [](CStream& s) { s.WriteInt(500); s.WriteInt(0); }},
        {"script version", [](CStream& s) { s.WriteInt(400); s.WriteInt(1); WriteSlot(&s, "a", 300, "x"); }},
        {"count beyond the data", [](CStream& s) { s.WriteInt(400); s.WriteInt(1000000); }},
        {"name cut short", [](CStream& s) { s.WriteInt(400); s.WriteInt(1); s.WriteBool(true); s.WriteInt(50); }},
        {"slot block not compressed", [](CStream& s) { s.WriteInt(800); s.WriteInt(1); s.WriteInt(4); s.WriteInt(1); }},
    };
    for (const Case& c : cases) {
        CStream s;
        c.write(s);
        s.SetPosition(0);
        EXPECT_FALSE(Script_ReadAllFromStream(&s)) << c.what;
        Script_Clear();
    }
}

// ---------------------------------------------------------------- the install step

// The player's one install step, run from nothing: every seam it keeps (the input state's
// services of the drawing and window layers) is set.
TEST(InstallStep, LeavesNoSeamThePlayerNeedsUnset) {
    VM_Hooks() = VMHooks{};
    Game_Install();

    const IO_Services& io = IO_GetServices();
    const std::vector<std::pair<const char*, bool>> input = {
        {"getCursorPos", io.getCursorPos != nullptr},   {"getGameSize", io.getGameSize != nullptr},
        {"getBackBufferSize", io.getBackBufferSize != nullptr}, {"findConstant", io.findConstant != nullptr},
        {"allocVertices", io.allocVertices != nullptr}};
    for (const auto& [name, set] : input) EXPECT_TRUE(set) << name;
}
