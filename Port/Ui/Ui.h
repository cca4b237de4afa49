// Small dialogs drawn with Dear ImGui, each in an SDL window of its own with its own OpenGL and
// ImGui contexts. A dialog is a form: a title, labels, text fields and buttons, each with a
// control id. Nothing here blocks: the caller keeps pumping its messages and draws a frame of
// the dialog each time round until a button was pressed.
//
// Main thread only. The OpenGL context that was current before a frame is current again after.
#pragma once
#include <functional>
#include <string>
#include <vector>

union SDL_Event;

struct UiControl {
    enum Kind { Label, Edit, Password, Button, Check };
    Kind kind = Label;
    int id = 0;
    std::string text;       // the label's or button's text; a field's contents
    size_t maxBytes = 1023; // fields only
    bool isDefault = false; // buttons: pressed by Enter
    bool checked = false;   // check boxes (panels only)
};

struct UiForm {
    std::string title;
    int width = 360, height = 130;
    std::vector<UiControl> controls;
    int cancelId = -1;  // pressed by Escape and the close box; -1: they do nothing
    UiControl* Find(int id);
    const UiControl* Find(int id) const;
};

struct UiDialog;

// Opens the dialog; null when it cannot be shown (no display, no OpenGL).
UiDialog* Ui_Open(const UiForm& form);
// Draws one frame (and reads the events the window layer handed over since the last one).
void Ui_Frame(UiDialog* dialog);
// The id of the button pressed so far, 0 while none was.
int Ui_Pressed(const UiDialog* dialog);
// The form with the fields as they are now.
const UiForm& Ui_Form(const UiDialog* dialog);
void Ui_Close(UiDialog* dialog);

// Called by the window layer for events of windows it does not know; true when a dialog took it.
bool Ui_HandleEvent(const SDL_Event& event);

// Test seam: while set, no window opens; at the dialog's first frame the responder fills fields
// of the form by control id and answers the id of the button it presses (0: none yet, asked
// again next frame).
using UiResponder = std::function<int(UiForm& form)>;
void Ui_SetResponder(UiResponder responder);
bool Ui_HasResponder();
