/*
 * Builds small forms from lists of controls and runs them in two ways. The text prompt, the
 * question and the typed file name go through RunModal, which loops until an answer comes or the
 * game goes away. The login dialog instead lives in g_login between calls: opening creates it,
 * each frame call advances it and may record an answer, and delivery puts the state back to idle.
 * The state handed to the event code holds raw pointers into the login texts, so each change of
 * those texts is followed by Publish.
 */
#include "Files/Function/InputQuery.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Port/Dialogs/Dialogs.h"
#include "Port/Ui/Ui.h"

#include <sys/stat.h>

namespace {

constexpr size_t kDefaultBytes = 2050;
constexpr int kEnteredChars = 1023;
constexpr size_t kLoginBytes = 1024;

// The first n characters of a UTF-8 text (continuation bytes do not count).
std::string FirstChars(const std::string& s, int n) {
    size_t at = 0;
    int count = 0;
    while (at < s.size()) {
        // A byte of the form 10xxxxxx continues a character, so only the other bytes are counted.
        // The loop stops at the first byte of character n + 1: with n = 2, "aéb" is cut after 3
        // bytes, one for a and two for é.
        if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80 && count++ == n) break;
        ++at;
    }
    return s.substr(0, at);
}

UiControl Control(UiControl::Kind kind, int id, const std::string& text, bool isDefault = false) {
    UiControl c;
    c.kind = kind;
    c.id = id;
    c.text = text;
    c.isDefault = isDefault;
    return c;
}

// Shows the form until a button is pressed, pumping the main window's messages meanwhile (no
// game step). Answers the button, or 0 when the dialog could not be shown or the player was
// told to quit, or its window went away, before an answer came.
int RunModal(const UiForm& form, UiForm* out) {
    UiDialog* d = Ui_Open(form);
    if (!d) return 0;
    // Only a change seen while the form is open ends the loop. A form opened when run_flag is
    // already 0, or before there is a main window, still waits for its button.
    const bool running = run_flag != 0, windowed = MainWindow_Exists();
    int pressed = 0;
    while (true) {
        Ui_Frame(d);
        // The button is looked at before messages are pumped, so an answer already given wins over
        // a quit arriving in the same pass.
        if ((pressed = Ui_Pressed(d)) != 0) break;
        ProcessMessages();
        if ((running && !run_flag) || (windowed && !MainWindow_Exists())) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The form is copied out before Ui_Close, even when no button was pressed, so callers must
    // test the answer before using it.
    if (out) *out = Ui_Form(d);
    Ui_Close(d);
    return pressed;
}

struct Login {
    IO_LoginDialogState state{0, 0, nullptr, nullptr};
    std::string user, password;
    UiDialog* dialog = nullptr;
    // Changing a string may move its buffer, so the pointers are taken anew after each change; old
    // ones could dangle.
    void Publish() {
        state.username = user.c_str();
        state.password = password.c_str();
    }
};
Login g_login;

void Wipe(std::string& s) {
    // The old bytes are overwritten before the text is let go.
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

}  // namespace

bool InputQuery_Ask(const char* title, const char* prompt, std::string* text) {
    if (!text) return false;
    // The cut is made in the caller's own text and so remains after a Cancel.
    if (text->size() > kDefaultBytes) text->resize(kDefaultBytes);
    UiForm form;
    form.title = title ? title : "";
    form.width = 420;
    form.controls = {Control(UiControl::Label, kUiQueryPrompt, prompt ? prompt : ""),
                     Control(UiControl::Edit, kUiQueryEdit, *text), Control(UiControl::Button, kUiOk, "OK", true),
                     Control(UiControl::Button, kUiCancel, "Cancel")};
    // Index 1 is the edit control in the list above; reordering that list means changing this
    // line.
    form.controls[1].maxBytes = kDefaultBytes;
    form.cancelId = kUiCancel;
    UiForm answered;
    // RunModal's 0 for a form without an answer is not kUiOk, so it ends here just as Cancel does.
    if (RunModal(form, &answered) != kUiOk) return false;
    *text = FirstChars(answered.Find(kUiQueryEdit)->text, kEnteredChars);
    return true;
}

bool InputQuery_Question(const char* title, const char* text) {
    UiForm form;
    form.title = title ? title : "";
    form.width = 420;
    form.controls = {Control(UiControl::Label, kUiQuestionText, text ? text : ""),
                     Control(UiControl::Button, kUiYes, "Yes", true), Control(UiControl::Button, kUiNo, "No")};
    // The question has no Cancel: Escape and the close box do nothing.
    return RunModal(form, nullptr) == kUiYes;
}

bool InputQuery_LoginOpen(const char* user, const char* password, int id) {
    // There is one login dialog at a time: an open one is closed before its pointer is replaced.
    if (g_login.dialog) Ui_Close(g_login.dialog);
    g_login.user = user ? std::string(user).substr(0, kLoginBytes) : "";
    g_login.password = password ? std::string(password).substr(0, kLoginBytes) : "";
    g_login.state.id = id;
    g_login.state.status = 1;
    UiForm form;
    form.title = "Login";
    form.height = 150;
    form.controls = {Control(UiControl::Label, 0, "Username"), Control(UiControl::Edit, kUiLoginUser, g_login.user),
                     Control(UiControl::Label, 0, "Password"),
                     Control(UiControl::Password, kUiLoginPassword, g_login.password),
                     Control(UiControl::Button, kUiOk, "OK", true), Control(UiControl::Button, kUiCancel, "Cancel")};
    form.cancelId = kUiCancel;
    g_login.dialog = Ui_Open(form);
    if (!g_login.dialog) g_login.state.status = -1;
    g_login.Publish();
    return g_login.dialog != nullptr;
}

void InputQuery_LoginFrame() {
    if (!g_login.dialog) return;
    Ui_Frame(g_login.dialog);
    const int pressed = Ui_Pressed(g_login.dialog);
    if (!pressed) return;
    if (pressed == kUiOk) {
        const UiForm& f = Ui_Form(g_login.dialog);
        // Only OK takes over the typed texts; Cancel leaves those the dialog was opened with.
        g_login.user = FirstChars(f.Find(kUiLoginUser)->text, kEnteredChars);
        g_login.password = FirstChars(f.Find(kUiLoginPassword)->text, kEnteredChars);
        g_login.state.status = 2;
    } else {
        g_login.state.status = -1;
    }
    g_login.Publish();
    Ui_Close(g_login.dialog);
    // With the pointer cleared, later frame calls return at once, and the status stands until it
    // is delivered or a new dialog opens.
    g_login.dialog = nullptr;
}

IO_LoginDialogState* InputQuery_LoginState() { return &g_login.state; }

void InputQuery_LoginDelivered() {
    g_login.state.status = 0;
    Wipe(g_login.password);
    // The state now points at an empty password, while the user name stays readable.
    g_login.Publish();
}

namespace {
constexpr size_t kInitialNameBytes = 259;  // the proposed name keeps to the dialog's old buffer

bool ChooseFile(bool save, const char* filter, const char* fileName, const char* directory, const char* title,
                std::string* path) {
    FileDialogRequest req;
    req.save = save;
    req.filter = filter ? filter : "";
    req.fileName = fileName ? std::string(fileName).substr(0, kInitialNameBytes) : "";
    req.directory = directory ? directory : "";
    req.title = title ? title : "";
    std::string chosen;
    bool ok;
    if (Dialogs_HaveZenity()) {
        ok = Dialogs_RunZenity(req, [] { ProcessMessages(); }, &chosen);
    } else {
        // The proposal joins folder and name with one slash: "/tmp" or "/tmp/" with "a.txt" gives
        // "/tmp/a.txt", and an empty folder leaves the bare name.
        chosen = req.directory;
        if (!chosen.empty() && chosen.back() != '/') chosen += '/';
        chosen += req.fileName;
        ok = InputQuery_Ask(req.title.empty() ? (save ? "Save" : "Open") : req.title.c_str(), "File name:", &chosen) &&
             !chosen.empty();
        struct stat st {};
        // S_ISREG turns away folders and devices. Saving skips the test because its file need not
        // exist yet.
        if (ok && !save) ok = stat(chosen.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (ok && path) *path = chosen;
    return ok;
}
}  // namespace

bool FileDialog_Open(const char* filter, const char* fileName, const char* directory, const char* title, std::string* path) {
    return ChooseFile(false, filter, fileName, directory, title, path);
}

bool FileDialog_Save(const char* filter, const char* fileName, const char* directory, const char* title, std::string* path) {
    return ChooseFile(true, filter, fileName, directory, title, path);
}
