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

// Shows the dialog and answers the index of the pressed button, or escapeButton when the
// window was closed without pressing one.
int Dialogs_Show(const DialogRequest& req);

// Test seam: while set, Dialogs_Show asks this instead of showing anything.
using DialogResponder = std::function<int(const DialogRequest&)>;
void Dialogs_SetResponder(DialogResponder responder);
