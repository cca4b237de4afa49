// Script errors: the pending compile error of a compilation or tree run, the run-time error
// routine, the one sink both end in, and the code-error dialog.
#pragma once
#include <cstdint>
#include <string>

class CCode;

// ---- Pending compile or tree-run error ---------------------------------------------------
// Records the first error since the flag was last cleared, worded with line and column.
void Code_Error_Compile(CCode* code, int32_t position, const char* message);
bool Code_Error_Pending();
const char* Code_Error_PendingText();  // "" when none
// The line (from 1) the pending error names when it is a program's compile error, else 0.
int32_t Code_Error_PendingLine();
// Inline: every script call clears it.
extern bool g_CodeErrorPending;
inline void Code_Error_ClearPending() { g_CodeErrorPending = false; }
// Replaces the pending text (marking an error pending); callers that wrap a failure of code
// they ran ("In script %s:\n%s") use it.
void Code_Error_SetPendingText(const char* text);

// ---- Run-time errors and the sink ----------------------------------------------------------
// The player's exit code after a fatal run-time error, on either executor.
constexpr int kFatalErrorExit = 255;
void Code_Error_ReportRuntime(const char* message, bool fatal);
void Code_Error_Report(const char* text, bool fatal);

// The error state that error_occurred and error_last read and write.
bool Code_Error_Occurred();
void Code_Error_SetOccurred(bool on);
const char* Code_Error_Last();  // "" when none
void Code_Error_SetLast(const char* text);
bool Code_Error_Aborting();
// While set, the sink writes no console line.
void Code_Error_SetQuiet(bool on);
// While set (the debugger's watches), an error reaching the sink only becomes the pending
// error: no console line, no dialog, no change to the error state, never fatal.
void Code_Error_SetContained(bool on);
// The options chunk's words: show error messages (default on), every run-time error fatal.
void Code_Error_SetOptions(bool showMessages, bool allFatal);
bool Code_Error_ShowMessages();
// The show-error-messages option alone (the debugger's watches switch it off and back).
void Code_Error_SetShowMessages(bool on);
// Resets the whole error state (tests, restarts).
void Code_Error_Reset();

// ---- Abandoning the runs in progress ------------------------------------------------------
// An error that no code may outlive (the memory ceiling's refusal) abandons every run in
// progress: both executors stop at their next statement or call and unwind, as after an error
// of their own. Code_Execute clears the flag once the outermost run has returned; outside any
// run the request does nothing.
extern bool g_CodeAbandon;
void Code_Error_AbandonRuns();

// ---- The code-error dialog ---------------------------------------------------------------
// The text as the dialog shows it (CR LF breaks, the underscore rule, tabs as spaces).
std::string Code_Error_FormatDialogText(const char* text);
// Shows the dialog; true when the user chose Abort. Closing the window counts as Ignore,
// or as Abort when Ignore is hidden.
bool Code_Error_ShowDialog(const char* text, bool showIgnore);

class CErrorForm {
public:
    std::string text;
    bool hasText = false;
    uint8_t showIgnore = 1;
    // Answers 1 for Abort, 0 for Ignore.
    int ShowModal();
};
CErrorForm* Code_Error_Form();
