// What the fuzz targets share: the player's own start-up, frame loop and shut-down run on a
// game file, in this process, with dialogs answered at once and the console kept quiet.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Run/Run_Frame.h"
#include "Port/Dialogs/Dialogs.h"
#include "Port/Window/Window.h"
#include "Win32/TavelorinM.h"
#include "support/RunInProcess.h"

namespace tavw {
class GameWriter;
}

namespace fuzz {

// A private folder for the files a target writes, made once; in memory where there is such a
// file system (a file rewritten on a disk may wait for the disk when it is closed).
inline const std::string& Folder() {
    static std::string dir = [] {
        char shm[] = "/dev/shm/tav_fuzz_XXXXXX";
        char tmp[] = "/tmp/tav_fuzz_XXXXXX";
        const char* d = mkdtemp(shm);
        if (!d) d = mkdtemp(tmp);
        if (!d) return std::string("/tmp");
        std::string s = d;
        // Gone again at exit (after the player, whose ending is registered later); the path is
        // kept apart from this string, which static destruction may end first.
        static const std::string* made = new std::string(s);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*made, ec);
        });
        setenv("XDG_DATA_HOME", (s + "/home").c_str(), 1);
        return s;
    }();
    return dir;
}

inline std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = Folder() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

// Starts the player on the game file (VM, or the tree executor with oldexec), with dialogs
// answered at once and the console kept in Console(); the game runs while run_flag is 1.
inline std::string& Console() {
    static std::string console;
    return console;
}
inline void BeginPlay(const std::string& file, bool oldexec = false, std::vector<std::string> extra = {}) {
    Console().clear();
    Console_SetCapture(&Console());
    Dialogs_SetResponder([](const DialogRequest&) { return 0; });
    Code_Error_Reset();
    Run_ResetPaths();
    std::vector<std::string> args = {"Tavelorin", "-game", file};
    if (oldexec) args.push_back("-oldexec");
    args.insert(args.end(), extra.begin(), extra.end());
    // A VM error ends the player program; here the run goes on to its orderly end instead.
    inproc::Start(args, [] { VM_Hooks().terminate = [](int) {}; });
}
inline void EndPlay() {
    inproc::Stop();
    Dialogs_SetResponder(nullptr);
    Console_SetCapture(nullptr);
}

// Plays the game file for a few frames and answers what the player wrote on its console.
inline const std::string& Play(const std::string& file, bool oldexec, int frames = 3, std::vector<std::string> extra = {}) {
    BeginPlay(file, oldexec, std::move(extra));
    for (int frame = 0; run_flag == 1 && frame < frames; ++frame) inproc::Frame();
    EndPlay();
    return Console();
}

// Starts the player once on the game file and keeps it for the whole run, so that a reader
// target hands each input to its reader alone: window, device, sound and the built-in
// registry stay up between inputs. The player ends at exit, ahead of the leak check.
inline void KeepPlayer(const std::string& file, bool oldexec = false, std::vector<std::string> extra = {}, int frames = 1) {
    BeginPlay(file, oldexec, std::move(extra));
    for (int frame = 0; run_flag == 1 && frame < frames; ++frame) inproc::Frame();
    std::atexit([] { EndPlay(); });
}

// Empties the kept player's message queue: every fatal error posts a quit message, and
// nothing else reads the queue between inputs.
inline void DropMessages() {
    Port::Message m;
    while (Port::PeekMessage(&m, true)) {
    }
}

// One game step of the kept player, never presented and drawn only when asked (drawing is
// most of a step's time); a room change it asks for is dropped (the frame loop is not the
// reader's).
inline void Step(bool draw) {
    if (draw) {
        GR_D3D_Start_Frame();
        RunGameStep();
        GR_D3D_Finish_Frame(false);
    } else {
        g_RunGlobals.automatic_draw = false;
        RunGameStep();
    }
    room_change_request = kRoomChangeNone;
}

// The code of the game the debug-information target keeps: both events end in an error, whose
// report looks up the line in the debug pairs and shows it from the source text.
inline constexpr const char* kDebuggedCreate = "a = \"text\";\nb = a + 1";
inline constexpr const char* kDebuggedStep = "c = 2;\nif (c > 1) {\n    e = c - \"text\"\n}";

// The description target's input: the description's text, then each file it may read as a
// line "%%file NAME" followed by the file's bytes up to the next such line.
inline constexpr const char* kDescriptionFileMark = "\n%%file ";

// A packed game of one object whose create event and step event run the code given; `more` may
// add chunks of its own to the writer.
std::vector<uint8_t> PackGame(const std::string& create, const std::string& step = "",
                              const std::function<void(tavw::GameWriter&)>& more = nullptr);
std::vector<uint8_t> PackGame(const std::string& create, const std::string& step,
                              const std::function<void(tavw::GameWriter&)>& more, bool bytecode);
// The same game with its two events as code entries of a code chunk (create first).
std::vector<uint8_t> PackBytecodeGame(const std::string& create, const std::string& step);

}  // namespace fuzz
