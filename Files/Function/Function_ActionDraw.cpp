// The particle and drawing actions. The particle actions keep one particle system of their own,
// made on first use, and two tables that turn the action's type and emitter numbers 0..15 into
// particle types and emitters of that system. Numbers outside 0..15 do nothing. Game code can
// destroy the system (or a type) behind the actions' back, and the slot can even be reused by
// its own next creation; the tables therefore remember the serial of what they made, and an
// entry whose slot no longer holds it is forgotten and made again.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/NumberText.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Action.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

using namespace action;

namespace {

// Casts each parameter to void, so an action that reads only some of them compiles without
// unused-parameter warnings.
#define UNUSED (void)result, (void)self, (void)other, (void)argc, (void)args

// Bounds both tables below. Callers test a number with InRange before it is used as an index.
constexpr int32_t kActionNumbers = 16;

// A slot number paired with the serial found in it at creation. If slot 3 was made with serial 7
// and later holds serial 9, the index still fits but the serial does not, so the entry counts as
// gone. An index of -1 means nothing was made.
struct Made {
    int32_t index = -1;
    uint32_t serial = 0;
};
// Emitters carry no serial: they belong to the system and are forgotten with it. Zero would read
// as a made emitter, so ActionParticles_Reset has to fill that table with -1 before the first
// particle action.
struct ActionParticles {
    Made system;
    Made types[kActionNumbers];
    int32_t emitters[kActionNumbers];
};
ActionParticles g_ap;

void ForgetEmitters() {
    for (int32_t& e : g_ap.emitters) e = -1;
}
void ForgetTypes() {
    for (Made& t : g_ap.types) t = Made{};
}

// The system, when the slot still holds the one the actions made; otherwise it and its emitters
// are forgotten.
bool SystemAlive() {
    // With no system recorded, the emitter table is taken to be all -1 already and is left alone.
    if (g_ap.system.index < 0) return false;
    const CParticleSystem* s = PartSystem_Get(g_ap.system.index);
    if (s && s->serial == g_ap.system.serial) return true;
    g_ap.system = Made{};
    ForgetEmitters();
    return false;
}
// Keeps a living system as it is, and creates one only when none was made or the recorded one is
// gone. SystemAlive has by then dropped stale emitters, so callers must call this before they read
// the emitter table.
int32_t MakeSystem() {
    if (!SystemAlive()) {
        g_ap.system.index = PartSystem_Create();
        const CParticleSystem* s = PartSystem_Get(g_ap.system.index);
        g_ap.system.serial = s ? s->serial : 0;
    }
    return g_ap.system.index;
}
// The type entry as it stands: -1 when none was made or game code destroyed it.
int32_t TypeEntry(int32_t number) {
    // The number indexes the table directly, so it must already have passed InRange.
    Made& t = g_ap.types[number];
    if (t.index < 0) return -1;
    const CParticleType* p = PartType_Get(t.index);
    // A type counts only while it is marked in use and its serial matches. Otherwise this one
    // entry is cleared; the other types and the emitters stay.
    if (p && p->inUse && p->serial == t.serial) return t.index;
    t = Made{};
    return -1;
}
// Also makes the system, so setting up a type is enough to bring it into being. Unlike TypeEntry,
// this never answers -1 merely because the number is new.
int32_t MakeType(int32_t number) {
    MakeSystem();
    int32_t index = TypeEntry(number);
    if (index >= 0) return index;
    index = PartType_Create();
    const CParticleType* p = PartType_Get(index);
    g_ap.types[number] = Made{index, p ? p->serial : 0};
    return index;
}
bool InRange(int32_t number) { return number >= 0 && number < kActionNumbers; }

}  // namespace

// Only the records are dropped; nothing is destroyed here.
void ActionParticles_Reset() {
    g_ap.system = Made{};
    ForgetTypes();
    ForgetEmitters();
}
// The three queries create nothing, but they may clear a stale entry while looking.
int32_t ActionParticles_System() { return SystemAlive() ? g_ap.system.index : -1; }
int32_t ActionParticles_Type(int32_t number) { return InRange(number) ? TypeEntry(number) : -1; }
int32_t ActionParticles_Emitter(int32_t number) {
    // The range test comes first to protect the index, and SystemAlive second so that an emitter
    // of a vanished system is never returned.
    return InRange(number) && SystemAlive() ? g_ap.emitters[number] : -1;
}

// Reuses a living system, emptied and given the new depth. Afterwards each type and emitter number
// counts as unmade, so a burst reports an error until its emitter is created again.
ACTION(A_PartSystCreate) {
    UNUSED;
    const int32_t s = MakeSystem();
    PartSystem_Clear(s);
    PartSystem_SetDepth(s, static_cast<float>(args[0].val));
    ForgetTypes();
    ForgetEmitters();
}
// The serial check keeps this from destroying a system that game code has since put in the same
// slot. The type table is kept, since types do not belong to a system.
ACTION(A_PartSystDestroy) {
    UNUSED;
    if (SystemAlive()) PartSystem_Destroy(g_ap.system.index);
    g_ap.system = Made{};
    ForgetEmitters();
}
// Does not make a system merely to clear it.
ACTION(A_PartSystClear) {
    UNUSED;
    if (SystemAlive()) Particles_Clear(g_ap.system.index);
}
ACTION(A_PartTypeCreateOld) {
    UNUSED;
    const int32_t n = Int(args, 0);
    if (!InRange(n)) return;
    const int32_t t = MakeType(n);
    PartType_SetShape(t, Int(args, 1));
    PartType_SetSize(t, static_cast<float>(args[2].val), static_cast<float>(args[3].val), 0, 0);
    PartType_SetColor2(t, static_cast<uint32_t>(Int(args, 4)), static_cast<uint32_t>(Int(args, 5)));
}
ACTION(A_PartTypeCreate) {
    UNUSED;
    const int32_t n = Int(args, 0);
    if (!InRange(n)) return;
    const int32_t t = MakeType(n);
    PartType_SetShape(t, Int(args, 1));
    PartType_SetSprite(t, Int(args, 2), true, false, false);
    PartType_SetSize(t, static_cast<float>(args[3].val), static_cast<float>(args[4].val), static_cast<float>(args[5].val), 0);
}
ACTION(A_PartTypeColor) {
    UNUSED;
    const int32_t n = Int(args, 0);
    if (!InRange(n)) return;
    const int32_t t = MakeType(n);
    const uint32_t c1 = static_cast<uint32_t>(Int(args, 2)), c2 = static_cast<uint32_t>(Int(args, 3));
    // The choice is rounded, not tested as a flag: 0.5 rounds to 0 and mixes the colours, while
    // 0.6 rounds to 1 and takes the two-colour form.
    if (Int(args, 1) != 0) PartType_SetColor2(t, c1, c2);
    else PartType_SetColorMix(t, c1, c2);
    PartType_SetAlpha2(t, static_cast<float>(args[4].val), static_cast<float>(args[5].val));
}
ACTION(A_PartTypeLife) {
    UNUSED;
    const int32_t n = Int(args, 0);
    if (!InRange(n)) return;
    PartType_SetLife(MakeType(n), Int(args, 1), Int(args, 2));
}
ACTION(A_PartTypeSpeed) {
    UNUSED;
    const int32_t n = Int(args, 0);
    if (!InRange(n)) return;
    const int32_t t = MakeType(n);
    // The sixth argument changes sign on the way: 0.1 is handed over as -0.1.
    PartType_SetSpeed(t, static_cast<float>(args[1].val), static_cast<float>(args[2].val), static_cast<float>(-args[5].val), 0);
    PartType_SetDirection(t, static_cast<float>(args[3].val), static_cast<float>(args[4].val), 0, 0);
}
ACTION(A_PartTypeGravity) {
    UNUSED;
    const int32_t n = Int(args, 0);
    if (!InRange(n)) return;
    PartType_SetGravity(MakeType(n), static_cast<float>(args[1].val), static_cast<float>(args[2].val));
}
ACTION(A_PartTypeSecondary) {
    UNUSED;
    const int32_t n = Int(args, 0), step = Int(args, 1), death = Int(args, 3);
    // All three numbers must be in range, even when a particle count is 0, or the whole action is
    // dropped.
    if (!InRange(n) || !InRange(step) || !InRange(death)) return;
    const int32_t t = MakeType(n);
    // The step and death types are looked up, not made: one that does not exist yet is passed as
    // -1, and creating it later does not alter what was passed here. Since MakeType ran first, a
    // type may name itself.
    PartType_SetStep(t, Int(args, 2), TypeEntry(step));
    PartType_SetDeath(t, Int(args, 4), TypeEntry(death));
}
ACTION(A_PartEmitCreate) {
    UNUSED;
    const int32_t e = Int(args, 0);
    if (!InRange(e)) return;
    const int32_t s = MakeSystem();
    // A second create for the same number keeps the emitter and only sets its region anew.
    if (g_ap.emitters[e] < 0) g_ap.emitters[e] = PartEmitter_Create(s);
    PartEmitter_SetRegion(s, g_ap.emitters[e], static_cast<float>(args[2].val), static_cast<float>(args[3].val),
                          static_cast<float>(args[4].val), static_cast<float>(args[5].val), Int(args, 1), 0);
}
ACTION(A_PartEmitDestroy) {
    UNUSED;
    const int32_t e = Int(args, 0);
    if (!InRange(e)) return;
    // Called before the entry is read, so an emitter of a vanished system is forgotten rather than
    // destroyed in the new one.
    const int32_t s = MakeSystem();
    if (g_ap.emitters[e] < 0) return;
    PartEmitter_Destroy(s, g_ap.emitters[e]);
    g_ap.emitters[e] = -1;
}
// The burst and the stream: the emitter must have been made in the current system.
void Emit(const ScriptValue* args, void (*emit)(int32_t, int32_t, int32_t, int32_t)) {
    const int32_t e = Int(args, 0), t = Int(args, 1);
    if (!InRange(e) || !InRange(t)) return;
    const int32_t s = MakeSystem();
    // A missing emitter is reported to game code, whereas numbers out of range are ignored
    // silently. A missing type is not reported; it goes on as -1.
    if (g_ap.emitters[e] < 0) {
        Code_Error_ReportRuntime("The particle emitter must first be created.", false);
        return;
    }
    emit(s, g_ap.emitters[e], TypeEntry(t), Int(args, 2));
}
ACTION(A_PartEmitBurst) {
    UNUSED;
    Emit(args, PartEmitter_Burst);
}
ACTION(A_PartEmitStream) {
    UNUSED;
    Emit(args, PartEmitter_Stream);
}
ACTION(A_Effect) {
    UNUSED;
    // The last argument is inverted: 0 passes true and 1 passes false. The action particle system
    // is not involved.
    Effect_Create(args[5].val < 0.5, Int(args, 0), X(args, 1, self), Y(args, 2, self), Int(args, 3),
                  static_cast<uint32_t>(Int(args, 4)));
}

// ---- drawing
ACTION(A_DrawSprite) {
    UNUSED;
    const int32_t sprite = Int(args, 0);
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    if (!s) {
        Code_Error_ReportRuntime("Trying to draw a non-existing sprite.", false);
        return;
    }
    double frame = args[3].val;
    // A negative frame asks for the instance's current image, or image 0 when there is no
    // instance.
    if (frame < 0) frame = self ? self->image_index : 0;
    // Floor and truncation differ only below zero: 2.9 gives 2 either way, but an image_index of
    // -0.25 gives -1 where truncation alone would give 0.
    s->DrawExt(Real_Truncate(std::floor(frame)), X(args, 1, self), Y(args, 2, self), 1, 1, 0, 0xFFFFFF, 1);
}
ACTION(A_DrawBackground) {
    UNUSED;
    const int32_t back = Int(args, 0);
    CBackground* b = Background_Exists(back) ? Background_Get(back) : nullptr;
    if (!b) {
        Code_Error_ReportRuntime("Trying to draw a non-existing background.", false);
        return;
    }
    CRoom* room = Room_Current();
    // Without a current room the area handed on is 0 by 0.
    const float w = room ? static_cast<float>(room->width) : 0, h = room ? static_cast<float>(room->height) : 0;
    const bool tiled = Flag(args, 3);
    // One flag switches tiling in both directions together.
    b->DrawTiled(X(args, 1, self), Y(args, 2, self), 1, 1, tiled, tiled, 0, 0, w, h, 0xFFFFFF, 1);
}
ACTION(A_DrawText) {
    UNUSED;
    // A real argument gives a null text, and then nothing is drawn; numbers are drawn by
    // A_DrawVariable.
    if (const char* text = Text(args, 0)) GR_Text_Draw(X(args, 1, self), Y(args, 2, self), text, -1, -1);
}
ACTION(A_DrawTextTransformed) {
    UNUSED;
    if (const char* text = Text(args, 0))
        GR_Text_Draw_Transformed(X(args, 1, self), Y(args, 2, self), text, -1, -1, static_cast<float>(args[3].val),
                                 static_cast<float>(args[4].val), static_cast<float>(args[5].val));
}

// INT32_MIN is kept out of the integral form, so -2147483648 is written with two decimals, as are
// whole numbers too large for 32 bits.
void ActionDraw_VariableText(const ScriptValue& value, char* out, size_t size) {
    if (ScriptValue_IsString(&value)) {
        std::snprintf(out, size, "%.1023s", ScriptValue_Text(&value));
    } else if (value.val == static_cast<double>(Real_ToInt(value.val)) && Real_ToInt(value.val) != INT32_MIN) {
        std::snprintf(out, size, "%d", Real_ToInt(value.val));
    } else {
        // The width of 10 pads on the left: 2.5 becomes six spaces and "2.50".
        Real_FormatFixed(out, size, value.val, 10, 2);
    }
}

ACTION(A_DrawVariable) {
    UNUSED;
    char text[1024];
    ActionDraw_VariableText(args[0], text, sizeof text);
    if (*text) GR_Text_Draw(X(args, 1, self), Y(args, 2, self), text, -1, -1);
}
ACTION(A_DrawRectangle) {
    UNUSED;
    // When relative, both corners move by self's position, so the size is kept: with self at (100,
    // 50), the corners 0,0 and 32,32 become 100,50 and 132,82.
    GR_Draw_Rectangle(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), Flag(args, 4));
}
ACTION(A_DrawGradientHor) {
    UNUSED;
    const uint32_t c1 = static_cast<uint32_t>(Int(args, 4)), c2 = static_cast<uint32_t>(Int(args, 5));
    // The corner colours run clockwise from the top left, so c1 lies on the left side and c2 on
    // the right.
    GR_Draw_Rectangle_Color(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), c1, c2, c2, c1, false);
}
ACTION(A_DrawGradientVert) {
    UNUSED;
    const uint32_t c1 = static_cast<uint32_t>(Int(args, 4)), c2 = static_cast<uint32_t>(Int(args, 5));
    // In the same corner order, c1 fills the top two corners and c2 the bottom two.
    GR_Draw_Rectangle_Color(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), c1, c1, c2, c2, false);
}
ACTION(A_DrawEllipse) {
    UNUSED;
    GR_Draw_Ellipse(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), Flag(args, 4));
}
ACTION(A_DrawEllipseGradient) {
    UNUSED;
    GR_Draw_Ellipse_Color(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self),
                          static_cast<uint32_t>(Int(args, 4)), static_cast<uint32_t>(Int(args, 5)), false);
}
ACTION(A_DrawLine) {
    UNUSED;
    GR_Draw_Line(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self));
}
ACTION(A_DrawArrow) {
    UNUSED;
    // The arrow's size is a length, not a coordinate, so the relative flag leaves it alone.
    GR_Draw_Arrow(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), static_cast<float>(args[4].val));
}
ACTION(A_Color) {
    UNUSED;
    GR_Draw_Set_Color(static_cast<uint32_t>(Int(args, 0)));
}
// Sets font and horizontal alignment together, so changing the font through this action always
// replaces the alignment too.
ACTION(A_Font) {
    UNUSED;
    GR_Text_Set_Font(Int(args, 0));
    GR_Text_Set_Halign(Int(args, 1));
}
