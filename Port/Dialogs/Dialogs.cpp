#include "Port/Dialogs/Dialogs.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Port/Ui/Ui.h"
#include "Port/Window/Messages.h"
#include "Port/Window/Window.h"

namespace {
DialogResponder g_responder;

// SDL shows the system's box from a helper process it forks. Left to itself the helper would
// outlive a player ended by a signal, its box still on the screen and the player's console
// still held open; a helper forked while a box is being shown ends with the player instead.
volatile pid_t g_boxParent = 0;

void BoxHelperEndsWithThePlayer() {
    const pid_t parent = g_boxParent;
    if (parent == 0) return;
    // In the forked child: only async-signal-safe calls.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
}

int ShowSystemBox(const SDL_MessageBoxData& data, int* pressed) {
    static const bool hooked = pthread_atfork(nullptr, nullptr, BoxHelperEndsWithThePlayer) == 0;
    (void)hooked;
    g_boxParent = getpid();
    const int rc = SDL_ShowMessageBox(&data, pressed);
    g_boxParent = 0;
    return rc;
}

// The answer when nobody can be asked: what closing the box gives, and never a yes for a box
// that offers a choice; a box with only an OK button answers OK.
int Unanswered(const DialogRequest& req) {
    if (req.buttons.size() == 1) return 0;
    return req.escapeButton;
}

// The box drawn by our own toolkit, for when the system's cannot be shown (an X server without
// the fonts its box needs). Modal as the system's box is: the main window's messages go on
// being handled meanwhile, and a quit request ends the box unanswered and stays queued.
// Answers the pressed button's index; -2 when the box cannot be shown either.
int ShowDrawn(const DialogRequest& req) {
    // Through the window layer, never SDL alone: its stop signals and its event pump are what
    // let SIGTERM end the player while the box is open.
    if (!Port::InitVideo()) return -2;
    UiForm form;
    form.title = req.caption;
    const std::string text = Dialogs_LineBreaks(req.text);
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    const size_t width = std::max<size_t>(360, std::min<size_t>(8 + 88 * req.buttons.size(), 1000));
    form.width = static_cast<int>(width);
    // About seven pixels a character and fourteen a line, with room for the button row.
    form.height = static_cast<int>(std::min<size_t>(48 + 14 * (lines + text.size() / (width / 7)), 700));
    UiControl label;
    label.kind = UiControl::Label;
    label.id = 1000;
    label.text = text;
    form.controls.push_back(label);
    // Button ids are the indices plus one: 0 means no button pressed yet.
    for (size_t i = 0; i < req.buttons.size(); ++i) {
        UiControl b;
        b.kind = UiControl::Button;
        b.id = static_cast<int>(i) + 1;
        b.text = req.buttons[i];
        b.isDefault = static_cast<int>(i) == req.defaultButton;
        form.controls.push_back(b);
    }
    form.cancelId = req.escapeButton >= 0 ? req.escapeButton + 1 : -1;
    UiDialog* d = Ui_Open(form);
    if (!d) return -2;
    int pressed = 0;
    bool quit = false;
    while (!quit) {
        Ui_Frame(d);
        if ((pressed = Ui_Pressed(d)) != 0) break;
        Port::Message m;
        while (Port::PeekMessage(&m, true)) {
            if (m.message == Port::WM_QUIT) {
                Port::PostQuitMessage(static_cast<int32_t>(m.wParam));
                quit = true;
                break;
            }
            Port::TranslateMessage(m);
            Port::DispatchMessage(m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Ui_Close(d);
    return pressed > 0 ? pressed - 1 : Unanswered(req);
}
}  // namespace

void Dialogs_SetResponder(DialogResponder responder) { g_responder = std::move(responder); }

std::string Dialogs_LineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            out.push_back('\n');
        }
    }
    return out;
}

namespace {
// The run asked for no box at all.
bool NoDialogsAsked() {
    const char* headless = std::getenv("TAV_NO_DIALOGS");
    return headless && *headless;
}
}  // namespace

bool Dialogs_NobodyToAsk() { return NoDialogsAsked() || Port::NoDisplay(); }

int Dialogs_Show(const DialogRequest& req) {
    if (g_responder) return g_responder(req);
    // Nobody to answer: take the button that closing would give. Asked to show no box, the
    // run wants none; where no box can be seen at all the text still goes to the error output.
    if (NoDialogsAsked()) return Unanswered(req);
    if (Port::NoDisplay()) {
        std::fprintf(stderr, "%s\n", req.text.c_str());
        return Unanswered(req);
    }

    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < req.buttons.size(); ++i) {
        SDL_MessageBoxButtonData b{};
        b.buttonid = static_cast<int>(i);
        b.text = req.buttons[i].c_str();
        if (static_cast<int>(i) == req.defaultButton) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (static_cast<int>(i) == req.escapeButton) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back(b);
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = req.caption.c_str();
    const std::string message = Dialogs_LineBreaks(req.text);
    data.message = message.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int pressed = -1;
    if (ShowSystemBox(data, &pressed) != 0) {
        const int drawn = ShowDrawn(req);
        if (drawn != -2) return drawn;
        // No way to show it: the text is not lost, and nobody said yes.
        std::fprintf(stderr, "%s\n", req.text.c_str());
        return Unanswered(req);
    }
    if (pressed < 0) return Unanswered(req);
    return pressed;
}

namespace {
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t at = 0;
    while (true) {
        size_t next = s.find(sep, at);
        out.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return out;
}
}  // namespace

bool Dialogs_HaveZenity() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (const std::string& dir : Split(path, ':')) {
        const std::string file = (dir.empty() ? std::string(".") : dir) + "/zenity";
        if (access(file.c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::vector<std::string> Dialogs_ZenityArguments(const FileDialogRequest& req) {
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (req.save) args.push_back("--save");
    if (!req.title.empty()) args.push_back("--title=" + req.title);
    std::string start = req.directory;
    if (!start.empty() && start.back() != '/') start += '/';
    start += req.fileName;
    if (!start.empty()) args.push_back("--filename=" + start);
    if (!req.filter.empty()) {
        const std::vector<std::string> parts = Split(req.filter, '|');
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            std::string patterns;
            for (const std::string& p : Split(parts[i + 1], ';'))
                if (!p.empty()) patterns += (patterns.empty() ? "" : " ") + p;
            args.push_back("--file-filter=" + parts[i] + " | " + patterns);
        }
    }
    return args;
}

bool Dialogs_RunZenity(const FileDialogRequest& req, const std::function<void()>& idle, std::string* path) {
    const std::vector<std::string> args = Dialogs_ZenityArguments(req);
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string out;
    int status = 0;
    bool ended = false, open = true;
    while (!ended || open) {
        char buf[4096];
        ssize_t n = -1;
        while (open && (n = read(fds[0], buf, sizeof buf)) != 0) {
            if (n < 0) {
                if (errno != EAGAIN && errno != EINTR) open = false;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        if (n == 0) open = false;
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        if (ended && !open) break;
        if (idle) idle();
        pollfd p{fds[0], POLLIN, 0};
        poll(&p, open ? 1 : 0, 20);
    }
    close(fds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    // One line: the path, whatever bytes it holds, without the line end zenity adds.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    if (out.empty()) return false;
    if (path) *path = out;
    return true;
}
