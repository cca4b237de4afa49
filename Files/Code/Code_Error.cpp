/*
 * Records errors of game code and decides whether the game goes on. Errors arrive in two stages: a
 * failed compile or run leaves a pending text behind, and a report shows the dialog, stores the
 * text as the last error, writes it to the console and, if it is fatal, asks the frame loop and
 * the message pump to end. The state lives in one shared object plus two global flags. After a
 * fatal report, further ones are dropped until Code_Error_Reset.
 */
#include "Files/Code/Code_Error.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Debug/Win32/Debug_MainM.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Port/Dialogs/Dialogs.h"
#include "Port/Window/Window.h"

namespace {
// The switches act separately: showMessages governs the dialog, quiet the console line, allFatal
// the severity, and contained turns a report into pending text only.
struct ErrorState {
    std::string pendingText;
    int32_t pendingLine = 0;  // the line of a compile error in a program, else 0
    bool aborting = false;
    bool hasLast = false;
    std::string last;
    bool occurred = false;
    bool quiet = false;
    bool contained = false;
    bool showMessages = true;
    bool allFatal = false;
};
ErrorState& State() {
    static auto* s = new ErrorState();
    return *s;
}

void AppendBounded(std::string& dst, const std::string& add, size_t limit) {
    // Also guards the subtraction below, which would wrap if dst were already longer than limit.
    // With limit 10, a dst of 8 characters takes 2 more.
    if (dst.size() >= limit) return;
    dst.append(add, 0, limit - dst.size());
}
}  // namespace

// Decides whether the pending text and line count. They may hold old contents while this is false,
// so the getters below answer with an empty text or 0 then.
bool g_CodeErrorPending = false;

// position is an offset from 0 into the source and is clamped to its length. Fullscreen is left
// even when the error itself is then ignored.
void Code_Error_Compile(CCode* code, int32_t position, const char* message) {
    Graphics::ExitFullscreen();
    ErrorState& s = State();
    // The first error stays; later ones are dropped until the flag is cleared.
    if (g_CodeErrorPending) return;
    g_CodeErrorPending = true;
    const char* src = code ? code->Source() : "";
    int64_t len = static_cast<int64_t>(std::strlen(src));
    int64_t p = position < 0 ? 0 : position;
    if (p > len) p = len;
    int32_t line = 1, column = 0;
    int64_t lineStart = 0;
    for (int64_t i = 0; i < p; ++i) {
        if (src[i] == '\n') {
            ++line;
            column = 0;
            lineStart = i + 1;
        } else if (src[i] != '\r') {
            ++column;
        }
    }
    int64_t lineEnd = lineStart;
    while (lineEnd < len && src[lineEnd] != '\n') ++lineEnd;
    std::string sourceLine(src + lineStart, static_cast<size_t>(lineEnd - lineStart));
    const char* msg = message ? message : "";
    s.pendingLine = code && code->Kind() == CODE_PROGRAM ? line : 0;
    if (code && code->Kind() == CODE_PROGRAM)
        s.pendingText = String_Format("Error in code at line %d:\n   %s\n\nat position %d: %s", line, sourceLine.c_str(),
                                      column + 1, msg);
    else
        s.pendingText = String_Format("Error in expression: %s\n position %d: %s", src, column + 1, msg);
}

bool Code_Error_Pending() { return g_CodeErrorPending; }
const char* Code_Error_PendingText() { return g_CodeErrorPending ? State().pendingText.c_str() : ""; }
int32_t Code_Error_PendingLine() { return g_CodeErrorPending ? State().pendingLine : 0; }
// Unlike a compile error, this replaces a text that is already pending, and it clears the line.
void Code_Error_SetPendingText(const char* text) {
    g_CodeErrorPending = true;
    State().pendingText = text ? text : "";
    State().pendingLine = 0;
}

void Code_Error_ReportRuntime(const char* message, bool fatal) {
    const char* prefix = fatal ? "FATAL " : "";
    const char* msg = message ? message : "";
    int32_t object = 0, type = 0, number = 0, action = 0;
    Event_GetContext(&object, &type, &number, &action);
    std::string text;
    // For this type the context's object is a time line index and its number the time step, so the
    // event and object names must not be looked up. Actions count from 0 in the context and from 1
    // in the text.
    if (type == 100000) {
        const char* tl = TimeLine_GetName(object);
        text = String_Format("%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix, action + 1,
                             number, tl ? tl : "", msg);
    } else {
        const char* ev = Event_GetLongName(type, number);
        const char* ob = Object_GetName(object);
        text = String_Format("%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action + 1, ev ? ev : "",
                             ob ? ob : "", msg);
    }
    if (text.size() > 32767) text.resize(32767);
    Code_Error_Report(text.c_str(), fatal);
}

void Code_Error_Report(const char* text, bool fatal) {
    ErrorState& s = State();
    // Prevents a second dialog while the game is already ending.
    if (s.aborting) return;
    if (s.contained) {
        // An error of a debugger watch only marks that evaluation as failed: the game's error
        // state, its every-error-fatal option and the console are left as they were.
        Code_Error_SetPendingText(text);
        return;
    }
    // Done before the dialog, so that Ignore is not offered when every error is fatal. The text is
    // already made by now and gains no "FATAL " prefix from this option.
    fatal = fatal || s.allFatal;
    Graphics::ExitFullscreen();
    Debug_Refresh();
    if (s.showMessages) {
        if (fatal) {
            Code_Error_ShowDialog(text, false);
        } else if (Code_Error_ShowDialog(text, true)) {
            fatal = true;
        }
    }
    IO_Clear();
    s.hasLast = text != nullptr;
    s.last = text ? text : "";
    if (!s.quiet) g_pConsole->Output("ERROR!!! :: %s\n", text ? text : "");
    s.occurred = true;
    if (fatal) {
        s.aborting = true;
        // The frame loop ends the game at the fatal code; the pump ends at WM_QUIT.
        room_change_request = kRoomChangeFatal;
        MainWindow_PostQuit();
    }
}

bool g_CodeAbandon = false;

// With no run in progress there is nothing to stop, and a flag set then could hit the next run.
void Code_Error_AbandonRuns() {
    if (Code_RunDepth() > 0) g_CodeAbandon = true;
}

bool Code_Error_Occurred() { return State().occurred; }
void Code_Error_SetOccurred(bool on) { State().occurred = on; }
const char* Code_Error_Last() { return State().last.c_str(); }
void Code_Error_SetLast(const char* text) {
    State().hasLast = text != nullptr;
    State().last = text ? text : "";
}
bool Code_Error_Aborting() { return State().aborting; }
void Code_Error_SetQuiet(bool on) { State().quiet = on; }
void Code_Error_SetContained(bool on) { State().contained = on; }
void Code_Error_SetOptions(bool showMessages, bool allFatal) {
    State().showMessages = showMessages;
    State().allFatal = allFatal;
}
bool Code_Error_ShowMessages() { return State().showMessages; }
void Code_Error_SetShowMessages(bool on) { State().showMessages = on; }

// Clears everything, aborting, quiet and contained included, except the two options, which are put
// back.
void Code_Error_Reset() {
    ErrorState& s = State();
    bool show = s.showMessages, all = s.allFatal;
    s = ErrorState();
    g_CodeErrorPending = false;
    s.showMessages = show;
    s.allFatal = all;
}

std::string Code_Error_FormatDialogText(const char* text) {
    const char* msg = text ? text : "";
    // The limit grows with the message: 2 characters allow 259. Tabs become 7 spaces, so a text
    // full of tabs can reach it and is cut.
    size_t limit = 2 * std::strlen(msg) + 256 - 1;  // the buffers hold a terminator
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    if (out.size() > limit) out.resize(limit);
    std::string line;
    for (const char* p = msg; *p; ++p) {
        char c = *p;
        if (c == '\t') {
            AppendBounded(line, "       ", limit);
        } else if (c == '\n' || c == '\r') {
            AppendBounded(out, line, limit);
            AppendBounded(out, "\r\n", limit);
            line.clear();
            // Takes two adjacent break characters as one break. This joins "\r\n" but also "\n\n",
            // so the three newlines ahead of a run-time message show as two breaks.
            if (p[1] == '\n' || p[1] == '\r') ++p;
        } else {
            if (line.size() < limit) line.push_back(c);
        }
    }
    // The last line has no break after it and would be lost without this.
    AppendBounded(out, line, limit);
    return out;
}

CErrorForm* Code_Error_Form() {
    static auto* form = new CErrorForm();
    return form;
}

// True means Abort. Without Ignore, closing the window counts as Abort too.
bool Code_Error_ShowDialog(const char* text, bool showIgnore) {
    CErrorForm* form = Code_Error_Form();
    form->text = Code_Error_FormatDialogText(text);
    form->hasText = true;
    form->showIgnore = showIgnore ? 1 : 0;
    return form->ShowModal() == 1;
}

int CErrorForm::ShowModal() {
    // Buttons in display order; Copy and Clear keep the dialog open.
    enum { kAbort, kIgnore, kCopy, kClear };
    // Handles messages twice, 100 ms apart, so that those already queued are dealt with before the
    // dialog opens.
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ProcessMessages();
    }
    std::string shown = text;
    for (;;) {
        DialogRequest req;
        req.caption = "Code Error...";
        req.text = shown;
        // Maps a button's position to its meaning, because Ignore is optional: position 1 is
        // Ignore when it is offered and Copy when it is not.
        std::vector<int> ids;
        req.buttons.push_back("Abort");
        ids.push_back(kAbort);
        if (showIgnore) {
            req.buttons.push_back("Ignore");
            ids.push_back(kIgnore);
        }
        req.buttons.push_back("Copy");
        ids.push_back(kCopy);
        req.buttons.push_back("Clear");
        ids.push_back(kClear);
        req.defaultButton = 0;
        // Closing the window: Ignore when it is offered, else Abort.
        req.escapeButton = showIgnore ? 1 : 0;
        int pressed = Dialogs_Show(req);
        // An answer outside the button list is treated like closing the window.
        int id = (pressed >= 0 && pressed < static_cast<int>(ids.size())) ? ids[static_cast<size_t>(pressed)]
                                                                         : (showIgnore ? kIgnore : kAbort);
        if (id == kAbort) return 1;
        if (id == kIgnore) return 0;
        if (id == kCopy) {
            // After Clear there is nothing to copy, and the clipboard keeps what it had.
            if (hasText) Port::SetClipboardText(text.c_str());
        } else {
            hasText = false;
            text.clear();
            shown.assign(1, ' ');
        }
    }
}
