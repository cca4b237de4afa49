/*
 * Turns drawing calls for points, lines, shapes, health bars and user-built primitives into
 * vertices, written straight into memory handed out by Graphics::AllocVertices. Callers pass
 * colours with red in the low byte; these become words with alpha on top and red and blue
 * exchanged before they reach a vertex. The current colour, alpha, circle precision and pending
 * primitive are file-wide state, so results depend on the setters run earlier. Shapes are emitted
 * at once, while a user primitive is gathered after GR_Draw_Primitive_Begin and copied out by
 * GR_Draw_Primitive_End. Where no vertex memory is returned, that piece is skipped.
 */
#include "Files/Graphics/Graphics_Draw.h"

#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"

namespace {

// Kept in vertex-word form with g_alpha already in the top byte, so a change to either variable
// has to be carried into this word.
uint32_t g_colour = 0xFF000000u;
int32_t g_alpha = 255;
int32_t g_precision = 24;
// One slot more than the largest precision of 64: the tables store both angle 0 and the full turn,
// so loops can read entry i + 1 without wrapping.
float g_cos[65], g_sin[65];
bool g_tables = false;

// Vertices wait here until the primitive ends, with depth, colour and texture coordinates already
// fixed at the moment they were added.
struct Primitive {
    int32_t kind = 0;
    PrimitiveTexture tex;
    int32_t count = 0;
    TexturedVertex v[1001];
} g_prim;

// Shapes that read the tables call this first, because the tables start empty. An earlier
// GR_Set_Circle_Precision has already filled them and makes this return at once.
void Tables() {
    if (g_tables) return;
    GR_Set_Circle_Precision(g_precision);
}

float Z() { return GraphicsHooks::g_DrawDepth; }

// Applies the current alpha and ignores whatever the given colour holds in its top byte.
uint32_t Word(uint32_t colour) { return GR_Color_Alpha_To_Word(colour, uint32_t(g_alpha)); }

// The 16 is the vertex size in bytes: three position values and a colour word. The layout below
// adds two texture coordinates, giving 24, so these numbers must stay in step with the structs.
ColorVertex* Colour(int32_t type, int32_t n) { return static_cast<ColorVertex*>(Graphics::AllocVertices(type, nullptr, 16, n)); }
TexturedVertex* Plain(int32_t type, int32_t n) { return static_cast<TexturedVertex*>(Graphics::AllocVertices(type, nullptr, 24, n)); }

// Accepts corners in any order. Edges 20 and 10 come out as 10 and 20.01, while a right edge of
// 20.5 stays put. The swaps must come first so that the widening lands on the larger edge.
void SortAndWiden(float& x1, float& y1, float& x2, float& y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Right and bottom edges at whole pixels are moved out to cover their last pixel.
    if (x2 == std::floor(x2)) x2 += 0.0099999998f;
    if (y2 == std::floor(y2)) y2 += 0.0099999998f;
}

}  // namespace

// The negated comparison also sends NaN to 0. Fractions are cut off, so 0.5 gives 127.
uint8_t GR_Alpha_To_Byte(double a) {
    if (a > 1) return 255;
    if (!(a >= 0)) return 0;
    return uint8_t(a * 255);
}
// Exchanges red and blue while adding alpha: colour 0x0000FF (red) with alpha 255 becomes
// 0xFFFF0000.
uint32_t GR_Color_Alpha_To_Word(uint32_t c, uint32_t a) {
    return ((a & 0xFF) << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
uint32_t GR_Word_Set_Alpha(uint32_t w, uint32_t a) { return (w & 0x00FFFFFFu) | ((a & 0xFF) << 24); }
// Its own inverse, so the same call converts in both directions; alpha and green stay in place.
uint32_t GR_Word_Swap_RB(uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16); }
// Components wrap instead of clamping: 256 counts as 0 and -1 as 255. For 255, 128, 0 the result
// is 0x0080FF.
uint32_t GR_Make_Color_RGB(int32_t r, int32_t g, int32_t b) {
    return uint32_t(r & 0xFF) + uint32_t(g & 0xFF) * 256u + uint32_t(b & 0xFF) * 65536u;
}
// Blends the three low bytes separately, with t = 0 giving a and t = 1 giving b; the top byte of
// the result is 0. Channels 0 and 128 at t = 0.5 give 64. The mask keeps a result outside 0 to 255
// from spilling into the next channel.
uint32_t GR_Merge_Color(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        double ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
        int32_t v = Real_ToInt(ca * (1 - t) + cb * t);
        out |= (uint32_t(v) & 0xFF) << s;
    }
    return out;
}

void GR_Draw_Set_Color(uint32_t colour) { g_colour = Word(colour); }
// NaN and negative values become 0. The alpha is stored as a whole byte, so setting 0.5 keeps 127
// and GR_Draw_Get_Alpha then returns about 0.498.
void GR_Draw_Set_Alpha(double alpha) {
    if (!(alpha >= 0)) alpha = 0;
    if (alpha > 1) alpha = 1;
    g_alpha = int32_t(alpha * 255);
    g_colour = GR_Word_Set_Alpha(g_colour, uint32_t(g_alpha));
}
uint32_t GR_Draw_Get_Color() { return GR_Word_Swap_RB(g_colour); }
float GR_Draw_Get_Alpha() { return float(g_alpha) / 255.0f; }
uint32_t GR_Draw_Get_Color_Word() { return g_colour; }
int32_t GR_Draw_Get_Alpha_Byte() { return g_alpha; }

void GR_Draw_Clear(uint32_t colour) { Graphics::Clear(colour, 1.0f, 0, 7); }
void GR_Draw_Clear_Alpha(uint32_t colour, double alpha) {
    Graphics::Clear((colour & 0x00FFFFFFu) | (uint32_t(GR_Alpha_To_Byte(alpha)) << 24), 1.0f, 0, 7);
}

// The getter's red and blue swap is undone by Word, which also puts back the current alpha, so the
// point is drawn with exactly g_colour.
void GR_Draw_Point(float x, float y) { GR_Draw_Point_Color(x, y, GR_Draw_Get_Color()); }
void GR_Draw_Point_Color(float x, float y, uint32_t colour) {
    ColorVertex* v = Colour(1, 1);
    if (v) v[0] = {x, y, Z(), Word(colour)};
}
void GR_Draw_Line(float x1, float y1, float x2, float y2) {
    ColorVertex* v = Colour(2, 2);
    if (!v) return;
    v[0] = {x1, y1, Z(), g_colour};
    v[1] = {x2, y2, Z(), g_colour};
}
void GR_Draw_Line_Color(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    ColorVertex* v = Colour(2, 2);
    if (!v) return;
    v[0] = {x1, y1, Z(), Word(c1)};
    v[1] = {x2, y2, Z(), Word(c2)};
}
namespace {
// Builds a quad by moving both ends half the width at right angles to the line. From (0,0) to
// (10,0) with width 4, px is 0 and py is 2, so the corners lie at y = 2 and y = -2.
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t w1, uint32_t w2) {
    float dx = x2 - x1, dy = y2 - y1;
    float r = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction to widen along.
    if (!(r > 0)) return;
    float px = (width / 2) * dy / r, py = (width / 2) * dx / r;
    ColorVertex* v = Colour(6, 4);
    if (!v) return;
    float z = Z();
    v[0] = {x1 - px, y1 + py, z, w1};
    v[1] = {x2 - px, y2 + py, z, w2};
    v[2] = {x2 + px, y2 - py, z, w2};
    v[3] = {x1 + px, y1 - py, z, w1};
}
}  // namespace
void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float width) { WideLine(x1, y1, x2, y2, width, g_colour, g_colour); }
void GR_Draw_Line_Width_Color(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    WideLine(x1, y1, x2, y2, width, Word(c1), Word(c2));
}

namespace {
// The outline is a strip of connected lines, so it repeats the first corner as a fourth vertex to
// close the shape.
void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t w1, uint32_t w2, uint32_t w3, bool outline) {
    float z = Z();
    if (outline) {
        ColorVertex* v = Colour(3, 4);
        if (!v) return;
        v[0] = {x1, y1, z, w1};
        v[1] = {x2, y2, z, w2};
        v[2] = {x3, y3, z, w3};
        v[3] = {x1, y1, z, w1};
    } else {
        TexturedVertex* v = Plain(4, 3);
        if (!v) return;
        v[0] = {x1, y1, z, w1, 0, 0};
        v[1] = {x2, y2, z, w2, 0, 0};
        v[2] = {x3, y3, z, w3, 0, 0};
    }
}
}  // namespace
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    Triangle(x1, y1, x2, y2, x3, y3, g_colour, g_colour, g_colour, outline);
}
void GR_Draw_Triangle_Color(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3, bool outline) {
    Triangle(x1, y1, x2, y2, x3, y3, Word(c1), Word(c2), Word(c3), outline);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    SortAndWiden(x1, y1, x2, y2);
    float z = Z();
    uint32_t c = g_colour;
    if (outline) {
        ColorVertex* v = Colour(3, 5);
        if (!v) return;
        v[0] = {x1, y1, z, c};
        v[1] = {x2, y1, z, c};
        v[2] = {x2, y2, z, c};
        v[3] = {x1, y2, z, c};
        v[4] = {x1, y1, z, c};
        // The four corners are drawn again as single points on top of the line strip. If this
        // second allocation fails, the lines already written remain.
        ColorVertex* p = Colour(1, 4);
        if (!p) return;
        p[0] = {x1, y1, z, c};
        p[1] = {x2, y1, z, c};
        p[2] = {x2, y2, z, c};
        p[3] = {x1, y2, z, c};
    } else {
        TexturedVertex* v = Plain(4, 6);
        if (!v) return;
        v[0] = {x1, y1, z, c, 0, 0};
        v[1] = {x2, y1, z, c, 0, 0};
        v[2] = {x2, y2, z, c, 0, 0};
        v[3] = {x2, y2, z, c, 0, 0};
        v[4] = {x1, y2, z, c, 0, 0};
        v[5] = {x1, y1, z, c, 0, 0};
    }
}

namespace {
void RectangleWords(float x1, float y1, float x2, float y2, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, bool outline) {
    SortAndWiden(x1, y1, x2, y2);
    float z = Z();
    if (outline) {
        ColorVertex* v = Colour(3, 5);
        if (!v) return;
        v[0] = {x1, y1, z, w1};
        v[1] = {x2, y1, z, w2};
        v[2] = {x2, y2, z, w3};
        v[3] = {x1, y2, z, w4};
        v[4] = {x1, y1, z, w1};
    } else {
        // A fan around the first corner. The fifth vertex repeats that corner, so the last
        // triangle has no area.
        TexturedVertex* v = Plain(6, 5);
        if (!v) return;
        v[0] = {x1, y1, z, w1, 0, 0};
        v[1] = {x2, y1, z, w2, 0, 0};
        v[2] = {x2, y2, z, w3, 0, 0};
        v[3] = {x1, y2, z, w4, 0, 0};
        v[4] = {x1, y1, z, w1, 0, 0};
    }
}
}  // namespace
void GR_Draw_Rectangle_Color(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline) {
    RectangleWords(x1, y1, x2, y2, Word(c1), Word(c2), Word(c3), Word(c4), outline);
}

// Rebuilds both tables for n segments per full turn and marks them ready. A request for 30 becomes
// 28, and one for 100 becomes 64.
void GR_Set_Circle_Precision(int32_t n) {
    if (n < 4) n = 4;
    if (n > 64) n = 64;
    // Rounded down to a multiple of 4 so that GR_Draw_Roundrect_Ext can give each corner exactly a
    // quarter of the table. Clamping first keeps the result at 4 or more.
    n &= ~3;
    g_precision = n;
    for (int i = 0; i <= n; ++i) {
        float a = float(i) * 2.0f * 3.1415927f / float(n);
        g_cos[i] = std::cos(a);
        g_sin[i] = std::sin(a);
    }
    g_tables = true;
}
void GR_Reset_Circle_Precision() { GR_Set_Circle_Precision(24); }
int32_t GR_Get_Circle_Precision() { return g_precision; }

// Takes the bounding box, with corners in any order, and ready-made colour words rather than
// caller colours. The outline uses the edge word and ignores the centre word.
void GR_Draw_Ellipse_Core(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    Tables();
    int32_t n = g_precision;
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    float z = Z();
    if (outline) {
        TexturedVertex* v = Plain(3, n + 1);
        if (!v) return;
        for (int i = 0; i <= n; ++i) v[i] = {cx + g_cos[i] * rx, cy + g_sin[i] * ry, z, edge, 0, 0};
    } else {
        // One separate triangle per segment, from the centre to two neighbouring rim points:
        // precision 24 needs 72 vertices.
        TexturedVertex* v = Plain(4, 3 * n);
        if (!v) return;
        for (int i = 0; i < n; ++i) {
            v[3 * i] = {cx, cy, z, centre, 0, 0};
            v[3 * i + 1] = {cx + g_cos[i] * rx, cy + g_sin[i] * ry, z, edge, 0, 0};
            v[3 * i + 2] = {cx + g_cos[i + 1] * rx, cy + g_sin[i + 1] * ry, z, edge, 0, 0};
        }
    }
}
void GR_Draw_Circle(float x, float y, float r, bool outline) { GR_Draw_Ellipse_Core(x - r, y - r, x + r, y + r, g_colour, g_colour, outline); }
void GR_Draw_Circle_Color(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
    GR_Draw_Ellipse_Core(x - r, y - r, x + r, y + r, Word(centre), Word(edge), outline);
}
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) { GR_Draw_Ellipse_Core(x1, y1, x2, y2, g_colour, g_colour, outline); }
void GR_Draw_Ellipse_Color(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    GR_Draw_Ellipse_Core(x1, y1, x2, y2, Word(centre), Word(edge), outline);
}

// Here cw and ch are the full width and height of the corner ellipses, limited to the size of the
// rectangle. At the limit hx and hy are 0 and the shape becomes an ellipse.
void GR_Draw_Roundrect_Ext(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t edge, bool outline) {
    Tables();
    int32_t n = g_precision;
    float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    cw = std::fmin(cw, w);
    ch = std::fmin(ch, h);
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, hx = w / 2 - cw / 2, hy = h / 2 - ch / 2;
    // Room for the centre, four arcs of n / 4 + 1 points and one closing point: with n = 24 that
    // is 1 + 28 + 1 = 30. Changing the loops below means changing this count.
    TexturedVertex* v = Plain(outline ? 3 : 6, n + 6);
    if (!v) return;
    float z = Z();
    int k = 0;
    v[k++] = {cx, cy, z, centre, 0, 0};
    // Arc centres follow the angle order of the tables: lower right, lower left, upper left, upper
    // right. The straight sides come from joining the end of one arc to the start of the next.
    const float ax[4] = {cx + hx, cx - hx, cx - hx, cx + hx}, ay[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
    for (int q = 0; q < 4; ++q)
        for (int i = q * n / 4; i <= (q + 1) * n / 4; ++i)
            v[k++] = {ax[q] + g_cos[i] * cw / 2, ay[q] + g_sin[i] * ch / 2, z, edge, 0, 0};
    // Closes the rim by returning to the first arc point.
    v[k++] = v[1];
    // An outline must not start at the centre, so that slot is overwritten with the first rim
    // point. This has to wait until v[1] is filled.
    if (outline) v[0] = v[1];
}
void GR_Draw_Roundrect(float x1, float y1, float x2, float y2, float cw, float ch, bool outline) {
    SortAndWiden(x1, y1, x2, y2);
    GR_Draw_Roundrect_Ext(x1, y1, x2, y2, cw, ch, g_colour, g_colour, outline);
}
void GR_Draw_Roundrect_Color(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t edge, bool outline) {
    SortAndWiden(x1, y1, x2, y2);
    GR_Draw_Roundrect_Ext(x1, y1, x2, y2, cw, ch, Word(centre), Word(edge), outline);
}

// The head is no longer than the line, and a line without length draws nothing.
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    float m = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (!(m > 0)) return;
    size = std::fmin(size, m);
    float z = Z();
    ColorVertex* l = Colour(2, 2);
    if (!l) return;
    l[0] = {x1, y1, z, g_colour};
    l[1] = {x2, y2, z, g_colour};
    // The vector (a, b) runs back along the line for the head's length, and a third of it turned
    // sideways gives half the base. For a line from (0,0) to (10,0) with size 6, the base corners
    // are (4,2) and (4,-2).
    float a = size * (x2 - x1) / m, b = size * (y2 - y1) / m;
    TexturedVertex* t = Plain(4, 3);
    if (!t) return;
    t[0] = {x2 - a - b / 3, y2 - b + a / 3, z, g_colour, 0, 0};
    t[1] = {x2, y2, z, g_colour, 0, 0};
    t[2] = {x2 - a + b / 3, y2 - b - a / 3, z, g_colour, 0, 0};
}

// Two triangles paint the bevel, upper left and lower right, and the face is then laid over them
// two pixels in, using the current colour. Swapping the two shades makes the button look pressed.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool raised) {
    uint32_t light = Word(raised ? 0xFFFFFFu : 0x808080u), dark = Word(raised ? 0x808080u : 0xFFFFFFu);
    Triangle(x1, y1, x2, y1, x1, y2, light, light, light, false);
    Triangle(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    GR_Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, double amount, uint32_t back, uint32_t minC, uint32_t midC,
                       uint32_t maxC, int32_t direction, bool showBack, bool showBorder) {
    // The background is drawn before the edges are shortened below, so it covers the full length.
    if (showBack) {
        GR_Draw_Rectangle_Color(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) GR_Draw_Rectangle_Color(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    if (!(amount >= 0)) amount = 0;
    if (amount > 100) amount = 100;
    float f = float(amount / 100);
    // One edge moves and the opposite one stays fixed: 1 fills from the right, 2 from the top, 3
    // from the bottom, and other values from the left.
    switch (direction) {
        case 1: x1 = x2 - (x2 - x1) * f; break;
        case 2: y2 = y1 + (y2 - y1) * f; break;
        case 3: y1 = y2 - (y2 - y1) * f; break;
        default: x2 = x1 + (x2 - x1) * f; break;
    }
    // Two blends meet at midC when the amount is 50. An amount of 75 fills three quarters of the
    // bar with a colour halfway between midC and maxC.
    uint32_t c = amount > 50 ? GR_Merge_Color(midC, maxC, (amount - 50) / 50) : GR_Merge_Color(minC, midC, amount / 50);
    GR_Draw_Rectangle_Color(x1, y1, x2, y2, c, c, c, c, false);
    if (showBorder) GR_Draw_Rectangle_Color(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

// ---------------------------------------------------------------- user primitives

int32_t GR_Whole_Primitive_Vertices(int32_t kind, int32_t n) {
    // Drops trailing vertices that don't complete a line or triangle: 7 vertices of kind 4 become
    // 6. Connected kinds keep their count, or give 0 when too short for a single piece.
    switch (kind) {
        case 2: return n - n % 2;
        case 4: return n - n % 3;
        case 3: return n < 2 ? 0 : n;
        case 5:
        case 6: return n < 3 ? 0 : n;
        default: return n;
    }
}

// An existing texture index is tried before the value is treated as a page entry handle. For an
// entry, the inverse page size is stored so that Map can turn local coordinates into page
// coordinates.
PrimitiveTexture GR_Primitive_Texture(int32_t texture) {
    PrimitiveTexture t;
    if (texture == -1) return t;
    if (GR_Texture_Exists(texture)) {
        t.texture = texture;
        return t;
    }
    // Anything else must be a handle from the texture-page entry table; other values draw
    // untextured.
    TexturePageEntry* e = GR_TPE_From_Handle(texture);
    TextureSlot* s = e ? GR_Texture_Get_Slot(e->textureIndex) : nullptr;
    if (!s) return t;
    t.entry = e;
    t.texture = e->textureIndex;
    t.pageInverseWidth = s->inverseWidth;
    t.pageInverseHeight = s->inverseHeight;
    return t;
}

void PrimitiveTexture::Map(float* u, float* v) const {
    // Whole textures have no entry, so their coordinates pass through unchanged. For an entry at x
    // = 64, 32 wide, on a page 256 wide, u = 0.5 becomes (16 + 64) / 256 = 0.3125.
    if (!entry || pageInverseWidth == 0.0f || pageInverseHeight == 0.0f) return;
    *u = (entry->width * *u + entry->x) * pageInverseWidth;
    *v = (entry->height * *v + entry->y) * pageInverseHeight;
}

// Discards pending vertices and looks the texture up once. Textured vertices are mapped through
// this result as they are added, so this call has to come before them.
void GR_Draw_Primitive_Begin(int32_t kind, int32_t texture) {
    g_prim.count = 0;
    g_prim.kind = kind;
    g_prim.tex = GR_Primitive_Texture(texture);
}

namespace {
void Append(float x, float y, uint32_t c, float u, float v) {
    // The array holds 1001 vertices, and further ones are dropped silently.
    if (g_prim.count > 1000) return;
    g_prim.v[g_prim.count++] = {x, y, Z(), c, u, v};
}
void Map(float* u, float* v) { g_prim.tex.Map(u, v); }
}  // namespace

void GR_Draw_Vertex(float x, float y) { Append(x, y, g_colour, 0, 0); }
void GR_Draw_Vertex_Color(float x, float y, uint32_t colour, double alpha) {
    Append(x, y, GR_Color_Alpha_To_Word(colour, GR_Alpha_To_Byte(alpha)), 0, 0);
}
void GR_Draw_Vertex_Texture(float x, float y, float u, float v) {
    Map(&u, &v);
    Append(x, y, g_colour, u, v);
}
void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, uint32_t colour, double alpha) {
    Map(&u, &v);
    Append(x, y, GR_Color_Alpha_To_Word(colour, GR_Alpha_To_Byte(alpha)), u, v);
}
// Gives the mapped coordinates for the current primitive's texture without adding a vertex; out
// needs room for two floats.
void GR_Primitive_Map_UV(float* out, float u, float v) {
    Map(&u, &v);
    out[0] = u;
    out[1] = v;
}

// Draws nothing for a kind outside 1 to 6 or when no whole piece remains. The stored vertices are
// left in place until the next GR_Draw_Primitive_Begin resets the count.
void GR_Draw_Primitive_End() {
    int32_t kind = g_prim.kind;
    if (kind < 1 || kind > 6) return;
    const int32_t n = GR_Whole_Primitive_Vertices(kind, g_prim.count);
    if (n <= 0) return;
    Texture* t = GR_Texture_Get_D3D(g_prim.tex.texture);
    auto* out = static_cast<TexturedVertex*>(Graphics::AllocVertices(kind, t, 24, n));
    if (!out) return;
    for (int32_t i = 0; i < n; ++i) out[i] = g_prim.v[i];
}
