// Stand-in for sound and audio: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Sound_Quit() {}
void Sound_FreeAll() {}
void InitSoundFunctions() {}
