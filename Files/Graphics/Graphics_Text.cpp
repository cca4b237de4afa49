/*
 * Lays out and draws text in the selected font, falling back to a built-in one. Both the measuring
 * and the drawing calls first pick the font, then let GR_Text_Split break the text into lines, and
 * so agree on where lines end. Two templates walk those lines, one upright and one scaled and
 * rotated, and hand each non-empty line with its start position to a small callback that makes the
 * actual font call. Font and alignment are shared state that stays set from one call to the next.
 */
#include "Files/Graphics/Graphics_Text.h"

#include <cmath>

#include "Files/Base/UTF8.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Run/Profiler.h"
#include "Platform/MemoryManager.h"

namespace {

int32_t g_font = -1;
// For both alignments 0 leaves the text at the given point, 1 centres it on that point and 2 makes
// it end there.
int32_t g_halign = 0;
int32_t g_valign = 0;
CFontTV* g_defaultFont = nullptr;

// Built-in glyph sheet, by row: y, then x/width pairs of consecutive characters.
struct GlyphRow {
    uint8_t y;
    uint8_t count;
    uint8_t xw[32];
};
// The row counts add up to 6 * 16 + 1 = 97, which must match the size of DefaultGlyphs::bytes. The
// order of the entries is the character order.
constexpr GlyphRow kRows[] = {
    {0, 16, {255, 7, 7, 7, 16, 7, 24, 12, 37, 10, 48, 15, 64, 11, 76, 9, 86, 7, 94, 7, 102, 10, 113, 10, 124, 7, 132, 5, 138, 6, 145, 9}},
    {13, 16, {0, 11, 12, 10, 23, 10, 34, 9, 45, 11, 57, 10, 68, 10, 79, 10, 90, 11, 102, 10, 113, 6, 120, 6, 127, 9, 137, 10, 148, 10, 159, 9}},
    {26, 16, {0, 13, 14, 11, 26, 11, 38, 10, 49, 11, 61, 10, 72, 10, 83, 10, 94, 11, 106, 5, 112, 9, 122, 10, 133, 10, 144, 12, 157, 12, 170, 11}},
    {39, 16, {1, 11, 13, 11, 25, 10, 36, 10, 47, 10, 58, 11, 70, 10, 81, 15, 97, 11, 109, 10, 120, 10, 131, 6, 138, 11, 150, 6, 157, 9, 167, 10}},
    {53, 16, {1, 9, 11, 9, 21, 11, 33, 9, 43, 10, 54, 11, 66, 8, 75, 10, 86, 11, 98, 5, 104, 7, 112, 9, 123, 5, 129, 15, 145, 10, 156, 10}},
    {65, 16, {1, 10, 12, 10, 23, 8, 33, 8, 42, 8, 52, 10, 62, 11, 74, 13, 88, 10, 99, 10, 110, 9, 120, 8, 129, 4, 134, 8, 143, 8, 152, 14}},
    {81, 1, {13, 11}},
};

// Expands the rows once into the flat table the font constructor takes. The index i runs on across
// rows, so entry i fills bytes 4 * i to 4 * i + 3, and all glyphs share the height 12.
struct DefaultGlyphs {
    uint8_t bytes[97 * 4];
    DefaultGlyphs() {
        int i = 0;
        for (const GlyphRow& r : kRows)
            for (int k = 0; k < r.count; ++k, ++i) {
                bytes[4 * i] = r.xw[2 * k];
                bytes[4 * i + 1] = r.y;
                bytes[4 * i + 2] = r.xw[2 * k + 1];
                bytes[4 * i + 3] = 12;
            }
    }
};
const DefaultGlyphs g_glyphs;

// A negative separation means the font's own line height; 0 is kept and puts all lines at the same
// height.
int32_t ResolveSeparation(CFontTV* f, int32_t sep) { return sep < 0 ? f->TextHeight() : sep; }

int32_t LineOffset(CFontTV* f, const char16_t* line) {
    if (g_halign == 1) return -(f->TextWidth(line) / 2);
    if (g_halign == 2) return -f->TextWidth(line);
    return 0;
}

// Shared by the plain and four-colour forms: each non-empty line at its aligned start.
template <typename DrawLine>
void DrawLines(float x, float y, const char* text, int32_t sep, int32_t wrap, DrawLine draw) {
    CFontTV* f = GR_Text_Select_Font();
    if (!f) return;
    GR_TextLines lines;
    GR_Text_Split(text, wrap, &lines);
    sep = ResolveSeparation(f, sep);
    int32_t n = lines.Count();
    // The block counts a full separation for each line, the last included. Three lines at 20 make
    // 60, so middle alignment moves up by 30 and bottom alignment by 60.
    int64_t total = int64_t(n) * sep;
    if (g_valign == 1) y -= float(total / 2);
    else if (g_valign == 2) y -= float(total);
    for (auto* node = lines.list.head; node; node = node->next) {
        const char16_t* line = node->value;
        if (line && line[0]) draw(f, x + float(LineOffset(f, line)), y, line);
        // Empty lines draw nothing but still take up their height.
        y += float(sep);
    }
}

template <typename DrawLine>
void DrawLinesTransformed(float x, float y, const char* text, int32_t sep, int32_t wrap, float xs, float ys, float angle,
                          bool roundOffsets, DrawLine draw) {
    CFontTV* f = GR_Text_Select_Font();
    if (!f) return;
    GR_TextLines lines;
    GR_Text_Split(text, wrap, &lines);
    sep = ResolveSeparation(f, sep);
    float a = angle * 3.1415927f / 180.0f;
    float s = std::sin(a), c = std::cos(a);
    // The step from one line to the next, turned with the text. At angle 90 with ys 1 and a
    // separation of 20 it is about (20, 0), so further lines appear to the right instead of below.
    float dx = s * ys * float(sep), dy = c * ys * float(sep);
    float n = float(lines.Count());
    if (g_valign == 1) {
        // The block is moved back along the rotated line step, so both coordinates change.
        y -= std::nearbyint(n * dy * 0.5f);
        x -= std::nearbyint(n * dx * 0.5f);
    } else if (g_valign == 2) {
        y -= std::nearbyint(n * dy);
        x -= std::nearbyint(n * dx);
    }
    for (auto* node = lines.list.head; node; node = node->next) {
        const char16_t* line = node->value;
        if (line && line[0]) {
            float w = float(f->TextWidth(line)) * xs;
            float off = 0;
            // The two callers round differently: for a scaled width of 7, centring gives -4 when
            // rounding and -3 when truncating.
            if (g_halign == 1) off = roundOffsets ? -std::nearbyint(w * 0.5f) : std::trunc(w * -0.5f);
            else if (g_halign == 2) off = roundOffsets ? -std::nearbyint(w) : -std::trunc(w);
            // The offset runs along the rotated baseline. Screen y grows downwards, hence the
            // minus sign for the sine part.
            draw(f, x + off * c, y - off * s, line);
        }
        x += dx;
        y += dy;
    }
}

}  // namespace

void GR_TextLines::Clear() {
    // The list entries point into copy, so they are dropped before it is freed.
    list.Clear();
    MEM_FREE(copy);
    copy = nullptr;
}

const uint8_t* GR_Text_Default_Glyphs() { return g_glyphs.bytes; }

// Does nothing once the font exists. If the image cannot be made, the font is still built, with
// texture index -1.
void GR_Text_Init_Default_Font() {
    if (g_defaultFont) return;
    Texture* t = BuiltinImages_CreateTexture(15);
    int32_t index = t ? GR_Texture_Wrap(t, 256, 128) : -1;
    g_defaultFont = new CFontTV();
    if (g_defaultFont) g_defaultFont->ConstructDebugFont(g_glyphs.bytes, 32, 128, index);
}

void GR_Text_Free_Default_Font() {
    delete g_defaultFont;
    // Clearing the pointer lets the next GR_Text_Init_Default_Font build the font again.
    g_defaultFont = nullptr;
}

// An unknown font number selects -1, and the built-in font is made at once.
void GR_Text_Set_Font(int32_t font) {
    if (Font_Exists(font)) {
        g_font = font;
        return;
    }
    GR_Text_Init_Default_Font();
    g_font = -1;
}

int32_t GR_Text_Get_Font() { return g_font; }
// Values outside 0 to 2 fall back to 0.
void GR_Text_Set_Halign(int32_t a) { g_halign = a >= 0 && a <= 2 ? a : 0; }
void GR_Text_Set_Valign(int32_t a) { g_valign = a >= 0 && a <= 2 ? a : 0; }

// The font is looked up again on each call, so a font that has since been deleted gives way to the
// built-in one while g_font keeps its number.
CFontTV* GR_Text_Select_Font() {
    if (Font_Exists(g_font)) return Font_Get(g_font);
    GR_Text_Init_Default_Font();
    return g_defaultFont;
}

void GR_Text_Split(const char* text, int32_t W, GR_TextLines* lines) {
    if (!lines) return;
    // Lines from an earlier call go first, so the same object can be used again.
    lines->Clear();
    if (!text) return;
    bool wrap = W >= 0;
    char* converted = nullptr;
    int32_t n = String_ConvertHashNewlines(text, &converted);
    if (!converted) return;
    if (n < 0) n = 0;
    // One unit more than the characters, for the final zero: 5 characters take 12 bytes.
    auto* u = static_cast<char16_t*>(MEM_ALLOC((int64_t(n) + 1) * 2, true));
    if (!u) {
        MEM_FREE(converted);
        return;
    }
    const char* cursor = converted;
    for (int32_t k = 0; k < n; ++k) u[k] = char16_t(UTF8_ReadChar(&cursor));
    u[n] = 0;
    MEM_FREE(converted);
    // From here on the list object owns the copy and frees it in Clear.
    lines->copy = u;
    CFontTV* f = GR_Text_Select_Font();
    int32_t d = 0;
    // Each pass cuts one line by writing a zero over the character that ends it, then goes on
    // after it. At the end of the text i equals n and the zero lands on the terminator. A break as
    // the very last character adds no empty line.
    while (d < n) {
        int32_t i = d;
        // Without wrapping, 13 and 10 each end a line, so "ab", 13, "cd" gives "ab" and "cd".
        if (!wrap) {
            while (i < n && u[i] != 13 && u[i] != 10) ++i;
            u[i] = 0;
            lines->list.Add(u + d);
        } else {
            while (i < n && u[i] == 32) ++i;
            // Leading spaces were skipped without being measured, but they remain part of the
            // line, which starts at d.
            int64_t sum = 0;
            while (i < n && sum < W && u[i] != 13) {
                sum += f ? f->CharWidth(uint16_t(u[i])) : 0;
                ++i;
            }
            // The last character went past the width, so it is given back. With characters 8 wide
            // and W = 20, the sum reaches 24 after three and i returns to 2.
            if (sum > W) --i;
            // Trailing spaces are cut off before the line is stored; a line of nothing but spaces
            // is not stored.
            auto endAtSpace = [&]() {
                while (i > d && u[i - 1] == 32) --i;
                if (i != d) {
                    u[i] = 0;
                    lines->list.Add(u + d);
                }
            };
            if (i < n && u[i] == 13) {
                u[i] = 0;
                lines->list.Add(u + d);
            } else if (i == d) {
                break;
            } else if (i == n || u[i] == 32) {
                endAtSpace();
            } else {
                while (i > d && u[i] != 32) --i;
                if (u[i] == 32) {
                    endAtSpace();
                } else {
                    // One word longer than the width: it stands alone, unbroken.
                    while (i < n && u[i] != 32) ++i;
                    if (i != d) {
                        u[i] = 0;
                        lines->list.Add(u + d);
                    }
                }
            }
        }
        d = i + 1;
    }
}

// The widest line counts, and the result is at least 1. The separation is ignored, as it affects
// only the height.
int32_t GR_Text_Get_Width(const char* text, int32_t, int32_t wrap) {
    CFontTV* f = GR_Text_Select_Font();
    if (!f) return 1;
    GR_TextLines lines;
    GR_Text_Split(text, wrap, &lines);
    int32_t w = 1;
    for (auto* node = lines.list.head; node; node = node->next) {
        int32_t lw = f->TextWidth(node->value);
        if (lw > w) w = lw;
    }
    return w;
}

int32_t GR_Text_Get_Height(const char* text, int32_t sep, int32_t wrap) {
    CFontTV* f = GR_Text_Select_Font();
    if (!f) return 1;
    GR_TextLines lines;
    GR_Text_Split(text, wrap, &lines);
    if (lines.Count() == 0) return 1;
    int32_t h = f->TextHeight();
    // The last line adds only the font height, not a separation: three lines at font height 16 and
    // separation 20 give 16 + 40 = 56.
    return h + ResolveSeparation(f, sep) * (lines.Count() - 1);
}

void GR_Text_Draw(float x, float y, const char* text, int32_t sep, int32_t wrap) {
    Profiler_Begin(0x00FFFF00u, "Text");
    // Colour and alpha are read once, so all lines of the text share them.
    uint32_t colour = GR_Draw_Get_Color();
    float alpha = GR_Draw_Get_Alpha();
    DrawLines(x, y, text, sep, wrap, [&](CFontTV* f, float lx, float ly, const char16_t* line) {
        f->Draw(lx, ly, line, int32_t(colour), alpha);
    });
    Profiler_End();
}

// Takes its four colours and alpha from the caller instead of the current drawing state.
void GR_Text_Draw_Color(float x, float y, const char* text, int32_t sep, int32_t wrap, int32_t c1, int32_t c2,
                        int32_t c3, int32_t c4, float alpha) {
    DrawLines(x, y, text, sep, wrap, [&](CFontTV* f, float lx, float ly, const char16_t* line) {
        f->DrawColor(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void GR_Text_Draw_Transformed(float x, float y, const char* text, int32_t sep, int32_t wrap, float xs, float ys,
                              float angle) {
    uint32_t colour = GR_Draw_Get_Color();
    float alpha = GR_Draw_Get_Alpha();
    // Passing false truncates the alignment offsets; the four-colour form below passes true and
    // rounds them.
    DrawLinesTransformed(x, y, text, sep, wrap, xs, ys, angle, false,
                         [&](CFontTV* f, float lx, float ly, const char16_t* line) {
                             f->DrawTransformed(lx, ly, line, xs, ys, angle, int32_t(colour), alpha);
                         });
}

void GR_Text_Draw_Transformed_Color(float x, float y, const char* text, int32_t sep, int32_t wrap, float xs, float ys,
                                    float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    DrawLinesTransformed(x, y, text, sep, wrap, xs, ys, angle, true,
                         [&](CFontTV* f, float lx, float ly, const char16_t* line) {
                             f->DrawTransformedColor(lx, ly, line, xs, ys, angle, c1, c2, c3, c4, alpha);
                         });
}
