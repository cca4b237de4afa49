// The graphics built-ins other than the caption: display, window, screen saving, colours,
// drawing state and shapes, primitives, textures, text, sprites, backgrounds, tiles and
// surfaces. Each converts its arguments, checks the resource it names and calls the drawing
// layer.
#include "Files/Graphics/Graphics_Builtins.h"

#include <cmath>
#include <cstdio>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_ImageFile.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Object/Instance.h"
#include "Files/Option/Option.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Sprite/Color.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Gives every built-in one signature, so they can all stand in the tables at the end. The second
// instance and the argument count have no name, so a body cannot check the count and relies on the
// number in its table row. A body that does not call Set leaves the result as the caller prepared
// it.
#define BUILTIN(name) void F_##name([[maybe_unused]] ScriptValue* result, [[maybe_unused]] CInstance* self, \
                                    CInstance*, int, [[maybe_unused]] ScriptValue* a)

// White has the same value in script and pixel order. It is the blend passed by the drawing forms
// that take no colour argument.
constexpr int32_t kWhite = 0xFFFFFF;

// An argument as an integer (nearest, halves to even), truncated, as a flag, as a float.
int32_t I(const ScriptValue* a, int i) { return Real_ToInt(a[i].val); }
int32_t T(const ScriptValue* a, int i) { return Real_Truncate(a[i].val); }
// True from 0.5 upwards, so 0.4 and every negative number are false.
bool B(const ScriptValue* a, int i) { return a[i].val >= 0.5; }
float F(const ScriptValue* a, int i) { return float(a[i].val); }
// Goes through the signed conversion first, so -1 arrives as 0xFFFFFFFF.
uint32_t C(const ScriptValue* a, int i) { return uint32_t(I(a, i)); }
void Set(ScriptValue* r, double v) { ScriptValue_SetReal(r, v); }
// Reporting does not replace leaving: each caller still returns or skips its own work afterwards.
void Error(const char* message) { Code_Error_ReportRuntime(message, false); }
// The current drawing alpha, passed by the sprite, background and surface forms that have no alpha
// argument.
float DrawAlpha() { return GR_Draw_Get_Alpha(); }

// The area the tiled forms cover: the current room.
void RoomSize(float* w, float* h) {
    // Without a current room the screen size stands in, so the tiled forms still have an area to
    // cover.
    CRoom* room = Room_Current();
    *w = room ? float(room->width) : float(GR_Get_Screen_Width());
    *h = room ? float(room->height) : float(GR_Get_Screen_Height());
}

// A script colour from an ARGB word.
int32_t ScriptColour(uint32_t argb) {
    // Swaps red and blue and drops alpha: 0xFF112233 becomes 0x332211.
    return int32_t(((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16));
}

// ---------------------------------------------------------------- display
BUILTIN(DisplayGetWidth) { Set(result, Graphics::GetDisplayWidth()); }
BUILTIN(DisplayGetHeight) { Set(result, Graphics::GetDisplayHeight()); }
BUILTIN(DisplayGetColordepth) { Set(result, Graphics::GetDisplayColorDepth()); }
BUILTIN(DisplayGetFrequency) { Set(result, Graphics::GetDisplayFrequency()); }
BUILTIN(DisplayGetOrientation) {}
// The mode changes reset the device, which frees every surface whether or not they worked.
BUILTIN(DisplaySetSize) {
    // The outcome is kept in ok so that the reset comes between the change and the answer, and
    // runs after a failed change too.
    bool ok = Graphics::SetDisplaySize(I(a, 0), I(a, 1));
    GR_D3D_Reset();
    Set(result, ok);
}
BUILTIN(DisplaySetColordepth) {
    bool ok = Graphics::SetDisplayColorDepth(I(a, 0));
    GR_D3D_Reset();
    Set(result, ok);
}
BUILTIN(DisplaySetFrequency) {
    bool ok = Graphics::SetDisplayFrequency(I(a, 0));
    GR_D3D_Reset();
    Set(result, ok);
}
BUILTIN(DisplaySetAll) {
    bool ok = Graphics::SetDisplayMode(I(a, 0), I(a, 1), I(a, 2), I(a, 3));
    GR_D3D_Reset();
    Set(result, ok);
}
// Only asks about a mode and does not reset the device, so it leaves the surfaces alone.
BUILTIN(DisplayTestAll) { Set(result, Graphics::TestDisplayMode(I(a, 0), I(a, 1), I(a, 2), I(a, 3))); }
// Stores the new settings first, then marks the change as pending and requests the switch. Unlike
// the mode changes above it does not call GR_D3D_Reset itself.
BUILTIN(DisplayReset) {
    Graphics::SetAntialias(T(a, 0) & 0xFF);
    // The value is truncated before the test, so 0.9 counts as off and 1 as on.
    Graphics::SetVsync(T(a, 1) > 0);
    g_Graphics.displayChangePending = true;
    Run_RequestDisplaySwitch();
}
BUILTIN(DisplayMouseGetX) { Set(result, Graphics::GetCursorX()); }
BUILTIN(DisplayMouseGetY) { Set(result, Graphics::GetCursorY()); }
BUILTIN(DisplayMouseSet) { Graphics::SetCursorPosition(I(a, 0), I(a, 1)); }

// ---------------------------------------------------------------- window
BUILTIN(Nothing) {}
BUILTIN(WindowGetVisible) { Set(result, g_MainWindow.windowVisible); }
BUILTIN(WindowSetFullscreen) { GR_Window_Set_Fullscreen(B(a, 0)); }
BUILTIN(WindowGetFullscreen) { Set(result, GR_Window_Get_Fullscreen()); }
BUILTIN(WindowSetCursor) {
    GR_Window_Set_Cursor(I(a, 0));
    // A cursor of -1 also turns the option off, and any other value turns it back on, so the two
    // settings stay in step.
    g_Options.showCursor = I(a, 0) != -1;
}
BUILTIN(WindowGetCursor) { Set(result, GR_Window_Get_Cursor()); }
BUILTIN(WindowSetColor) { GR_Window_Set_Color(C(a, 0)); }
BUILTIN(WindowGetColor) { Set(result, GR_Window_Get_Color()); }
BUILTIN(WindowSetPosition) { GR_Window_Set_Position(I(a, 0), I(a, 1)); }
BUILTIN(WindowSetSize) { GR_Window_Set_Size(I(a, 0), I(a, 1)); }
BUILTIN(WindowSetRectangle) { GR_Window_Set_Rectangle(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }
BUILTIN(WindowCenter) { GR_Window_Center(); }
BUILTIN(WindowGetX) { Set(result, GR_Window_Get_X()); }
BUILTIN(WindowGetY) { Set(result, GR_Window_Get_Y()); }
BUILTIN(WindowGetWidth) { Set(result, GR_Window_Get_Width()); }
BUILTIN(WindowGetHeight) { Set(result, GR_Window_Get_Height()); }
BUILTIN(WindowMouseGetX) { Set(result, GR_Window_Mouse_Get_X()); }
BUILTIN(WindowMouseGetY) { Set(result, GR_Window_Mouse_Get_Y()); }
BUILTIN(WindowMouseSet) { GR_Window_Mouse_Set(I(a, 0), I(a, 1)); }
// The view is chosen by the rounded argument, whereas the window_views forms below take no
// argument and always pass 0.
BUILTIN(WindowViewMouseGetX) { Set(result, GR_Window_View_Mouse_X(I(a, 0))); }
BUILTIN(WindowViewMouseGetY) { Set(result, GR_Window_View_Mouse_Y(I(a, 0))); }
BUILTIN(WindowViewsMouseGetX) { Set(result, GR_Mouse_Room_X(0)); }
BUILTIN(WindowViewsMouseGetY) { Set(result, GR_Mouse_Room_Y(0)); }

// ---------------------------------------------------------------- screen, pixels, colours
// The save of a screen rectangle; a name that is missing or empty is an error.
void SaveScreen(const ScriptValue& name, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The text is looked at only once the value is known to be a string.
    if (!ScriptValue_IsString(&name) || !*ScriptValue_Text(&name)) {
        Error("Trying to save screen to empty image file name.");
        return;
    }
    const int32_t sw = GR_Get_Screen_Width(), sh = GR_Get_Screen_Height();
    // A rectangle that starts left of the screen loses the part outside: x = -10 with w = 50
    // becomes x = 0 with w = 40. The same is done for y.
    if (x < 0) {
        w = int32_t(int64_t(w) + x);
        x = 0;
    }
    if (y < 0) {
        h = int32_t(int64_t(h) + y);
        y = 0;
    }
    // The right and bottom are cut after the left and top, since the room left depends on the
    // corrected start: on a screen 640 wide, x = 600 leaves at most 40. A start beyond the screen
    // makes the size zero or negative.
    if (w > sw - x) w = sw - x;
    if (h > sh - y) h = sh - y;
    // A rectangle with nothing on the screen is skipped without an error.
    if (w <= 0 || h <= 0) return;
    // The capture reports the size it delivered, and the file is written with that size, not with
    // the one asked for.
    int32_t rw = 0, rh = 0;
    uint32_t* px = GR_Screen_Capture(x, y, w, h, &rw, &rh);
    if (!px) return;
    GR_Save_BMP(ScriptValue_Text(&name), px, rw, rh);
    // The captured pixels belong to this function once they are returned.
    MEM_FREE(px);
}
}  // namespace

// Placed outside the unnamed namespace so that other source files can call it, which is why that
// namespace is closed and opened again around it.
void SaveScreenshot(const ScriptValue& name) { SaveScreen(name, 0, 0, GR_Get_Screen_Width(), GR_Get_Screen_Height()); }

namespace {
BUILTIN(ScreenSave) { SaveScreenshot(a[0]); }
BUILTIN(ScreenSavePart) { SaveScreen(a[0], I(a, 1), I(a, 2), I(a, 3), I(a, 4)); }
BUILTIN(DrawGetpixel) {
    int32_t x = 0, y = 0;
    // The arguments are mapped through the current view to a window position before the pixel is
    // read, so the same arguments can name another screen pixel when the view changes.
    GR_View_Map_To_Window(Room_GetViewCurrent(), a[0].val, a[1].val, &x, &y);
    Set(result, GR_Screen_Get_Pixel(x, y));
}
BUILTIN(DrawSetColor) { GR_Draw_Set_Color(C(a, 0)); }
BUILTIN(DrawSetAlpha) { GR_Draw_Set_Alpha(a[0].val); }
// The top byte is masked off, so a script gets the three colour channels only.
BUILTIN(DrawGetColor) { Set(result, GR_Draw_Get_Color() & 0xFFFFFFu); }
BUILTIN(DrawGetAlpha) { Set(result, GR_Draw_Get_Alpha()); }
// Channels outside 0..255 spill into their neighbours, in wrapping 32-bit arithmetic.
BUILTIN(MakeColor) {
    // Red is the low byte: 255, 128, 0 gives 128 x 256 + 255 = 33023. A red of 256 with the others
    // 0 gives 256, which reads back as green 1. Unsigned arithmetic makes the wrapping well
    // defined.
    const uint32_t r = uint32_t(T(a, 0)), g = uint32_t(T(a, 1)), b = uint32_t(T(a, 2));
    Set(result, int32_t((b * 256u + g) * 256u + r));
}
BUILTIN(MakeColorHsv) {
    ColorHSV hsv;
    // Each component is rounded and then cut to a byte, so 256 becomes 0 and 300 becomes 44.
    Color_MakeHSV(&hsv, uint8_t(I(a, 0)), uint8_t(I(a, 1)), uint8_t(I(a, 2)));
    Set(result, Color_FromHSV(hsv));
}
// The three getters take apart what make_color puts together: 33023 gives 33023 % 256 = 255, 33023
// / 256 = 128 and 33023 / 65536 = 0. The arithmetic is signed, so a negative colour yields zero or
// negative channels.
BUILTIN(ColorGetRed) { Set(result, I(a, 0) % 256); }
BUILTIN(ColorGetGreen) { Set(result, (I(a, 0) / 256) % 256); }
BUILTIN(ColorGetBlue) { Set(result, (I(a, 0) / 65536) % 256); }
BUILTIN(ColorGetHue) {
    ColorHSV hsv;
    // The whole colour is converted although one component is wanted; the saturation and value
    // getters do the same.
    Color_ToHSV(&hsv, I(a, 0));
    Set(result, hsv.hue);
}
BUILTIN(ColorGetSaturation) {
    ColorHSV hsv;
    Color_ToHSV(&hsv, I(a, 0));
    Set(result, hsv.saturation);
}
BUILTIN(ColorGetValue) {
    ColorHSV hsv;
    Color_ToHSV(&hsv, I(a, 0));
    Set(result, hsv.value);
}
BUILTIN(MergeColor) { Set(result, Color_Merge(I(a, 0), I(a, 1), F(a, 2))); }

// ---------------------------------------------------------------- drawing state and shapes
BUILTIN(DrawSetBlendMode) { GR_Set_Blend_Mode(I(a, 0)); }
BUILTIN(DrawSetBlendModeExt) { GR_Set_Blend_Mode_Ext(I(a, 0), I(a, 1)); }
// The alpha bits are forced on here, while draw_clear_alpha passes its colour unchanged and the
// alpha as a separate number.
BUILTIN(DrawClear) { GR_Draw_Clear(C(a, 0) | 0xFF000000u); }
BUILTIN(DrawClearAlpha) { GR_Draw_Clear_Alpha(C(a, 0), a[1].val); }
BUILTIN(DrawPoint) { GR_Draw_Point(F(a, 0), F(a, 1)); }
BUILTIN(DrawLine) { GR_Draw_Line(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
BUILTIN(DrawLineWidth) { GR_Draw_Line_Width(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
BUILTIN(DrawRectangle) { GR_Draw_Rectangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
// The two tens are fixed here and in the coloured form below; scripts cannot set them, so change
// both together.
BUILTIN(DrawRoundrect) { GR_Draw_Roundrect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, B(a, 4)); }
BUILTIN(DrawTriangle) { GR_Draw_Triangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), B(a, 6)); }
BUILTIN(DrawCircle) { GR_Draw_Circle(F(a, 0), F(a, 1), F(a, 2), B(a, 3)); }
BUILTIN(DrawEllipse) { GR_Draw_Ellipse(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
BUILTIN(DrawArrow) { GR_Draw_Arrow(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
BUILTIN(DrawButton) { GR_Draw_Button(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
BUILTIN(DrawHealthbar) {
    // Scripts give two colours for the bar, arguments 6 and 7. The one passed between them is
    // their half-and-half mix, so it needs no argument of its own.
    GR_Draw_Healthbar(F(a, 0), F(a, 1), F(a, 2), F(a, 3), a[4].val, C(a, 5), C(a, 6),
                      uint32_t(Color_Merge(I(a, 6), I(a, 7), 0.5f)), C(a, 7), I(a, 8), B(a, 9), B(a, 10));
}
// Absolute draws the path where its points lie; otherwise its first point goes to (x, y).
BUILTIN(DrawPath) {
    const CPath* path = Path_Get(I(a, 0));
    if (!path) {
        Error("Trying to drawn non-existing path.");
        return;
    }
    // In the absolute case arguments 1 and 2 are ignored and zeros are passed.
    if (B(a, 3)) path->Draw(0.0f, 0.0f, true);
    else path->Draw(F(a, 1), F(a, 2), false);
}
BUILTIN(DrawPointColor) { GR_Draw_Point_Color(F(a, 0), F(a, 1), C(a, 2)); }
BUILTIN(DrawLineColor) { GR_Draw_Line_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5)); }
BUILTIN(DrawLineWidthColor) { GR_Draw_Line_Width_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), C(a, 6)); }
BUILTIN(DrawRectangleColor) {
    // Four separate colours go through in argument order, followed by the flag.
    GR_Draw_Rectangle_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), C(a, 6), C(a, 7), B(a, 8));
}
BUILTIN(DrawRoundrectColor) {
    GR_Draw_Roundrect_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, C(a, 4), C(a, 5), B(a, 6));
}
BUILTIN(DrawTriangleColor) {
    GR_Draw_Triangle_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7), C(a, 8), B(a, 9));
}
BUILTIN(DrawCircleColor) { GR_Draw_Circle_Color(F(a, 0), F(a, 1), F(a, 2), C(a, 3), C(a, 4), B(a, 5)); }
BUILTIN(DrawEllipseColor) { GR_Draw_Ellipse_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), B(a, 6)); }
BUILTIN(DrawSetCirclePrecision) { GR_Set_Circle_Precision(I(a, 0)); }

// ---------------------------------------------------------------- primitives
BUILTIN(DrawPrimitiveBegin) { GR_Draw_Primitive_Begin(I(a, 0), -1); }
// The plain form above shares this call and passes -1 where the texture goes. The vertex built-ins
// below are meant to be called between a begin and draw_primitive_end.
BUILTIN(DrawPrimitiveBeginTexture) { GR_Draw_Primitive_Begin(I(a, 0), I(a, 1)); }
BUILTIN(DrawPrimitiveEnd) { GR_Draw_Primitive_End(); }
BUILTIN(DrawVertex) { GR_Draw_Vertex(F(a, 0), F(a, 1)); }
// The alpha is passed at full precision, while the coordinates are narrowed to float.
BUILTIN(DrawVertexColor) { GR_Draw_Vertex_Color(F(a, 0), F(a, 1), C(a, 2), a[3].val); }
BUILTIN(DrawVertexTexture) { GR_Draw_Vertex_Texture(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
BUILTIN(DrawVertexTextureColor) { GR_Draw_Vertex_Texture_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), a[5].val); }

// ---------------------------------------------------------------- textures
// The frame a drawing names: rounded down, and a negative one the calling instance's own.
int32_t Frame(const ScriptValue& v, const CInstance* self) {
    // Rounding down comes before the sign test, so -0.2 becomes -1 and also selects the instance's
    // own image.
    double f = std::floor(v.val);
    // Without a calling instance a negative frame means frame 0.
    if (f < 0) f = self ? std::floor(double(self->image_index)) : 0.0;
    return Real_Truncate(f);
}
BUILTIN(SpriteGetTexture) {
    // Rounded here, while SpriteArg below truncates: 2.7 names sprite 3 for this built-in and
    // sprite 2 for the drawing ones.
    const int32_t s = I(a, 0);
    if (!Sprite_Exists(s)) {
        Error("Trying to get texture from non-existing sprite.");
        return;
    }
    // Sprite_Get is used without a null test, which relies on the existence check above.
    Set(result, Sprite_Get(s)->GetTexture(Frame(a[1], self)));
}
BUILTIN(BackgroundGetTexture) {
    const int32_t b = I(a, 0);
    if (!Background_Exists(b)) {
        Error("Trying to get texture from non-existing background.");
        return;
    }
    // A background has no frames, so there is no second argument.
    Set(result, Background_Get(b)->GetTexture());
}
BUILTIN(TextureExists) { Set(result, GR_Texture_Exists(I(a, 0))); }
BUILTIN(TextureSetInterpolation) { GR_Texture_Set_Interpolation(B(a, 0)); }
BUILTIN(TextureSetBlending) { GR_Texture_Set_Blending(B(a, 0)); }
BUILTIN(TextureSetRepeat) { GR_Texture_Set_Repeat(B(a, 0)); }
// The texture built-ins pass the rounded index straight on and report no error of their own.
BUILTIN(TextureGetWidth) { Set(result, GR_Texture_Get_Width(I(a, 0))); }
BUILTIN(TextureGetHeight) { Set(result, GR_Texture_Get_Height(I(a, 0))); }
BUILTIN(TexturePreload) { GR_Texture_Preload(I(a, 0)); }
BUILTIN(TextureSetPriority) { GR_Texture_Set_Priority(I(a, 0), I(a, 1)); }

// ---------------------------------------------------------------- text
// The text a value draws as: a string unchanged; a real at float precision, whole or with two
// decimals.
struct Text {
    // After construction text points either into the script value or into buf. The object must
    // therefore not outlive the value, and a copy of it would still point at the first object's
    // buf. The built-ins use it as a temporary, which lives until the drawing or measuring call
    // has returned.
    explicit Text(const ScriptValue& v) {
        if (ScriptValue_IsString(&v)) {
            text = ScriptValue_Text(&v);
            return;
        }
        // Narrowing to float decides what is shown: 16777217 draws as 16777216, and 0.1 draws as
        // 0.10.
        const double d = double(float(v.val));
        // The cast to long long is undefined for infinities, NaN and numbers beyond its range, so
        // those take the two-decimal form. A whole number such as 2 prints without decimals.
        if (std::isfinite(d) && d == std::nearbyint(d) && std::fabs(d) < 9.2e18)
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
        else
            std::snprintf(buf, sizeof buf, "%.2f", d);
        text = buf;
    }
    const char* text;
    // Even the largest finite float needs fewer than 50 characters in the two-decimal form.
    char buf[1024];
};
BUILTIN(DrawSetFont) { GR_Text_Set_Font(I(a, 0)); }
BUILTIN(DrawSetHalign) { GR_Text_Set_Halign(I(a, 0)); }
BUILTIN(DrawSetValign) { GR_Text_Set_Valign(I(a, 0)); }
// The plain text forms pass -1 for the two layout numbers that the _ext forms take from the
// script. This holds for measuring and for drawing, so string_width matches draw_text and
// string_width_ext matches draw_text_ext.
BUILTIN(StringWidth) { Set(result, GR_Text_Get_Width(Text(a[0]).text, -1, -1)); }
BUILTIN(StringHeight) { Set(result, GR_Text_Get_Height(Text(a[0]).text, -1, -1)); }
BUILTIN(StringWidthExt) { Set(result, GR_Text_Get_Width(Text(a[0]).text, I(a, 1), I(a, 2))); }
BUILTIN(StringHeightExt) { Set(result, GR_Text_Get_Height(Text(a[0]).text, I(a, 1), I(a, 2))); }
BUILTIN(DrawText) { GR_Text_Draw(F(a, 0), F(a, 1), Text(a[2]).text, -1, -1); }
BUILTIN(DrawTextExt) { GR_Text_Draw(F(a, 0), F(a, 1), Text(a[2]).text, I(a, 3), I(a, 4)); }
BUILTIN(DrawTextTransformed) {
    // The three transform values follow the text directly here; in the _ext form they move up by
    // two to make room for the layout numbers.
    GR_Text_Draw_Transformed(F(a, 0), F(a, 1), Text(a[2]).text, -1, -1, F(a, 3), F(a, 4), F(a, 5));
}
BUILTIN(DrawTextExtTransformed) {
    GR_Text_Draw_Transformed(F(a, 0), F(a, 1), Text(a[2]).text, I(a, 3), I(a, 4), F(a, 5), F(a, 6), F(a, 7));
}
BUILTIN(DrawTextColor) {
    // Four colours and then one alpha for the whole text. The colours are passed as signed
    // integers, unlike the shape built-ins, which use C.
    GR_Text_Draw_Color(F(a, 0), F(a, 1), Text(a[2]).text, -1, -1, I(a, 3), I(a, 4), I(a, 5), I(a, 6), F(a, 7));
}
BUILTIN(DrawTextTransformedColor) {
    GR_Text_Draw_Transformed_Color(F(a, 0), F(a, 1), Text(a[2]).text, -1, -1, F(a, 3), F(a, 4), F(a, 5), I(a, 6),
                                   I(a, 7), I(a, 8), I(a, 9), F(a, 10));
}
BUILTIN(DrawTextExtColor) {
    // The layout numbers take arguments 3 and 4, so the colours start at 5 and the alpha is
    // argument 9.
    GR_Text_Draw_Color(F(a, 0), F(a, 1), Text(a[2]).text, I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), I(a, 8),
                       F(a, 9));
}
BUILTIN(DrawTextExtTransformedColor) {
    // The longest form, with layout numbers, then transform, then colours, then alpha; it reads
    // arguments 0 to 12, matching the 13 in its table row.
    GR_Text_Draw_Transformed_Color(F(a, 0), F(a, 1), Text(a[2]).text, I(a, 3), I(a, 4), F(a, 5), F(a, 6), F(a, 7),
                                   I(a, 8), I(a, 9), I(a, 10), I(a, 11), F(a, 12));
}

// ---------------------------------------------------------------- sprites
// The sprite an argument names (truncated), null after reporting a missing one.
const CSprite* SpriteArg(const ScriptValue& v) {
    // Truncated, so 3.7 names sprite 3, where backgrounds and surfaces round and would take 4. The
    // null answer lets callers skip the drawing with a single test, as the error has already been
    // reported.
    const int32_t s = Real_Truncate(v.val);
    if (Sprite_Exists(s)) return Sprite_Get(s);
    Error("Trying to draw non-existing sprite.");
    return nullptr;
}
BUILTIN(DrawSelf) {
    // With no calling instance there is nothing to draw, and this is not reported as an error.
    if (!self) return;
    // The index comes from the instance and not from an argument, so SpriteArg cannot be used and
    // the same message is reported here.
    const CSprite* s = Sprite_Exists(self->sprite_index) ? Sprite_Get(self->sprite_index) : nullptr;
    if (!s) {
        Error("Trying to draw non-existing sprite.");
        return;
    }
    // The image index is rounded down, so 3.9 draws frame 3. A negative one is passed on as it is,
    // since the instance's own value is already in use.
    s->DrawExt(Real_Truncate(std::floor(double(self->image_index))), self->x, self->y, self->image_xscale,
               self->image_yscale, self->image_angle, self->image_blend, self->image_alpha);
}
BUILTIN(DrawSprite) {
    // The pointer exists only inside the if, so the drawing runs only for a sprite that was found.
    // The other sprite and background built-ins follow this pattern.
    if (const CSprite* s = SpriteArg(a[0])) s->Draw(Frame(a[1], self), F(a, 2), F(a, 3));
}
BUILTIN(DrawSpriteExt) {
    if (const CSprite* s = SpriteArg(a[0]))
        s->DrawExt(Frame(a[1], self), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), I(a, 7), F(a, 8));
}
BUILTIN(DrawSpritePos) {
    // The frame is truncated and does not go through Frame, so a negative number does not select
    // the instance's image here. Arguments 2 to 9 are eight coordinates, and only the alpha can be
    // chosen, the blend being white.
    if (const CSprite* s = SpriteArg(a[0]))
        s->DrawPos(T(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), kWhite, F(a, 10));
}
BUILTIN(DrawSpriteStretched) {
    // Same call as the _ext form below, with white and the current drawing alpha in place of
    // arguments 6 and 7.
    if (const CSprite* s = SpriteArg(a[0]))
        s->DrawStretched(Frame(a[1], self), F(a, 2), F(a, 3), F(a, 4), F(a, 5), kWhite, DrawAlpha());
}
BUILTIN(DrawSpriteStretchedExt) {
    if (const CSprite* s = SpriteArg(a[0]))
        s->DrawStretched(Frame(a[1], self), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), F(a, 7));
}
BUILTIN(DrawSpritePart) {
    // The scale is fixed at 1 in both directions; the _ext form reads it from arguments 8 and 9,
    // which moves its colour to 10 and its alpha to 11.
    if (const CSprite* s = SpriteArg(a[0]))
        s->DrawPart(Frame(a[1], self), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), 1, 1, kWhite, DrawAlpha());
}
BUILTIN(DrawSpritePartExt) {
    if (const CSprite* s = SpriteArg(a[0]))
        s->DrawPart(Frame(a[1], self), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), I(a, 10),
                    F(a, 11));
}
BUILTIN(DrawSpriteGeneral) {
    // Takes four colours, arguments 11 to 14, but one alpha for all of them.
    if (const CSprite* s = SpriteArg(a[0]))
        s->DrawGeneral(Frame(a[1], self), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
                       F(a, 10), I(a, 11), I(a, 12), I(a, 13), I(a, 14), F(a, 15));
}
BUILTIN(DrawSpriteTiled) {
    float w, h;
    // The area is worked out before the sprite is checked; a missing sprite only means that it
    // goes unused.
    RoomSize(&w, &h);
    if (const CSprite* s = SpriteArg(a[0]))
        s->DrawTiled(Frame(a[1], self), F(a, 2), F(a, 3), 1, 1, 1, 1, 0, 0, w, h, kWhite, DrawAlpha());
}
BUILTIN(DrawSpriteTiledExt) {
    float w, h;
    RoomSize(&w, &h);
    // Differs from the plain form in the scale, colour and alpha only; it too tiles both ways from
    // 0, 0 over the area from RoomSize.
    if (const CSprite* s = SpriteArg(a[0]))
        s->DrawTiled(Frame(a[1], self), F(a, 2), F(a, 3), F(a, 4), F(a, 5), 1, 1, 0, 0, w, h, I(a, 6), F(a, 7));
}

// ---------------------------------------------------------------- backgrounds
const CBackground* BackgroundArg(const ScriptValue& v) {
    // Rounded with halves to even, so 2.5 names background 2 and 3.5 names background 4.
    const int32_t b = Real_ToInt(v.val);
    if (Background_Exists(b)) return Background_Get(b);
    Error("Trying to draw non-existing background.");
    return nullptr;
}
BUILTIN(DrawBackground) {
    // Backgrounds have no frame argument, so every argument after the first stands one place
    // earlier than in the matching sprite built-in.
    if (const CBackground* b = BackgroundArg(a[0])) b->Draw(F(a, 1), F(a, 2));
}
BUILTIN(DrawBackgroundExt) {
    if (const CBackground* b = BackgroundArg(a[0])) b->DrawExt(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), F(a, 7));
}
BUILTIN(DrawBackgroundStretched) {
    if (const CBackground* b = BackgroundArg(a[0])) b->DrawStretched(F(a, 1), F(a, 2), F(a, 3), F(a, 4), kWhite, DrawAlpha());
}
BUILTIN(DrawBackgroundStretchedExt) {
    if (const CBackground* b = BackgroundArg(a[0])) b->DrawStretched(F(a, 1), F(a, 2), F(a, 3), F(a, 4), I(a, 5), F(a, 6));
}
BUILTIN(DrawBackgroundPart) {
    // White, scale 1 and the drawing alpha fill the places that draw_background_part_ext reads
    // from arguments 7 to 10.
    if (const CBackground* b = BackgroundArg(a[0]))
        b->DrawPart(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), 1, 1, kWhite, DrawAlpha());
}
BUILTIN(DrawBackgroundPartExt) {
    if (const CBackground* b = BackgroundArg(a[0]))
        b->DrawPart(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), I(a, 9), F(a, 10));
}
BUILTIN(DrawBackgroundGeneral) {
    // The four colours are arguments 10 to 13, and a single alpha follows.
    if (const CBackground* b = BackgroundArg(a[0]))
        b->DrawGeneral(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), I(a, 10),
                       I(a, 11), I(a, 12), I(a, 13), F(a, 14));
}
BUILTIN(DrawBackgroundTiled) {
    float w, h;
    RoomSize(&w, &h);
    if (const CBackground* b = BackgroundArg(a[0]))
        b->DrawTiled(F(a, 1), F(a, 2), 1, 1, true, true, 0, 0, w, h, kWhite, DrawAlpha());
}
BUILTIN(DrawBackgroundTiledExt) {
    float w, h;
    RoomSize(&w, &h);
    // Tiling is on in both directions here and in the plain form; scripts can change the scale,
    // colour and alpha but not the direction.
    if (const CBackground* b = BackgroundArg(a[0]))
        b->DrawTiled(F(a, 1), F(a, 2), F(a, 3), F(a, 4), true, true, 0, 0, w, h, I(a, 5), F(a, 6));
}

// ---------------------------------------------------------------- tiles
// The tile an id names in the current room, null after reporting a missing one.
RoomTile* TileById(int32_t id) {
    CRoom* room = Room_Current();
    // With no current room the index stays -1, so the caller gets the same error as for an unknown
    // id.
    const int32_t k = room ? room->FindTileById(id) : -1;
    // The pointer leads into the room's own table, so the setters below change the tile directly.
    // Use it at once and do not keep it across calls that add or delete tiles.
    if (k >= 0) return &room->tiles.items[k];
    Error("Tile does not exist.");
    return nullptr;
}
// Reads the id from argument 0, the place it has in all the getters and setters below.
RoomTile* TileArg(const ScriptValue* a) { return TileById(I(a, 0)); }
// The id of the tile at a table index, -1 for none.
int32_t TileId(const CRoom* room, int32_t k) { return k >= 0 ? room->tiles.items[k].id : -1; }

BUILTIN(TileGetX) {
    // The id is narrowed to float before rounding, here and in tile_get_y, while TileArg rounds
    // the full number. Whole ids up to 16777216 come through unchanged.
    if (RoomTile* t = TileById(Real_ToInt(double(float(a[0].val))))) Set(result, t->x);
}
BUILTIN(TileGetY) {
    if (RoomTile* t = TileById(Real_ToInt(double(float(a[0].val))))) Set(result, t->y);
}
BUILTIN(TileGetLeft) {
    // Set runs only for a tile that was found; for a missing one the error is reported and the
    // result is not touched. The other getters work the same way.
    if (RoomTile* t = TileArg(a)) Set(result, t->left);
}
BUILTIN(TileGetTop) {
    if (RoomTile* t = TileArg(a)) Set(result, t->top);
}
BUILTIN(TileGetWidth) {
    if (RoomTile* t = TileArg(a)) Set(result, t->width);
}
BUILTIN(TileGetHeight) {
    if (RoomTile* t = TileArg(a)) Set(result, t->height);
}
BUILTIN(TileGetDepth) {
    if (RoomTile* t = TileArg(a)) Set(result, t->depth);
}
BUILTIN(TileGetVisible) {
    // Any nonzero flag is answered as exactly 1.
    if (RoomTile* t = TileArg(a)) Set(result, t->visible ? 1 : 0);
}
BUILTIN(TileGetXscale) {
    if (RoomTile* t = TileArg(a)) Set(result, t->xscale);
}
BUILTIN(TileGetYscale) {
    if (RoomTile* t = TileArg(a)) Set(result, t->yscale);
}
BUILTIN(TileGetBlend) {
    if (RoomTile* t = TileArg(a)) Set(result, t->blend);
}
BUILTIN(TileGetAlpha) {
    if (RoomTile* t = TileArg(a)) Set(result, t->alpha);
}
BUILTIN(TileGetBackground) {
    if (RoomTile* t = TileArg(a)) Set(result, t->background);
}
BUILTIN(TileSetVisible) {
    // Stored as 0 or 1, with the usual 0.5 threshold.
    if (RoomTile* t = TileArg(a)) t->visible = B(a, 1) ? 1 : 0;
}
BUILTIN(TileSetBackground) {
    if (RoomTile* t = TileArg(a)) t->background = I(a, 1);
}
BUILTIN(TileSetRegion) {
    if (RoomTile* t = TileArg(a)) {
        // The region is kept in whole numbers, each rounded, while position, depth, scale and
        // alpha are stored as floats.
        t->left = I(a, 1);
        t->top = I(a, 2);
        t->width = I(a, 3);
        t->height = I(a, 4);
    }
}
BUILTIN(TileSetPosition) {
    if (RoomTile* t = TileArg(a)) {
        t->x = F(a, 1);
        t->y = F(a, 2);
    }
}
BUILTIN(TileSetDepth) {
    if (RoomTile* t = TileArg(a)) t->depth = F(a, 1);
}
BUILTIN(TileSetScale) {
    if (RoomTile* t = TileArg(a)) {
        t->xscale = F(a, 1);
        t->yscale = F(a, 2);
    }
}
BUILTIN(TileSetBlend) {
    if (RoomTile* t = TileArg(a)) t->blend = I(a, 1);
}
BUILTIN(TileSetAlpha) {
    if (RoomTile* t = TileArg(a)) t->alpha = F(a, 1);
}
BUILTIN(TileAdd) {
    // Set first, so that both early returns below answer -1.
    Set(result, -1);
    CRoom* room = Room_Current();
    // The background is checked before the room, so a wrong index is reported even when no room is
    // current.
    if (!Background_Exists(I(a, 0))) {
        Error("Background does not exist.");
        return;
    }
    if (!room) return;
    // The fields are filled by position and must follow the order in which RoomTile declares them.
    // That is not the script's order: arguments 5 and 6 come first here and the background,
    // argument 0, comes third. The constants at the end give a new tile scale 1, white blend and
    // alpha 1.
    RoomTile t{F(a, 5), F(a, 6), I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), F(a, 7), 0, 1, 1, kWhite, 1, 1};
    // AddTile answers a table index, which TileId turns into the id that scripts work with; a
    // negative index gives -1.
    Set(result, TileId(room, room->AddTile(t)));
}
BUILTIN(TileFind) {
    CRoom* room = Room_Current();
    // Finding nothing is an ordinary answer of -1 here, not an error.
    Set(result, room ? TileId(room, room->FindTileAt(I(a, 0), I(a, 1), B(a, 2))) : -1);
}
BUILTIN(TileExists) {
    CRoom* room = Room_Current();
    // Asks the room directly and not through TileArg, because a test for existence must not report
    // a missing tile.
    Set(result, room && room->FindTileById(I(a, 0)) >= 0);
}
BUILTIN(TileDelete) {
    CRoom* room = Room_Current();
    // TileArg does the checking and reporting. It answers non-null only when a room is current, so
    // room can be used after it. The tile is then looked up again because DeleteTile takes a table
    // index, not a pointer.
    if (TileArg(a)) room->DeleteTile(room->FindTileById(I(a, 0)));
}
BUILTIN(TileDeleteAt) {
    // Without a current room this does nothing and reports nothing, and the layer built-ins below
    // behave alike.
    if (CRoom* room = Room_Current()) room->DeleteTilesAt(I(a, 0), I(a, 1), B(a, 2));
}
BUILTIN(TileLayerHide) {
    // A layer is named by a float, the type in which a tile's depth is set, so the argument is not
    // rounded.
    if (CRoom* room = Room_Current()) room->HideTileLayer(F(a, 0));
}
BUILTIN(TileLayerShow) {
    if (CRoom* room = Room_Current()) room->ShowTileLayer(F(a, 0));
}
BUILTIN(TileLayerDelete) {
    if (CRoom* room = Room_Current()) room->DeleteTileLayer(F(a, 0));
}
BUILTIN(TileLayerShift) {
    if (CRoom* room = Room_Current()) room->ShiftTileLayer(F(a, 0), F(a, 1), F(a, 2));
}
BUILTIN(TileLayerFind) {
    CRoom* room = Room_Current();
    // The layer is a float but the position is rounded to whole numbers. The index found is turned
    // into an id, -1 for none.
    Set(result, room ? TileId(room, room->FindTileInLayer(F(a, 0), I(a, 1), I(a, 2))) : -1);
}
BUILTIN(TileLayerDeleteAt) {
    if (CRoom* room = Room_Current()) room->DeleteTileLayerAt(F(a, 0), I(a, 1), I(a, 2));
}
BUILTIN(TileLayerDepth) {
    if (CRoom* room = Room_Current()) room->SetTileLayerDepth(F(a, 0), F(a, 1));
}

// ---------------------------------------------------------------- surfaces
// The surface an argument names (rounded); -1 after reporting a missing one.
int32_t SurfaceArg(const ScriptValue& v) {
    // Since -1 marks a surface that was already reported, callers only have to test for s >= 0.
    const int32_t s = Real_ToInt(v.val);
    if (GR_Surface_Exists(s)) return s;
    Error("Trying to use non-existing surface.");
    return -1;
}
BUILTIN(SurfaceCreate) { Set(result, GR_Surface_Create(I(a, 0), I(a, 1))); }
// The built-ins from here to surface_reset_target hand the rounded index straight to the surface
// layer, without the error that SurfaceArg reports.
BUILTIN(SurfaceFree) { GR_Surface_Free(I(a, 0)); }
BUILTIN(SurfaceExists) { Set(result, GR_Surface_Exists(I(a, 0))); }
BUILTIN(SurfaceGetWidth) { Set(result, GR_Surface_Get_Width(I(a, 0))); }
BUILTIN(SurfaceGetHeight) { Set(result, GR_Surface_Get_Height(I(a, 0))); }
BUILTIN(SurfaceGetTexture) { Set(result, GR_Surface_Get_Texture(I(a, 0))); }
BUILTIN(SurfaceSetTarget) { Set(result, GR_Surface_Set_Target(I(a, 0))); }
BUILTIN(SurfaceResetTarget) { Set(result, GR_Surface_Reset_Target()); }
BUILTIN(DrawSurface) {
    const int32_t s = SurfaceArg(a[0]);
    // Only this form rounds the position down to whole pixels, so 10.7 becomes 10 and -0.5 becomes
    // -1. The other surface drawing forms keep the fraction.
    if (s >= 0) GR_Surface_Draw(s, std::floor(F(a, 1)), std::floor(F(a, 2)));
}
BUILTIN(DrawSurfaceExt) {
    const int32_t s = SurfaceArg(a[0]);
    // The colour is converted with C, as the surface calls are given unsigned colours where the
    // sprite ones are given signed ones.
    if (s >= 0) GR_Surface_Draw_Ext(s, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}
BUILTIN(DrawSurfaceStretched) {
    const int32_t s = SurfaceArg(a[0]);
    if (s >= 0) GR_Surface_Draw_Stretched(s, F(a, 1), F(a, 2), F(a, 3), F(a, 4), kWhite, DrawAlpha());
}
BUILTIN(DrawSurfaceStretchedExt) {
    const int32_t s = SurfaceArg(a[0]);
    if (s >= 0) GR_Surface_Draw_Stretched(s, F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), F(a, 6));
}
BUILTIN(DrawSurfacePart) {
    const int32_t s = SurfaceArg(a[0]);
    // The scale of 1, white and the drawing alpha stand where the _ext form passes arguments 7 to
    // 10.
    if (s >= 0) GR_Surface_Draw_Part(s, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), 1, 1, kWhite, DrawAlpha());
}
BUILTIN(DrawSurfacePartExt) {
    const int32_t s = SurfaceArg(a[0]);
    if (s >= 0)
        GR_Surface_Draw_Part(s, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), C(a, 9), F(a, 10));
}
BUILTIN(DrawSurfaceGeneral) {
    const int32_t s = SurfaceArg(a[0]);
    if (s >= 0)
        GR_Surface_Draw_General(s, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
                                C(a, 10), C(a, 11), C(a, 12), C(a, 13), F(a, 14));
}
BUILTIN(DrawSurfaceTiled) {
    float w, h;
    RoomSize(&w, &h);
    const int32_t s = SurfaceArg(a[0]);
    // The position is not rounded down as in draw_surface. Tiling runs both ways over the area
    // from RoomSize.
    if (s >= 0) GR_Surface_Draw_Tiled(s, F(a, 1), F(a, 2), 1, 1, true, true, 0, 0, w, h, kWhite, DrawAlpha());
}
BUILTIN(DrawSurfaceTiledExt) {
    float w, h;
    RoomSize(&w, &h);
    const int32_t s = SurfaceArg(a[0]);
    if (s >= 0) GR_Surface_Draw_Tiled(s, F(a, 1), F(a, 2), F(a, 3), F(a, 4), true, true, 0, 0, w, h, C(a, 5), F(a, 6));
}
// Shared by both surface saving built-ins. The surface is checked before the name, so when both
// are wrong only the surface is reported.
void SaveSurface(const ScriptValue* a, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t s = SurfaceArg(a[0]);
    if (s < 0) return;
    if (!ScriptValue_IsString(&a[1]) || !*ScriptValue_Text(&a[1])) {
        Error("Trying to save surface to empty image file name.");
        return;
    }
    int32_t rw = 0, rh = 0;
    // The read sets rw and rh to the size it delivered, and the file is written with those. The
    // rectangle is not clipped here, unlike in SaveScreen.
    uint32_t* px = GR_Surface_Read(s, x, y, w, h, &rw, &rh);
    if (!px) return;
    GR_Save_BMP(ScriptValue_Text(&a[1]), px, rw, rh);
    // The pixels read are a separate block that has to be freed here.
    MEM_FREE(px);
}
BUILTIN(SurfaceSave) { SaveSurface(a, 0, 0, GR_Surface_Get_Width(I(a, 0)), GR_Surface_Get_Height(I(a, 0))); }
BUILTIN(SurfaceSavePart) { SaveSurface(a, I(a, 2), I(a, 3), I(a, 4), I(a, 5)); }
BUILTIN(SurfaceGetpixel) {
    const int32_t s = SurfaceArg(a[0]);
    int32_t w = 0, h = 0;
    // Reads a block of a single pixel. If the surface is missing or the read fails, px is null and
    // the result is left untouched.
    uint32_t* px = s >= 0 ? GR_Surface_Read(s, I(a, 1), I(a, 2), 1, 1, &w, &h) : nullptr;
    if (!px) return;
    // The colour must be taken out before the block is freed. Its alpha is dropped and red and
    // blue change places.
    Set(result, ScriptColour(px[0]));
    MEM_FREE(px);
}
BUILTIN(SurfaceCopy) {
    // Both surfaces are looked up before the test, so two missing ones give two errors.
    const int32_t d = SurfaceArg(a[0]), s = SurfaceArg(a[3]);
    // Copies the whole source, from 0, 0 at its full size; the sizes are asked for only once the
    // surface is known to exist.
    if (d >= 0 && s >= 0) GR_Surface_Copy(d, I(a, 1), I(a, 2), s, 0, 0, GR_Surface_Get_Width(s), GR_Surface_Get_Height(s));
}
BUILTIN(SurfaceCopyPart) {
    const int32_t d = SurfaceArg(a[0]), s = SurfaceArg(a[3]);
    // Arguments 4 to 7 choose the rectangle of the source, rounded to whole pixels; the target
    // position stays in arguments 1 and 2.
    if (d >= 0 && s >= 0) GR_Surface_Copy(d, I(a, 1), I(a, 2), s, I(a, 4), I(a, 5), I(a, 6), I(a, 7));
}

#undef BUILTIN

// In registration order, family by family, up to the window caption names.
const BuiltinEntry kBeforeCaption[] = {
    // display
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColordepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColordepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    // window
    {"window_set_visible", F_Nothing, 1},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_showborder", F_Nothing, 1},
    {"window_get_showborder", F_Nothing, 0},
    {"window_set_showicons", F_Nothing, 1},
    {"window_get_showicons", F_Nothing, 0},
    {"window_set_stayontop", F_Nothing, 1},
    {"window_get_stayontop", F_Nothing, 0},
    {"window_set_sizeable", F_Nothing, 1},
    {"window_get_sizeable", F_Nothing, 0},
};

// In registration order after the caption names.
const BuiltinEntry kAfterCaption[] = {
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColor, 1},
    {"window_get_color", F_WindowGetColor, 0},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_Nothing, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", F_Nothing, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", F_Nothing, 2},
    // screen saving
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    // pixel and colour
    {"draw_getpixel", F_DrawGetpixel, 2},
    {"draw_set_color", F_DrawSetColor, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColor, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color", F_MakeColor, 3},
    {"make_color_rgb", F_MakeColor, 3},
    {"make_color_hsv", F_MakeColorHsv, 3},
    {"color_get_red", F_ColorGetRed, 1},
    {"color_get_green", F_ColorGetGreen, 1},
    {"color_get_blue", F_ColorGetBlue, 1},
    {"color_get_hue", F_ColorGetHue, 1},
    {"color_get_saturation", F_ColorGetSaturation, 1},
    {"color_get_value", F_ColorGetValue, 1},
    {"merge_color", F_MergeColor, 3},
    // blend and clear
    {"draw_set_blend_mode", F_DrawSetBlendMode, 1},
    {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    // shapes
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundrect, 5},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_point_color", F_DrawPointColor, 3},
    {"draw_line_color", F_DrawLineColor, 6},
    {"draw_line_width_color", F_DrawLineWidthColor, 7},
    {"draw_rectangle_color", F_DrawRectangleColor, 9},
    {"draw_roundrect_color", F_DrawRoundrectColor, 7},
    {"draw_triangle_color", F_DrawTriangleColor, 10},
    {"draw_circle_color", F_DrawCircleColor, 6},
    {"draw_ellipse_color", F_DrawEllipseColor, 7},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    // primitives
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColor, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColor, 6},
    // textures
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"background_get_texture", F_BackgroundGetTexture, 1},
    {"texture_exists", F_TextureExists, 1},
    {"texture_set_interpolation", F_TextureSetInterpolation, 1},
    {"texture_set_blending", F_TextureSetBlending, 1},
    {"texture_set_repeat", F_TextureSetRepeat, 1},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    // text
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_set_halign", F_DrawSetHalign, 1},
    {"draw_set_valign", F_DrawSetValign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColor, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColor, 11},
    {"draw_text_ext_color", F_DrawTextExtColor, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColor, 13},
    // sprites
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    // backgrounds
    {"draw_background", F_DrawBackground, 3},
    {"draw_background_ext", F_DrawBackgroundExt, 8},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
    {"draw_background_part", F_DrawBackgroundPart, 7},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
    {"draw_background_general", F_DrawBackgroundGeneral, 15},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
    // tiles
    {"tile_get_x", F_TileGetX, 1},
    {"tile_get_y", F_TileGetY, 1},
    {"tile_get_left", F_TileGetLeft, 1},
    {"tile_get_top", F_TileGetTop, 1},
    {"tile_get_width", F_TileGetWidth, 1},
    {"tile_get_height", F_TileGetHeight, 1},
    {"tile_get_depth", F_TileGetDepth, 1},
    {"tile_get_visible", F_TileGetVisible, 1},
    {"tile_get_xscale", F_TileGetXscale, 1},
    {"tile_get_yscale", F_TileGetYscale, 1},
    {"tile_get_blend", F_TileGetBlend, 1},
    {"tile_get_alpha", F_TileGetAlpha, 1},
    {"tile_get_background", F_TileGetBackground, 1},
    {"tile_set_visible", F_TileSetVisible, 2},
    {"tile_set_background", F_TileSetBackground, 2},
    {"tile_set_region", F_TileSetRegion, 5},
    {"tile_set_position", F_TileSetPosition, 3},
    {"tile_set_depth", F_TileSetDepth, 2},
    {"tile_set_scale", F_TileSetScale, 3},
    {"tile_set_blend", F_TileSetBlend, 2},
    {"tile_set_alpha", F_TileSetAlpha, 2},
    {"tile_add", F_TileAdd, 8},
    {"tile_find", F_TileFind, 3},
    {"tile_exists", F_TileExists, 1},
    {"tile_delete", F_TileDelete, 1},
    {"tile_delete_at", F_TileDeleteAt, 3},
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_shift", F_TileLayerShift, 3},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
    // surfaces
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetpixel, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};

}  // namespace

// Registers the first table; call it before the caption built-ins are added, and
// GR_Add_Functions_After_Caption after them, to keep the registration order. Each row holds the
// script name, the function and the number of arguments. That number must cover the highest
// argument the function reads: draw_healthbar reads up to a[10] and is listed with 11.
void GR_Add_Functions_Before_Caption() {
    Code_Function_AddAll(kBeforeCaption);
}
// Registers the second table. One function may serve several names, as with make_color and
// make_color_rgb, so changing its body changes all of them.
void GR_Add_Functions_After_Caption() {
    Code_Function_AddAll(kAfterCaption);
}
