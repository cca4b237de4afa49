// The file built-ins: binary, text and legacy files (Function_File.cpp), whole files, folders,
// file names and programs (Function_FileSystem.cpp), INI files and the registry
// (Function_Ini.cpp). InitFileFunctions registers all three families.
#pragma once

// A real written like "%*.*f", with infinities and NaN spelled as the player's other number
// texts spell them, right-aligned in the same width.
void File_FormatFixed(char* out, int size, double d, int width, int decimals);

// Empty both slot tables without closing anything (the start of a run).
void File_ResetBinaryFiles();
void File_ResetTextFiles();

// Registration of the second and third families, in their order after the file built-ins.
void File_AddFileSystemFunctions();
void Ini_AddFunctions();

// Flushes and frees the INI file game code left open.
void Ini_CloseOpenFile();
