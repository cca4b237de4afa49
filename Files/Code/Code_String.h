// The one table of texts that push.s operands index. The game file's string chunk comes first
// (index = its position in that chunk); strings interned by code compiled at run time are
// appended after them. Bytecode never holds a text address, only an index into this table.
#pragma once
#include <cstdint>

// Number of strings in the table (file strings and interned ones).
int32_t Code_String_Count();
// Number of strings that came from the game file.
int32_t Code_String_FileCount();
// The text at index, or null when the index is outside the table.
const char* Code_String_Get(int32_t index);
// Index of text in the table; a text not there yet is copied and appended. -1 on failure.
int32_t Code_String_Intern(const char* text);
// Replaces the file strings: texts[i] (each zero-terminated, lengths[i] bytes) stay owned by the
// caller and must outlive the table's use of them. Interned strings are dropped.
void Code_String_SetFileStrings(const char* const* texts, const uint32_t* lengths, int32_t count);
// Empties the table.
void Code_String_Reset();
