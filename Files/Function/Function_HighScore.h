// The table of the ten best scores of the running game, kept in "hiscore.dat" in the save area.
#pragma once
#include <cstdint>
#include <string>

constexpr int kHighScoreEntries = 10;

void HighScore_Init();
void HighScore_Clear();
// Index 1..10; others are ignored.
void HighScore_SetEntry(int32_t index, const char* name, int32_t score);
void HighScore_Add(const char* name, int32_t score);
// Outside 1..10: "" and 0.
const char* HighScore_GetName(int32_t index);
int32_t HighScore_GetScore(int32_t index);
// False when the file cannot be opened; a file that is untagged or corrupt (a name length that
// is negative or runs past the end) leaves the table as it was and answers false as well.
bool HighScore_Save(const char* path);
bool HighScore_Load(const char* path);
void HighScore_LoadDefaultFile();
void HighScore_SaveDefaultFile();
// The placeholder name that clearing the table writes; null clears to entries without a name.
void HighScore_SetPlaceholder(const char* name);
void HighScore_DrawTable(double x1, double y1, double x2, double y2);

