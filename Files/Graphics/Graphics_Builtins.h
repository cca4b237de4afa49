// The graphics built-ins beside the window caption, registered by InitGraphicsFunctions in the
// family order around the two caption names.
#pragma once

// Display, then the window functions that come before the caption names.
void GR_Add_Functions_Before_Caption();
// The rest of the window functions, screen saving, pixels and colours, blend and clear,
// shapes, primitives, textures, text, sprites, backgrounds, tiles and surfaces.
void GR_Add_Functions_After_Caption();

struct ScriptValue;
// Saves the whole screen as a BMP file of that name in the save area; a missing or empty name is
// the run-time error "Trying to save screen to empty image file name.".
void SaveScreenshot(const ScriptValue& name);
