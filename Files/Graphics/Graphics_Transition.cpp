/*
 * Plays a change between two rooms as a run of frames blended from two screen-sized surfaces.
 * GR_Transition_Start draws the current room into g_from and leaves g_to as the render target; the
 * caller then draws the next room, and GR_Transition_Finish shows the frames through
 * GR_Transition_Draw and frees both surfaces. Finish relies on the kind and surfaces that Start
 * left in the file's globals, so the two calls belong in that order. Kinds defined by game code
 * are kept in a pair of growing tables and can be looked up, but playback here handles the
 * built-in kinds.
 */
#include "Files/Graphics/Graphics_Transition.h"

#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Run/Run_Frame.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kDefaultSteps = 80;
constexpr uint32_t kWhite = 0xFFFFFF;

int32_t g_steps = kDefaultSteps;
// Kind of the last start. Both 0 (none yet) and -1 (failed start) fail the built-in test, which is
// how Finish knows there are no pictures.
int32_t g_kind = 0;
int32_t g_from = -1, g_to = -1;
// The kinds game code defined: function index (-1 none) and an owned copy of the name.
int32_t* g_functions = nullptr;
char** g_names = nullptr;
int32_t g_tableSize = 0;

// Halves go to the even neighbour, as everywhere in the player.
float Nearest(double v) { return float(std::nearbyint(v)); }

// Makes the kind a valid index in both tables; kind 100 in an empty table gives 1100 entries.
bool Grow(int32_t kind) {
    if (kind < g_tableSize) return true;
    const int32_t size = kind + 1000;
    auto* functions = static_cast<int32_t*>(MEM_REALLOC(g_functions, int64_t(size) * int64_t(sizeof(int32_t))));
    if (!functions) return false;
    // Stored at once because the old block may have moved. If the names then fail to grow,
    // g_tableSize still has the old value, which both blocks can hold, and a later call tries
    // again.
    g_functions = functions;
    auto* names = static_cast<char**>(MEM_REALLOC(g_names, int64_t(size) * int64_t(sizeof(char*))));
    if (!names) return false;
    g_names = names;
    for (int32_t i = g_tableSize; i < size; ++i) {
        g_functions[i] = -1;
        g_names[i] = nullptr;
    }
    g_tableSize = size;
    return true;
}

// Resetting the index to -1 lets this be called again without freeing a surface twice.
void FreeSurface(int32_t* index) {
    if (*index >= 0) GR_Surface_Free(*index);
    *index = -1;
}

// Kinds 1 to 4: the part of B that has come in from one side, over A.
void DrawCreate(int32_t kind, double f, float w, float h) {
    GR_Surface_Draw(g_from, 0, 0);
    const float pw = Nearest(w * f), ph = Nearest(h * f);
    switch (kind) {
        case 1: GR_Surface_Draw_Part(g_to, 0, 0, pw, h, 0, 0, 1, 1, kWhite, 1); break;
        // Source and target offsets are equal, so B is uncovered in place instead of sliding. With
        // w 640 and f 0.25, the 160 columns from x = 480 appear at x = 480.
        case 2: GR_Surface_Draw_Part(g_to, w - pw, 0, pw, h, w - pw, 0, 1, 1, kWhite, 1); break;
        case 3: GR_Surface_Draw_Part(g_to, 0, 0, w, ph, 0, 0, 1, 1, kWhite, 1); break;
        default: GR_Surface_Draw_Part(g_to, 0, h - ph, w, ph, 0, h - ph, 1, 1, kWhite, 1); break;
    }
}

// Kinds 10 to 13: every other stripe of B comes in, one per step, and the rest follows as the
// matching kind 1 to 4 over the second half. With one step n is 0: the frame is A or B.
void DrawInterlaced(int32_t kind, double f, float w, float h) {
    const int32_t k = Real_ToInt(double(g_steps) * f);
    const int32_t n = g_steps / 2;
    if (k >= g_steps) {
        GR_Surface_Draw(g_to, 0, 0);
        return;
    }
    // With 80 steps and f = 0.75, k is 60 and n is 40, so kind 10 draws kind 1 at 20/40, filling
    // the gaps over the left half.
    if (k > n && n > 0) DrawCreate(kind - 9, double(k - n) / double(n), w, h);
    else GR_Surface_Draw(g_from, 0, 0);
    const bool columns = kind == 10 || kind == 11;
    const float stripe = (columns ? w : h) / float(g_steps);
    // The bound includes n for odd step counts: 5 steps give n = 2 and stripes at 0, 2 and 4. For
    // even counts the last stripe starts at the far edge, outside the picture.
    for (int32_t i = 0; i <= n; ++i) {
        // Kinds 10 and 12 add stripes from the left or top, 11 and 13 from the right or bottom.
        // From k = n onwards both tests hold for every stripe.
        const bool shown = (kind == 10 || kind == 12) ? k >= i : i >= n - k;
        if (!shown) continue;
        const float at = 2.0f * float(i) * stripe;
        if (columns) GR_Surface_Draw_Part(g_to, at, 0, stripe, h, at, 0, 1, 1, kWhite, 1);
        else GR_Surface_Draw_Part(g_to, 0, at, w, stripe, 0, at, 1, 1, kWhite, 1);
    }
}

// The direction of kinds 6 to 9 and 14 to 17.
void Direction(int32_t side, float* s, float* t) {
    static const float kS[4] = {1, -1, 0, 0}, kT[4] = {0, 0, 1, -1};
    *s = kS[side];
    *t = kT[side];
}

}  // namespace

bool GR_Transition_Define(int32_t kind, const char* name) {
    int32_t index = -1;
    if (!name || !Code_Function_Find(name, &index)) return false;
    GR_Transition_Store(kind, name, index);
    return true;
}

void GR_Transition_Store(int32_t kind, const char* name, int32_t functionIndex) {
    if (kind < 1 || kind > kTransitionMaxKind || !Grow(kind)) return;
    g_functions[kind] = functionIndex;
    String_Assign(&g_names[kind], name);
}

int32_t GR_Transition_Function(int32_t kind) { return (kind >= 0 && kind < g_tableSize) ? g_functions[kind] : -1; }
const char* GR_Transition_Name(int32_t kind) { return (kind >= 0 && kind < g_tableSize) ? g_names[kind] : nullptr; }
int32_t GR_Transition_TableSize() { return g_tableSize; }

bool GR_Transition_Is_Builtin(int32_t kind) { return kind >= 1 && kind <= kTransitionBuiltinCount; }

bool TransFunctionExists(int32_t kind) {
    if (GR_Transition_Is_Builtin(kind)) return true;
    g_pConsole->Output("TransFunctionExists()\n");
    return false;
}

// The floor of 1 keeps the divisions by the step count in Finish and DrawInterlaced defined.
void GR_Transition_Set_Steps(int32_t steps) { g_steps = steps < 1 ? 1 : steps; }
int32_t GR_Transition_Get_Steps() { return g_steps < 1 ? 1 : g_steps; }

void GR_Transition_Get_Surfaces(int32_t* from, int32_t* to) {
    if (from) *from = g_from;
    if (to) *to = g_to;
}

void GR_Transition_Start(int32_t kind) {
    g_kind = kind;
    if (!GR_Transition_Is_Builtin(kind)) {
        g_pConsole->Output("TransFunctionExists()\n");
        return;
    }
    int32_t w = 0, h = 0;
    GR_D3D_Get_Screen_Size(&w, &h);
    // Releases a picture left by an earlier start that was never finished.
    FreeSurface(&g_from);
    g_from = GR_Surface_Create(w, h);
    if (g_from < 0) {
        g_kind = -1;
        return;
    }
    GR_Surface_Set_Target(g_from);
    // The room is drawn as it stands, not as a room about to change.
    const int32_t change = room_change_request;
    room_change_request = kRoomChangeNone;
    Room_Draw();
    room_change_request = change;
    FreeSurface(&g_to);
    g_to = GR_Surface_Create(w, h);
    if (g_to < 0) {
        g_kind = -1;
        // The target is still g_from here, so it is reset before that surface is freed.
        GR_Surface_Reset_Target();
        FreeSurface(&g_from);
        return;
    }
    GR_Surface_Set_Target(g_to);
}

bool GR_Transition_Finish() {
    g_pConsole->Output("GR_Transition_Finish\n");
    if (!GR_Transition_Is_Builtin(g_kind)) {
        g_pConsole->Output("TransFunctionExists()\n");
        g_pConsole->Output("FALSE: GR_D3D_Finish_Frame\n");
        GR_D3D_Finish_Frame(true);
        g_pConsole->Output("return FALSE\n");
        return false;
    }
    g_pConsole->Output("TF: 1\n");
    // Ends the capture that Start opened, so the frames below go to the screen and g_to can serve
    // as a source.
    GR_Surface_Reset_Target();
    const int32_t steps = GR_Transition_Get_Steps();
    g_pConsole->Output("TF: 2  - %d\n", steps);
    // Both ends are included: f starts at 0 and ends at exactly 1, so 80 steps make 81 frames.
    for (int32_t i = 0; i <= steps; ++i) {
        g_pConsole->Output("TF: 2.1\n");
        GR_D3D_Start_Frame();
        g_pConsole->Output("TF: 2.2\n");
        g_pConsole->Output("TransFunctionExists()\n");
        g_pConsole->Output("TF: 2.3 -2\n");
        GR_Transition_Draw(g_kind, double(i) / double(steps));
        g_pConsole->Output("TF: 2.4\n");
        GR_D3D_Finish_Frame(true);
    }
    g_pConsole->Output("TF: 3\n");
    FreeSurface(&g_from);
    g_pConsole->Output("TF: 4\n");
    FreeSurface(&g_to);
    g_pConsole->Output("TF: 5\n");
    return true;
}

void GR_Transition_Draw(int32_t kind, double f) {
    int32_t sw = 0, sh = 0;
    GR_D3D_Get_Screen_Size(&sw, &sh);
    const float w = float(sw), h = float(sh);
    float s = 0, t = 0;
    switch (kind) {
        case 1: case 2: case 3: case 4: DrawCreate(kind, f, w, h); break;
        case 5: {
            GR_Surface_Draw(g_from, 0, 0);
            // Keeps the growing rectangle centred: w 640 at f = 0.5 gives left 160 and width 320.
            const float left = Nearest((w - w * f) / 2), top = Nearest((h - h * f) / 2);
            GR_Surface_Draw_Part(g_to, left, top, Nearest(w * f), Nearest(h * f), left, top, 1, 1, kWhite, 1);
            break;
        }
        case 6: case 7: case 8: case 9:
            Direction(kind - 6, &s, &t);
            GR_Surface_Draw(g_from, 0, 0);
            // B starts one full screen away and ends at 0, while A stays still. With w 640 and f
            // 0.25 the x offset is -480 for kind 6 and 480 for kind 7.
            GR_Surface_Draw(g_to, (Nearest(w * f) - w) * s, (Nearest(h * f) - h) * t);
            break;
        case 10: case 11: case 12: case 13: DrawInterlaced(kind, f, w, h); break;
        case 14: case 15: case 16: case 17: {
            Direction(kind - 14, &s, &t);
            const float e = Nearest(w * f), g = Nearest(h * f);
            GR_Surface_Draw(g_from, e * s, g * t);
            // B trails A by exactly one screen, so the pictures stay edge to edge: at e = 160 and
            // w = 640, kind 14 puts A at 160 and B at -480.
            GR_Surface_Draw(g_to, (e - w) * s, (g - h) * t);
            break;
        }
        case 18: case 19: {
            double r = std::sqrt(f) * 6.2831855;
            if (kind == 19) r = -r;
            const double sn = std::sin(r), cs = std::cos(r);
            // The drawing position is the picture's corner, so the rotated, scaled half-size is
            // subtracted to hold its middle at the screen's centre. For 640 x 480 at f = 0.25 the
            // turn is half a circle and the corner lands at (400, 300); at f = 1 it is back at
            // about (0, 0).
            const double x = sw / 2 - sn * f * (sh / 2) - cs * f * (sw / 2);
            const double y = sh / 2 - cs * f * (sh / 2) + sn * f * (sw / 2);
            GR_Surface_Draw(g_from, 0, 0);
            GR_Surface_Draw_Ext(g_to, float(x), float(y), float(f), float(f), float(r * 180.0 / M_PI), kWhite, 1);
            break;
        }
        case 20:
            GR_Surface_Draw(g_from, 0, 0);
            GR_Surface_Draw_Ext(g_to, 0, 0, 1, 1, 0, kWhite, float(f));
            break;
        case 21:
            // A fades out over this black, then B fades in: alpha is 0.5 at f = 0.25, 0 at 0.5 and
            // 0.5 again at 0.75.
            GR_Draw_Clear(0);
            if (f <= 0.5) GR_Surface_Draw_Ext(g_from, 0, 0, 1, 1, 0, kWhite, float(1 - 2 * f));
            else GR_Surface_Draw_Ext(g_to, 0, 0, 1, 1, 0, kWhite, float(2 * f - 1));
            break;
        default: break;
    }
}

void GR_Transition_Free() {
    // The names go first, since their pointers live in the table freed next.
    for (int32_t i = 0; i < g_tableSize; ++i) MEM_FREE(g_names[i]);
    MEM_FREE(g_names);
    MEM_FREE(g_functions);
    g_names = nullptr;
    g_functions = nullptr;
    g_tableSize = 0;
    FreeSurface(&g_from);
    FreeSurface(&g_to);
    g_kind = 0;
    g_steps = kDefaultSteps;
}
