// The main window's caption as game code sets and reads it.
#pragma once
#include <cstdint>

// Keeps a copy of the text (UTF-8; null or empty is the empty caption) and shows it as the main
// window's title when the window exists.
void GR_Window_Set_Caption(const char* utf8);
// The kept caption; empty before the first one.
const char* GR_Window_Get_Caption();
// Forgets the kept caption (shut-down, tests).
void GR_Window_Free_Caption();

// The cursor the client area shows: 0 and the negative cursor constants pick a stock cursor
// (-1 none); the value is kept in every case and read back by GR_Window_Get_Cursor.
void GR_Window_Set_Cursor(int32_t value);
int32_t GR_Window_Get_Cursor();
