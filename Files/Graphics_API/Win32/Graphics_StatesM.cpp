// The render-state cache: engine state ids mapped onto device render states, a shadow copy of
// every device state and sampler state so that unchanged values are not sent again, the
// defaults, texture blending and the fixed-function lights.
#include <cstring>

#include "Files/Graphics_API/Graphics_API.h"

namespace Graphics {

namespace {
// Indexed by device state number, not by the engine id that SetRenderState takes.
int32_t g_cache[D3D::RS_COUNT] = {};
int32_t g_sampler[8][16] = {};
// Whether an entry holds what the device has. Unknown entries are always sent: a marker value
// in the entry itself would swallow a real setting of that value (a white fog colour is
// 0xFFFFFFFF).
bool g_known[D3D::RS_COUNT] = {};
bool g_samplerKnown[8][16] = {};
// Mirrors of what was last asked for through SetRenderState, which alone writes them. g_cull holds
// the engine's value, not the device's.
bool g_zEnable = false, g_fogEnable = false, g_lightingEnable = false;
int32_t g_cull = 0;
uint64_t g_sends = 0;

// With no device the value is still recorded and counted, so a device made later needs
// InvalidateRenderStateCache before a repeat of that value gets through.
void Send(uint32_t state, int32_t value) {
    // The range test stands first because it guards both array reads.
    if (state >= D3D::RS_COUNT || (g_known[state] && g_cache[state] == value)) return;
    g_cache[state] = value;
    g_known[state] = true;
    ++g_sends;
    if (g_Graphics.device) g_Graphics.device->SetRenderState(state, uint32_t(value));
}
}  // namespace

// Ids without a case are ignored. States with a fixed set of values replace anything outside it
// with a fallback, so the device gets a value from the set.
void SetRenderState(int32_t id, int32_t v) {
    switch (id) {
        case 1: g_zEnable = v != 0; Send(D3D::RS_ZENABLE, v); break;
        case 2: Send(D3D::RS_FILLMODE, v == 1 ? 1 : v == 2 ? 2 : 3); break;
        case 3: Send(D3D::RS_SHADEMODE, v == 1 ? 1 : 2); break;
        case 5: Send(D3D::RS_ALPHATESTENABLE, v); break;
        // Both blend factors keep 2 to 17 as they are; 0 or 18, for example, is sent as 1.
        case 6: Send(D3D::RS_SRCBLEND, v >= 2 && v <= 17 ? v : 1); break;
        case 7: Send(D3D::RS_DESTBLEND, v >= 2 && v <= 17 ? v : 1); break;
        // The device numbers culling one higher than the engine: 1 is sent as 2 and 2 as 3,
        // anything else as 1. CullValue still returns the v given here.
        case 8: g_cull = v; Send(D3D::RS_CULLMODE, v == 1 ? 2 : v == 2 ? 3 : 1); break;
        case 10: Send(D3D::RS_ALPHAREF, v); break;
        case 11: Send(D3D::RS_ALPHAFUNC, v >= 1 && v <= 7 ? v : 8); break;
        case 12: Send(D3D::RS_ALPHABLENDENABLE, v); break;
        case 13: g_fogEnable = v != 0; Send(D3D::RS_FOGENABLE, v); break;
        case 15: Send(D3D::RS_FOGCOLOR, v); break;
        case 16: Send(D3D::RS_FOGTABLEMODE, v >= 0 && v <= 2 ? v : 3); break;
        // The bits of v go through unchanged; nothing here converts between integer and float.
        case 17: Send(D3D::RS_FOGSTART, v); break;
        case 18: Send(D3D::RS_FOGEND, v); break;
        case 20: Send(D3D::RS_RANGEFOGENABLE, v); break;
        case 21: g_lightingEnable = v != 0; Send(D3D::RS_LIGHTING, v); break;
        case 23: Send(D3D::RS_FOGVERTEXMODE, v >= 0 && v <= 2 ? v : 3); break;
        default: break;
    }
}

// Clearing the known flags is what forces the next value of each state out, even one equal to the
// old. Until then CachedRenderState reads 0xFFFFFFFF for it.
void InvalidateRenderStateCache() {
    std::memset(g_cache, 0xFF, sizeof g_cache);
    std::memset(g_sampler, 0xFF, sizeof g_sampler);
    std::memset(g_known, 0, sizeof g_known);
    std::memset(g_samplerKnown, 0, sizeof g_samplerKnown);
}

// The cache is forgotten first, or defaults equal to the cached values would be held back from a
// device that no longer has them.
void ApplyDefaultRenderStates() {
    InvalidateRenderStateCache();
    static const int32_t defaults[][2] = {
        {D3D::RS_LIGHTING, 1}, {D3D::RS_ZENABLE, 1}, {D3D::RS_FILLMODE, 3}, {D3D::RS_SHADEMODE, 2},
        {D3D::RS_ZWRITEENABLE, 1}, {D3D::RS_ALPHATESTENABLE, 0}, {D3D::RS_LASTPIXEL, 1},
        {D3D::RS_SRCBLEND, 2}, {D3D::RS_DESTBLEND, 1}, {D3D::RS_CULLMODE, 1}, {D3D::RS_ZFUNC, 4},
        {D3D::RS_ALPHAREF, 128}, {D3D::RS_ALPHAFUNC, 8}, {D3D::RS_DITHERENABLE, 1},
        {D3D::RS_ALPHABLENDENABLE, 0}, {D3D::RS_FOGENABLE, 0}, {D3D::RS_SPECULARENABLE, 0},
        {D3D::RS_FOGCOLOR, 0}, {D3D::RS_FOGTABLEMODE, 0}, {D3D::RS_FOGSTART, 0}, {D3D::RS_FOGEND, 1},
        {D3D::RS_STENCILENABLE, 0}, {D3D::RS_STENCILZFAIL, 1}, {D3D::RS_COLORWRITEENABLE, 0xF},
        {D3D::RS_BLENDOP, 1}};
    // The table holds device numbers and goes past SetRenderState's mapping: cull value 1 is sent
    // as 1 here, while SetRenderState(8, 1) sends 2.
    for (const auto& d : defaults) Send(uint32_t(d[0]), d[1]);
}

// Works like Send, for 8 samplers of 16 state types each; anything beyond is dropped before the
// arrays are touched.
void SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    if (sampler >= 8 || type >= 16) return;
    if (g_samplerKnown[sampler][type] && g_sampler[sampler][type] == int32_t(value)) return;
    g_sampler[sampler][type] = int32_t(value);
    g_samplerKnown[sampler][type] = true;
    if (g_Graphics.device) g_Graphics.device->SetSamplerState(sampler, type, value);
}

// A set flag means point filtering for kinds 0 and 1 and clamping for kinds 2 and 3. Other kinds
// do nothing.
void SetSamplerFlag(uint32_t sampler, int32_t kind, bool flag) {
    switch (kind) {
        case 0: SetSamplerState(sampler, D3D::SAMP_MAGFILTER, flag ? D3D::TEXF_POINT : D3D::TEXF_LINEAR); break;
        case 1: SetSamplerState(sampler, D3D::SAMP_MINFILTER, flag ? D3D::TEXF_POINT : D3D::TEXF_LINEAR); break;
        case 2: SetSamplerState(sampler, D3D::SAMP_ADDRESSU, flag ? D3D::TADDRESS_CLAMP : D3D::TADDRESS_WRAP); break;
        case 3: SetSamplerState(sampler, D3D::SAMP_ADDRESSV, flag ? D3D::TADDRESS_CLAMP : D3D::TADDRESS_WRAP); break;
        default: break;
    }
}

// Table fog wins when the device offers both kinds.
int32_t GetFogCaps() {
    uint32_t rc = g_Graphics.caps.rasterCaps;
    if (rc & D3D::PRASTERCAPS_FOGTABLE) return 1;
    if (rc & D3D::PRASTERCAPS_FOGVERTEX) return 2;
    return 0;
}

// Stage states have no shadow copy, so each call sends them all again.
void SetTextureBlending(bool flag) {
    D3D::Device* d = g_Graphics.device;
    if (!d) return;
    if (flag) {
        d->SetTextureStageState(0, D3D::TSS_COLOROP, D3D::TOP_MODULATE);
        d->SetTextureStageState(0, D3D::TSS_COLORARG1, D3D::TA_TEXTURE);
        d->SetTextureStageState(0, D3D::TSS_COLORARG2, D3D::TA_DIFFUSE);
        d->SetTextureStageState(0, D3D::TSS_ALPHAOP, D3D::TOP_MODULATE);
        d->SetTextureStageState(0, D3D::TSS_ALPHAARG1, D3D::TA_TEXTURE);
        d->SetTextureStageState(0, D3D::TSS_ALPHAARG2, D3D::TA_DIFFUSE);
    } else {
        // Only the operations change; the arguments stay as last set, and the first one passes
        // through alone.
        d->SetTextureStageState(0, D3D::TSS_COLOROP, D3D::TOP_SELECTARG1);
        d->SetTextureStageState(0, D3D::TSS_ALPHAOP, D3D::TOP_SELECTARG1);
    }
}

void SetAmbientLight(uint32_t colour) {
    D3D::Device* d = g_Graphics.device;
    if (!d) return;
    D3D::Material m{};
    m.diffuse = m.ambient = m.specular = {1, 1, 1, 1};
    m.power = 1.0f;
    d->SetMaterial(&m);
    // Swaps the lowest and third bytes: 0x00332211 becomes 0x00112233. It goes straight to the
    // device, so the cache has no record of it.
    d->SetRenderState(D3D::RS_AMBIENT, (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFF) | ((colour & 0xFF) << 16));
}

namespace {
// Red is the lowest byte, so 0x0000FF gives {1, 0, 0, 0}. The top byte is ignored and alpha is 0.
D3D::Color4 Diffuse(uint32_t c) { return {(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, 0.0f}; }
}  // namespace

void DefineDirectionalLight(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    if (!g_Graphics.device) return;
    D3D::Light l{};
    l.type = D3D::LIGHT_DIRECTIONAL;
    l.diffuse = Diffuse(colour);
    l.direction = {dx, dy, dz};
    // The mask wraps the index into eight slots: 8 lands in slot 0 and -1 in slot 7.
    g_Graphics.device->SetLight(uint32_t(index) & 7, &l);
}

void DefinePointLight(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (!g_Graphics.device) return;
    D3D::Light l{};
    l.type = D3D::LIGHT_POINT;
    l.diffuse = Diffuse(colour);
    l.position = {x, y, z};
    l.range = range;
    l.attenuation0 = 1.0f;
    // Brightness falls as 1 / (1 + distance / range), so with range 100 it is half at distance
    // 100. A range of zero or less skips the division and leaves no falloff.
    l.attenuation1 = range > 0 ? 1.0f / range : 0.0f;
    g_Graphics.device->SetLight(uint32_t(index) & 7, &l);
}

// Wraps the index as the Define functions do, so the same index reaches the same slot.
void EnableLight(int32_t index, bool flag) {
    if (g_Graphics.device) g_Graphics.device->LightEnable(uint32_t(index) & 7, flag);
}

bool ZEnabled() { return g_zEnable; }
bool FogEnabled() { return g_fogEnable; }
bool LightingEnabled() { return g_lightingEnable; }
int32_t CullValue() { return g_cull; }
// Reads the shadow copy, not the device; a number outside the table gives 0.
uint32_t CachedRenderState(uint32_t s) { return s < D3D::RS_COUNT ? uint32_t(g_cache[s]) : 0; }
uint64_t RenderStateSends() { return g_sends; }

}  // namespace Graphics
