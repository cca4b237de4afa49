// The draw colour and alpha, circle precision, colour helpers, the untextured shapes and the
// user-built primitives.
#pragma once
#include <cstdint>

uint8_t GR_Alpha_To_Byte(double alpha);
uint32_t GR_Color_Alpha_To_Word(uint32_t colour, uint32_t alphaByte);
uint32_t GR_Word_Set_Alpha(uint32_t word, uint32_t alphaByte);
uint32_t GR_Word_Swap_RB(uint32_t v);
uint32_t GR_Make_Color_RGB(int32_t r, int32_t g, int32_t b);
uint32_t GR_Merge_Color(uint32_t first, uint32_t second, double t);

void GR_Draw_Set_Color(uint32_t colour);
void GR_Draw_Set_Alpha(double alpha);
uint32_t GR_Draw_Get_Color();
float GR_Draw_Get_Alpha();
uint32_t GR_Draw_Get_Color_Word();
int32_t GR_Draw_Get_Alpha_Byte();

void GR_Draw_Clear(uint32_t colour);
void GR_Draw_Clear_Alpha(uint32_t colour, double alpha);

void GR_Draw_Point(float x, float y);
void GR_Draw_Point_Color(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_Line_Color(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float width);
void GR_Draw_Line_Width_Color(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_Triangle_Color(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3, bool outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Rectangle_Color(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_Circle_Color(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Ellipse_Color(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse_Core(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t edgeWord, bool outline);
void GR_Draw_Roundrect(float x1, float y1, float x2, float y2, float cw, float ch, bool outline);
void GR_Draw_Roundrect_Color(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Roundrect_Ext(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centreWord, uint32_t edgeWord, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool raised);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, double amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder);
void GR_Set_Circle_Precision(int32_t n);
void GR_Reset_Circle_Precision();
int32_t GR_Get_Circle_Precision();

// The texture a user primitive draws with: a texture slot, or a texture-page entry handle
// (then its slot, with coordinates mapped into the entry's area), else none.
struct TexturePageEntry;
struct PrimitiveTexture {
    int32_t texture = -1;
    TexturePageEntry* entry = nullptr;
    // The page's texture coordinate per pixel: measured against the device texture, which
    // for a raw page is its image rounded up to a power of two.
    float pageInverseWidth = 0.0f, pageInverseHeight = 0.0f;
    void Map(float* u, float* v) const;
};
PrimitiveTexture GR_Primitive_Texture(int32_t texture);
// The vertices of a primitive of that kind that make whole lines or triangles.
int32_t GR_Whole_Primitive_Vertices(int32_t kind, int32_t n);

void GR_Draw_Primitive_Begin(int32_t kind, int32_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_Vertex_Color(float x, float y, uint32_t colour, double alpha);
void GR_Draw_Vertex_Texture(float x, float y, float u, float v);
void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, uint32_t colour, double alpha);
void GR_Draw_Primitive_End();
void GR_Primitive_Map_UV(float* out, float u, float v);
