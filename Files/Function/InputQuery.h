// The dialogs that game code opens to ask the player something: a text prompt, a Yes/No
// question (both modal: the game does not step while they are open, the window keeps
// answering) and the modeless login dialog, whose answer reaches the game later as an event.
#pragma once
#include <string>

#include "Files/IO/IO_Main.h"

// Control ids of the dialogs.
constexpr int kUiOk = 1, kUiCancel = 2;
constexpr int kUiQueryEdit = 1061, kUiQueryPrompt = 1055;
constexpr int kUiYes = 1066, kUiNo = 1067, kUiQuestionText = 1068;
constexpr int kUiLoginUser = 1070, kUiLoginPassword = 1062;

// Shows a text prompt proposing *text (cut to 2050 bytes). OK answers true with the entered text
// (at most 1023 characters) in *text; Cancel, or a dialog that cannot be shown, answers false
// and leaves the proposed text.
bool InputQuery_Ask(const char* title, const char* prompt, std::string* text);
// Yes answers true; No, a quit while it is open, or a dialog that cannot be shown answer false.
bool InputQuery_Question(const char* title, const char* text);

// Opens the login dialog with the two texts (each cut to 1024 bytes) and the request id; the
// state becomes pending (1). False when it cannot be shown: the state is then cancelled (-1),
// so the game still hears back.
bool InputQuery_LoginOpen(const char* user, const char* password, int id);
// Draws the open login dialog and takes its answer: OK makes the state 2, Cancel -1. The
// message pump calls it.
void InputQuery_LoginFrame();
// The state the asynchronous events read: 0 idle, 1 pending, 2 OK, -1 cancelled.
IO_LoginDialogState* InputQuery_LoginState();
// The answer was handed to the game: back to idle, and the password is wiped.
void InputQuery_LoginDelivered();

// The open and save file dialogs: zenity when it is installed, else a prompt for the name. True
// with the chosen path (whole, however long) in *path; false on Cancel. The open dialog takes
// only a file that exists. Texts are handed over as the bytes game code gave.
bool FileDialog_Open(const char* filter, const char* fileName, const char* directory, const char* title, std::string* path);
bool FileDialog_Save(const char* filter, const char* fileName, const char* directory, const char* title, std::string* path);
