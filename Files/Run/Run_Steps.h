// Every step that start-up, the main loop and shut-down call, declared in one place. Steps
// whose module is not built yet are stand-ins that do nothing (files named *_StandIn.cpp in
// the folder where the module will live); a module that lands replaces its stand-in file.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"

// ---- start-up and shut-down of the player itself (Win32/TavelorinM.cpp)
extern uint8_t run_flag;
// The game data file (memory-manager text); null until one is chosen.
extern char* game_file_name;
// Folder of the game file with a trailing '/'; cached on first call.
const char* GetGameDirectory();
// The save area of this game with a trailing '/', created on first call; null without one.
const char* GetSaveDirectory();
// Absolute path of the running executable; cached.
const char* GetExecutablePath();
bool InitPlayer();
// 0 when the start-up went through (run_flag tells whether the game runs), else the exit code.
int StartPlayer();
bool PrepareGame();
void QuitPlayer();
void FreePlayer();
void StartGdiplus();
void StopGdiplus();
void DrawSplashFrame();

// ---- the game file (Files/DataFile)
// Finds and reads the game file; false (with the message in g_GameFile.error) when it cannot.
bool TrovikLoadGame();
bool LoadGameData();
// Walks a debug-information file and keeps, per code entry, the debug pairs and the source
// text it gives (pointers into the block, which stays the caller's); the lists of an earlier
// walk are dropped first.
void ReadDebugChunks(uint8_t* block, uint64_t size);
// The chunk dispatcher: hands every chunk to the reader that owns it.
bool ProcessChunks(uint8_t* block, uint64_t size);
// Empties what reading a game file filled (the resources, the texture pages and the texture
// slots from firstTexture on, the file itself), as shut-down empties it: a process that reads
// many files (a fuzz target, the writer's check) starts each from the same state.
void FreeLoadedGame(int32_t firstTexture);
// The open-file dialog for a game file; null when cancelled (memory-manager text otherwise).
char* ChooseGameFile();

// ---- foundation (base)
void CRC_InitTable();

// ---- temporary folder of the run (Files/Support)
void File_InitTempDirectory();
void File_RemoveTempDirectory();
// The run's temporary folder, or null before it was made.
const char* File_GetTempDirectoryPath();
void File_CloseAllBinaryFiles();
// Text files still open for writing and the open INI file reach the disk and are closed; the
// registry values of the run are dropped.
void File_CloseAllTextFiles();
void Registry_FreeAll();

// ---- script engine (compiler, vm)
void Code_Constant_AddBuiltIns();
void Code_Constant_Free();
void VM_AddBreakpoint(const char* script, int32_t line);
void Variable_BuiltIn_Init();
void Variable_Global_Init();
void Variable_Free();

// ---- window, message pump, frame loop (window)
bool CreateMainWindow(int32_t width, int32_t height);
bool MainWindow_Exists();
void MainWindow_PostQuit();
void ProcessMessages();
int32_t RunFrame();

// ---- graphics (d3d)
void BuiltinImages_SetTable();
void GR_Reset_Circle_Precision();
void GR_View_Map_Clear();
bool InitGraphics();
bool GR_D3D_Start_Frame();
void GR_D3D_Finish_Frame();
void GR_Draw_Clear(uint32_t argb);
void GR_Draw_BuiltinSplash();
void GR_Texture_Shutdown();
void GR_Text_Free_Default_Font();
void GR_D3D_Shutdown();
namespace Graphics {
void ShutdownDisplay();
}

// ---- runtime core modules that come later
void Run_InitGlobals();
void IO_Init();
void IO_Finish();
bool PrepareResources();
void Run_Start();
void EndGame();
void DataFile_RemoveAll();
// The game's included files by name (null when there is none) and what game code does to one.
class CDataFile;
CDataFile* DataFile_FindByName(const char* name);
void DataFile_Export(CDataFile* file);
void DataFile_ExportTo(CDataFile* file, const char* path);
void DataFile_Discard(CDataFile* file);
void Room_FreeAll();
void InstanceTable_DeleteAll();
void FreeCarriedInstances();
void ObjectLists_Free();
void Object_FreeAll();
void Script_Clear();
void FreeLibraryInitCode();

// ---- resources, sound, world (later subsystems)
void Sprite_FreeAll();
void Background_FreeAll();
void Font_FreeAll();
void Sound_Quit();
void Sound_FreeAll();
void Particle_ResetAll();
void Particle_CreateShapeTextures();
void Particle_FreeAll();
void Path_Init();
void MotionGrid_FreeAll();
void Physics_InstallAssertHandler();

// ---- system services (high-score table, platform services)
void HighScore_Init();
void HighScore_LoadDefaultFile();
void HighScore_SaveDefaultFile();
void Zuno_Shutdown();

// ---- the built-in function families, registered by InitTVLFunctions in this order
void InitGameFunctions();
void InitMathFunctions();
void InitGraphicsFunctions();
void InitActionFunctions();
void InitFileFunctions();
void InitResourceFunctions();
// The path rows of the resource built-ins, registered in their place among them.
void InitPathFunctions();
void InitInteractionFunctions();
void InitD3DFunctions();
void InitParticleFunctions();
void InitMiscFunctions();
void InitDataStructureFunctions();
void InitSoundFunctions();
void InitMultiplayerFunctions();
void InitPhysicsFunctions();
void InitZunoFunctions();

// ---- chunk readers and preparation steps of the neighbouring modules (each takes the chunk's
// data as a window of the whole file; true when the chunk was accepted)
bool Extension_Load(FileView chunk);
bool Extension_Prepare();
bool Extension_CallInitFunctions();
bool Extension_CallFinalFunctions();
bool Audio_Load(FileView chunk);
bool Sound_Init(FileView chunk);
bool Audio_WAVs(FileView chunk);
bool Wave_Init(FileView chunk);
void Sound_Clear();
void Sound_CreateHardware();
bool Sound_Prepare();
void Audio_Prepare();
bool Path_Load(FileView chunk);
void Path_Clear();
bool DataFile_Prepare();
void PartSystem_AutoUpdateAll();
void Effect_Clear();
void Zuno_Step();
