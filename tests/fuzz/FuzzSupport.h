// What the fuzz targets share: the player's own start-up, frame loop and shut-down run on a
// game file, in this process, with dialogs answered at once and the console kept quiet.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Port/Dialogs/Dialogs.h"
#include "Win32/TavelorinM.h"
#include "support/RunInProcess.h"

namespace tavw {
class GameWriter;
}

namespace fuzz {

// A private folder for the files a target writes, made once.
inline const std::string& Folder() {
    static std::string dir = [] {
        char buf[] = "/tmp/tav_fuzz_XXXXXX";
        const char* d = mkdtemp(buf);
        std::string s = d ? d : "/tmp";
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

// A packed game of one object whose create event and step event run the code given; `more` may
// add chunks of its own to the writer.
std::vector<uint8_t> PackGame(const std::string& create, const std::string& step = "",
                              const std::function<void(tavw::GameWriter&)>& more = nullptr);

}  // namespace fuzz
