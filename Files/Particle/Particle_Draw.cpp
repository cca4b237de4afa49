// Drawing particles: built-in shapes as textured squares written straight into the vertex
// batch, sprite particles through the sprite's own drawing, and the depth queries through
// which room drawing puts the systems among the instances.
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

constexpr int32_t kShapes = 14;
// The answer when no system qualifies. The searches ask for a strictly greater depth, so a system
// at or below this value is not found.
constexpr double kNoDepth = -1e9;
// Filled by Particle_CreateShapeTextures; while an entry is null, DrawOne skips particles of that
// shape.
Texture* g_shapeTextures[kShapes] = {};

// Blending is switched only where additive and normal particles meet, so a run of additive
// particles still shares one batch.
int32_t g_blend = 0;

// g_blend knows only the changes made through here, so PartSystem_Draw returns to mode 0 before
// other drawing goes on.
void SetBlend(int32_t mode) {
    if (mode == g_blend) return;
    GR_Set_Blend_Mode(mode);
    g_blend = mode;
}

// Triangle wave over w from 0 to 4: 0 gives -1, 1 gives 0, 2 gives 1 and 3 gives 0 again. Callers
// pass a step count modulo 16 divided by 4, so one swing takes 16 steps.
float Tri(double w) { return float((w > 2 ? 4 - w : w) - 1); }

void DrawOne(const CParticle* p, float ox, float oy) {
    // Also keeps the division by life in the stretched animation below from dividing by zero.
    if (p->life < 1) return;
    const CParticleType* t = PartType_Get(p->type);
    if (!t) return;
    const CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Get(t->sprite) : nullptr;
    Texture* tex = nullptr;
    int32_t frame = 0;
    if (sprite) {
        int32_t frames = sprite->GetFrameCount();
        if (frames <= 0) return;
        int64_t f = p->startImage;
        // Stretched, the animation runs once over the life: age 5 of 20 with 8 frames adds 5 * 8 /
        // 20 = 2. Otherwise it advances one frame per step of age.
        if (t->animate) f += t->stretch ? int64_t(p->age) * frames / p->life : int64_t(p->age);
        f %= frames;
        // The remainder keeps the sign of f, so a start image of -1 with 4 frames becomes frame 3.
        if (f < 0) f += frames;
        frame = int32_t(f);
    } else {
        if (t->shape < 0 || t->shape >= kShapes || !g_shapeTextures[t->shape]) return;
        tex = g_shapeTextures[t->shape];
    }
    int64_t a = p->age, s = p->seed;
    double angle = p->orientation;
    if (t->angRelative) angle += p->direction;
    // The seed shifts the phase, so particles of one age do not swing together. Age 3 and seed 2
    // give 7 / 4 = 1.75, hence 0.75 of the wiggle; the size below counts the seed once and gets
    // 0.25.
    if (t->angWiggle != 0) angle += t->angWiggle * Tri(double((a + 2 * s) % 16) / 4);
    double size = p->size;
    if (t->sizeWiggle != 0) size += t->sizeWiggle * Tri(double((a + s) % 16) / 4);
    SetBlend(t->additive ? 1 : 0);
    if (sprite) {
        sprite->DrawExt(frame, p->x + ox, p->y + oy, float(t->xScale * size), float(t->yScale * size), float(angle),
                        int32_t(p->colour), p->alpha);
        return;
    }
    // Two triangles rather than a fan: squares of one texture then join one batch and reach
    // the device in one call.
    auto* v = static_cast<TexturedVertex*>(Graphics::AllocVertices(4, tex, 24, 6));
    if (!v) return;
    // The centre is cut to whole pixels. The half side of 32 makes a shape 64 pixels wide at scale
    // 1 and size 1.
    const float cx = float(Real_Truncate(double(p->x) + ox)), cy = float(Real_Truncate(double(p->y) + oy));
    const double hx = 32.0 * t->xScale * size, hy = 32.0 * t->yScale * size;
    double dx[4] = {-hx, hx, hx, -hx}, dy[4] = {-hy, -hy, hy, hy};
    // The angle is in degrees; below a hundredth the corners stay as they are and the sine and
    // cosine are saved.
    if (std::fabs(angle) >= 0.01) {
        const double r = angle * 0.017453292, c = std::cos(r), sn = std::sin(r);
        for (int k = 0; k < 4; ++k) {
            // Both results need the old pair, so it is copied first. At 90 degrees the corner
            // offset (1, 0) turns into (0, -1).
            double x = dx[k], y = dy[k];
            dx[k] = x * c + y * sn;
            dy[k] = y * c - x * sn;
        }
    }
    static const float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    const float z = GraphicsHooks::g_DrawDepth;
    const uint32_t colour = GR_Color_To_ARGB(p->colour, p->alpha);
    for (int k = 0; k < 6; ++k) {
        int i = kOrder[k];
        v[k] = {float(cx + dx[i]), float(cy + dy[i]), z, colour, kU[i], kV[i]};
    }
}

}  // namespace

void Particle_CreateShapeTextures() {
    // Shape s uses built-in image s + 1. Textures already present are kept, so a repeated call
    // fills only the gaps.
    for (int32_t s = 0; s < kShapes; ++s)
        if (!g_shapeTextures[s]) g_shapeTextures[s] = BuiltinImages_CreateTexture(s + 1);
}

void Particle_FreeShapeTextures() {
    for (Texture*& t : g_shapeTextures) {
        if (t) Graphics::FreeTexture(t);
        // Cleared so that DrawOne skips the shape and a later create call builds it again.
        t = nullptr;
    }
}

void PartSystem_Draw(int32_t s) {
    CParticleSystem* ps = PartSystem_Get(s);
    if (!ps) return;
    // Taken before any particle is drawn and put back at the end, so the caller's setting
    // survives.
    const bool interpolation = GR_Texture_Get_Interpolation();
    const auto& list = ps->particles;
    if (ps->oldestFirst) {
        for (const CParticle* p : list) DrawOne(p, ps->x, ps->y);
    } else {
        // The test comes before the decrement, so the unsigned index stops after 0 and an empty
        // list draws nothing.
        for (size_t i = list.size(); i-- > 0;) DrawOne(list[i], ps->x, ps->y);
    }
    SetBlend(0);
    GR_Texture_Set_Interpolation(interpolation);
}

namespace {
// Calls f(index, system) for the systems in use that draw themselves, in index order.
template <typename F>
void EachAutoDrawn(F f) {
    const int32_t n = PartSystem_Count();
    for (int32_t s = 0; s < n; ++s) {
        const CParticleSystem* ps = PartSystem_Get(s);
        if (ps && ps->autoDraw) f(s, ps);
    }
}
}  // namespace

double PartSystem_MaxAutoDrawDepth() {
    double best = kNoDepth;
    EachAutoDrawn([&](int32_t, const CParticleSystem* ps) {
        if (ps->depth > best) best = ps->depth;
    });
    return best;
}

// Together with PartSystem_MaxAutoDrawDepth this walks the depths downwards. Systems at 100, 50,
// 50 and 0 give 100, 50, 0 and then kNoDepth; the two at 50 count as one stop, since
// PartSystem_AutoDrawAtDepth draws both.
double PartSystem_NextAutoDrawDepth(double below) {
    double best = kNoDepth;
    EachAutoDrawn([&](int32_t, const CParticleSystem* ps) {
        if (ps->depth < below && ps->depth > best) best = ps->depth;
    });
    return best;
}

void PartSystem_AutoDrawAtDepth(double depth) {
    EachAutoDrawn([&](int32_t s, const CParticleSystem* ps) {
        // The small tolerance lets a depth that lost digits in a float still match. Systems of
        // equal depth are drawn in index order.
        if (std::fabs(double(ps->depth) - depth) <= 0.01) PartSystem_Draw(s);
    });
}
