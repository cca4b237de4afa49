// The debugger form: commands, watches, status labels, "Debug.ini" and the refresh.
#include "Files/Debug/Win32/Debug_MainM.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/IniFile.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Run/Profiler.h"
#include "Files/Debug/Win32/Debug_ToolbarImages.h"
#include "Files/Function/InputQuery.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Object/Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Port/Window/Messages.h"
#include "Port/Window/Window.h"
#include "Win32/TavelorinM.h"

// Runs the debugger's main form: watch expressions, run commands, status labels and the settings
// in Debug.ini. Debug_StartGame makes the form behind g_DebugForm, Debug_Refresh brings labels,
// watches and visible info windows up to date, and Debug_Pump draws the panels and passes their
// events to HandleEvent and Command. The first refresh that finds a room also loads the settings,
// which Teardown writes back. Handlers can end the very form they run in, so g_handling counts the
// open ones, and a form ended meanwhile keeps its memory until the outermost returns.
CDebugForm* g_DebugForm = nullptr;

namespace {

// Set while a refresh runs: a console line or an error raised meanwhile starts no second one.
bool g_inRefresh = false;
// Set while the form's handlers run (they may pump messages themselves, through a dialog or
// the single step): the pump then draws but hands out no further events.
int g_handling = 0;
// A form torn down while its handlers ran is deleted once they have returned.
CDebugForm* g_retired = nullptr;

UiControl Label(int id, const char* text) {
    UiControl c;
    c.kind = UiControl::Label;
    c.id = id;
    c.text = text;
    return c;
}

void SetLabel(UiPanelModel* m, int id, const char* text) {
    for (UiControl& c : m->below)
        if (c.id == id) {
            if (c.text != text) c.text = text;
            return;
        }
}

// The pointer leads into m->below and is good only until that vector grows or is replaced.
UiControl* FindControl(UiPanelModel* m, int id) {
    for (UiControl& c : m->below)
        if (c.id == id) return &c;
    return nullptr;
}

void SetFpsFlag(bool on) {
    debug_overlay_setting = on ? (debug_overlay_setting | kOverlayFps) : (debug_overlay_setting & ~kOverlayFps);
}

void RetireOrDelete(CDebugForm* form) {
    // Cleared before Teardown, so that console lines or refreshes set off by the teardown find no
    // form.
    if (g_DebugForm == form) g_DebugForm = nullptr;
    // Torn down at once (settings written, windows gone); only the memory waits.
    form->Teardown();
    if (g_handling) {
        form->retired = true;
        delete g_retired;
        g_retired = form;
    } else {
        delete form;
    }
}

// Leaves a handler; the outermost one deletes a form that was torn down meanwhile.
void EndHandling() {
    // Pairs with the ++g_handling of Pump and Debug_Command. It may delete the form, so callers
    // must not touch the form afterwards.
    --g_handling;
    if (!g_handling && g_retired) {
        delete g_retired;
        g_retired = nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------- value texts and rows

size_t Debug_CharsPrefix(const char* s, size_t len, size_t n) {
    // Gives the byte length of the first n characters. Bytes of the form 10xxxxxx continue a UTF-8
    // character and are not counted. For the bytes 61 C3 A9 and n = 1, 61 is counted, C3 would
    // start a second character and ends the loop, and the result is 1; n = 2 gives 3.
    size_t at = 0, count = 0;
    while (at < len) {
        if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80 && count++ == n) break;
        ++at;
    }
    return at;
}

bool Debug_ValueText(std::string* holder, const ScriptValue* v) {
    holder->clear();
    if (ScriptValue_IsString(v)) {
        if (!v->str) return false;
        holder->assign(v->str, Debug_CharsPrefix(v->str, std::strlen(v->str), 255));
        return true;
    }
    // The tests go from coarse to fine, and the first scale that makes the value whole sets the
    // decimals. 7 gives "7"; 2.5 fails as it stands but 250 is whole, giving "2.50"; 0.125 passes
    // only at 1250, giving "0.1250".
    const double x = v->val;
    // Each test goes through the one rounding helper, so a value outside the int32 range
    // simply fails the test instead of converting out of range.
    auto whole = [](double d) { return std::fabs(d - static_cast<double>(Real_ToInt(d))) < 1e-12; };
    char buf[512];
    if (whole(x)) {
        std::snprintf(buf, sizeof buf, "%d", Real_ToInt(x));
    } else if (whole(x * 100.0)) {
        std::snprintf(buf, sizeof buf, "%.2f", x);
    } else if (whole(x * 10000.0)) {
        std::snprintf(buf, sizeof buf, "%.4f", x);
    } else if (whole(x * 1000000.0)) {
        std::snprintf(buf, sizeof buf, "%.6f", x);
    } else if (whole(x * 100000000.0)) {
        std::snprintf(buf, sizeof buf, "%.8f", x);
    } else {
        std::snprintf(buf, sizeof buf, "%10.10f", x);
    }
    // Caps the text at 255 bytes; a huge value such as 1e300 prints more digits than that with
    // "%10.10f".
    buf[255] = '\0';
    holder->assign(buf);
    return true;
}

// Overwrites an existing row and otherwise appends at the end, so callers must write rows in
// rising order without gaps: with 3 rows present, row 7 would land at index 3. Equal text is left
// alone.
void Debug_SetListRow(UiListColumn* list, int32_t row, const char* text, size_t length) {
    if (row < 0) return;
    const size_t r = static_cast<size_t>(row);
    if (r < list->rows.size()) {
        std::string& cell = list->rows[r];
        if (cell.size() == length && std::memcmp(cell.data(), text, length) == 0) return;
        cell.assign(text, length);
        return;
    }
    list->rows.emplace_back(text, length);
}

void Debug_TrimRows(UiListColumn* list, size_t count) {
    if (list->rows.size() > count) list->rows.resize(count);
}

// ---------------------------------------------------------------- the form

CDebugForm::CDebugForm() = default;

void CDebugForm::Create() {
    settings = new IniFile("Debug.ini", false);
    settingsLoaded = 0;
    first = last = nullptr;
    model.title = "Tavelorin Debugger";
    model.menus = {
        {"&Run",
         {{kDebugCmdRun, "&Run"},
          {kDebugCmdPause, "&Pause"},
          {kDebugCmdStep, "&Step"},
          {kDebugCmdRestart, "R&estart", true},
          {kDebugCmdStop, "Stop"}}},
        {"&Watch",
         {{kDebugCmdWatchAdd, "&Add"},
          {kDebugCmdWatchChange, "C&hange"},
          {kDebugCmdWatchDelete, "&Delete"},
          {kDebugCmdWatchClear, "&Clear"}}},
        {"&Tools",
         {{kDebugCmdShowGlobals, "Show &Global Variables"},
          {kDebugCmdShowLocals, "Show Instance Variables"},
          {kDebugCmdShowInstances, "Show &Instances"},
          {kDebugCmdShowMessages, "Show &Messages"}}},
    };
    model.tools = {{kDebugCmdRun, 0, "Run"},           {kDebugCmdPause, 1, "Pause"},
                   {kDebugCmdStep, 2, "Step"},         {kDebugCmdRestart, 3, "Restart"},
                   {kDebugCmdStop, 4, "Stop"},         {kDebugCmdWatchAdd, 5, "Add Watch"},
                   {kDebugCmdWatchChange, 6, "Change Watch"}, {kDebugCmdWatchDelete, 7, "Delete Watch"},
                   {kDebugCmdWatchClear, 8, "Clear Watches"}};
    model.images = {&kDebugToolbarImages[0][0], kDebugToolbarImageWidth, kDebugToolbarImageHeight, kDebugToolbarImageCount};
    model.lists = {{kDebugListExpressions, "", {"Expressions"}}, {kDebugListValues, "", {}}};
    // The "Expressions" row is a placeholder and no watch; the first RewriteWatchLists removes it.
    placeholderRow = true;
    model.below = {Label(kDebugLabelRoomSpeed, "Room Speed: "), Label(kDebugLabelFps, "FPS: "),
                   Label(kDebugLabelSwaps, "Num Tex Swaps: "),  Label(kDebugLabelBatches, "Num Vertex Batches: "),
                   Label(kDebugLabelInstances, "inst: "),       Label(kDebugLabelMouse, "mouse id: ")};
    UiControl box;
    box.kind = UiControl::Check;
    box.id = kDebugCheckFps;
    box.text = "Display FPS";
    box.checked = (debug_overlay_setting & kOverlayFps) != 0;
    model.below.push_back(box);
    // Narrow enough to stand beside a 640 x 480 game centred on a 1280 x 1024 screen.
    handle = UiPanel_Open(&model, 300, 360);
    Debug_PlaceBesideGame(handle, {});
    Debug_CreateInfoWindows(this);
    // Connected last, because Debug_InsertMessage drops lines until the Messages window has been
    // made.
    Console_SetDebugSink(Debug_AddMessage);
}

CDebugForm::~CDebugForm() { Teardown(); }

void CDebugForm::Teardown() {
    // Runs once per form: RetireOrDelete calls it directly, and the destructor comes here again
    // later.
    if (tornDown) return;
    tornDown = true;
    formVisible = 0;
    // A paused game goes on first, so that what is written is the state of a running game.
    if (Run_GetDebuggerPause()) Run_SetDebuggerPause(false);
    // Must come before the panels are closed and the watches cleared, as it asks open panels for
    // their rectangles and walks the watch list.
    SaveSettings();
    Console_SetDebugSink(nullptr);
    for (CDebugInfoWindow& w : windows) {
        UiPanel_Close(w.handle);
        w.handle = nullptr;
    }
    UiPanel_Close(handle);
    handle = nullptr;
    ClearWatches();
    delete dummy;
    dummy = nullptr;
}

void CDebugForm::Show(bool show) { UiPanel_Show(handle, show); }

void CDebugForm::SaveSettings() {
    if (!settings) return;
    // Keys are set over what the file held, in the order below; the INI writer puts the newest
    // section and key first, so the order in the file turns round with every run, as it does
    // for every INI file the player writes.
    settings->WriteString("DebugForm", "FPSVisible", (debug_overlay_setting & kOverlayFps) ? "true" : "false");
    // n counts only the expressions written, so the keys have no gaps: "a", "" and "b" become
    // Watch0 = a and Watch1 = b with NumWatches 2. Higher keys from an earlier run may remain, but
    // loading stops at the count.
    int32_t n = 0;
    for (DebugWatch* w = first; w; w = w->next)
        if (!w->expression.empty()) settings->WriteString("DebugForm", ("Watch" + std::to_string(n++)).c_str(), w->expression.c_str());
    settings->WriteString("DebugForm", "NumWatches", std::to_string(n).c_str());
    for (int r = 0; r <= kDebugLastLocals; ++r) windows[r].SaveSettings(settings);
    settings->Flush();
    delete settings;
    settings = nullptr;
}

void CDebugForm::LoadSettings() {
    // Set before the settings are looked at, so loading is tried once, even when there are none.
    settingsLoaded = 1;
    formVisible = 1;
    if (!settings) return;
    const IniKey* fps = settings->FindKey("DebugForm", "FPSVisible");
    if (!dummy) dummy = new CInstance(0.0f, 0.0f, 0, 0, false);
    // Only the text "false" acts; with another value or no key the FPS flag stays as the game set
    // it.
    if (fps && std::strcmp(fps->value ? fps->value : "", "false") == 0) {
        SetFpsFlag(false);
        if (UiControl* box = FindControl(&model, kDebugCheckFps)) box->checked = false;
    }
    // The windows are shown one after the other, so those without a saved place cascade.
    bool wanted[kDebugWindowRecords] = {};
    for (int r = 0; r <= kDebugLastLocals; ++r) {
        windows[r].LoadSettings(settings);
        wanted[r] = windows[r].visible != 0;
        // visible held only the wish read from the file. It must be cleared again, because Show
        // returns at once for a window already marked visible.
        windows[r].visible = 0;
    }
    for (int r = 0; r <= kDebugLastLocals; ++r) {
        CDebugInfoWindow& w = windows[r];
        if (!wanted[r]) continue;
        // A locals window comes back only if its saved id is found in the current room; otherwise
        // it stays hidden.
        if (r < kDebugFirstLocals) w.Show();
        else if (const IniKey* id = settings->FindKey(w.section, "InstanceID")) Debug_ShowLocalsFor(id->value ? id->value : "", &w);
    }
    const int32_t count = settings->ReadInt("DebugForm", "NumWatches", 0);
    // The count comes from the file, so the loop is capped; numbers without a key are passed over.
    for (int32_t n = 0; n < count && n < 100000; ++n) {
        const IniKey* k = settings->FindKey("DebugForm", ("Watch" + std::to_string(n)).c_str());
        if (k && k->value) AddWatch(k->value);
    }
    if (first) RewriteWatchLists();
}

// ---------------------------------------------------------------- watches

void CDebugForm::AddWatch(const std::string& expression) {
    // Appends at the tail, as list order is row order. The rows on screen follow only when the
    // caller runs RewriteWatchLists.
    auto* w = new DebugWatch();
    w->expression = expression;
    w->prev = last;
    if (last) last->next = w;
    else first = w;
    last = w;
}

int32_t CDebugForm::WatchCount() const {
    int32_t n = 0;
    for (DebugWatch* w = first; w; w = w->next) ++n;
    return n;
}

// Null for a negative row, which means no selection, and for a row past the last watch.
DebugWatch* CDebugForm::WatchAt(int32_t row) const {
    if (row < 0) return nullptr;
    DebugWatch* w = first;
    for (int32_t i = 0; w && i < row; ++i) w = w->next;
    return w;
}

// model.current stays put, so the watch that followed the deleted one moves into the selected row.
// After deleting the last one, WatchAt finds nothing there.
void CDebugForm::DeleteSelectedWatch() {
    DebugWatch* w = WatchAt(model.current);
    if (!w) return;
    if (w->prev) w->prev->next = w->next;
    else first = w->next;
    if (w->next) w->next->prev = w->prev;
    else last = w->prev;
    delete w;
    RewriteWatchLists();
}

void CDebugForm::ClearWatches() {
    while (first) {
        DebugWatch* next = first->next;
        delete first;
        first = next;
    }
    last = nullptr;
    model.current = 0;
    RewriteWatchLists();
}

void CDebugForm::RewriteWatchLists() {
    UiListColumn& names = model.lists[0];
    UiListColumn& values = model.lists[1];
    if (placeholderRow) {
        names.rows.clear();
        placeholderRow = false;
    }
    int32_t row = 0;
    for (DebugWatch* w = first; w; w = w->next, ++row) {
        const size_t e = Debug_CharsPrefix(w->expression.data(), w->expression.size(), 511);
        Debug_SetListRow(&names, row, w->expression.data(), e);
        // The conditional makes a temporary string, which this reference keeps alive to the end of
        // the loop body.
        const std::string& v = w->hasValue ? w->value : std::string();
        Debug_SetListRow(&values, row, v.data(), Debug_CharsPrefix(v.data(), v.size(), 511));
    }
    Debug_TrimRows(&names, static_cast<size_t>(row));
    Debug_TrimRows(&values, static_cast<size_t>(row));
}

// Compiles and runs each expression anew at every refresh, so an expression with side effects has
// them each time. Error messages are held back for the whole loop, and the earlier show-messages
// setting is put back at the end.
void CDebugForm::EvaluateWatches() {
    const bool showed = Code_Error_ShowMessages();
    Code_Error_SetShowMessages(false);
    VM_SetSilentErrors(true);
    Code_Error_SetContained(true);
    if (!dummy) dummy = new CInstance(0.0f, 0.0f, 0, 0, false);
    std::string text;
    for (DebugWatch* w = first; w; w = w->next) {
        const std::string source = w->expression;  // the code keeps the text by reference
        auto* code = new CCode(source.c_str(), true);
        bool ok = false;
        ScriptValue result{};
        if (code->Compile("watch")) {
            // The dummy is both self and other, so a bare name such as x reads the dummy; an
            // instance in the room must be named, as in "(100012).x".
            ok = Code_Execute(dummy, dummy, code, &result) && !Code_Error_Pending();
            // A result that is a null string has no text: the watch counts as evaluated, but its
            // value cell is left empty.
            if (ok) w->hasValue = Debug_ValueText(&text, &result);
        }
        // Cleared after each watch, or one failing expression would make the next one look failed
        // too.
        Code_Error_ClearPending();
        if (!ok) {
            text = "Unable to evaluate";
            w->hasValue = true;
        }
        ScriptValue_Free(&result);
        delete code;
        if (w->hasValue) w->value = text;
        else w->value.clear();
    }
    Code_Error_SetContained(false);
    VM_SetSilentErrors(false);
    Code_Error_SetShowMessages(showed);
    if (first) RewriteWatchLists();
}

void CDebugForm::WheelWatches(int32_t delta) {
    const int32_t rows = static_cast<int32_t>(model.lists[0].rows.size());
    int32_t row = model.current + (delta > 0 ? 1 : delta < 0 ? -1 : 0);
    if (row < 0) row = 0;
    if (row > rows) row = rows;
    // A row equal to the row count means one step past the end and becomes -1, no selection.
    model.current = row < rows ? row : -1;
    if (model.current >= 0) model.scrollTo = model.current;
}

// ---------------------------------------------------------------- commands

void CDebugForm::Command(int id) {
    const bool running = run_flag != 0, paused = Run_GetDebuggerPause();
    switch (id) {
    case kDebugCmdRun:
        // The one main loop goes on by itself: Run only lets it step again.
        if (running && paused) Run_SetDebuggerPause(false);
        break;
    case kDebugCmdPause:
        if (running && !paused) Run_SetDebuggerPause(true);
        break;
    case kDebugCmdStep:
        if (running && paused) Run_SingleStep();
        break;
    case kDebugCmdRestart:
        if (!running) break;
        Show(false);  // the next refresh shows it again
        RequestGameRestart();
        // The frame loop carries the restart out at its next frame, paused or not.
        Run_SetDebuggerPause(false);
        break;
    case kDebugCmdStop:
        if (running) Run_Stop();
        break;
    case kDebugCmdWatchAdd: {
        std::string text;
        if (InputQuery_Ask("Provide an expression", "Please type in the expression", &text) && !text.empty()) {
            AddWatch(text);
            RewriteWatchLists();
            Refresh();
        }
        break;
    }
    case kDebugCmdWatchChange: {
        DebugWatch* w = WatchAt(model.current);
        if (!w) break;
        std::string text = w->expression;
        // Unlike Add, this accepts an empty text; SaveSettings leaves such a watch out of the
        // file.
        if (InputQuery_Ask("Provide an expression.", "Please type in the expression", &text)) {
            // The list may have changed while the dialog was open.
            if ((w = WatchAt(model.current)) == nullptr) break;
            w->expression = text;
            RewriteWatchLists();
            Refresh();
        }
        break;
    }
    case kDebugCmdWatchDelete: DeleteSelectedWatch(); break;
    case kDebugCmdWatchClear: ClearWatches(); break;
    case kDebugCmdShowGlobals: windows[kDebugGlobals].Show(); break;
    case kDebugCmdShowInstances: windows[kDebugInstances].Show(); break;
    case kDebugCmdShowMessages: windows[kDebugMessages].Show(); break;
    case kDebugCmdShowLocals: {
        std::string text;
        // The form may be torn down while the dialog is open, hence the look at retired before the
        // answer is used.
        if (InputQuery_Ask("Instance Variables", "Please provide the instance id or object name.", &text) && !retired)
            Debug_ShowLocalsFor(text.c_str(), nullptr);
        break;
    }
    case kDebugCmdOk:
    case kDebugCmdCancel: Show(false); break;
    default: break;
    }
}

// ---------------------------------------------------------------- refresh

void CDebugForm::UpdateMouseOver() {
    // Takes the first unmarked instance in active-list order that the mouse point hits, so where
    // instances overlap only one id is shown.
    CRoom* room = Room_Current();
    const double mx = GR_Mouse_Room_X(0), my = GR_Mouse_Room_Y(0);
    CInstance* found = nullptr;
    for (CInstance* i = room ? room->active.head : nullptr; i; i = i->next)
        if (!i->marked_for_destruction && i->CollisionPoint(mx, my, true)) {
            found = i;
            break;
        }
    if (!found) {
        SetLabel(&model, kDebugLabelMouse, "mouse id: ");
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "mouse id: %d", found->id);
    SetLabel(&model, kDebugLabelMouse, buf);
    static int32_t slot = -2;
    // -2 stands for not looked up yet, so the search by name is not repeated at each refresh.
    if (slot == -2) slot = Variable_BuiltIn_Find("mouse_button");
    const BuiltinVariable* b = Variable_BuiltIn_Get(slot);
    ScriptValue v{};
    if (b && b->getter && dummy) b->getter(dummy, 0, &v);
    const bool pressed = !ScriptValue_IsString(&v) && v.val > 0;
    ScriptValue_Free(&v);
    // Holding Ctrl and a mouse button over an instance opens its locals window. While both stay
    // down this repeats at each refresh; LocalsWindowFor then finds the window already bound to
    // it.
    if (pressed && Port::GetAsyncKeyState(Port::VK_CONTROL)) {
        if (CDebugInfoWindow* w = LocalsWindowFor(found)) {
            w->SetInstance(found);
            w->Show();
        }
    }
}

void CDebugForm::Refresh() {
    if (!run_flag || !Room_Current() || !debug_flag || g_inRefresh || tornDown) return;
    g_inRefresh = true;
    // Loading waits until the guard above has seen a room, because saved locals windows look for
    // their instances in it.
    if (!settingsLoaded) LoadSettings();
    if (formVisible) {
        CRoom* room = Room_Current();
        char buf[96];
        std::snprintf(buf, sizeof buf, "Room Speed: %u", static_cast<uint32_t>(room->speed));
        SetLabel(&model, kDebugLabelRoomSpeed, buf);
        std::snprintf(buf, sizeof buf, "FPS: %u", static_cast<uint32_t>(fps));
        SetLabel(&model, kDebugLabelFps, buf);
        std::snprintf(buf, sizeof buf, "Num Tex Swaps: %u", static_cast<uint32_t>(Profiler_GetStats().textureSwaps));
        SetLabel(&model, kDebugLabelSwaps, buf);
        std::snprintf(buf, sizeof buf, "Num Vertex Batches: %u", static_cast<uint32_t>(Profiler_GetStats().vertexBatches));
        SetLabel(&model, kDebugLabelBatches, buf);
        std::snprintf(buf, sizeof buf, "inst: %u", static_cast<uint32_t>(room->active.count));
        SetLabel(&model, kDebugLabelInstances, buf);
        UpdateMouseOver();
        EvaluateWatches();
        // Repeated at each refresh, so a form hidden by a command such as Restart comes back here.
        Show(true);
    }
    // Only visible windows are filled. This stands after LoadSettings, so windows reopened from
    // the settings get their rows in the same refresh.
    if (windows[kDebugGlobals].visible) Debug_FillGlobals(&windows[kDebugGlobals]);
    if (windows[kDebugInstances].visible) Debug_FillInstances(&windows[kDebugInstances]);
    for (int r = kDebugFirstLocals; r <= kDebugLastLocals; ++r)
        if (windows[r].visible) Debug_FillLocals(&windows[r]);
    g_inRefresh = false;
}

// ---------------------------------------------------------------- messages and events

void CDebugForm::PreprocessMessage(uint32_t message, int32_t key, bool ctrl, bool repeat, int32_t wheel, int focus) {
    // focus is either the record number of an info window or one of the special kDebugFocus
    // values. Both HandleEvent and Debug_PreprocessKey end up here, so keys behave alike by either
    // way.
    if (focus == kDebugMessages && message == Port::WM_KEYDOWN && key == 'C' && ctrl) Debug_CopyMessages();
    if (focus == kDebugFocusForm) {
        // Repeats are ignored, so holding Delete down removes one watch and not the whole list.
        if (message == Port::WM_KEYDOWN && key == Port::VK_DELETE && !repeat) DeleteSelectedWatch();
        if (message == Port::WM_MOUSEWHEEL) WheelWatches(wheel);
    }
    // focus is used as an index only after the range test, since the special values name no
    // record.
    if (message == Port::WM_MOUSEWHEEL && focus >= 0 && focus < kDebugWindowRecords && windows[focus].made)
        windows[focus].Wheel(wheel);
}

// A null window means the event came from the main form. Events are matched to their source by
// this alone, so menu commands act only there, while selection and double clicks act only in info
// windows.
void CDebugForm::HandleEvent(CDebugInfoWindow* window, const UiPanelEvent& e) {
    switch (e.kind) {
    case UiPanelEvent::Command:
        if (!window) Command(e.id);
        break;
    case UiPanelEvent::Check:
        if (!window && e.id == kDebugCheckFps) SetFpsFlag(e.value != 0);
        break;
    case UiPanelEvent::SelChange:
        if (window) window->SelectRow(e.value);
        break;
    case UiPanelEvent::DblClk:
        if (window) window->DoubleClick(e.value);
        break;
    case UiPanelEvent::KeyDown:
        if (e.id == 0x0D || e.id == 0x1B) {
            if (window) window->Hide();
            else Command(e.id == 0x0D ? kDebugCmdOk : kDebugCmdCancel);
            break;
        }
        PreprocessMessage(Port::WM_KEYDOWN, e.id, e.ctrl, e.repeat, 0, window ? window->record : kDebugFocusForm);
        break;
    case UiPanelEvent::Wheel:
        // The wheel turns over a window, which takes it as the focused one.
        PreprocessMessage(Port::WM_MOUSEWHEEL, 0, false, false, e.value, window ? window->record : kDebugFocusForm);
        break;
    case UiPanelEvent::Close:
        if (window) {
            // An info window is only hidden: its panel and rows remain, and Show can bring it
            // back.
            window->Hide();
        } else {
            // Closing the form tears it down: no form is left.
            RetireOrDelete(this);
        }
        break;
    }
}

// Drawing comes before the g_handling test, so the panels are still painted while a dialog opened
// by a handler pumps messages.
void CDebugForm::Pump() {
    UiPanel_Frame(handle);
    for (CDebugInfoWindow& w : windows) UiPanel_Frame(w.handle);
    if (g_handling) return;
    ++g_handling;
    auto drain = [this](UiPanelModel* m, CDebugInfoWindow* window) {
        if (m->events.empty()) return;
        // The events are swapped out first, because a handler may cause new ones to be queued in
        // the model, which would upset a loop over that vector. New ones wait for the next pump.
        std::vector<UiPanelEvent> events;
        events.swap(m->events);
        for (const UiPanelEvent& e : events) {
            if (retired) return;
            HandleEvent(window, e);
        }
    };
    drain(&model, nullptr);
    for (CDebugInfoWindow& w : windows)
        if (!retired && w.made) drain(&w.model, &w);
    // Must stay the last statement, since it may delete this form.
    EndHandling();
}

// ---------------------------------------------------------------- what the player calls

void Debug_StartGame() {
    if (!debug_flag || g_DebugForm) return;
    // g_DebugForm is set before Create, because the console sink that Create connects finds the
    // form through it.
    g_DebugForm = new CDebugForm();
    g_DebugForm->Create();
}

void Debug_EndGame() {
    if (!debug_flag || !g_DebugForm) return;
    RetireOrDelete(g_DebugForm);
}

void Debug_Refresh() {
    if (g_DebugForm) g_DebugForm->Refresh();
}

void Debug_ShowForm(bool show) {
    if (g_DebugForm) g_DebugForm->Show(show);
}

void Debug_Pump() {
    if (g_DebugForm) g_DebugForm->Pump();
}

void Debug_PreprocessKey(uint32_t message, int32_t key, bool ctrl, bool repeat, int32_t wheel) {
    CDebugForm* f = g_DebugForm;
    if (!f) return;
    int focus = kDebugFocusNone;
    if (UiPanel_HasFocus(f->handle)) focus = kDebugFocusForm;
    // The info windows are asked after the form, so one that reports focus overrides the form.
    for (CDebugInfoWindow& w : f->windows)
        if (UiPanel_HasFocus(w.handle)) focus = w.record;
    f->PreprocessMessage(message, key, ctrl, repeat, wheel, focus);
}

void Debug_Command(int id) {
    if (!g_DebugForm) return;
    // Counts as a handler, so a form torn down by the command is not deleted until Command has
    // returned.
    ++g_handling;
    g_DebugForm->Command(id);
    EndHandling();
}
