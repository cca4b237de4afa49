// The player's own start-up, frame loop and shut-down, run in this process on a command line:
// what the in-process game tests and the fuzz targets share.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Win32/TavelorinM.h"

namespace inproc {

// Starts the player on args (program name first), calling extra() once the player is
// installed; answers the start-up's code. The game runs while run_flag is 1.
inline int Start(std::vector<std::string> args, const std::function<void()>& extra) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ParseArguments(static_cast<int>(argv.size()), argv.data());
    Game_Install();
    InitPlayer();
    if (extra) extra();
    run_flag = 0;
    return StartPlayer();
}

// One frame of the running game and the messages after it.
inline void Frame() {
    RunFrame();
    ProcessMessages();
}

// Ends the game and the player as the program does.
inline void Stop() {
    run_flag = 0;
    EndGame();
    QuitPlayer();
    MainWindow_PostQuit();
    FreePlayer();
}

// Runs the player on args for at most maxFrames frames, calling extra() once the player is
// installed and before(frame) ahead of each frame. Answers the start-up's code; *ended tells
// whether the game ended by itself within the frames.
inline int Run(std::vector<std::string> args, int maxFrames, const std::function<void()>& extra,
               const std::function<void(int)>& before, bool* ended) {
    const int rc = Start(std::move(args), extra);
    for (int frame = 0; run_flag == 1 && frame < maxFrames; ++frame) {
        if (before) before(frame);
        Frame();
    }
    if (ended) *ended = run_flag == 0;
    Stop();
    return rc;
}

}  // namespace inproc
