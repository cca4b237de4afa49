// The debugger of a -debug run: the form with its menu, toolbar, watches and status labels,
// and its nine information windows (globals, instances, messages and six windows of instance
// variables). It lives on the main thread inside the message pump and the frame loop, and runs
// no game code except to evaluate the watches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Port/Ui/UiPanel.h"

class CInstance;
class IniFile;

// Command ids: the menu items and toolbar buttons send these to one handler.
enum : int {
    kDebugCmdRun = 32771,
    kDebugCmdPause = 32772,
    kDebugCmdStep = 32773,
    kDebugCmdRestart = 32774,
    kDebugCmdStop = 32775,
    kDebugCmdWatchAdd = 32776,
    kDebugCmdWatchDelete = 32777,
    kDebugCmdWatchClear = 32778,
    kDebugCmdWatchChange = 32779,
    kDebugCmdShowGlobals = 32786,
    kDebugCmdShowLocals = 32787,
    kDebugCmdShowInstances = 32788,
    kDebugCmdShowMessages = 32789,
    kDebugCmdOk = 1,      // Enter
    kDebugCmdCancel = 2,  // Escape
};

// Control ids of the form and the windows.
enum : int {
    kDebugListExpressions = 1059,
    kDebugListValues = 1060,
    kDebugLabelRoomSpeed = 1062,
    kDebugLabelInstances = 1063,
    kDebugLabelMouse = 1064,
    kDebugLabelFps = 1080,
    kDebugCheckFps = 1081,
    kDebugLabelBatches = 1082,
    kDebugLabelSwaps = 1083,
    kDebugListGlobalValues = 1008,
    kDebugListInstanceSprites = 1074,
    kDebugListInstanceIds = 1075,
    kDebugListInstanceObjects = 1076,
    kDebugListMessages = 1077,
    kDebugListLocalNames = 1078,
    kDebugListLocalValues = 1079,
};

// The information windows by record number.
enum : int {
    kDebugGlobals = 0,
    kDebugInstances = 1,
    kDebugMessages = 2,
    kDebugFirstLocals = 3,
    kDebugLastLocals = 8,
    kDebugWindowRecords = 10,  // record 9 is never made
};

constexpr int kDebugFocusNone = -2, kDebugFocusForm = -1;

// The Messages window keeps this many of the newest lines.
constexpr size_t kDebugMessageRows = 2000;

struct DebugWatch {
    DebugWatch* prev = nullptr;
    DebugWatch* next = nullptr;
    std::string expression;
    std::string value;
    bool hasValue = false;
};

class CDebugForm;

class CDebugInfoWindow {
public:
    int32_t saved[4] = {0, 0, 0, 0};  // left, top, right, bottom from "Debug.ini"
    int32_t rect[4] = {0, 0, 0, 0};   // as last placed
    int32_t listCount = 0;
    int32_t listIds[3] = {0, 0, 0};
    char section[256] = {};
    UiPanel* handle = nullptr;
    UiPanelModel model;
    int32_t instanceId = -1;
    int32_t selected = -1;
    uint8_t visible = 0, dirty = 0, multiSelect = 0;
    uint8_t made = 0;  // the record was set up by the form
    int32_t record = -1;

    void Show();
    void Hide();
    void LoadSettings(const IniFile* ini);
    void SaveSettings(IniFile* ini) const;
    // Mouse-wheel delta: the selection moves one row (down for a negative delta).
    void Wheel(int32_t delta);
    // The window shows the instance (null: none) and is refilled.
    void SetInstance(CInstance* inst);
    // The user picked a row, or double-clicked one.
    void SelectRow(int32_t row);
    void DoubleClick(int32_t row);
    void MakeSelectionVisible();
    int32_t Rows() const { return model.lists.empty() ? 0 : static_cast<int32_t>(model.lists[0].rows.size()); }
};

class CDebugForm {
public:
    CDebugForm();
    ~CDebugForm();  // tears down when that has not been done
    // Resumes a paused game, writes "Debug.ini" and destroys the windows.
    void Teardown();
    CDebugForm(const CDebugForm&) = delete;
    CDebugForm& operator=(const CDebugForm&) = delete;

    void Create();
    void Refresh();
    void Show(bool show);
    // The one command handler of the menu, the toolbar and the test seam.
    void Command(int id);
    // Key-down and wheel rules. focus tells which of the debugger's windows has the keyboard
    // focus: kDebugFocusNone, kDebugFocusForm or a window record. message is WM_KEYDOWN or
    // WM_MOUSEWHEEL.
    void PreprocessMessage(uint32_t message, int32_t key, bool ctrl, bool repeat, int32_t wheel, int focus);
    CDebugInfoWindow* LocalsWindowFor(const CInstance* inst);

    // Watches.
    void AddWatch(const std::string& expression);
    void DeleteSelectedWatch();
    void ClearWatches();
    void EvaluateWatches();
    void RewriteWatchLists();
    DebugWatch* WatchAt(int32_t row) const;
    int32_t WatchCount() const;
    void WheelWatches(int32_t delta);

    void LoadSettings();
    void SaveSettings();
    void UpdateMouseOver();
    // Draws every shown window and handles what the user did in them.
    void Pump();
    // What the user did in the form (window null) or in one of its windows.
    void HandleEvent(CDebugInfoWindow* window, const UiPanelEvent& e);

    DebugWatch* first = nullptr;
    DebugWatch* last = nullptr;
    UiPanel* handle = nullptr;
    UiPanelModel model;
    CDebugInfoWindow windows[kDebugWindowRecords];
    uint8_t settingsLoaded = 0;
    uint8_t formVisible = 0;
    CInstance* dummy = nullptr;
    IniFile* settings = nullptr;
    bool placeholderRow = true;  // list 1059 holds "Expressions" until the first rewrite
    bool retired = false;        // torn down while one of its handlers was still running
    bool tornDown = false;
};

// The form of this run, null outside debug mode or before the game started.
extern CDebugForm* g_DebugForm;

// The text form of a script value; false when there is none (a string without text).
bool Debug_ValueText(std::string* holder, const ScriptValue* value);
// The length in bytes of the first n characters of a UTF-8 text (the lists count characters).
size_t Debug_CharsPrefix(const char* text, size_t length, size_t n);
// Sets a list row, touching it only when its text changed; a row past the end is appended.
void Debug_SetListRow(UiListColumn* list, int32_t row, const char* text, size_t length);
// Keeps only the first `count` rows.
void Debug_TrimRows(UiListColumn* list, size_t count);

// What StartGame, EndGame, the game step, the frame loop, the pump and the error sink call.
void Debug_StartGame();
void Debug_EndGame();
void Debug_Refresh();
void Debug_ShowForm(bool show);
void Debug_Pump();
void Debug_PreprocessKey(uint32_t message, int32_t key, bool ctrl, bool repeat, int32_t wheel);
// The test seam of the commands: the same handler the menu and the toolbar reach.
void Debug_Command(int id);

// Information windows.
void Debug_AddMessage(const char* text);
void Debug_InsertMessage(const char* text);
std::string Debug_MessagesText();  // what Ctrl+C puts on the clipboard
void Debug_CopyMessages();
void Debug_FillGlobals(CDebugInfoWindow* window);
void Debug_FillInstances(CDebugInfoWindow* window);
void Debug_FillLocals(CDebugInfoWindow* window);
void Debug_ShowLocalsFor(const char* text, CDebugInfoWindow* window);
// The built-in names the Globals and Locals windows list first.
extern const char* const kDebugGlobalNames[24];
extern const char* const kDebugLocalNames[49];
// Sets up the nine window records of a form (and their panels when a display is there).
void Debug_CreateInfoWindows(CDebugForm* form);
// Places a window without a saved rectangle beside the game, clear of the form and the other
// shown windows as far as the screen allows.
void Debug_PlaceWindow(CDebugInfoWindow* window);

// Placing a window of width x height on the screen: the position that covers least of the
// rectangles to avoid, the first of which (the game's window) weighs more than all the rest.
struct DebugRect {
    int left, top, right, bottom;
};
void Debug_FindPlace(int width, int height, int screenWidth, int screenHeight, const DebugRect* avoid, int count,
                     int* x, int* y);
// Moves a panel there, avoiding the game's window and the other panels given.
void Debug_PlaceBesideGame(UiPanel* panel, const std::vector<const UiPanel*>& others);
