// Stand-in for particles: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Particle_ResetAll() {}
void Particle_CreateShapeTextures() {}
void Particle_FreeAll() {}
void InitParticleFunctions() {}
void PartSystem_AutoUpdateAll() {}
void Effect_Clear() {}
