// Stand-in for sound and audio: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Sound_Quit() {}
void Sound_FreeAll() {}
void InitSoundFunctions() {}
bool Audio_Load(FileView) { return true; }
bool Sound_Init(FileView) { return true; }
bool Audio_WAVs(FileView) { return true; }
bool Wave_Init(FileView) { return true; }
void Sound_Clear() {}
void Sound_CreateHardware() {}
bool Sound_Prepare() { return true; }
void Audio_Prepare() {}
