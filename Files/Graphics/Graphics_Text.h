// Text layout and drawing in the current font: line breaks and wrapping, measuring, alignment,
// and the plain, transformed and four-colour forms. Texts are UTF-8; the font objects draw
// UTF-16 lines. Without a game font the built-in font is used, made on first need.
#pragma once
#include <cstdint>

#include "Files/Base/TStringList.h"

class CFontTV;

// The lines of one text: starts inside a private UTF-16 copy that the list owns.
class GR_TextLines {
public:
    GR_TextLines() = default;
    ~GR_TextLines() { Clear(); }
    GR_TextLines(const GR_TextLines&) = delete;
    GR_TextLines& operator=(const GR_TextLines&) = delete;
    void Clear();
    int32_t Count() const { return list.count; }
    const char16_t* Line(int32_t i) const { return list.Get(i); }

    TStringList<char16_t> list;
    char16_t* copy = nullptr;
};

void GR_Text_Set_Font(int32_t font);
int32_t GR_Text_Get_Font();
void GR_Text_Set_Halign(int32_t align);
void GR_Text_Set_Valign(int32_t align);
// The font the next operation uses: the current game font, else the built-in one.
CFontTV* GR_Text_Select_Font();
void GR_Text_Init_Default_Font();
void GR_Text_Free_Default_Font();
// The built-in font's glyph table: 4 bytes (x, y, width, height) for characters 32 to 128.
const uint8_t* GR_Text_Default_Glyphs();

// Splits text into lines at line breaks and, for a wrap width of 0 or more, at spaces. The
// caller's text is never written to.
void GR_Text_Split(const char* text, int32_t wrapWidth, GR_TextLines* lines);
int32_t GR_Text_Get_Width(const char* text, int32_t separation, int32_t wrapWidth);
int32_t GR_Text_Get_Height(const char* text, int32_t separation, int32_t wrapWidth);
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
void GR_Text_Draw_Transformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xs,
                              float ys, float angle);
void GR_Text_Draw_Color(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, int32_t c1,
                        int32_t c2, int32_t c3, int32_t c4, float alpha);
void GR_Text_Draw_Transformed_Color(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                    float xs, float ys, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                                    float alpha);
