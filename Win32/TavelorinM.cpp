// Program entry, command line, the initialisation order, the start-up sequence, the main loop
// and the shut-down order of the player.
#include "Win32/TavelorinM.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/FileReplace.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/DataFile/DataFile_Main.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/Graphics_Install.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Option/Option.h"
#include "Files/Run/Profiler.h"
#include "Files/Run/Run_Game.h"
#include "Files/IO/IO_Http.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Port/Window/Window.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Trigger/Trigger_Main.h"
#include "Files/Extension/DLL_Main.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Physics/Physics.h"
#include "Platform/MemoryManager.h"
#include "Platform/Platform.h"
#include "Port/Shell/Shell.h"

uint8_t run_flag = 0;
char* game_file_name = nullptr;

uint8_t debug_flag = 0;
int32_t debug_overlay_setting = 0;
uint8_t trace_flag = 0;
uint8_t ext_trace_flag = 0;
uint8_t new_exec_flag = 1;
uint8_t no_audio_flag = 0;
uint8_t in_a_window_flag = 0;
uint8_t record_flag = 0;
uint8_t playback_flag = 0;
char* record_file_name = nullptr;

char g_CommandToken[kTokenSize];

namespace {

// The three objects made at start-up. The score form holds nothing in this player; the load
// form is the loading bar, drawn by the preparation steps; the error form is the code-error
// dialog's own (Code_Error.h).
struct CScoreForm {};
struct CLoadForm {
    int32_t unused = 0;
    int32_t percentage = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
};
CScoreForm* g_scoreForm = nullptr;
CLoadForm* g_loadForm = nullptr;
CErrorForm* g_errorForm = nullptr;

std::string g_executablePath;
std::string g_executableOverride;
bool g_haveExecutableOverride = false;
std::string g_gameDirectory;
bool g_haveGameDirectory = false;
std::string g_saveDirectory;
bool g_haveSaveDirectory = false;
int g_splashCalls = 0;

void SetOwnedText(char** holder, const char* text) {
    MEM_FREE(*holder);
    *holder = text ? MEM_STRDUP(text) : nullptr;
}

// A relative game path is taken against the current folder, so that the game's folder (and
// everything derived from it) does not change meaning when the working folder does.
std::string AbsolutePath(const char* path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return abs.string();
}

}  // namespace

// ---------------------------------------------------------------- folders

void Run_SetExecutablePath(const char* path) {
    g_haveExecutableOverride = path != nullptr;
    g_executableOverride = path ? path : "";
    g_executablePath.clear();
}

const char* GetExecutablePath() {
    if (g_haveExecutableOverride) return g_executableOverride.c_str();
    if (g_executablePath.empty()) {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) g_executablePath.assign(buf, static_cast<size_t>(n));
    }
    return g_executablePath.c_str();
}

const char* GetGameDirectory() {
    if (!g_haveGameDirectory) {
        std::string name = game_file_name ? game_file_name : "";
        size_t cut = name.find_last_of('/');
        if (cut != std::string::npos)
            g_gameDirectory = name.substr(0, cut + 1);
        else if ((cut = name.find_last_of('\\')) != std::string::npos)
            g_gameDirectory = name.substr(0, cut) + "/";
        else
            g_gameDirectory = "./";
        g_haveGameDirectory = true;
    }
    return g_gameDirectory.c_str();
}

const char* GetSaveDirectory() {
    if (g_haveSaveDirectory) return g_saveDirectory.c_str();
    std::string base = Shell_GetLocalAppDataFolder();
    if (base.empty()) return nullptr;
    std::string dir = base + "/" + GameFile_SafeFolderName(g_GameFile.gameName) + "/";
    if (!Shell_CreateDirectoryTree(dir.substr(0, dir.size() - 1))) return nullptr;
    g_saveDirectory = dir;
    g_haveSaveDirectory = true;
    return g_saveDirectory.c_str();
}

void Run_ResetPaths() {
    MEM_FREE(game_file_name);
    game_file_name = nullptr;
    g_gameDirectory.clear();
    g_haveGameDirectory = false;
    g_saveDirectory.clear();
    g_haveSaveDirectory = false;
}

// ---------------------------------------------------------------- command line

size_t NextCommandLineToken(size_t pos, const char* text) {
    size_t len = 0;
    while (text[pos] && static_cast<unsigned char>(text[pos]) < '!') ++pos;
    bool quoted = false;
    while (text[pos]) {
        char c = text[pos];
        if (c == '"') {
            quoted = !quoted;
            ++pos;
            continue;
        }
        if (!quoted && static_cast<unsigned char>(c) < '!') break;
        if (len < kTokenSize - 1) g_CommandToken[len++] = c;
        ++pos;
    }
    g_CommandToken[len] = 0;
    return pos;
}

namespace {

void ResetOptions() {
    debug_flag = 0;
    ext_trace_flag = 0;
    record_flag = 0;
    playback_flag = 0;
    new_exec_flag = 1;
    no_audio_flag = 0;
    in_a_window_flag = 0;
    debug_overlay_setting = 0;
}

// Applies every option of the list; a value is the entry after its option (empty when there is
// none). Entries that match no option are skipped.
void ApplyOptions(const std::vector<std::string>& args) {
    size_t i = 0;
    auto value = [&] {
        ++i;
        return i < args.size() ? args[i] : std::string();
    };
    for (; i < args.size(); ++i) {
        const std::string& tok = args[i];
        if (tok == "-debug") {
            debug_flag = 1;
            debug_overlay_setting = 2;
            Physics_InstallAssertHandler();
        } else if (tok == "-trace") {
            trace_flag = 1;
        } else if (tok == "-ext") {
            ext_trace_flag = 1;
        } else if (tok == "-oldexec") {
            new_exec_flag = 0;
        } else if (tok == "-noaudio") {
            no_audio_flag = 1;
        } else if (tok == "-inawindow") {
            in_a_window_flag = 1;
        } else if (tok == "-game") {
            const std::string file = value();
            if (!game_file_name && !file.empty()) SetOwnedText(&game_file_name, AbsolutePath(file.c_str()).c_str());
        } else if (tok == "-record" || tok == "-playback") {
            (tok == "-record" ? record_flag : playback_flag) = 1;
            SetOwnedText(&record_file_name, value().c_str());
        } else if (tok == "-bp") {
            std::string bp = value();
            size_t at = bp.find('@');
            long line = 0;
            if (at != std::string::npos) {
                line = std::strtol(bp.c_str() + at + 1, nullptr, 10);
                if (line < 0 || line > INT32_MAX) line = 0;
                bp.resize(at);
            }
            VM_AddBreakpoint(bp.c_str(), static_cast<int32_t>(line));
        }
    }
}

}  // namespace

void ParseCommandLine(const char* text) {
    ResetOptions();
    if (!text || !*text) return;
    std::vector<std::string> tokens;
    for (size_t pos = 0; text[pos];) {
        pos = NextCommandLineToken(pos, text);
        tokens.emplace_back(g_CommandToken);
    }
    ApplyOptions(tokens);
}

void ParseArguments(int argc, char** argv) {
    ResetOptions();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv && argv[i] ? argv[i] : "");
    ApplyOptions(args);
}

// ---------------------------------------------------------------- start-up

void StartGdiplus() {}
void StopGdiplus() {}

bool InitPlayer() {
    Platform_InstallPipeSignal();
    BuiltinImages_SetTable();
    StartGdiplus();
    CRC_InitTable();
    File_InitTempDirectory();
    // Game code reaches files only through the game folder and the save area.
    LoadSave_SetFolders({GetGameDirectory, GetSaveDirectory, nullptr});
    LoadSave_InstallIniFileMaps();
    GR_Reset_Circle_Precision();
    Code_Constant_AddBuiltIns();
    GR_View_Map_Clear();
    Particle_ResetAll();
    Run_InitGlobals();
    Variable_BuiltIn_Init();
    Path_Init();
    HighScore_Init();
    ProcessMessages();
    return true;
}

void DrawSplashFrame() {
    if (g_GameFile.splashMode != 1) return;
    GR_Draw_BuiltinSplash();
    // The five start-up frames keep the splash on screen for about two seconds.
    if (++g_splashCalls >= 2) std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

namespace {
constexpr const char* kNoGameFileLine =
    "No game file given: name one with -game FILE, or put data.win beside the player";

// A refused game file: the console names the file and the reason, the message box shows the
// same line or the loader's own message (such as a missing function).
void ReportLoadFailure() {
    const std::string line = GameFile_RefusalLine();
    g_pConsole->Output("%s\n", line.c_str());
    Message_Show(g_GameFile.error.empty() ? line.c_str() : g_GameFile.error.c_str());
}
}  // namespace

bool PrepareGame() {
    Random_SetSeed(2101988u);
    if (!LoadGameData()) {
        ReportLoadFailure();
        return false;
    }
    // Temporaries that earlier runs, killed while writing a file, left in the save area.
    if (const char* save = GetSaveDirectory()) FileReplace_RemoveStale(save);
    Variable_Global_Init();
    g_pConsole->Output("PrepareGame()\n");
    // A failing preparation step shows its own message.
    if (!PrepareResources()) return false;
    g_pConsole->Output("Run_Start\n");
    Run_Start();
    // A game that could not start ends the run as a failure.
    return !Game_StartFailed();
}

int StartPlayer() {
    if (!TrovikLoadGame()) {
        if (g_GameFile.error.empty()) {
            // No game file named, none beside the player, and none chosen in the dialog.
            g_pConsole->Output("%s\n", kNoGameFileLine);
            return 1;
        }
        ReportLoadFailure();
        return 1;
    }
    // The trace flag is final now: the command line and then "/options.ini" have set it.
    VM_SetTrace(trace_flag != 0);
    // Debug mode (from either place) starts with the fps line shown.
    if (debug_flag) debug_overlay_setting |= kOverlayFps;
    g_pConsole->Output("Get Resolution\n");
    if (!PreScanChunks(g_GameFile.block, g_GameFile.size)) {
        ReportLoadFailure();
        return 1;
    }
    g_pConsole->Output("Create Window\n");
    CreateMainWindow(g_GameFile.windowWidth, g_GameFile.windowHeight);
    // The texture pages decode while the device and the first frames start. Not before the
    // window: starting the video system may fork a helper (the session bus), and a child forked
    // while the decoding threads allocate could find an allocator lock held for ever.
    if (const GameChunk* pages = g_GameFile.FindChunk(GameFile_Tag("TXTR"))) {
        FileView file = g_GameFile.View();
        GR_TXTR_Begin_Decoding(file, pages->offset, pages->length);
    }
    g_pConsole->Output("Init Graphics\n");
    // InitGraphics reports its own problems (the colour-depth question, the device error).
    if (!InitGraphics()) return 1;
    GR_TXTR_Device_Ready();
    IO_SetRecordPlayback(record_flag != 0, playback_flag != 0, record_file_name);
    IO_Init();
    ProcessMessages();
    for (int i = 0; i < 5; ++i) {
        GR_D3D_Start_Frame();
        GR_Draw_Clear(0xFF000000u);
        DrawSplashFrame();
        GR_D3D_Finish_Frame();
        ProcessMessages();
    }
    GR_D3D_Start_Frame();
    Particle_CreateShapeTextures();
    g_pConsole->Output("Create Score Form\n");
    g_scoreForm = new CScoreForm();
    g_pConsole->Output("Create Load Form\n");
    g_loadForm = new CLoadForm();
    g_pConsole->Output("Create Error Form\n");
    g_errorForm = new CErrorForm();
    return PrepareGame() ? 0 : 1;
}

// ---------------------------------------------------------------- shut-down

void QuitPlayer() {
    IO_Finish();
    Sound_Quit();
    DataFile_RemoveAll();
}

void FreePlayer() {
    MemoryManager::ForgetResidentAtStart();
    Zuno_Shutdown();
    AsyncEvents_FreeAll();
    HighScore_SaveDefaultFile();
    LoadSave_FreeLists();
    Code_Constant_Free();
    Code_Function_Free();
    Code_FreeArguments();
    DataStructures_FreeAll();
    MotionGrid_FreeAll();
    Path_Clear();
    Room_FreeAll();
    InstanceTable_DeleteAll();
    FreeCarriedInstances();
    PhysicsFixture_DeleteAll();
    PhysicsJoint_DeleteAll();
    ObjectLists_Free();
    Object_FreeAll();
    Particle_FreeAll();
    Sprite_FreeAll();
    File_RemoveTempDirectory();
    // A start that ended before its pages were read may still be uploading them, in a context
    // that shares the device's.
    GR_TXTR_Stop_Decoding();
    Graphics::ShutdownDisplay();
    Background_FreeAll();
    GR_Transition_Free();
    DataFile_Clear();
    Trigger_Clear();
    GR_Surface_Shutdown();
    GR_Texture_Shutdown();
    Script_Clear();
    // The VM's lists of locals hold values of the variables freed next.
    VM_FreeLocalsPool();
    Extension_FreeAll();
    DLL_DeleteDefinitions();
    Variable_Free();
    Font_FreeAll();
    GR_Text_Free_Default_Font();
    FreeLibraryInitCode();
    File_CloseAllTextFiles();
    File_CloseAllBinaryFiles();
    Registry_FreeAll();
    TextureSlots_Free();
    Sound_FreeAll();
    GR_D3D_Shutdown();
    MainWindow_Destroy();
    Port::Shutdown();
    if (MainWindow_Exists()) {
        delete g_loadForm;
        g_loadForm = nullptr;
    }
    StopGdiplus();
    // Not a step of its own in the order above: what the run kept of itself goes last.
    delete g_scoreForm;
    delete g_errorForm;
    delete g_loadForm;
    g_scoreForm = nullptr;
    g_errorForm = nullptr;
    g_loadForm = nullptr;
    g_GameFile.Reset();
    Run_ResetPaths();
    MEM_FREE(record_file_name);
    record_file_name = nullptr;
    g_splashCalls = 0;
}

// ---------------------------------------------------------------- entry

int Tavelorin_Main(int argc, char** argv) {
    CommandLine_Save(argc, argv);
    std::string exe = GetExecutablePath();
    size_t cut = exe.find_last_of('/');
    std::string dataWin = (cut == std::string::npos ? std::string() : exe.substr(0, cut + 1)) + "data.win";
    // Asked without opening it: opening a named pipe would wait for a writer.
    if (access(dataWin.c_str(), R_OK) == 0) {
        SetOwnedText(&game_file_name, dataWin.c_str());
        ParseCommandLine(nullptr);
    } else {
        ParseArguments(argc, argv);
    }
    Game_Install();
    InitPlayer();
    run_flag = 0;
    int rc = StartPlayer();
    while (run_flag == 1) {
        RunFrame();
        ProcessMessages();
    }
    if (run_flag == 0) EndGame();
    // A game ended by a fatal run-time error did not end as it was made to: the exit code says
    // so, the same on both executors as the VM's own fatal exit.
    if (rc == 0 && Code_Error_Aborting()) rc = kFatalErrorExit;
    QuitPlayer();
    MainWindow_PostQuit();
    FreePlayer();
    // The game-end and room-end events above run game code, which can loop for ever: a stop
    // signal must still end the process until nothing but the exit is left.
    Platform_EndRun();
    return rc;
}
