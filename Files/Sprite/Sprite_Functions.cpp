// The resource built-ins: game code inspects, makes, changes, saves and deletes sprites,
// backgrounds, fonts, sounds, scripts, time lines, objects and rooms at run time.
//
// Each routine reads its arguments by the count it receives, so a name registered with two
// argument counts has one implementation.
#include <cstring>
#include <string>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option.h"
#include "Files/Platform/Win32/TBitmapM.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/MemoryManager.h"

namespace {

using Args = ScriptValue*;
// Gives the built-ins one shared signature, which lets Code_Function_Add register them: r takes
// the result, a holds argc arguments, self and other are the calling instances. A routine that
// returns without writing r leaves it as the caller set it, and many error paths below do just
// that.
#define BUILTIN(name) void name(ScriptValue* r, CInstance* self, CInstance* other, int argc, Args a)

int32_t I(const ScriptValue& v) { return Real_ToInt(v.val); }
int32_t Trunc(const ScriptValue& v) { return Real_Truncate(v.val); }
// A flag is on from 0.5; some arguments only count when above it.
bool Flag(const ScriptValue& v) { return v.val >= 0.5; }
// Differs from Flag only at exactly 0.5, where Flag is true and this is false. Which of the two an
// argument uses can depend on the argument count, so keep the choice per call when editing.
bool Above(const ScriptValue& v) { return v.val > 0.5; }
// A real where a text belongs reads as the empty text.
const char* Text(const ScriptValue& v) { return ScriptValue_IsString(&v) ? ScriptValue_Text(&v) : ""; }
void Real(ScriptValue* r, double d) { ScriptValue_SetReal(r, d); }
// Returns void, so a routine can leave with return Error(...). That form reports the message and
// skips the rest of the routine, including its write to r.
void Error(const char* message) { Code_Error_ReportRuntime(message, false); }

// Tells the console and hands the game -1. It does not go through Error, so no runtime error is
// raised for the call.
void Unsupported(ScriptValue* r) {
    g_pConsole->Output("unsupported function\n");
    Real(r, -1);
}

// These five lookups test existence before they fetch, so the fetch is never made with an index
// that names nothing. Null means no such resource; callers test for it and then either ignore the
// call, return -1 or raise an error.
CSprite* SpriteAt(const ScriptValue& v) { return Sprite_Exists(I(v)) ? Sprite_Get(I(v)) : nullptr; }
CBackground* BackgroundAt(const ScriptValue& v) { return Background_Exists(I(v)) ? Background_Get(I(v)) : nullptr; }
CFontTV* FontAt(const ScriptValue& v) { return Font_Exists(I(v)) ? Font_Get(I(v)) : nullptr; }
CObject* ObjectAt(int32_t index) { return Object_Exists(index) ? Object_Lookup(index) : nullptr; }
CRoom* RoomAt(int32_t index) { return Room_Exists(index) ? Room_Get(index) : nullptr; }

// The screen's rectangle as an image, null when nothing of it lies on the screen. The part left
// of or above the screen is cut off (the capture itself would move the rectangle there).
TBitmap* ScreenImage(const ScriptValue* a) {
    // Held in 64 bits so that adding a negative x or y to the size cannot overflow before the
    // cut-off is worked out.
    int64_t x = I(a[0]), y = I(a[1]), cw = I(a[2]), ch = I(a[3]);
    // The width shrinks by the part cut off, and this must happen before x is set to 0. With x =
    // -10 and cw = 100 the capture becomes x = 0, cw = 90.
    if (x < 0) cw += x, x = 0;
    if (y < 0) ch += y, y = 0;
    // Also catches a rectangle wholly left of or above the screen: x = -50 with cw = 40 leaves cw
    // = -10. Callers take null as nothing captured, not as an error.
    if (cw < 1 || ch < 1) return nullptr;
    int32_t w = 0, h = 0;
    // The capture reports the size it really delivered in w and h. The image is built from those
    // and not from cw and ch, which may be larger than what came back.
    uint32_t* px = GR_Screen_Capture(int32_t(x), int32_t(y), int32_t(cw), int32_t(ch), &w, &h);
    if (!px) return nullptr;
    TBitmap* image = (w > 0 && h > 0) ? TBitmap::FromPixels32(px, w, h) : nullptr;
    // The pixel buffer belongs to this function and is freed whether or not an image was made, so
    // the image has to hold pixels of its own. The image itself passes to the caller, who must
    // delete it.
    MEM_FREE(px);
    return image;
}
// Reads one argument more than ScreenImage: the surface comes first, then left, top, width and
// height. An empty size gives null without asking the graphics layer, and a negative left or top
// is passed on unchanged. The caller owns the bitmap.
TBitmap* SurfaceImage(const ScriptValue* a) {
    if (I(a[3]) < 1 || I(a[4]) < 1) return nullptr;
    return GR_Surface_To_Bitmap(I(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]));
}

// ---- sprite inspection

BUILTIN(F_SpriteExists) { Real(r, Sprite_Exists(I(a[0])) ? 1 : 0); }
BUILTIN(F_SpriteName) { ScriptValue_SetString(r, Sprite_GetName(I(a[0]))); }

// The expression given to the macro refers to the local s and is evaluated only when the sprite
// exists. A missing sprite reads as -1, which a game cannot tell from a genuine -1 in an origin or
// box side.
#define SPRITE_FIELD(name, expr)                        \
    BUILTIN(name) {                                     \
        const CSprite* s = SpriteAt(a[0]);              \
        Real(r, s ? static_cast<double>(expr) : -1.0);  \
    }
SPRITE_FIELD(F_SpriteGetNumber, s->GetFrameCount())
SPRITE_FIELD(F_SpriteGetWidth, s->GetWidth())
SPRITE_FIELD(F_SpriteGetHeight, s->GetHeight())
SPRITE_FIELD(F_SpriteGetTransparent, s->GetTransparent() ? 1 : 0)
SPRITE_FIELD(F_SpriteGetSmooth, s->GetSmooth() ? 1 : 0)
SPRITE_FIELD(F_SpriteGetPreload, s->GetPreload() ? 1 : 0)
SPRITE_FIELD(F_SpriteGetPrecise, s->GetPrecise() ? 1 : 0)
SPRITE_FIELD(F_SpriteGetXoffset, s->GetXOrigin())
SPRITE_FIELD(F_SpriteGetYoffset, s->GetYOrigin())
SPRITE_FIELD(F_SpriteGetBboxMode, s->GetBboxMode())
SPRITE_FIELD(F_SpriteGetBboxLeft, s->GetBboxLeft())
SPRITE_FIELD(F_SpriteGetBboxRight, s->GetBboxRight())
SPRITE_FIELD(F_SpriteGetBboxTop, s->GetBboxTop())
SPRITE_FIELD(F_SpriteGetBboxBottom, s->GetBboxBottom())
#undef SPRITE_FIELD

// Texture-page entries are not looked up by name here; caches do not exist.
BUILTIN(F_SpriteGetTpe) {}
// Registered below so that the names resolve, but with empty bodies: they neither change anything
// nor write r.
BUILTIN(F_SpriteSetCacheSize) {}
BUILTIN(F_SpriteSetCacheSizeExt) {}
BUILTIN(F_FontSetCacheSize) {}

// ---- sprite settings

BUILTIN(F_SpriteSetOffset) {
    // A missing sprite is passed over in silence, here and in the other setting routines of this
    // group; only creating, replacing, merging, saving and the like raise errors.
    if (CSprite* s = SpriteAt(a[0])) s->SetOffset(I(a[1]), I(a[2]));
}
BUILTIN(F_SpriteSetBboxMode) {
    if (CSprite* s = SpriteAt(a[0])) s->SetBboxMode(I(a[1]));
}
BUILTIN(F_SpriteSetBbox) {
    // The arguments come as left, top, right, bottom, the same order as SetBoundingBox takes them.
    if (CSprite* s = SpriteAt(a[0])) s->SetBoundingBox(I(a[1]), I(a[2]), I(a[3]), I(a[4]));
}
BUILTIN(F_SpriteSetPrecise) {
    if (CSprite* s = SpriteAt(a[0])) s->SetPrecise(Flag(a[1]));
}
BUILTIN(F_SpriteSetAlphaFromSprite) {
    CSprite* s = SpriteAt(a[0]);
    CSprite* o = SpriteAt(a[1]);
    // Both sprites must exist, otherwise nothing happens. The second one is only read.
    if (s && o) s->SetAlphaFromSprite(o);
}
// A sprite of the game file keeps the masks stored with it: they cannot be built again from
// texture pages.
BUILTIN(F_SpriteCollisionMask) {
    CSprite* s = SpriteAt(a[0]);
    if (s && !s->HasTextureEntries()) {
        // The flag is switched on first, so the sprite is already precise when its masks are built
        // from the frame bitmaps.
        s->SetPrecise(true);
        s->BuildMasks();
    }
}

// ---- sprite creation and loading

BUILTIN(F_SpriteAdd) {
    // The eight-argument form passes its arguments straight through. The six-argument form fixes
    // the third and sixth parameters of Sprite_Add to false and moves the rest down: a[2] and a[3]
    // fill the places of a[3] and a[4], and the last two values come from a[4] and a[5].
    if (argc >= 8)
        Real(r, Sprite_Add(Text(a[0]), I(a[1]), Flag(a[2]), Flag(a[3]), Above(a[4]), Above(a[5]), I(a[6]), I(a[7])));
    else
        Real(r, Sprite_Add(Text(a[0]), I(a[1]), false, Flag(a[2]), Above(a[3]), false, I(a[4]), I(a[5])));
}

BUILTIN(F_SpriteReplace) {
    // Checked before the file is touched. On this path r is not written, whereas a replacement
    // that fails further on gives 0.
    if (!Sprite_Exists(I(a[0]))) return Error("Trying to replace non-existing sprite.");
    // The seven-argument form fixes the two omitted flags to true, where sprite_add fixes them to
    // false. It also reads a[3] with Above, while the long form reads the matching a[4] with Flag,
    // so a value of exactly 0.5 is off in one form and on in the other.
    bool ok = argc >= 9 ? Sprite_Replace(I(a[0]), Text(a[1]), I(a[2]), Flag(a[3]), Flag(a[4]), Above(a[5]),
                                         Above(a[6]), I(a[7]), I(a[8]))
                        : Sprite_Replace(I(a[0]), Text(a[1]), I(a[2]), true, Above(a[3]), Above(a[4]), true,
                                         I(a[5]), I(a[6]));
    Real(r, ok ? 1 : 0);
}

// A captured image past the largest texture makes nothing: -1.
bool ImageFits(TBitmap* image) {
    // A null image counts as fitting. The caller then goes on and makes an empty resource, so that
    // a capture which gave nothing still yields an index.
    if (!image || Graphics::PictureFits(image->GetWidth(), image->GetHeight())) return true;
    // Refusing an image also deletes it, so after a false result the caller must neither use nor
    // delete the pointer.
    delete image;
    return false;
}

// The new sprite's index is the result even when the capture gave nothing.
void SpriteFromImage(ScriptValue* r, TBitmap* image, bool precise, bool transparent, bool smooth, bool preload,
                     int32_t xo, int32_t yo, bool keepAlpha) {
    // Tested before Sprite_CreateEmpty, so that an oversized image does not leave an unused empty
    // sprite behind.
    if (!ImageFits(image)) return Real(r, -1);
    const int32_t index = Sprite_CreateEmpty();
    // The index goes into r before the image is looked at. With a null image the sprite stays
    // empty and the game still receives its index.
    Real(r, index);
    CSprite* s = Sprite_Get(index);
    if (image && s) s->CreateFromBitmap(image, precise, transparent, smooth, preload, xo, yo, keepAlpha);
    // This function owns the image from the moment it is called, so the sprite may not go on using
    // it after CreateFromBitmap. Deleting null is harmless, which covers the capture that gave
    // nothing.
    delete image;
}

BUILTIN(F_SpriteCreateFromScreen) {
    TBitmap* image = ScreenImage(a);
    // a[0] to a[3] are the rectangle in both forms. With ten arguments a[4] to a[7] are precise,
    // transparent, smooth and preload, followed by the origin; with eight, precise and preload are
    // fixed to true and a[4], a[5] are transparent and smooth. The final false means that the
    // alpha of a screen capture is not kept.
    if (argc >= 10)
        SpriteFromImage(r, image, Above(a[4]), Above(a[5]), Above(a[6]), Above(a[7]), I(a[8]), I(a[9]), false);
    else
        SpriteFromImage(r, image, true, Above(a[4]), Above(a[5]), true, I(a[6]), I(a[7]), false);
}

BUILTIN(F_SpriteCreateFromSurface) {
    TBitmap* image = SurfaceImage(a);
    // The surface in a[0] moves every later argument up by one compared with the screen version.
    // The nine-argument form fixes precise to true but preload to false, unlike the screen
    // version's true. The alpha of the surface is kept.
    if (argc >= 11)
        SpriteFromImage(r, image, Above(a[5]), Above(a[6]), Above(a[7]), Above(a[8]), I(a[9]), I(a[10]), true);
    else
        SpriteFromImage(r, image, true, Above(a[5]), Above(a[6]), false, I(a[7]), I(a[8]), true);
}

// Takes over the image and deletes it after the frame has been added. A null image adds no frame
// and raises no error, so the sprite stays as it was.
void AddFrameFrom(CSprite* s, TBitmap* image) {
    if (image) s->AddFrame(image, false);
    delete image;
}
BUILTIN(F_SpriteAddFromScreen) {
    CSprite* s = SpriteAt(a[0]);
    // The sprite is checked before the capture is made, so there is no image to release on the
    // error path.
    if (!s) return Error("Trying to add to non-existing sprite.");
    // Passing a + 1 skips the sprite number, so that a[1] to a[4] become the rectangle ScreenImage
    // expects at 0 to 3. The argument count is not consulted: the forms with five and seven
    // arguments act alike.
    AddFrameFrom(s, ScreenImage(a + 1));
}
BUILTIN(F_SpriteAddFromSurface) {
    CSprite* s = SpriteAt(a[0]);
    if (!s) return Error("Trying to add to non-existing sprite.");
    // After the sprite number is skipped, a[1] is the surface and a[2] to a[5] are its rectangle.
    AddFrameFrom(s, SurfaceImage(a + 1));
}

BUILTIN(F_SpriteAddSprite) { Unsupported(r); }
BUILTIN(F_SpriteReplaceSprite) { Unsupported(r); }

BUILTIN(F_SpriteDuplicate) {
    if (!Sprite_Exists(I(a[0]))) return Error("Trying to duplicate non-existing sprite.");
    Real(r, Sprite_Duplicate(I(a[0])));
}
BUILTIN(F_SpriteAssign) {
    // Unlike sprite_duplicate, this does not test the indices itself; a false from Sprite_Assign
    // is what raises the error. No result is written on success either.
    if (!Sprite_Assign(I(a[0]), I(a[1]))) Error("Error assigning a sprite.");
}
BUILTIN(F_SpriteMerge) {
    // The target is checked before the source, so when both are missing the message names the
    // target. Merge takes its source as const, so only the target changes.
    CSprite* target = SpriteAt(a[0]);
    if (!target) return Error("Trying to merge to non-existing sprite.");
    CSprite* source = SpriteAt(a[1]);
    if (!source) return Error("Trying to merge from non-existing sprite.");
    target->Merge(source);
}
BUILTIN(F_SpriteDelete) {
    if (!Sprite_Exists(I(a[0]))) return Error("Trying to delete non-existing sprite.");
    Real(r, Sprite_Delete(I(a[0])) ? 1 : 0);
}

// The sprite to save and its file name, or null after the error that says what is wrong.
const CSprite* SpriteToSave(const ScriptValue& sprite, const ScriptValue& file) {
    const CSprite* s = SpriteAt(sprite);
    if (!s) {
        Error("Trying to save non-existing sprite bitmap.");
        return nullptr;
    }
    // Text turns a real into the empty text, so a number passed where the file name belongs ends
    // here as well.
    if (!*Text(file)) {
        Error("Trying to save sprite bitmap to empty image file name.");
        return nullptr;
    }
    return s;
}

BUILTIN(F_SpriteSave) {
    // The file name is the third argument here, after the frame, but the second one in
    // sprite_save_strip; SpriteToSave is therefore given the two values and not the argument list.
    const CSprite* s = SpriteToSave(a[0], a[2]);
    if (!s) return;
    // The frame is not wrapped: a frame past the last, or a sprite drawn from texture pages,
    // has no bitmap to write.
    const int32_t frame = I(a[1]);
    const CBitmap32* bitmap =
        (frame >= 0 && frame < s->GetFrameCount() && !s->HasTextureEntries()) ? s->GetFrameBitmap(frame) : nullptr;
    // Having no pixels is only noted on the console and the game runs on, while a missing sprite
    // or an empty file name has already raised an error in SpriteToSave.
    if (!bitmap || !bitmap->IsValid()) {
        g_pConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    bitmap->write_png_file(Text(a[2]));
}

BUILTIN(F_SpriteSaveStrip) {
    const CSprite* s = SpriteToSave(a[0], a[1]);
    if (!s) return;
    const int32_t n = s->GetFrameCount(), w = s->GetWidth(), h = s->GetHeight();
    // A sprite without frames ends the call without a file and without a message.
    if (n < 1) return;
    if (s->HasTextureEntries() || w < 1 || h < 1) {
        g_pConsole->Output("sprite_save_strip() failed - no bitmap data available\n");
        return;
    }
    // The canvas is one row of n cells, each w pixels wide and h high. The fill value stays
    // visible wherever a frame is missing or smaller than its cell.
    CBitmap32* canvas = CBitmap32::ConstructFilled(int32_t(int64_t(w) * n), h, int32_t(0xFF000000u));
    // The width was multiplied in 64 bits but passed on as 32. Comparing the width the canvas
    // really has with the full product catches a strip too wide for that, and then no file is
    // written. For w = 100 and n = 4 both sides are 400.
    if (canvas->IsValid() && canvas->GetWidth() == int64_t(w) * n) {
        uint32_t* dst = canvas->Pixels();
        for (int32_t i = 0; i < n; ++i) {
            const CBitmap32* f = s->GetFrameBitmap(i);
            // A frame without pixels leaves its cell at the fill value; the following frames keep
            // their positions because the offset depends on i alone.
            if (!f || !f->IsValid()) continue;
            // Copies no more than the smaller of the frame and the cell. A wider frame would
            // otherwise spill into the next cell, and a higher one would run past the last canvas
            // row.
            const int32_t fw = f->GetWidth() < w ? f->GetWidth() : w, fh = f->GetHeight() < h ? f->GetHeight() : h;
            // Copied row by row because the row lengths differ: a canvas row is w x n pixels, a
            // frame row only the frame's own width. With w = 32 and n = 4, row 3 of frame 2 starts
            // at pixel 3 x 128 + 2 x 32 = 448. A pixel takes 4 bytes.
            for (int32_t y = 0; y < fh; ++y)
                std::memcpy(dst + int64_t(y) * canvas->GetWidth() + int64_t(i) * w, f->Pixels() + int64_t(y) * f->GetWidth(),
                            size_t(fw) * 4);
        }
        canvas->write_png_file(Text(a[1]));
    }
    // Reached whether or not the file was written, since the canvas belongs to this routine.
    delete canvas;
}

// ---- backgrounds

BUILTIN(F_BackgroundExists) { Real(r, Background_Exists(I(a[0])) ? 1 : 0); }
BUILTIN(F_BackgroundName) { ScriptValue_SetString(r, Background_GetName(I(a[0]))); }

// Works like the sprite version, with the expression referring to the local b: it is evaluated
// only for an existing background, and -1 stands for a missing one.
#define BACKGROUND_FIELD(name, expr)                   \
    BUILTIN(name) {                                    \
        const CBackground* b = BackgroundAt(a[0]);     \
        Real(r, b ? static_cast<double>(expr) : -1.0); \
    }
BACKGROUND_FIELD(F_BackgroundGetWidth, b->GetWidth())
BACKGROUND_FIELD(F_BackgroundGetHeight, b->GetHeight())
BACKGROUND_FIELD(F_BackgroundGetTransparent, b->GetTransparent() ? 1 : 0)
BACKGROUND_FIELD(F_BackgroundGetSmooth, b->GetSmooth() ? 1 : 0)
BACKGROUND_FIELD(F_BackgroundGetPreload, b->GetPreload() ? 1 : 0)
#undef BACKGROUND_FIELD

BUILTIN(F_BackgroundSetAlphaFromBackground) {
    CBackground* b = BackgroundAt(a[0]);
    CBackground* o = BackgroundAt(a[1]);
    if (b && o) b->SetAlphaFromBackground(o);
}

// Makes the background and writes its index to r in one step, so the result is already set if the
// lookup gives null. Tests that may refuse the request have to come before this call, or an empty
// background is left over.
CBackground* NewBackground(ScriptValue* r) {
    const int32_t index = Background_CreateEmpty();
    Real(r, index);
    return Background_Get(index);
}

BUILTIN(F_BackgroundCreateColor) {
    // The size is judged first, so a refused picture gives -1 without creating a background.
    if (!Graphics::PictureFits(I(a[0]), I(a[1]))) return Real(r, -1);
    // Without a fourth argument the last flag is true. The count is tested before a[3] is read,
    // because the short form has no such argument.
    if (CBackground* b = NewBackground(r)) b->CreateColor(I(a[0]), I(a[1]), I(a[2]), argc >= 4 ? Above(a[3]) : true);
}
BUILTIN(F_BackgroundCreateGradient) {
    if (!Graphics::PictureFits(I(a[0]), I(a[1]))) return Real(r, -1);
    // Same pattern as background_create_color, with the optional flag at a[5].
    if (CBackground* b = NewBackground(r))
        b->CreateGradient(I(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), argc >= 6 ? Above(a[5]) : true);
}

// Takes over the image. An oversized one is deleted inside ImageFits and gives -1; a null one
// leaves an empty background whose index is still the result.
void BackgroundFromImage(ScriptValue* r, TBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    if (!ImageFits(image)) return Real(r, -1);
    CBackground* b = NewBackground(r);
    if (image && b) b->CreateFromBitmap(image, transparent, smooth, preload, keepAlpha);
    delete image;
}
BUILTIN(F_BackgroundCreateFromScreen) {
    // a[4] and a[5] are transparent and smooth. Preload is false when the seventh argument is
    // absent, the opposite of the default used by the colour and gradient routines, and the count
    // test keeps a[6] from being read when it is not there.
    BackgroundFromImage(r, ScreenImage(a), Above(a[4]), Above(a[5]), argc >= 7 && Above(a[6]), false);
}
BUILTIN(F_BackgroundCreateFromSurface) {
    // One place later than in the screen version, because a[0] is the surface. The surface's alpha
    // is kept.
    BackgroundFromImage(r, SurfaceImage(a), Above(a[5]), Above(a[6]), argc >= 8 && Above(a[7]), true);
}

BUILTIN(F_BackgroundAdd) {
    // The short form leaves out the last flag, which then counts as true.
    Real(r, Background_Add(Text(a[0]), Flag(a[1]), Flag(a[2]), argc >= 4 ? Above(a[3]) : true));
}
BUILTIN(F_BackgroundReplace) {
    if (!Background_Exists(I(a[0]))) return Error("Trying to replace non-existing background.");
    // Accepts four or five arguments, with a missing last flag read as true. The result is 1 or 0
    // once the background is known to exist.
    Real(r, Background_Replace(I(a[0]), Text(a[1]), Flag(a[2]), Flag(a[3]), argc >= 5 ? Above(a[4]) : true) ? 1 : 0);
}
BUILTIN(F_BackgroundAddBackground) { Unsupported(r); }
BUILTIN(F_BackgroundReplaceBackground) { Unsupported(r); }

BUILTIN(F_BackgroundDelete) {
    if (!Background_Exists(I(a[0]))) return Error("Trying to delete non-existing background.");
    Real(r, Background_Delete(I(a[0])) ? 1 : 0);
}
BUILTIN(F_BackgroundDuplicate) {
    if (!Background_Exists(I(a[0]))) return Error("Trying to duplicate non-existing background.");
    Real(r, Background_Duplicate(I(a[0])));
}
BUILTIN(F_BackgroundAssign) {
    if (!Background_Assign(I(a[0]), I(a[1]))) Error("Error assigning a background.");
}
// Written into the save area as a PNG, as sprites are.
BUILTIN(F_BackgroundSave) {
    const CBackground* b = BackgroundAt(a[0]);
    if (!b) return Error("Trying to save non-existing background bitmap.");
    if (!*Text(a[1])) return Error("Trying to save background bitmap to empty image file name.");
    // A background has a single bitmap, so there is no frame to choose. As with sprites, missing
    // pixels are reported on the console and not as an error.
    const CBitmap32* bitmap = b->GetBitmap();
    if (!bitmap || !bitmap->IsValid()) {
        g_pConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    bitmap->write_png_file(Text(a[1]));
}

// ---- fonts

BUILTIN(F_FontName) { ScriptValue_SetString(r, Font_GetName(I(a[0]))); }
BUILTIN(F_FontExists) { Real(r, Font_Exists(I(a[0])) ? 1 : 0); }
BUILTIN(F_FontGetFontname) {
    const CFontTV* f = FontAt(a[0]);
    // A missing font and a font without a face name both give the empty text; font_exists tells
    // them apart.
    ScriptValue_SetString(r, f && f->GetFaceName() ? f->GetFaceName() : "");
}
// The expression refers to the local f and is evaluated only for an existing font; otherwise the
// result is -1.
#define FONT_FIELD(name, expr)                         \
    BUILTIN(name) {                                    \
        const CFontTV* f = FontAt(a[0]);               \
        Real(r, f ? static_cast<double>(expr) : -1.0); \
    }
FONT_FIELD(F_FontGetSize, f->GetSize())
FONT_FIELD(F_FontGetBold, f->GetBold() ? 1 : 0)
FONT_FIELD(F_FontGetItalic, f->GetItalic() ? 1 : 0)
FONT_FIELD(F_FontGetFirst, f->GetFirst())
FONT_FIELD(F_FontGetLast, f->GetLast())
#undef FONT_FIELD

BUILTIN(F_FontAdd) { Real(r, Font_Add(Text(a[0]), I(a[1]), Flag(a[2]), Flag(a[3]), I(a[4]), I(a[5]))); }
BUILTIN(F_FontReplace) {
    if (!Font_Exists(I(a[0]))) return Error("Trying to replace non-existing font.");
    Real(r, Font_Replace(I(a[0]), Text(a[1]), I(a[2]), Flag(a[3]), Flag(a[4]), I(a[5]), I(a[6])) ? 1 : 0);
}
BUILTIN(F_FontAddSprite) {
    // The message speaks of the sprite because that is the thing checked: the font does not exist
    // yet, and its index is the result.
    if (!Sprite_Exists(I(a[0]))) return Error("Trying to create font from non-existing sprite.");
    Real(r, Font_AddSprite(I(a[0]), I(a[1]), Flag(a[2]), I(a[3])));
}
BUILTIN(F_FontAddSpriteExt) {
    if (!Sprite_Exists(I(a[0]))) return Error("Trying to create font from non-existing sprite.");
    // The Ext forms take a text where the plain forms take an integer. A real given here is read
    // as the empty text.
    Real(r, Font_AddSpriteExt(I(a[0]), Text(a[1]), Flag(a[2]), I(a[3])));
}
// The font, then the sprite, are checked before anything changes.
bool FontAndSprite(const ScriptValue* a) {
    if (!Font_Exists(I(a[0]))) {
        Error("Trying to replace non-existing font.");
        return false;
    }
    if (!Sprite_Exists(I(a[1]))) {
        Error("Trying to replace font from non-existing sprite.");
        return false;
    }
    return true;
}
BUILTIN(F_FontReplaceSprite) {
    // When FontAndSprite is false it has already raised the error, so nothing is added here and r
    // stays unwritten.
    if (FontAndSprite(a)) Real(r, Font_ReplaceSprite(I(a[0]), I(a[1]), I(a[2]), Flag(a[3]), I(a[4])) ? 1 : 0);
}
BUILTIN(F_FontReplaceSpriteExt) {
    if (FontAndSprite(a)) Real(r, Font_ReplaceSpriteExt(I(a[0]), I(a[1]), Text(a[2]), Flag(a[3]), I(a[4])) ? 1 : 0);
}
BUILTIN(F_FontDelete) {
    if (!Font_Exists(I(a[0]))) return Error("Trying to delete non-existing font.");
    Real(r, Font_Delete(I(a[0])) ? 1 : 0);
}

// ---- sounds (the rows that change the classic table do nothing under the new audio system)

BUILTIN(F_SoundExists) { Real(r, Sound_Exists(I(a[0])) ? 1 : 0); }
BUILTIN(F_SoundName) {
    // The name comes as a buffer that this routine must free, unlike the sprite, font and script
    // names, which are passed straight on. It is freed only after SetString has used it, and null
    // reads as the empty text.
    char* name = Sound_GetName(I(a[0]));
    ScriptValue_SetString(r, name ? name : "");
    MEM_FREE(name);
}
BUILTIN(F_SoundGetKind) {
    const CSound* s = Sound_Exists(I(a[0])) ? Sound_Get(I(a[0])) : nullptr;
    // The kind is passed on as stored, with -1 for a missing sound.
    Real(r, s ? s->kind : -1);
}
BUILTIN(F_SoundGetPreload) {
    const CSound* s = Sound_Exists(I(a[0])) ? Sound_Get(I(a[0])) : nullptr;
    Real(r, s ? (s->preload ? 1 : 0) : -1);
}
BUILTIN(F_SoundDiscard) {
    // Under the new audio system the five changing routines return at once: no error, and nothing
    // written to r. The inspection routines above have no such test and answer under both systems.
    if (g_Options.useAudio) return;
    if (CSound* s = Sound_Get(I(a[0]))) s->Discard();
}
BUILTIN(F_SoundRestore) {
    if (g_Options.useAudio) return;
    if (CSound* s = Sound_Get(I(a[0]))) s->CreateHardwareSound();
}
BUILTIN(F_SoundAdd) {
    if (g_Options.useAudio) return;
    // The index is given back only under the classic system; with the new one r keeps what the
    // caller put there.
    Real(r, Sound_Add(Text(a[0]), I(a[1]), Flag(a[2])));
}
BUILTIN(F_SoundReplace) {
    if (g_Options.useAudio) return;
    // Comes after the audio test, so a missing sound raises the error only under the classic
    // system.
    if (!Sound_Exists(I(a[0]))) return Error("Trying to replace non-existing sound.");
    Real(r, Sound_Replace(I(a[0]), Text(a[1]), I(a[2]), Flag(a[3])) ? 1 : 0);
}
BUILTIN(F_SoundDelete) {
    if (g_Options.useAudio) return;
    if (!Sound_Exists(I(a[0]))) return Error("Trying to delete non-existing sound.");
    Real(r, Sound_Delete(I(a[0])) ? 1 : 0);
}

// ---- scripts

BUILTIN(F_ScriptExists) { Real(r, Script_Exists(I(a[0])) ? 1 : 0); }
BUILTIN(F_ScriptName) { ScriptValue_SetString(r, Script_GetName(I(a[0]))); }
BUILTIN(F_ScriptGetText) {
    const CScript* s = Script_Exists(I(a[0])) ? Script_Get(I(a[0])) : nullptr;
    // The pointer from c_str is used only within this one call. It therefore stays valid whether
    // GetText hands out a reference or a temporary string.
    ScriptValue_SetString(r, s ? s->GetText().c_str() : "");
}

BUILTIN(F_ScriptExecute) {
    // Without a script argument there is nothing to run (and nothing to read).
    const int32_t s = argc > 0 ? I(a[0]) : -1;
    if (argc < 1 || !Script_Exists(s)) return Error("Trying to execute non-existing script.");
    // The limit covers the script number as well, so at most kMaxArguments - 1 values reach the
    // script and further ones are dropped. With argc = 4 the script gets three arguments.
    const int32_t n = argc > kMaxArguments ? kMaxArguments : argc;
    // Zero-filled, so that entries which receive no argument are in a defined state when the whole
    // list is freed at the end.
    ScriptValue list[kMaxArguments] = {};
    // Shifts the arguments down by one to leave out the script number: a[1] becomes list[0]. The
    // copies belong to this routine.
    for (int32_t i = 1; i < n; ++i) ScriptValue_Copy(&list[i - 1], &a[i]);
    // The count is global and may be in use by a script that is calling this one. It is saved here
    // and put back straight after the call, before an error is reported, so the outer script finds
    // its own value again.
    const int32_t savedCount = g_ArgumentCount;
    g_ArgumentCount = n - 1;
    ScriptValue result{};
    const bool ok = Script_Execute(s, self, other, n - 1, &result, list);
    g_ArgumentCount = savedCount;
    // A failed call without a pending error raises nothing.
    if (!ok && Code_Error_Pending()) {
        // The text is copied before the pending error is cleared, because clearing it may take the
        // original text away. Clearing comes before reporting so that the same error is not left
        // pending.
        const std::string text = Code_Error_PendingText();
        Code_Error_ClearPending();
        Error(text.c_str());
    }
    // Copied out before the local value is freed. This also happens after a failure, when the
    // result is whatever the script left in the zeroed value.
    ScriptValue_Copy(r, &result);
    ScriptValue_Free(&result);
    for (ScriptValue& v : list) ScriptValue_Free(&v);
}

// ---- time lines

BUILTIN(F_TimelineExists) { Real(r, TimeLine_Exists(I(a[0])) ? 1 : 0); }
BUILTIN(F_TimelineName) { ScriptValue_SetString(r, TimeLine_GetName(I(a[0]))); }
BUILTIN(F_TimelineAdd) { Real(r, TimeLine_Add()); }
BUILTIN(F_TimelineDelete) {
    if (!TimeLine_Exists(I(a[0]))) return Error("Trying to delete non-existing timeline.");
    Real(r, TimeLine_Delete(I(a[0])) ? 1 : 0);
}
BUILTIN(F_TimelineMomentClear) {
    // A missing time line is ignored, with no error raised.
    if (CTimeLine* t = TimeLine_Get(I(a[0]))) t->DeleteMoment(I(a[1]));
}
// Prints a notice and does nothing else; the arguments are not read and r is not written.
BUILTIN(F_TimelineMomentAdd) { g_pConsole->Output("timeline_moment_add :: deprecated function\n"); }

// ---- objects

BUILTIN(F_ObjectExists) { Real(r, Object_Exists(I(a[0])) ? 1 : 0); }
BUILTIN(F_ObjectName) { ScriptValue_SetString(r, Object_GetName(I(a[0]))); }

// The expression refers to the local o. For the parent, -1 can mean either a missing object or an
// object without a parent, since object_set_parent stores -1 for none.
#define OBJECT_FIELD(name, expr)                       \
    BUILTIN(name) {                                    \
        const CObject* o = ObjectAt(I(a[0]));          \
        Real(r, o ? static_cast<double>(expr) : -1.0); \
    }
OBJECT_FIELD(F_ObjectGetSprite, o->sprite_index)
OBJECT_FIELD(F_ObjectGetSolid, o->IsSolid() ? 1 : 0)
OBJECT_FIELD(F_ObjectGetVisible, o->IsVisible() ? 1 : 0)
OBJECT_FIELD(F_ObjectGetDepth, o->depth)
OBJECT_FIELD(F_ObjectGetPersistent, o->IsPersistent() ? 1 : 0)
OBJECT_FIELD(F_ObjectGetMask, o->mask_index)
OBJECT_FIELD(F_ObjectGetParent, o->parent_index)
#undef OBJECT_FIELD

// The walk stops after as many parents as there are objects: a game file may hold a cycle.
BUILTIN(F_ObjectIsAncestor) {
    const CObject* o = ObjectAt(I(a[0]));
    // A missing object gives -1, which separates it from 0, an existing object without that
    // ancestor.
    if (!o) return Real(r, -1);
    const int32_t ancestor = I(a[1]);
    // The body runs at most one time more than there are objects: with three objects steps goes 3,
    // 2, 1, 0. That is enough for the longest chain without a repeat, and it still ends a cycle.
    for (int32_t steps = Object_GetCount(); o && steps-- >= 0;) {
        const int32_t p = o->parent_index;
        // The parent is compared, not the object the walk starts from, so an object does not count
        // as its own ancestor unless its parents lead back to it.
        if (p == ancestor) return Real(r, 1);
        // Null for a parent that does not exist, which ends the walk and gives 0.
        o = ObjectAt(p);
    }
    Real(r, 0);
}

// The statement refers to the local o and is skipped for a missing object. These settings do not
// rebuild the object lists, whereas changing the parent or clearing an event does.
#define OBJECT_SET(name, stmt)                      \
    BUILTIN(name) {                                 \
        if (CObject* o = ObjectAt(I(a[0]))) stmt;   \
    }
OBJECT_SET(F_ObjectSetSprite, o->sprite_index = I(a[1]))
OBJECT_SET(F_ObjectSetSolid, o->SetFlag(OBJECT_FLAG_SOLID, Flag(a[1])))
OBJECT_SET(F_ObjectSetVisible, o->SetFlag(OBJECT_FLAG_VISIBLE, Flag(a[1])))
OBJECT_SET(F_ObjectSetDepth, o->depth = Trunc(a[1]))
OBJECT_SET(F_ObjectSetPersistent, o->SetFlag(OBJECT_FLAG_PERSISTENT, Flag(a[1])))
OBJECT_SET(F_ObjectSetMask, o->mask_index = I(a[1]))
#undef OBJECT_SET

BUILTIN(F_ObjectSetParent) {
    CObject* o = ObjectAt(Trunc(a[0]));
    if (!o) return;
    const int32_t parent = Trunc(a[1]);
    // A negative number means no parent, and it is stored as -1 whatever it was: -100 becomes -1.
    // The index and the pointer are cleared together, and the lists are rebuilt because inherited
    // events fall away.
    if (parent < 0) {
        o->parent_index = -1;
        o->parent = nullptr;
        return ObjectLists_Build();
    }
    CObject* p = ObjectAt(parent);
    if (!p) return Error("Setting a non-existing parent.");
    // If B has A as its parent, giving A the parent B would close a loop, so it is refused; so is
    // an object as its own parent. The checks come before the first write, which leaves the old
    // parent in place after an error.
    if (p == o || p->IsDescendantOf(o->index)) return Error("Creating a cycle in the parent relation.");
    // The parent is held twice, as an index and as a pointer. Both must change together:
    // object_is_ancestor follows the index, so a lone change of the pointer would not reach it.
    o->parent_index = parent;
    o->parent = p;
    // Events inherited through the new parent reach the per-event object lists.
    ObjectLists_Build();
}

BUILTIN(F_ObjectAdd) { Real(r, Object_Add()); }
BUILTIN(F_ObjectDelete) {
    if (!Object_Exists(I(a[0]))) return Error("Trying to delete non-existing object.");
    Real(r, Object_Delete(I(a[0])) ? 1 : 0);
}
// The object stops performing its own event; an inherited one takes its place once the lists
// are rebuilt.
BUILTIN(F_ObjectEventClear) {
    CObject* o = ObjectAt(I(a[0]));
    // The lists are rebuilt only when Object_ClearEvent reports true; the first test also keeps it
    // from being called with a null object.
    if (o && Object_ClearEvent(o, I(a[1]), I(a[2]))) ObjectLists_Build();
}
BUILTIN(F_ObjectEventAdd) { g_pConsole->Output("object_event_add :: deprecated function\n"); }

// ---- rooms

BUILTIN(F_RoomExists) { Real(r, Room_Exists(I(a[0])) ? 1 : 0); }
BUILTIN(F_RoomName) { ScriptValue_SetString(r, Room_GetName(I(a[0]))); }

// The statement refers to the local room and is skipped, without an error, when the room does not
// exist.
#define ROOM_SET(name, stmt)                       \
    BUILTIN(name) {                                \
        if (CRoom* room = RoomAt(I(a[0]))) stmt;   \
    }
ROOM_SET(F_RoomSetWidth, room->width = I(a[1]))
ROOM_SET(F_RoomSetHeight, room->height = I(a[1]))
ROOM_SET(F_RoomSetCaption, room->SetCaption(Text(a[1])))
ROOM_SET(F_RoomSetPersistent, room->persistent = Flag(a[1]) ? 1 : 0)
ROOM_SET(F_RoomSetCode, room->SetCode(Text(a[1])))
ROOM_SET(F_RoomSetViewEnabled, room->views_enabled = Flag(a[1]) ? 1 : 0)
#undef ROOM_SET

BUILTIN(F_RoomSetBackgroundColor) {
    if (CRoom* room = RoomAt(I(a[0]))) {
        // The colour is stored even when the flag turns its display off.
        room->colour = I(a[1]);
        room->show_colour = Flag(a[2]) ? 1 : 0;
    }
}

BUILTIN(F_RoomSetBackground) {
    CRoom* room = RoomAt(I(a[0]));
    // A missing room and a layer number that yields no layer end the same way: nothing is changed
    // and no error is raised.
    RoomBackground* b = room ? room->GetBackground(I(a[1])) : nullptr;
    if (!b) return;
    b->visible = Flag(a[2]);
    b->foreground = Flag(a[3]);
    b->index = I(a[4]);
    // Positions, speeds and alpha keep their fractions, while the background number is converted
    // to an integer.
    b->x = float(a[5].val);
    b->y = float(a[6].val);
    b->htiled = Flag(a[7]);
    b->vtiled = Flag(a[8]);
    b->hspeed = float(a[9].val);
    b->vspeed = float(a[10].val);
    b->alpha = float(a[11].val);
    // No argument carries a scale, so the call puts it back to 1 and discards a scale the layer
    // had before.
    b->xscale = b->yscale = 1.0f;
}

BUILTIN(F_RoomSetView) {
    CRoom* room = RoomAt(I(a[0]));
    RoomView* v = room ? room->GetView(I(a[1])) : nullptr;
    if (!v) return;
    v->visible = Flag(a[2]);
    // The order of this list is the order of the arguments: a[3] fills xview and a[15], the last
    // of the thirteen, fills object. Inserting or moving a field shifts the meaning of the
    // arguments behind it.
    int32_t* fields[] = {&v->xview,   &v->yview,   &v->wview,  &v->hview,  &v->xport,  &v->yport, &v->wport,
                         &v->hport,   &v->hborder, &v->vborder, &v->hspeed, &v->vspeed, &v->object};
    for (size_t k = 0; k < sizeof fields / sizeof fields[0]; ++k) *fields[k] = I(a[3 + k]);
}

BUILTIN(F_RoomAdd) { Real(r, Room_Add()); }
BUILTIN(F_RoomDuplicate) {
    if (!Room_Exists(I(a[0]))) return Error("Trying to duplicate non-existing room.");
    Real(r, Room_Duplicate(I(a[0])));
}
BUILTIN(F_RoomAssign) {
    // The indices are not tested here; a false from Room_Assign is what raises the error.
    if (!Room_Assign(I(a[0]), I(a[1]))) Error("Error assigning a room.");
}
BUILTIN(F_RoomInstanceAdd) {
    CRoom* room = RoomAt(Trunc(a[0]));
    // The position keeps its fraction while the object number is truncated. The result is what
    // AddInstanceRecord returns, or -1 without a room.
    Real(r, room ? room->AddInstanceRecord(float(a[1].val), float(a[2].val), Trunc(a[3])) : -1);
}
BUILTIN(F_RoomInstanceClear) {
    if (CRoom* room = RoomAt(I(a[0]))) room->DeleteActiveInstances();
}

BUILTIN(F_RoomTileAdd) {
    // Written first, so that a missing background and a missing room both leave -1. Most routines
    // above leave r untouched after an error.
    Real(r, -1);
    if (!Background_Exists(I(a[1]))) return Error("Background does not exist.");
    // The position is converted to an integer before it becomes a float, so a fraction is lost
    // here, whereas room_tile_add_ext keeps it. The scales are fixed to 1.
    if (CRoom* room = RoomAt(I(a[0])))
        Real(r, room->AddTileRecord(I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), float(I(a[6])), float(I(a[7])),
                                    I(a[8]), 1.0f, 1.0f, -1));
}
BUILTIN(F_RoomTileAddExt) {
    Real(r, -1);
    if (!Background_Exists(I(a[1]))) return Error("Background does not exist.");
    // Starts from zeros, so a field of the tile that is not assigned below is 0.
    RoomTile t{};
    t.background = I(a[1]);
    t.left = I(a[2]);
    t.top = I(a[3]);
    t.width = I(a[4]);
    t.height = I(a[5]);
    t.x = float(a[6].val);
    t.y = float(a[7].val);
    t.depth = float(a[8].val);
    t.xscale = float(a[9].val);
    t.yscale = float(a[10].val);
    t.alpha = float(a[11].val);
    // Blend has no argument and is fixed, as is visible; the scales and the alpha, by contrast,
    // come from the caller.
    t.blend = -1;
    t.visible = 1;
    // The background was checked first, so when both are missing the game gets the background
    // error. A missing room alone gives -1 without one.
    if (CRoom* room = RoomAt(I(a[0]))) Real(r, room->AddTile(t));
}
BUILTIN(F_RoomTileClear) {
    if (CRoom* room = RoomAt(I(a[0]))) room->ClearTiles();
}

#undef BUILTIN

}  // namespace

void InitResourceFunctions() {
    // Games of the newer format get the shorter argument lists of the rows that have two.
    const bool newer = g_GameFile.formatNumber >= 800;
    // Each row gives the game's name, the routine and the argument count. The routines index a
    // directly, so a count must cover the highest argument its routine reads without testing argc.
    // Several names may share one routine, as sprite_name and sprite_get_name do.
    Code_Function_Add("sprite_name", F_SpriteName, 1);
    Code_Function_Add("sprite_exists", F_SpriteExists, 1);
    Code_Function_Add("sprite_get_name", F_SpriteName, 1);
    Code_Function_Add("sprite_get_number", F_SpriteGetNumber, 1);
    Code_Function_Add("sprite_get_width", F_SpriteGetWidth, 1);
    Code_Function_Add("sprite_get_height", F_SpriteGetHeight, 1);
    Code_Function_Add("sprite_get_transparent", F_SpriteGetTransparent, 1);
    Code_Function_Add("sprite_get_smooth", F_SpriteGetSmooth, 1);
    Code_Function_Add("sprite_get_preload", F_SpriteGetPreload, 1);
    Code_Function_Add("sprite_get_xoffset", F_SpriteGetXoffset, 1);
    Code_Function_Add("sprite_get_yoffset", F_SpriteGetYoffset, 1);
    Code_Function_Add("sprite_get_bbox_mode", F_SpriteGetBboxMode, 1);
    Code_Function_Add("sprite_get_bbox_left", F_SpriteGetBboxLeft, 1);
    Code_Function_Add("sprite_get_bbox_right", F_SpriteGetBboxRight, 1);
    Code_Function_Add("sprite_get_bbox_top", F_SpriteGetBboxTop, 1);
    Code_Function_Add("sprite_get_bbox_bottom", F_SpriteGetBboxBottom, 1);
    Code_Function_Add("sprite_get_precise", F_SpriteGetPrecise, 1);
    Code_Function_Add("sprite_collision_mask", F_SpriteCollisionMask, 9);
    Code_Function_Add("sprite_set_cache_size", F_SpriteSetCacheSize, 2);
    Code_Function_Add("sprite_set_cache_size_ext", F_SpriteSetCacheSizeExt, 3);
    Code_Function_Add("font_set_cache_size", F_FontSetCacheSize, 2);
    Code_Function_Add("sprite_get_tpe", F_SpriteGetTpe, 2);
    Code_Function_Add("sprite_set_offset", F_SpriteSetOffset, 3);
    Code_Function_Add("sprite_set_bbox_mode", F_SpriteSetBboxMode, 2);
    Code_Function_Add("sprite_set_bbox", F_SpriteSetBbox, 5);
    Code_Function_Add("sprite_set_precise", F_SpriteSetPrecise, 2);
    Code_Function_Add("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2);
    // The counts have to agree with the argc tests in the routines: F_SpriteAdd takes the long
    // form from 8, so 6 here selects the short one. Changing a count on one side only would make
    // the routine read the wrong arguments.
    if (newer) {
        Code_Function_Add("sprite_add", F_SpriteAdd, 6);
        Code_Function_Add("sprite_create_from_screen", F_SpriteCreateFromScreen, 8);
        Code_Function_Add("sprite_add_from_screen", F_SpriteAddFromScreen, 7);
        Code_Function_Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 9);
        Code_Function_Add("sprite_add_from_surface", F_SpriteAddFromSurface, 8);
        Code_Function_Add("sprite_replace", F_SpriteReplace, 7);
        // These two and sprite_save_strip are registered only for the newer format; the other
        // branch has no row for them.
        Code_Function_Add("sprite_add_sprite", F_SpriteAddSprite, 1);
        Code_Function_Add("sprite_replace_sprite", F_SpriteReplaceSprite, 2);
        Code_Function_Add("sprite_save_strip", F_SpriteSaveStrip, 2);
    } else {
        Code_Function_Add("sprite_add", F_SpriteAdd, 8);
        Code_Function_Add("sprite_create_from_screen", F_SpriteCreateFromScreen, 10);
        Code_Function_Add("sprite_add_from_screen", F_SpriteAddFromScreen, 5);
        Code_Function_Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 11);
        Code_Function_Add("sprite_add_from_surface", F_SpriteAddFromSurface, 6);
        Code_Function_Add("sprite_replace", F_SpriteReplace, 9);
    }
    Code_Function_Add("sprite_delete", F_SpriteDelete, 1);
    Code_Function_Add("sprite_duplicate", F_SpriteDuplicate, 1);
    Code_Function_Add("sprite_assign", F_SpriteAssign, 2);
    Code_Function_Add("sprite_merge", F_SpriteMerge, 2);
    Code_Function_Add("sprite_save", F_SpriteSave, 3);
    Code_Function_Add("background_name", F_BackgroundName, 1);
    Code_Function_Add("background_exists", F_BackgroundExists, 1);
    Code_Function_Add("background_get_name", F_BackgroundName, 1);
    Code_Function_Add("background_get_width", F_BackgroundGetWidth, 1);
    Code_Function_Add("background_get_height", F_BackgroundGetHeight, 1);
    Code_Function_Add("background_get_transparent", F_BackgroundGetTransparent, 1);
    Code_Function_Add("background_get_smooth", F_BackgroundGetSmooth, 1);
    Code_Function_Add("background_get_preload", F_BackgroundGetPreload, 1);
    Code_Function_Add("background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2);
    // The same split for backgrounds. Each count in the other branch is one higher, for the
    // optional last flag, and the add_background and replace_background rows exist only here.
    if (newer) {
        Code_Function_Add("background_create_color", F_BackgroundCreateColor, 3);
        Code_Function_Add("background_replace", F_BackgroundReplace, 4);
        Code_Function_Add("background_create_from_screen", F_BackgroundCreateFromScreen, 6);
        Code_Function_Add("background_create_from_surface", F_BackgroundCreateFromSurface, 7);
        Code_Function_Add("background_create_gradient", F_BackgroundCreateGradient, 5);
        Code_Function_Add("background_add", F_BackgroundAdd, 3);
        Code_Function_Add("background_add_background", F_BackgroundAddBackground, 1);
        Code_Function_Add("background_replace_background", F_BackgroundReplaceBackground, 2);
    } else {
        Code_Function_Add("background_create_color", F_BackgroundCreateColor, 4);
        Code_Function_Add("background_replace", F_BackgroundReplace, 5);
        Code_Function_Add("background_create_from_screen", F_BackgroundCreateFromScreen, 7);
        Code_Function_Add("background_create_from_surface", F_BackgroundCreateFromSurface, 8);
        Code_Function_Add("background_create_gradient", F_BackgroundCreateGradient, 6);
        Code_Function_Add("background_add", F_BackgroundAdd, 4);
    }
    Code_Function_Add("background_delete", F_BackgroundDelete, 1);
    Code_Function_Add("background_duplicate", F_BackgroundDuplicate, 1);
    Code_Function_Add("background_assign", F_BackgroundAssign, 2);
    Code_Function_Add("background_save", F_BackgroundSave, 2);

    // The sound rows are registered whichever audio system is in use. The choice is made at call
    // time, by the test of useAudio inside the changing routines.
    Code_Function_Add("sound_exists", F_SoundExists, 1);
    Code_Function_Add("sound_name", F_SoundName, 1);
    Code_Function_Add("sound_get_name", F_SoundName, 1);
    Code_Function_Add("sound_get_kind", F_SoundGetKind, 1);
    Code_Function_Add("sound_get_preload", F_SoundGetPreload, 1);
    Code_Function_Add("sound_discard", F_SoundDiscard, 1);
    Code_Function_Add("sound_restore", F_SoundRestore, 1);
    Code_Function_Add("sound_add", F_SoundAdd, 3);
    Code_Function_Add("sound_replace", F_SoundReplace, 4);
    Code_Function_Add("sound_delete", F_SoundDelete, 1);

    Code_Function_Add("font_name", F_FontName, 1);
    Code_Function_Add("font_get_name", F_FontName, 1);
    Code_Function_Add("font_exists", F_FontExists, 1);
    Code_Function_Add("font_get_fontname", F_FontGetFontname, 1);
    Code_Function_Add("font_get_size", F_FontGetSize, 1);
    Code_Function_Add("font_get_bold", F_FontGetBold, 1);
    Code_Function_Add("font_get_italic", F_FontGetItalic, 1);
    Code_Function_Add("font_get_first", F_FontGetFirst, 1);
    Code_Function_Add("font_get_last", F_FontGetLast, 1);
    Code_Function_Add("font_add", F_FontAdd, 6);
    Code_Function_Add("font_replace", F_FontReplace, 7);
    Code_Function_Add("font_add_sprite", F_FontAddSprite, 4);
    Code_Function_Add("font_add_sprite_ext", F_FontAddSpriteExt, 4);
    Code_Function_Add("font_replace_sprite", F_FontReplaceSprite, 5);
    Code_Function_Add("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5);
    Code_Function_Add("font_delete", F_FontDelete, 1);

    Code_Function_Add("script_exists", F_ScriptExists, 1);
    Code_Function_Add("script_name", F_ScriptName, 1);
    Code_Function_Add("script_get_name", F_ScriptName, 1);
    Code_Function_Add("script_get_text", F_ScriptGetText, 1);
    // The one row with -1 in place of a count: F_ScriptExecute accepts varying numbers of
    // arguments and so tests argc itself before it reads a[0].
    Code_Function_Add("script_execute", F_ScriptExecute, -1);

    // The path functions are registered by a call of their own, so running this function brings
    // them in too.
    InitPathFunctions();

    Code_Function_Add("timeline_exists", F_TimelineExists, 1);
    Code_Function_Add("timeline_name", F_TimelineName, 1);
    Code_Function_Add("timeline_get_name", F_TimelineName, 1);
    Code_Function_Add("timeline_add", F_TimelineAdd, 0);
    Code_Function_Add("timeline_delete", F_TimelineDelete, 1);
    Code_Function_Add("timeline_moment_clear", F_TimelineMomentClear, 2);
    Code_Function_Add("timeline_moment_add", F_TimelineMomentAdd, 3);

    Code_Function_Add("object_exists", F_ObjectExists, 1);
    Code_Function_Add("object_name", F_ObjectName, 1);
    Code_Function_Add("object_get_name", F_ObjectName, 1);
    Code_Function_Add("object_get_sprite", F_ObjectGetSprite, 1);
    Code_Function_Add("object_get_solid", F_ObjectGetSolid, 1);
    Code_Function_Add("object_get_visible", F_ObjectGetVisible, 1);
    Code_Function_Add("object_get_depth", F_ObjectGetDepth, 1);
    Code_Function_Add("object_get_persistent", F_ObjectGetPersistent, 1);
    Code_Function_Add("object_get_mask", F_ObjectGetMask, 1);
    Code_Function_Add("object_get_parent", F_ObjectGetParent, 1);
    Code_Function_Add("object_is_ancestor", F_ObjectIsAncestor, 2);
    Code_Function_Add("object_set_sprite", F_ObjectSetSprite, 2);
    Code_Function_Add("object_set_solid", F_ObjectSetSolid, 2);
    Code_Function_Add("object_set_visible", F_ObjectSetVisible, 2);
    Code_Function_Add("object_set_depth", F_ObjectSetDepth, 2);
    Code_Function_Add("object_set_persistent", F_ObjectSetPersistent, 2);
    Code_Function_Add("object_set_mask", F_ObjectSetMask, 2);
    Code_Function_Add("object_set_parent", F_ObjectSetParent, 2);
    Code_Function_Add("object_add", F_ObjectAdd, 0);
    Code_Function_Add("object_delete", F_ObjectDelete, 1);
    Code_Function_Add("object_event_clear", F_ObjectEventClear, 3);
    Code_Function_Add("object_event_add", F_ObjectEventAdd, 4);

    Code_Function_Add("room_exists", F_RoomExists, 1);
    Code_Function_Add("room_name", F_RoomName, 1);
    Code_Function_Add("room_get_name", F_RoomName, 1);
    Code_Function_Add("room_set_width", F_RoomSetWidth, 2);
    Code_Function_Add("room_set_height", F_RoomSetHeight, 2);
    Code_Function_Add("room_set_caption", F_RoomSetCaption, 2);
    Code_Function_Add("room_set_persistent", F_RoomSetPersistent, 2);
    Code_Function_Add("room_set_code", F_RoomSetCode, 2);
    Code_Function_Add("room_set_background_color", F_RoomSetBackgroundColor, 3);
    Code_Function_Add("room_set_background", F_RoomSetBackground, 12);
    // The room, the view number and the visible flag, then the thirteen fields in the routine's
    // list: 16 in all. A field added to that list needs a higher count here.
    Code_Function_Add("room_set_view", F_RoomSetView, 16);
    Code_Function_Add("room_set_view_enabled", F_RoomSetViewEnabled, 2);
    Code_Function_Add("room_add", F_RoomAdd, 0);
    Code_Function_Add("room_duplicate", F_RoomDuplicate, 1);
    Code_Function_Add("room_assign", F_RoomAssign, 2);
    Code_Function_Add("room_instance_add", F_RoomInstanceAdd, 4);
    Code_Function_Add("room_instance_clear", F_RoomInstanceClear, 1);
    Code_Function_Add("room_tile_add", F_RoomTileAdd, 9);
    Code_Function_Add("room_tile_add_ext", F_RoomTileAddExt, 12);
    Code_Function_Add("room_tile_clear", F_RoomTileClear, 1);
}
