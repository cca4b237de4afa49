// UTF-8 in the 16-bit character range: one to three bytes per character; the lead byte alone
// decides the length and continuation bytes are not validated.
#pragma once
#include <cstdint>

// Decodes the character at *cursor and moves past it; a sequence cut short by the
// terminating zero stops on the zero, its missing bytes counting as 0.
uint16_t UTF8_ReadChar(const char** cursor);
inline uint16_t UTF8_ReadChar(char** cursor) {
    const char* c = *cursor;
    uint16_t ch = UTF8_ReadChar(&c);
    *cursor = const_cast<char*>(c);
    return ch;
}
// Writes one to three bytes (no terminator) and moves past them.
void UTF8_WriteChar(char** cursor, uint16_t ch);
int32_t UTF8_CountChars(const char* text);
// Code point difference at the first difference; 0 once either text ends.
int32_t UTF8_Compare(const char* a, const char* b);
// The game language's line breaks: '#' becomes the byte 13 and "\#" a plain '#'. The result
// goes into a new memory-manager block in *result (the caller frees it; null for a null
// text); the caller's text is left as it is. Answers the number of characters of the result.
int32_t String_ConvertHashNewlines(const char* text, char** result);
