// The file built-ins: binary, text and legacy files (Function_File.cpp), whole files, folders,
// file names and programs (Function_FileSystem.cpp), INI files and the registry
// (Function_Ini.cpp). InitFileFunctions registers all three families.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"

// A name mapped into the save area or the game's folder; empty when the sandbox refuses it.
std::string File_SaveAreaPath(const char* name);
std::string File_BundlePath(const char* name);
// Where a name is read from: the save area when it has the file, else the game's folder; empty
// when neither has it.
std::string File_ReadablePath(const char* name);
// A string result (null is the empty text).
void File_SetResultText(ScriptValue* result, const char* text, int64_t len);
inline void File_SetResultText(ScriptValue* result, const char* text) {
    File_SetResultText(result, text, text ? static_cast<int64_t>(__builtin_strlen(text)) : 0);
}

// A real written like "%*.*f", with infinities and NaN spelled as the player's other number
// texts spell them, right-aligned in the same width.
void File_FormatFixed(char* out, int size, double d, int width, int decimals);

// Empty both slot tables without closing anything (the start of a run).
void File_ResetBinaryFiles();
void File_ResetTextFiles();

// Whether a file name fits a search mask: '*' and '?' as wildcards, letters without regard to
// case, and "*.*" fits every name (one without a dot too).
bool File_MaskMatches(const char* mask, const char* name);

// Registration of the second and third families, in their order after the file built-ins.
void File_AddFileSystemFunctions();
void Ini_AddFunctions();
// http_post_string, http_get, json_encode, json_decode.
void Http_AddFunctions();

// Flushes and frees the INI file game code left open.
void Ini_CloseOpenFile();
