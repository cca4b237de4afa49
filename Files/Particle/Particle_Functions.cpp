// The particle and effect built-ins. Indices, counts, colours, kinds and shapes are the real
// argument rounded to the nearest whole number (halves to even), flags are true from 0.5 up,
// everything else is passed on as a single-precision real.
#include "Files/Base/Common.h"
#include "Files/Code/Code_Function.h"
#include "Files/Particle/Particle_Main.h"

// Adapts script calls to the particle routines. Each F_ routine takes the array of script values,
// converts the entries it needs with I, C, F or B, makes one call, and answers through R where
// there is a number to return. InitParticleFunctions then ties the routines to their script names
// and argument counts. The count in a registration and the highest index read by its routine have
// to agree, because the routines ignore the count they are handed. Nothing is stored here: types
// and systems are named by index, and a member of a system by the system index followed by its
// own.
struct CInstance;

namespace {

// Reads the number field directly, without looking at what kind of value the argument holds. The
// index k has to lie below the argument count given at registration.
inline int32_t I(const ScriptValue* a, int k) { return Real_ToInt(a[k].val); }
// Goes through a signed integer first, so a negative argument wraps instead of being clamped: -1
// becomes 4294967295, with every bit set.
inline uint32_t C(const ScriptValue* a, int k) { return uint32_t(Real_ToInt(a[k].val)); }
// A float holds 24 significant bits, so large whole numbers lose their last digit: 16777217
// arrives as 16777216.
inline float F(const ScriptValue* a, int k) { return float(a[k].val); }
// The test is one-sided: 0.4 and -1 are both false, 0.5 and 7 are both true, and a NaN compares
// false.
inline bool B(const ScriptValue* a, int k) { return a[k].val >= 0.5; }

}  // namespace

// Each built-in is one line: its routine name and the call it makes. Routines that answer a
// value set it with R(...).
#define TAV_PART_FN(Name, body)                                                  \
    static void F_##Name(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { \
        (void)a;                                                                 \
        (void)r;                                                                 \
        body;                                                                    \
    }
// Relies on the parameter name r of the routine it is expanded in, so it works only inside a
// TAV_PART_FN body. A routine that does not use it leaves the result as its caller set it.
#define R(v) ScriptValue_SetReal(r, double(v))

// The body is a single macro argument, so its commas have to stay inside the parentheses of a
// call. A bare comma would split it and break the expansion.
TAV_PART_FN(PartTypeCreate, R(PartType_Create()))
TAV_PART_FN(PartTypeDestroy, PartType_Destroy(I(a, 0)))
TAV_PART_FN(PartTypeExists, R(PartType_Exists(I(a, 0)) ? 1 : 0))
TAV_PART_FN(PartTypeClear, PartType_Clear(I(a, 0)))
TAV_PART_FN(PartTypeShape, PartType_SetShape(I(a, 0), I(a, 1)))
TAV_PART_FN(PartTypeSprite, PartType_SetSprite(I(a, 0), I(a, 1), B(a, 2), B(a, 3), B(a, 4)))
TAV_PART_FN(PartTypeSize, PartType_SetSize(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
TAV_PART_FN(PartTypeScale, PartType_SetScale(I(a, 0), F(a, 1), F(a, 2)))
TAV_PART_FN(PartTypeLife, PartType_SetLife(I(a, 0), I(a, 1), I(a, 2)))
TAV_PART_FN(PartTypeStep, PartType_SetStep(I(a, 0), I(a, 1), I(a, 2)))
TAV_PART_FN(PartTypeDeath, PartType_SetDeath(I(a, 0), I(a, 1), I(a, 2)))
TAV_PART_FN(PartTypeSpeed, PartType_SetSpeed(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
TAV_PART_FN(PartTypeDirection, PartType_SetDirection(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
TAV_PART_FN(PartTypeOrientation, PartType_SetOrientation(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), B(a, 5)))
TAV_PART_FN(PartTypeGravity, PartType_SetGravity(I(a, 0), F(a, 1), F(a, 2)))
TAV_PART_FN(PartTypeColorMix, PartType_SetColorMix(I(a, 0), C(a, 1), C(a, 2)))
TAV_PART_FN(PartTypeColorRgb, PartType_SetColorRgb(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6)))
TAV_PART_FN(PartTypeColorHsv, PartType_SetColorHsv(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6)))
TAV_PART_FN(PartTypeColor1, PartType_SetColor1(I(a, 0), C(a, 1)))
TAV_PART_FN(PartTypeColor2, PartType_SetColor2(I(a, 0), C(a, 1), C(a, 2)))
TAV_PART_FN(PartTypeColor3, PartType_SetColor3(I(a, 0), C(a, 1), C(a, 2), C(a, 3)))
TAV_PART_FN(PartTypeAlpha1, PartType_SetAlpha1(I(a, 0), F(a, 1)))
TAV_PART_FN(PartTypeAlpha2, PartType_SetAlpha2(I(a, 0), F(a, 1), F(a, 2)))
TAV_PART_FN(PartTypeAlpha3, PartType_SetAlpha3(I(a, 0), F(a, 1), F(a, 2), F(a, 3)))
TAV_PART_FN(PartTypeBlend, PartType_SetBlend(I(a, 0), B(a, 1)))

TAV_PART_FN(PartSystemCreate, R(PartSystem_Create()))
TAV_PART_FN(PartSystemDestroy, PartSystem_Destroy(I(a, 0)))
TAV_PART_FN(PartSystemExists, R(PartSystem_Exists(I(a, 0)) ? 1 : 0))
TAV_PART_FN(PartSystemClear, PartSystem_Clear(I(a, 0)))
TAV_PART_FN(PartSystemDrawOrder, PartSystem_SetDrawOrder(I(a, 0), B(a, 1)))
TAV_PART_FN(PartSystemDepth, PartSystem_SetDepth(I(a, 0), F(a, 1)))
TAV_PART_FN(PartSystemPosition, PartSystem_SetPosition(I(a, 0), F(a, 1), F(a, 2)))
TAV_PART_FN(PartSystemAutomaticUpdate, PartSystem_SetAutoUpdate(I(a, 0), B(a, 1)))
TAV_PART_FN(PartSystemAutomaticDraw, PartSystem_SetAutoDraw(I(a, 0), B(a, 1)))
TAV_PART_FN(PartSystemUpdate, PartSystem_Update(I(a, 0)))
TAV_PART_FN(PartSystemDrawit, PartSystem_Draw(I(a, 0)))
TAV_PART_FN(PartParticlesCreate, Particles_Create(I(a, 0), F(a, 1), F(a, 2), I(a, 3), I(a, 4)))
TAV_PART_FN(PartParticlesCreateColor, Particles_CreateColor(I(a, 0), F(a, 1), F(a, 2), I(a, 3), C(a, 4), I(a, 5)))
TAV_PART_FN(PartParticlesClear, Particles_Clear(I(a, 0)))
TAV_PART_FN(PartParticlesCount, R(Particles_Count(I(a, 0))))

TAV_PART_FN(PartEmitterCreate, R(PartEmitter_Create(I(a, 0))))
TAV_PART_FN(PartEmitterDestroy, PartEmitter_Destroy(I(a, 0), I(a, 1)))
TAV_PART_FN(PartEmitterDestroyAll, PartEmitter_DestroyAll(I(a, 0)))
TAV_PART_FN(PartEmitterExists, R(PartEmitter_Exists(I(a, 0), I(a, 1)) ? 1 : 0))
TAV_PART_FN(PartEmitterClear, PartEmitter_Clear(I(a, 0), I(a, 1)))
TAV_PART_FN(PartEmitterRegion,
            PartEmitter_SetRegion(I(a, 0), I(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), I(a, 7)))
TAV_PART_FN(PartEmitterBurst, PartEmitter_Burst(I(a, 0), I(a, 1), I(a, 2), I(a, 3)))
TAV_PART_FN(PartEmitterStream, PartEmitter_Stream(I(a, 0), I(a, 1), I(a, 2), I(a, 3)))

// The five management built-ins of one modifier kind.
#define TAV_PART_MEMBER_FNS(Kind)                                                  \
    TAV_PART_FN(Part##Kind##Create, R(Part##Kind##_Create(I(a, 0))))               \
    TAV_PART_FN(Part##Kind##Destroy, Part##Kind##_Destroy(I(a, 0), I(a, 1)))       \
    TAV_PART_FN(Part##Kind##DestroyAll, Part##Kind##_DestroyAll(I(a, 0)))          \
    TAV_PART_FN(Part##Kind##Exists, R(Part##Kind##_Exists(I(a, 0), I(a, 1)) ? 1 : 0)) \
    TAV_PART_FN(Part##Kind##Clear, Part##Kind##_Clear(I(a, 0), I(a, 1)))
TAV_PART_MEMBER_FNS(Attractor)
TAV_PART_MEMBER_FNS(Destroyer)
TAV_PART_MEMBER_FNS(Deflector)
TAV_PART_MEMBER_FNS(Changer)
#undef TAV_PART_MEMBER_FNS

TAV_PART_FN(PartAttractorPosition, PartAttractor_SetPosition(I(a, 0), I(a, 1), F(a, 2), F(a, 3)))
TAV_PART_FN(PartAttractorForce, PartAttractor_SetForce(I(a, 0), I(a, 1), F(a, 2), F(a, 3), I(a, 4), B(a, 5)))
TAV_PART_FN(PartDestroyerRegion, PartDestroyer_SetRegion(I(a, 0), I(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6)))
TAV_PART_FN(PartDeflectorRegion, PartDeflector_SetRegion(I(a, 0), I(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5)))
TAV_PART_FN(PartDeflectorKind, PartDeflector_SetKind(I(a, 0), I(a, 1), I(a, 2)))
TAV_PART_FN(PartDeflectorFriction, PartDeflector_SetFriction(I(a, 0), I(a, 1), F(a, 2)))
TAV_PART_FN(PartChangerRegion, PartChanger_SetRegion(I(a, 0), I(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6)))
TAV_PART_FN(PartChangerKind, PartChanger_SetKind(I(a, 0), I(a, 1), I(a, 2)))
TAV_PART_FN(PartChangerTypes, PartChanger_SetTypes(I(a, 0), I(a, 1), I(a, 2), I(a, 3)))

TAV_PART_FN(EffectCreateBelow, Effect_Create(true, I(a, 0), F(a, 1), F(a, 2), I(a, 3), C(a, 4)))
TAV_PART_FN(EffectCreateAbove, Effect_Create(false, I(a, 0), F(a, 1), F(a, 2), I(a, 3), C(a, 4)))
TAV_PART_FN(EffectClear, Effect_Clear())

#undef R
#undef TAV_PART_FN

void InitParticleFunctions() {
    // The last number is one more than the highest argument index the routine reads: none here, so
    // 0. When an argument is added to a routine, change both places together.
    Code_Function_Add("part_type_create", F_PartTypeCreate, 0);
    Code_Function_Add("part_type_destroy", F_PartTypeDestroy, 1);
    Code_Function_Add("part_type_exists", F_PartTypeExists, 1);
    Code_Function_Add("part_type_clear", F_PartTypeClear, 1);
    Code_Function_Add("part_type_shape", F_PartTypeShape, 2);
    // Indices 0 to 4 are read: type and sprite as whole numbers, then three flags, which gives 5.
    Code_Function_Add("part_type_sprite", F_PartTypeSprite, 5);
    Code_Function_Add("part_type_size", F_PartTypeSize, 5);
    Code_Function_Add("part_type_scale", F_PartTypeScale, 3);
    Code_Function_Add("part_type_life", F_PartTypeLife, 3);
    // Step and death take the number before the type, while the emitter burst and stream take the
    // type before the number. A negative number means a chance, as worked out by Chance.
    Code_Function_Add("part_type_step", F_PartTypeStep, 3);
    Code_Function_Add("part_type_death", F_PartTypeDeath, 3);
    Code_Function_Add("part_type_speed", F_PartTypeSpeed, 5);
    Code_Function_Add("part_type_direction", F_PartTypeDirection, 5);
    // Only the sixth argument is a flag; the four before it are the angle range, its step and its
    // wiggle.
    Code_Function_Add("part_type_orientation", F_PartTypeOrientation, 6);
    Code_Function_Add("part_type_gravity", F_PartTypeGravity, 3);
    Code_Function_Add("part_type_color_mix", F_PartTypeColorMix, 3);
    Code_Function_Add("part_type_color_rgb", F_PartTypeColorRgb, 7);
    Code_Function_Add("part_type_color_hsv", F_PartTypeColorHsv, 7);
    Code_Function_Add("part_type_color1", F_PartTypeColor1, 2);
    Code_Function_Add("part_type_color2", F_PartTypeColor2, 3);
    Code_Function_Add("part_type_color3", F_PartTypeColor3, 4);
    // Shares its routine with part_type_color3, so a change to F_PartTypeColor3 shows under both
    // names.
    Code_Function_Add("part_type_color", F_PartTypeColor3, 4);
    Code_Function_Add("part_type_alpha1", F_PartTypeAlpha1, 2);
    Code_Function_Add("part_type_alpha2", F_PartTypeAlpha2, 3);
    Code_Function_Add("part_type_alpha3", F_PartTypeAlpha3, 4);
    // A second name for the three-value alpha routine, in the same way.
    Code_Function_Add("part_type_alpha", F_PartTypeAlpha3, 4);
    Code_Function_Add("part_type_blend", F_PartTypeBlend, 2);

    // Answers the index of the new system, or -1 when no slot could be made.
    Code_Function_Add("part_system_create", F_PartSystemCreate, 0);
    Code_Function_Add("part_system_destroy", F_PartSystemDestroy, 1);
    Code_Function_Add("part_system_exists", F_PartSystemExists, 1);
    Code_Function_Add("part_system_clear", F_PartSystemClear, 1);
    Code_Function_Add("part_system_draw_order", F_PartSystemDrawOrder, 2);
    Code_Function_Add("part_system_depth", F_PartSystemDepth, 2);
    Code_Function_Add("part_system_position", F_PartSystemPosition, 3);
    Code_Function_Add("part_system_automatic_update", F_PartSystemAutomaticUpdate, 2);
    Code_Function_Add("part_system_automatic_draw", F_PartSystemAutomaticDraw, 2);
    // Runs the update whatever the automatic setting is. A script that calls this while automatic
    // updating is on moves the system an extra step.
    Code_Function_Add("part_system_update", F_PartSystemUpdate, 1);
    Code_Function_Add("part_system_drawit", F_PartSystemDrawit, 1);
    Code_Function_Add("part_particles_create", F_PartParticlesCreate, 5);
    // The colour sits at index 4, where the plain version has the number, and pushes the number to
    // index 5.
    Code_Function_Add("part_particles_create_color", F_PartParticlesCreateColor, 6);
    // Drops the particles but keeps emitters, modifiers, settings and the pooled memory;
    // part_system_clear gives those up as well.
    Code_Function_Add("part_particles_clear", F_PartParticlesClear, 1);
    Code_Function_Add("part_particles_count", F_PartParticlesCount, 1);

    Code_Function_Add("part_emitter_create", F_PartEmitterCreate, 1);
    Code_Function_Add("part_emitter_destroy", F_PartEmitterDestroy, 2);
    Code_Function_Add("part_emitter_destroy_all", F_PartEmitterDestroyAll, 1);
    Code_Function_Add("part_emitter_exists", F_PartEmitterExists, 2);
    Code_Function_Add("part_emitter_clear", F_PartEmitterClear, 2);
    // The bounds come as xmin, xmax, ymin, ymax, not corner by corner: a box from (10, 20) to
    // (110, 70) is passed as 10, 110, 20, 70.
    Code_Function_Add("part_emitter_region", F_PartEmitterRegion, 8);
    Code_Function_Add("part_emitter_burst", F_PartEmitterBurst, 4);
    // Takes the same arguments as the burst but creates nothing at once: the type and number are
    // stored and used at the end of each later update of the system.
    Code_Function_Add("part_emitter_stream", F_PartEmitterStream, 4);

// Adjacent string literals join, so "part_" "attractor" "_create" becomes part_attractor_create,
// while the Kind token picks the routine. The last line has no semicolon; the place of use
// supplies it.
#define TAV_PART_ADD_MEMBER(kind, Kind)                                               \
    Code_Function_Add("part_" kind "_create", F_Part##Kind##Create, 1);              \
    Code_Function_Add("part_" kind "_destroy", F_Part##Kind##Destroy, 2);            \
    Code_Function_Add("part_" kind "_destroy_all", F_Part##Kind##DestroyAll, 1);     \
    Code_Function_Add("part_" kind "_exists", F_Part##Kind##Exists, 2);              \
    Code_Function_Add("part_" kind "_clear", F_Part##Kind##Clear, 2)
    TAV_PART_ADD_MEMBER("attractor", Attractor);
    Code_Function_Add("part_attractor_position", F_PartAttractorPosition, 4);
    // After the two indices come force, distance, kind and the additive flag.
    Code_Function_Add("part_attractor_force", F_PartAttractorForce, 6);
    TAV_PART_ADD_MEMBER("destroyer", Destroyer);
    Code_Function_Add("part_destroyer_region", F_PartDestroyerRegion, 7);
    TAV_PART_ADD_MEMBER("deflector", Deflector);
    // A deflector region has no shape argument, so it takes 6 values where the destroyer and
    // changer regions take 7.
    Code_Function_Add("part_deflector_region", F_PartDeflectorRegion, 6);
    Code_Function_Add("part_deflector_kind", F_PartDeflectorKind, 3);
    Code_Function_Add("part_deflector_friction", F_PartDeflectorFriction, 3);
    TAV_PART_ADD_MEMBER("changer", Changer);
    Code_Function_Add("part_changer_region", F_PartChangerRegion, 7);
    // Kind 0 replaces the whole particle, 1 its look, and other values its speed and direction.
    Code_Function_Add("part_changer_kind", F_PartChangerKind, 3);
    Code_Function_Add("part_changer_types", F_PartChangerTypes, 4);
#undef TAV_PART_ADD_MEMBER

    // The two create routines differ only in the flag they pass first, true for below and false
    // for above. The colour is last and goes through C.
    Code_Function_Add("effect_create_below", F_EffectCreateBelow, 5);
    Code_Function_Add("effect_create_above", F_EffectCreateAbove, 5);
    Code_Function_Add("effect_clear", F_EffectClear, 0);
}
