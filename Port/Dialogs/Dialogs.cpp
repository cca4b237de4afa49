#include "Port/Dialogs/Dialogs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <SDL.h>

#include <cstdlib>

namespace {
DialogResponder g_responder;
}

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

int Dialogs_Show(const DialogRequest& req) {
    if (g_responder) return g_responder(req);
    // Without a display there is nobody to answer: take the button that closing would give.
    const char* headless = std::getenv("TAV_NO_DIALOGS");
    if (headless && *headless) return req.escapeButton >= 0 ? req.escapeButton : req.defaultButton;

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
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // No way to show it: behave as if it was closed.
        std::fprintf(stderr, "%s\n", req.text.c_str());
        return req.escapeButton >= 0 ? req.escapeButton : req.defaultButton;
    }
    if (pressed < 0) return req.escapeButton >= 0 ? req.escapeButton : req.defaultButton;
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
