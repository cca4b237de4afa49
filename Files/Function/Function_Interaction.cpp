// The built-ins through which game code talks to the player: splash settings, messages,
// questions, text and number input, file dialogs, the high-score table, and the keyboard,
// mouse and joystick queries. Keys that game code "presses" go into the player's own message
// queue, never to the rest of the desktop.
#include "Files/Function/Function_Interaction.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"
#include "Files/Base/UTF8.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_HighScore.h"
#include "Files/Function/InputQuery.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_GameState.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Port/Input/Input.h"
#include "Port/Window/Window.h"

namespace {

using Args = ScriptValue*;

// Reads the numeric field without looking at the argument's kind, so a built-in that also accepts
// strings, such as F_GetInteger, tests the kind before it calls this.
inline int32_t Int(const ScriptValue* a, int i) { return Real_ToInt(a[i].val); }
// Truth goes through the integer conversion here, so a negative value counts as false and
// Real_ToInt decides what a fraction gives. The built-ins that compare val with 0.5 themselves
// follow their own threshold.
inline bool Bool(const ScriptValue* a, int i) { return Int(a, i) > 0; }
inline void Real(ScriptValue* r, double d) { ScriptValue_SetReal(r, d); }
// A string argument's text, null for reals.
inline const char* Text(const ScriptValue* a, int i) { return ScriptValue_IsString(&a[i]) ? a[i].str : nullptr; }

// ---- settings nothing reads (splash screens, the table display) --------------------------------
struct Settings {
    std::string splashCaption;
    // Tells a caption that was given, even an empty one, from an argument that carried no text.
    // The string alone can't show this, since both cases leave it empty.
    bool hasSplashCaption = false;
    bool fullscreen = false, border = true, adapt = true, top = false, main = true, cursor = true;
    bool interrupt = false, stopKey = true, stopMouse = true;
    int32_t width = 0, height = 0, colour = 0;
    double scale = 0;
    bool dbclick = true;
    int32_t hsBackground = -1;
    bool hsBorder = true;
    int32_t hsBack = 0xF0FBFF, hsNew = 255, hsOther = 0;
    std::string hsFont = "Times New Roman", hsCaption = "Top Ten Players", hsHint = "press <Escape> to close";
    int32_t hsFontSize = 12;
    // The id of the last login request. F_GetLoginAsync raises it before use, so the first request
    // gets 1.
    int32_t loginCounter = 0;
};
Settings g_set;

// Title for the question and input boxes: the caption of the player's window, or an empty text
// while there is no window. It returns a string by value, so callers keep it in a local for as
// long as they use its c_str().
std::string Caption() {
    return g_MainWindow.window ? Port::GetWindowText(g_MainWindow.window) : std::string();
}

// Handles the messages waiting in the player's queue. Code that clears or polls input calls this
// first, so that it works on the current input and not on what it was before those messages.
void Pump() { ProcessMessages(); }

// Gives every built-in the one signature that the registration table expects. The two instance
// parameters have no name, so a body written with this macro works only from r, argc and a.
#define ROUTINE(name) void name(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)
// Marks the three named parameters as used so that bodies which ignore some of them compile
// without warnings. It has no effect at run time, also where the body does use them.
#define UNUSED (void)r, (void)argc, (void)a

// ---- splash -----------------------------------------------------------------------------
ROUTINE(F_SplashCaption) {
    UNUSED;
    // Text gives null for a real, so a numeric argument records "no caption" and empties the
    // stored one.
    g_set.hasSplashCaption = Text(a, 0) != nullptr;
    g_set.splashCaption = Text(a, 0) ? Text(a, 0) : "";
}
// Stamps out one setter per flag; field is the Settings member that receives the argument's truth
// value. A setter writes no result.
#define SPLASH_BOOL(fn, field) \
    ROUTINE(fn) { UNUSED; g_set.field = Bool(a, 0); }
SPLASH_BOOL(F_SplashFullscreen, fullscreen)
SPLASH_BOOL(F_SplashBorder, border)
SPLASH_BOOL(F_SplashAdapt, adapt)
SPLASH_BOOL(F_SplashTop, top)
SPLASH_BOOL(F_SplashMain, main)
SPLASH_BOOL(F_SplashCursor, cursor)
SPLASH_BOOL(F_SplashInterrupt, interrupt)
SPLASH_BOOL(F_SplashStopKey, stopKey)
SPLASH_BOOL(F_SplashStopMouse, stopMouse)
ROUTINE(F_SplashSize) { UNUSED; g_set.width = Int(a, 0); g_set.height = Int(a, 1); }
ROUTINE(F_SplashColour) { UNUSED; g_set.colour = Int(a, 0); }
// Kept as the real it is, where the sizes and the colour are converted to integers.
ROUTINE(F_SplashScale) { UNUSED; g_set.scale = a[0].val; }
// The player has no splash window: every show succeeds at once and only clears the input.
ROUTINE(F_SplashShow) { UNUSED; IO_Clear(); }
}  // namespace

// Writes both flags as opposites, as F_ShowSplash3 and F_ShowText do. The script setters for
// fullscreen and main change one flag each, so the pair is not opposite at all times.
void Splash_SetWindowMode(bool fullscreen) {
    g_set.fullscreen = fullscreen;
    g_set.main = !fullscreen;
}

bool Splash_ShowVideo(const char*, bool) { return true; }

namespace {
// Serves both show_image and show_video. Of the three arguments only the second, the full-screen
// choice, has an effect.
ROUTINE(F_ShowSplash3) {
    UNUSED;
    g_set.fullscreen = Bool(a, 1);
    g_set.main = !g_set.fullscreen;
    IO_Clear();
}
// Works like F_ShowSplash3 but also records the colour from the third argument. The first and
// fourth arguments are not read.
ROUTINE(F_ShowText) {
    UNUSED;
    g_set.fullscreen = Bool(a, 1);
    g_set.main = !g_set.fullscreen;
    g_set.colour = Int(a, 2);
    IO_Clear();
}

// ---- messages and questions -------------------------------------------------------------------
ROUTINE(F_ShowMessage) {
    UNUSED;
    // The result is set before anything can return, so a string argument without data still
    // answers 1, though it shows no box.
    Real(r, 1);
    std::string text;
    if (ScriptValue_IsString(&a[0])) {
        if (!a[0].str) return;
        // The caller's text stays as it is; the box shows a converted copy.
        char* converted = nullptr;
        // The conversion hands back a buffer that this function must release. text takes its own
        // copy first, so the buffer can go at once, and a conversion that leaves the pointer null
        // shows an empty message.
        String_ConvertHashNewlines(a[0].str, &converted);
        text = converted ? converted : "";
        MEM_FREE(converted);
    } else {
        char buf[64];
        const double d = a[0].val;
        // Whole numbers that fit 32 bits print without decimals, others with two: 3 shows "3", 3.5
        // shows "3.50" and 3000000000 shows "3000000000.00". The range test has to come before the
        // cast to int32_t, which is undefined for values outside it. NaN fails the first
        // comparison and takes the second format, and very long numbers are cut to fit the buffer.
        if (d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0)
            std::snprintf(buf, 63, "%d", static_cast<int32_t>(d));
        else
            std::snprintf(buf, 63, "%.2f", d);
        text = buf;
    }
    Message_Show(text.c_str());
    // Clears the input once the box is gone, so that the key or click that answered it is not also
    // taken as input by the game. The other dialogs end the same way.
    IO_Clear();
}

ROUTINE(F_ShowQuestion) {
    UNUSED;
    const std::string title = Caption();
    // A question that is not a string is still asked, with an empty text; unlike show_message,
    // numbers are not formatted here.
    const char* text = ScriptValue_IsString(&a[0]) ? ScriptValue_Text(&a[0]) : "";
    Real(r, InputQuery_Question(title.c_str(), text) ? 1 : 0);
    IO_Clear();
}

ROUTINE(F_ShowError) {
    UNUSED;
    // Any second argument from 0.5 up passes true to the reporter. A message that is not a string
    // is reported as an empty text.
    Code_Error_ReportRuntime(ScriptValue_IsString(&a[0]) ? ScriptValue_Text(&a[0]) : "", a[1].val >= 0.5);
}

ROUTINE(F_GetString) {
    UNUSED;
    // The empty result set here is what the game gets when the default is a string without data,
    // since the function then returns before asking.
    ScriptValue_SetString(r, "");
    std::string text;
    if (ScriptValue_IsString(&a[0])) { /* the prompt */ }
    if (ScriptValue_IsString(&a[1])) {
        if (!a[1].str) return;
        text = a[1].str;
    } else {
        char buf[64];
        // A numeric default always shows two decimals, so 5 is offered as "5.00".
        std::snprintf(buf, sizeof buf, "%.2f", a[1].val);
        text = buf;
    }
    const std::string title = Caption();
    // text goes in as the default and comes back as the answer. The call's own return value is not
    // looked at, so whatever text holds afterwards becomes the result.
    InputQuery_Ask(title.c_str(), ScriptValue_IsString(&a[0]) ? ScriptValue_Text(&a[0]) : "", &text);
    ScriptValue_SetString(r, text.c_str());
    IO_Clear();
}

ROUTINE(F_GetInteger) {
    UNUSED;
    std::string text;
    if (ScriptValue_IsString(&a[1])) {
        if (!a[1].str) return;
        text = a[1].str;
    } else {
        const int32_t v = Int(a, 1);
        Real(r, v);
        // The default is shown as a plain integer, so 7 appears as "7" where get_string would
        // offer "7.00".
        text = std::to_string(v);
    }
    const std::string title = Caption();
    InputQuery_Ask(title.c_str(), ScriptValue_IsString(&a[0]) ? ScriptValue_Text(&a[0]) : "", &text);
    // The answer is parsed as a real and not rounded here, so any fraction that Real_FromText
    // yields reaches the game.
    Real(r, Real_FromText(text.c_str()));
    IO_Clear();
}

// One login at a time: a new one waits until the answer of the last was handed to the game.
ROUTINE(F_GetLoginAsync) {
    UNUSED;
    // Tested before the counter moves, so a refused request uses up no id. It returns without
    // writing r.
    if (InputQuery_LoginState()->status != 0) return;
    const int32_t id = ++g_set.loginCounter;
    // The same id goes to the login box and back to the game, which ties a later answer to this
    // request. Arguments that are not strings become empty texts.
    InputQuery_LoginOpen(Text(a, 0) ? Text(a, 0) : "", Text(a, 1) ? Text(a, 1) : "", id);
    Real(r, id);
}

// ---- file dialogs -----------------------------------------------------------------------------
// Only a call with every argument a string opens a dialog. A chosen path joins the list of paths
// game code may then read (open) or write (save).
void FileDialog(ScriptValue* r, int argc, Args a, int want, bool save) {
    // The empty string is the answer for a cancelled dialog, a wrong argument count and a
    // non-string argument alike; only a chosen path replaces it.
    ScriptValue_SetString(r, "");
    // The count is checked before the kinds. This is also what makes a[2] and a[3] valid below,
    // because they are read only when want is 4 and argc equals it.
    bool all = argc == want;
    for (int i = 0; all && i < argc; ++i) all = ScriptValue_IsString(&a[i]);
    std::string path;
    if (all) {
        const char* dir = want == 4 ? ScriptValue_Text(&a[2]) : nullptr;
        const char* title = want == 4 ? ScriptValue_Text(&a[3]) : nullptr;
        const bool chosen = save ? FileDialog_Save(ScriptValue_Text(&a[0]), ScriptValue_Text(&a[1]), dir, title, &path)
                                 : FileDialog_Open(ScriptValue_Text(&a[0]), ScriptValue_Text(&a[1]), dir, title, &path);
        if (chosen) {
            // The path is registered before the game receives it, so that the game can use it at
            // once. An open dialog grants reading only and a save dialog writing only, each
            // through its own list.
            if (save) LoadSave_AddSaveListPath(path.c_str());
            else LoadSave_AddOpenListPath(path.c_str());
            ScriptValue_SetString(r, path.c_str());
        }
    }
    // Runs also when no dialog was opened, so even a refused call clears the input.
    IO_Clear();
}
// The number is the argument count that FileDialog insists on, 2 for the plain forms and 4 for
// those with a directory and a title. It has to match the row in the table below.
ROUTINE(F_GetOpen) { FileDialog(r, argc, a, 2, false); }
ROUTINE(F_GetSave) { FileDialog(r, argc, a, 2, true); }
ROUTINE(F_GetOpenExt) { FileDialog(r, argc, a, 4, false); }
ROUTINE(F_GetSaveExt) { FileDialog(r, argc, a, 4, true); }

// ---- what the player does not offer -------------------------------------------------------------
template <const char* kText, int kResult, bool kClears, bool kString>
void NotOffered(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    // The text goes through "%s" so that it is printed as it stands, even if it should contain a
    // percent sign.
    g_pConsole->Output("%s", kText);
    // With kString the answer is the empty string and kResult has no effect; otherwise kResult is
    // the number the game sees.
    if (kString) ScriptValue_SetString(r, "");
    else Real(r, kResult);
    if (kClears) IO_Clear();
}
// These texts are named arrays because a template argument may point to an object with static
// storage but not to a string literal. They are printed word for word, so any change to one
// changes the console output.
constexpr char kShowInfo[] = "show_info(str) not supported\n";
constexpr char kLoadInfo[] = "load_info(str) not supported\n";
constexpr char kMessageExt[] = "show_message_ext(str,but1,but2,but3) not impleneted\n";
constexpr char kBackground[] = "message_background(back) not impleneted\n";
constexpr char kButton[] = "message_button(spr) not impleneted\n";
constexpr char kTextFont[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char kButtonFont[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char kInputFont[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char kAlpha[] = "message_alpha(alpha) not impleneted\n";
constexpr char kMouseColour[] = "message_mouse_color(col) not impleneted\n";
constexpr char kInputColour[] = "message_input_color(col) not impleneted\n";
constexpr char kPosition[] = "message_position(x,y) not impleneted\n";
constexpr char kSize[] = "message_size(w,h)not impleneted\n";
constexpr char kCaption[] = "message_caption(show,str) not impleneted\n";
constexpr char kMenu[] = "show_menu(str,default) not implemented.\n";
constexpr char kMenuPos[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char kColour[] = "get_color(def) is not implemented\n";
constexpr char kDirectory[] = "get_directory(dname) not implemented.\n";
constexpr char kDirectoryAlt[] = "get_directory_alt(capt,root) not implemented.\n";

// ---- high scores --------------------------------------------------------------------------
ROUTINE(F_HsShow) { UNUSED; IO_Clear(); }
ROUTINE(F_HsBackground) { UNUSED; g_set.hsBackground = Int(a, 0); }
ROUTINE(F_HsBorder) { UNUSED; g_set.hsBorder = a[0].val >= 0.5; }
// The name and size are stored and the third argument is ignored. The console note is printed on
// each call.
ROUTINE(F_HsFont) {
    UNUSED;
    g_set.hsFont = Text(a, 0) ? Text(a, 0) : "";
    g_set.hsFontSize = Int(a, 1);
    g_pConsole->Output("Function F_HighscoreSetFont has no implementation.\n\n");
}
ROUTINE(F_HsStrings) {
    UNUSED;
    g_set.hsCaption = Text(a, 0) ? Text(a, 0) : "";
    // The second text belongs to the score table and not to g_set. It is passed on as null when
    // the argument is no string, while the caption and the hint fall back to an empty text.
    HighScore_SetPlaceholder(Text(a, 1));
    g_set.hsHint = Text(a, 2) ? Text(a, 2) : "";
}
ROUTINE(F_HsColours) {
    UNUSED;
    g_set.hsBack = Int(a, 0);
    g_set.hsNew = Int(a, 1);
    g_set.hsOther = Int(a, 2);
}
// Takes background, border, two colours, font and size in one call. The first argument is not
// read, and hsBack keeps its value.
ROUTINE(F_HsShowExt) {
    UNUSED;
    g_set.hsBackground = Int(a, 1);
    g_set.hsBorder = a[2].val >= 0.5;
    g_set.hsNew = Int(a, 3);
    g_set.hsOther = Int(a, 4);
    g_set.hsFont = Text(a, 5) ? Text(a, 5) : "";
    g_set.hsFontSize = Int(a, 6);
    IO_Clear();
}
ROUTINE(F_HsClear) { UNUSED; HighScore_Clear(); }
ROUTINE(F_HsAdd) { UNUSED; HighScore_Add(Text(a, 0) ? Text(a, 0) : "", Int(a, 1)); }
// Enters the current score under a fixed name, without asking the player for one. The score is a
// real in the game state and is converted to an integer first.
ROUTINE(F_HsAddCurrent) {
    UNUSED;
    HighScore_Add("DEFAULT", Real_ToInt(*GameState().score));
    IO_Clear();
}
// The position is passed on as given, with no range test here, and the same goes for the name
// below.
ROUTINE(F_HsValue) { UNUSED; Real(r, HighScore_GetScore(Int(a, 0))); }
ROUTINE(F_HsName) { UNUSED; ScriptValue_SetString(r, HighScore_GetName(Int(a, 0))); }
ROUTINE(F_DrawHighscore) {
    UNUSED;
    HighScore_DrawTable(a[0].val, a[1].val, a[2].val, a[3].val);
}

// ---- keyboard -----------------------------------------------------------------------------
// 0 asks whether no key is, 1 whether any key is, other codes ask about themselves.
double KeyCheck(int32_t k, bool (*test)(int32_t)) {
    if (k == 0 || k == 1) {
        bool any = false;
        // Stops at the first key that passes, as one is enough to settle both questions.
        for (int32_t c = 0; c < kIO_KeyCount && !any; ++c) any = test(c);
        // Comparing the two truth values covers both codes: with a key down, code 1 gives true ==
        // true, so 1, and code 0 gives false == true, so 0. With no key down the two answers swap.
        return (k == 1) == any ? 1 : 0;
    }
    // The range is tested before the query, so a negative code or one from kIO_KeyCount up answers
    // 0 and never reaches test.
    return k >= 0 && k < kIO_KeyCount && test(k) ? 1 : 0;
}
ROUTINE(F_KeyCheck) { UNUSED; Real(r, KeyCheck(Int(a, 0), IO_CheckKeyDown)); }
ROUTINE(F_KeyPressed) { UNUSED; Real(r, KeyCheck(Int(a, 0), IO_CheckKeyPressed)); }
ROUTINE(F_KeyReleased) { UNUSED; Real(r, KeyCheck(Int(a, 0), IO_CheckKeyReleased)); }
// Asks the port layer directly instead of the recorded input state. It also bypasses KeyCheck, so
// codes 0 and 1 have no special meaning here.
ROUTINE(F_KeyDirect) { UNUSED; Real(r, Port::GetAsyncKeyState(Int(a, 0)) ? 1 : 0); }
ROUTINE(F_GetNumLock) { UNUSED; Real(r, Port::GetNumLock() ? 1 : 0); }

// A simulated key travels the player's own queue as the window's key message.
void PostKey(int32_t k, bool up) {
    // Without a window there is no queue to post to, and the key is dropped silently.
    if (!g_MainWindow.window) return;
    // The low word is the repeat count, 1. A key-up message also carries bits 30 and 31, which say
    // that the key was down before and is now being released.
    const uint32_t lp = up ? 0xC0000001u : 1u;
    // The code is cut to one byte, so 300 is posted as 44. The message is posted and not handled
    // here, so its effect shows only after the queue has been processed.
    Port::PostMessage(g_MainWindow.window, up ? Port::WM_KEYUP : Port::WM_KEYDOWN, static_cast<uintptr_t>(k & 255),
                      static_cast<intptr_t>(lp));
}
ROUTINE(F_SetNumLock) {
    UNUSED;
    const bool wanted = a[0].val >= 0.5;
    // The port offers a toggle and no direct setter, so the state is compared first; toggling
    // without the test would switch off a lock that is already on. The key-down and key-up
    // messages then follow in the order of a real keystroke.
    if (wanted != Port::GetNumLock()) {
        Port::ToggleNumLock();
        PostKey(Port::VK_NUMLOCK, false);
        PostKey(Port::VK_NUMLOCK, true);
    }
}
// Posts only the down half of a keystroke. The up half comes from a separate keyboard_key_release
// call.
ROUTINE(F_KeyPress) { UNUSED; PostKey(Int(a, 0), false); }
ROUTINE(F_KeyRelease) { UNUSED; PostKey(Int(a, 0), true); }
ROUTINE(F_SetMap) { UNUSED; IO_SetKeyMap(Int(a, 0), Int(a, 1)); }
ROUTINE(F_GetMap) { UNUSED; Real(r, IO_GetKeyMap(Int(a, 0))); }
// Resets the whole map at once; there is no call to undo the mapping of a single key.
ROUTINE(F_UnsetMap) { UNUSED; IO_ResetKeyMap(); }
// Waiting messages are handled before the key is cleared. In the other order a key-down still in
// the queue would set the key again right after the clear. io_clear and mouse_clear keep the same
// order.
ROUTINE(F_KeyClear) { UNUSED; Pump(); IO_ClearKey(Int(a, 0)); }
ROUTINE(F_IoClear) { UNUSED; Pump(); IO_Clear(); }
// Lets a game inside a long loop take in new input without leaving the loop; nothing is cleared.
ROUTINE(F_IoHandle) { UNUSED; Pump(); }

// The waits keep the window answering; they also end when the window closes or the player is
// told to quit, so a game cannot hang there.
template <int32_t (*kArrived)()>
void WaitFor() {
    // Handles the queue once before the first test, so input that is already waiting there ends
    // the wait without any sleep.
    Pump();
    while (kArrived() == 0 && run_flag && MainWindow_Exists()) {
        // The pause keeps the loop from using the processor at full rate. The queue is processed
        // after it, so each test sees the input that came in meanwhile.
        Timing_Sleep(50000);
        Pump();
    }
}
ROUTINE(F_KeyWait) {
    UNUSED;
    // Forgets the last key first, because WaitFor ends as soon as the getter is not 0 and a key
    // from before the call would satisfy it at once. F_MouseWait does the same for the button.
    IO_SetKeyboardLastKey(0);
    WaitFor<IO_GetPendingKeyboardLastKey>();
}
ROUTINE(F_MouseWait) {
    UNUSED;
    IO_ForgetMouseLastButton();
    WaitFor<IO_GetPendingMouseLastButton>();
}

// ---- mouse --------------------------------------------------------------------------------
ROUTINE(F_MouseCheck) { UNUSED; Real(r, Interaction_MouseCheck(Int(a, 0), 0)); }
ROUTINE(F_MousePressed) { UNUSED; Real(r, Interaction_MouseCheckPressed(Int(a, 0), 0)); }
ROUTINE(F_MouseReleased) { UNUSED; Real(r, Interaction_MouseCheckReleased(Int(a, 0), 0)); }
ROUTINE(F_WheelUp) { UNUSED; Real(r, IO_CheckWheelUp(0) ? 1 : 0); }
ROUTINE(F_WheelDown) { UNUSED; Real(r, IO_CheckWheelDown(0) ? 1 : 0); }
ROUTINE(F_MouseClear) { UNUSED; Pump(); IO_ClearMouseButton(Int(a, 0), 0); }
ROUTINE(F_DbClick) {
    UNUSED;
    if (argc == 1 && !ScriptValue_IsString(&a[0])) g_set.dbclick = a[0].val > 0.5;
}

// ---- joysticks ----------------------------------------------------------------------------
// 2 picks the second joystick, every other id the first.
int32_t Stick(const ScriptValue* a) { return a[0].val == 2.0 ? 1 : 0; }

ROUTINE(F_JoyExists) {
    UNUSED;
    PortJoystickState s;
    // The state itself is not used; that it could be read is the answer.
    Real(r, Port_Input_GetJoystick(Stick(a), &s) ? 1 : 0);
}
ROUTINE(F_JoyDirection) {
    UNUSED;
    PortJoystickState s;
    // A joystick that can't be read answers 101, the same value as a centred stick.
    if (!Port_Input_GetJoystick(Stick(a), &s)) return Real(r, 101);
    // The answers follow the numeric keypad codes 97 to 105: row picks 6, 3 or 0 from top to
    // bottom and column adds 97, 98 or 99 from left to right. At x 50000 and y 10000 this gives 6
    // + 99 = 105, up and right. The limits 20000 and 44000 themselves still count as the middle.
    const int row = s.y < 20000 ? 6 : s.y <= 44000 ? 3 : 0;
    const int column = s.x < 20000 ? 97 : s.x > 44000 ? 99 : 98;
    Real(r, row + column);
}
ROUTINE(F_JoyName) {
    UNUSED;
    PortJoystickCaps c;
    ScriptValue_SetString(r, Port_Input_GetJoystickCaps(Stick(a), &c) ? c.name : "");
}
ROUTINE(F_JoyAxes) {
    UNUSED;
    PortJoystickCaps c;
    Real(r, Port_Input_GetJoystickCaps(Stick(a), &c) ? c.axes : 0);
}
ROUTINE(F_JoyButtons) {
    UNUSED;
    PortJoystickCaps c;
    Real(r, Port_Input_GetJoystickCaps(Stick(a), &c) ? c.buttons : 0);
}
ROUTINE(F_JoyHasPov) {
    UNUSED;
    PortJoystickCaps c;
    // hasPov is read only when the call succeeded, since c is not initialised before it.
    Real(r, Port_Input_GetJoystickCaps(Stick(a), &c) && c.hasPov ? 1 : 0);
}
ROUTINE(F_JoyButton) {
    UNUSED;
    PortJoystickState s;
    const int32_t n = Int(a, 1);
    // The range keeps the shift below between 0 and 31. For other numbers, or when the joystick
    // can't be read, r stays as it was passed in.
    if (n < 1 || n > 32 || !Port_Input_GetJoystick(Stick(a), &s)) return;
    // Button 1 is the lowest bit: a mask of 5, binary 101, has buttons 1 and 3 down.
    Real(r, (s.buttons >> (n - 1)) & 1u);
}
template <int kAxis>
void JoyAxis(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    PortJoystickState s;
    if (!Port_Input_GetJoystick(Stick(a), &s)) return Real(r, 0);
    // Maps the raw position so that 0 gives -1, 32767 gives 0 and 65534 gives 1; a raw 65535 ends
    // slightly above 1. A joystick that can't be read answers 0, the centre.
    Real(r, static_cast<float>(s.axes[kAxis]) / 32767.0 - 1.0);
}
ROUTINE(F_JoyPov) {
    UNUSED;
    PortJoystickState s;
    if (!Port_Input_GetJoystick(Stick(a), &s)) return Real(r, -1);
    // The raw value is in hundredths of a degree and the division drops the remainder, so 4500 and
    // 4599 both give 45. A raw 65535, the usual mark of a centred hat, gives 655, which the next
    // line turns into -1.
    const uint32_t degrees = s.pov / 100;
    Real(r, degrees > 360 ? -1.0 : static_cast<double>(degrees));
}

}  // namespace

// -1 any button, 0 no button, 1..3 that button, others never.
static double MouseCheck(int32_t button, int32_t device, bool (*test)(int32_t, int32_t)) {
    if (button == -1 || button == 0) {
        bool any = false;
        for (int32_t b = 1; b <= 3 && !any; ++b) any = test(b, device);
        // With button 0 and nothing down this compares false with false and answers 1; with button
        // -1 it compares true with false and answers 0.
        return (button == -1) == any ? 1 : 0;
    }
    return button >= 1 && button <= 3 && test(button, device) ? 1 : 0;
}
double Interaction_MouseCheck(int32_t button, int32_t device) { return MouseCheck(button, device, IO_CheckMouseDown); }
double Interaction_MouseCheckPressed(int32_t button, int32_t device) {
    return MouseCheck(button, device, IO_CheckMousePressed);
}
double Interaction_MouseCheckReleased(int32_t button, int32_t device) {
    return MouseCheck(button, device, IO_CheckMouseReleased);
}

// Each row gives the script name, the function and its argument count. Bodies such as F_SplashSize
// read a[0] and a[1] without looking at argc, so a body and the count in its row have to change
// together. Several names may share one function, as the three splash_show rows do.
void InitInteractionFunctions() {
    static const BuiltinEntry kTable[] = {
        {"splash_set_caption", F_SplashCaption, 1},
        {"splash_set_fullscreen", F_SplashFullscreen, 1},
        {"splash_set_border", F_SplashBorder, 1},
        {"splash_set_size", F_SplashSize, 2},
        {"splash_set_adapt", F_SplashAdapt, 1},
        {"splash_set_top", F_SplashTop, 1},
        {"splash_set_color", F_SplashColour, 1},
        {"splash_set_main", F_SplashMain, 1},
        {"splash_set_scale", F_SplashScale, 1},
        {"splash_set_cursor", F_SplashCursor, 1},
        {"splash_set_interrupt", F_SplashInterrupt, 1},
        {"splash_set_stop_key", F_SplashStopKey, 1},
        {"splash_set_stop_mouse", F_SplashStopMouse, 1},
        {"splash_show_video", F_SplashShow, 2},
        {"splash_show_image", F_SplashShow, 2},
        {"splash_show_text", F_SplashShow, 2},
        {"show_image", F_ShowSplash3, 3},
        {"show_video", F_ShowSplash3, 3},
        {"show_text", F_ShowText, 4},
        {"show_message", F_ShowMessage, 1},
        {"show_question", F_ShowQuestion, 1},
        {"show_error", F_ShowError, 2},
        {"show_info", NotOffered<kShowInfo, 0, true, false>, 0},
        {"load_info", NotOffered<kLoadInfo, 0, false, false>, 1},
        {"highscore_show", F_HsShow, 1},
        {"highscore_set_background", F_HsBackground, 1},
        {"highscore_set_border", F_HsBorder, 1},
        {"highscore_set_font", F_HsFont, 3},
        {"highscore_set_strings", F_HsStrings, 3},
        {"highscore_set_colors", F_HsColours, 3},
        {"highscore_show_ext", F_HsShowExt, 7},
        {"highscore_clear", F_HsClear, 0},
        {"highscore_add", F_HsAdd, 2},
        {"highscore_add_current", F_HsAddCurrent, 0},
        {"highscore_value", F_HsValue, 1},
        {"highscore_name", F_HsName, 1},
        {"draw_highscore", F_DrawHighscore, 4},
        {"show_message_ext", NotOffered<kMessageExt, 1, true, false>, 4},
        {"message_background", NotOffered<kBackground, 0, false, false>, 1},
        {"message_button", NotOffered<kButton, 0, false, false>, 1},
        {"message_alpha", NotOffered<kAlpha, 0, false, false>, 1},
        {"message_text_font", NotOffered<kTextFont, 0, false, false>, 4},
        {"message_button_font", NotOffered<kButtonFont, 0, false, false>, 4},
        {"message_input_font", NotOffered<kInputFont, 0, false, false>, 4},
        {"message_mouse_color", NotOffered<kMouseColour, 0, false, false>, 1},
        {"message_input_color", NotOffered<kInputColour, 0, false, false>, 1},
        {"message_position", NotOffered<kPosition, 0, false, false>, 2},
        {"message_size", NotOffered<kSize, 0, false, false>, 2},
        {"message_caption", NotOffered<kCaption, 0, false, false>, 2},
        {"show_menu", NotOffered<kMenu, 0, true, false>, 2},
        {"show_menu_pos", NotOffered<kMenuPos, 0, true, false>, 4},
        {"get_integer", F_GetInteger, 2},
        {"get_string", F_GetString, 2},
        {"get_login_async", F_GetLoginAsync, 2},
        {"get_color", NotOffered<kColour, 0, true, false>, 1},
        {"get_open_filename", F_GetOpen, 2},
        {"get_save_filename", F_GetSave, 2},
        {"get_open_filename_ext", F_GetOpenExt, 4},
        {"get_save_filename_ext", F_GetSaveExt, 4},
        {"get_directory", NotOffered<kDirectory, 0, true, true>, 1},
        {"get_directory_alt", NotOffered<kDirectoryAlt, 0, true, true>, 2},
        {"keyboard_get_numlock", F_GetNumLock, 0},
        {"keyboard_set_numlock", F_SetNumLock, 1},
        {"keyboard_key_press", F_KeyPress, 1},
        {"keyboard_key_release", F_KeyRelease, 1},
        {"keyboard_set_map", F_SetMap, 2},
        {"keyboard_get_map", F_GetMap, 1},
        {"keyboard_unset_map", F_UnsetMap, 0},
        {"keyboard_check", F_KeyCheck, 1},
        {"keyboard_check_pressed", F_KeyPressed, 1},
        {"keyboard_check_released", F_KeyReleased, 1},
        {"keyboard_check_direct", F_KeyDirect, 1},
        {"mouse_check_button", F_MouseCheck, 1},
        {"mouse_check_button_pressed", F_MousePressed, 1},
        {"mouse_check_button_released", F_MouseReleased, 1},
        {"mouse_wheel_up", F_WheelUp, 0},
        {"mouse_wheel_down", F_WheelDown, 0},
        {"joystick_exists", F_JoyExists, 1},
        {"joystick_direction", F_JoyDirection, 1},
        {"joystick_name", F_JoyName, 1},
        {"joystick_axes", F_JoyAxes, 1},
        {"joystick_buttons", F_JoyButtons, 1},
        {"joystick_has_pov", F_JoyHasPov, 1},
        {"joystick_check_button", F_JoyButton, 2},
        {"joystick_xpos", JoyAxis<0>, 1},
        {"joystick_ypos", JoyAxis<1>, 1},
        {"joystick_zpos", JoyAxis<2>, 1},
        {"joystick_rpos", JoyAxis<3>, 1},
        {"joystick_upos", JoyAxis<4>, 1},
        {"joystick_vpos", JoyAxis<5>, 1},
        {"joystick_pov", F_JoyPov, 1},
        {"keyboard_clear", F_KeyClear, 1},
        {"mouse_clear", F_MouseClear, 1},
        {"io_clear", F_IoClear, 0},
        {"io_handle", F_IoHandle, 0},
        {"device_mouse_dbclick_enable", F_DbClick, 0},
        {"keyboard_wait", F_KeyWait, 0},
        {"mouse_wait", F_MouseWait, 0},
    };
    // Stops the build when a row is lost or doubled by accident. Adding or removing one on purpose
    // means changing this number as well.
    static_assert(sizeof kTable / sizeof kTable[0] == 98);
    Code_Function_AddAll(kTable);
}

// A player started without a game file asks for one.
char* ChooseGameFile() {
    Port::InitVideo();
    std::string path;
    // A cancelled dialog answers null. The path is not added to the lists that FileDialog fills,
    // since no game code asked for it.
    if (!FileDialog_Open("All Files (*.*)|*.*", "", "", "", &path)) return nullptr;
    // The path lives in a local string, so the caller gets its own allocated copy, with one byte
    // more for the terminator, and has to release it. If the allocation fails the answer is null,
    // just as for a cancelled dialog.
    auto* copy = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(path.size()) + 1, true));
    if (copy) std::memcpy(copy, path.c_str(), path.size() + 1);
    return copy;
}
