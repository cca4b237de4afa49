// Modal dialogs (message box, question, the run-time error dialog) over SDL2 message boxes.
// Tests answer them through a responder instead of a person.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct DialogRequest {
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;  // in display order
    int defaultButton = 0;             // pressed by Enter
    int escapeButton = -1;             // the answer when the window is closed (-1: none)
};

// True when no dialog is shown and each answers as if it had been closed: TAV_NO_DIALOGS is
// set to a non-empty value, or there is no display anybody sees (see Port::NoDisplay).
bool Dialogs_NobodyToAsk();

// Shows the dialog and answers the index of the pressed button, or escapeButton when the
// window was closed without pressing one.
int Dialogs_Show(const DialogRequest& req);

// The text with the player's line ends made ones the toolkits break at: the player ends lines
// the Windows way, "\r\n" or a lone "\r" (what '#' becomes in messages and questions), and
// both the message boxes and the drawn dialogs break only at "\n".
std::string Dialogs_LineBreaks(const std::string& text);

// Test seam: while set, Dialogs_Show asks this instead of showing anything.
using DialogResponder = std::function<int(const DialogRequest&)>;
void Dialogs_SetResponder(DialogResponder responder);

// ---- file dialogs through zenity
struct FileDialogRequest {
    bool save = false;
    std::string filter;     // "description|pattern|description|pattern", patterns joined by ';'
    std::string fileName;   // proposed name
    std::string directory;  // folder to start in, "" for the current one
    std::string title;
};
// Whether a program named zenity is on PATH.
bool Dialogs_HaveZenity();
// zenity's argument vector for the request: every option as "--name=value", each filter pair
// one --file-filter.
std::vector<std::string> Dialogs_ZenityArguments(const FileDialogRequest& req);
// Runs zenity (never through a shell), calling idle about every 20 ms while it is open. True
// with the chosen path, whole, when a file was chosen; false on Cancel or when it cannot run.
bool Dialogs_RunZenity(const FileDialogRequest& req, const std::function<void()>& idle, std::string* path);
