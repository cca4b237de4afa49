// The device stand-in on Mesa: render states, targets, transforms and read-back.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "Port/D3D/D3D.h"
#include "Port/Image/Image.h"

using namespace D3D;

namespace {

// The layout has to match FVF_XYZ | FVF_DIFFUSE: three floats, then the colour as 0xAARRGGBB, 16
// bytes in all, with sizeof(Vtx) given as the stride.
struct Vtx {
    float x, y, z;
    uint32_t c;
};

// Pixel space of a w x h target: x right, y down, z 0..1.
Matrix4 PixelOrtho(float w, float h) {
    // Vectors are rows here, so the shift sits in row 3. With w = 64, x = 0 goes to -1 and x = 64
    // to 1; the negative y factor sends y = 0 to the top, 1, and y = h to -1.
    Matrix4 m{};
    m.m[0][0] = 2 / w;
    m.m[1][1] = -2 / h;
    m.m[2][2] = 1;
    m.m[3][0] = -1;
    m.m[3][1] = 1;
    m.m[3][3] = 1;
    return m;
}

// Gives each test a hidden 64 x 48 window and a device on it, with lighting and culling off and a
// projection in pixels. Quad and DrawTextured16 draw, Pixel reads back what landed. Render states,
// viewport and transforms that a test changes need no undoing, since the next test gets a new
// device.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // SDL uses these attributes when the window is made, so they come before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        win_ = SDL_CreateWindow("t", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(win_, nullptr) << SDL_GetError();
        PresentParameters pp{};
        pp.backBufferWidth = 64;
        pp.backBufferHeight = 48;
        pp.enableAutoDepthStencil = 1;
        pp.autoDepthStencilFormat = FMT_D24S8;
        pp.windowed = 1;
        HRESULT hr;
        dev_ = Device::Create(win_, 0x42, &pp, &hr);
        ASSERT_NE(dev_, nullptr);
        dev_->SetRenderState(RS_LIGHTING, 0);
        dev_->SetRenderState(RS_CULLMODE, CULL_NONE);
        Matrix4 p = PixelOrtho(64, 48);
        dev_->SetTransform(TS_PROJECTION, &p);
    }
    void TearDown() override {
        // Runs after a failed SetUp too, hence the null checks. The device goes first, while the
        // window it draws to still exists.
        if (dev_) dev_->Release();
        if (win_) SDL_DestroyWindow(win_);
    }
    // Draws the texture whole over the 16 x 16 pixels at the top left, one texel a pixel.
    void DrawTextured16(Texture* t) {
        // The half-pixel shift puts pixel centres on texel centres: over the span -0.5 to 15.5,
        // pixel 5 gets u = 5.5 / 16, the middle of texel 5. Without it, samples would fall on the
        // borders between texels.
        struct TV {
            float x, y, z;
            uint32_t c;
            float u, v;
        } q[4] = {{-0.5f, -0.5f, 0, 0xFFFFFFFFu, 0, 0}, {15.5f, -0.5f, 0, 0xFFFFFFFFu, 1, 0},
                  {15.5f, 15.5f, 0, 0xFFFFFFFFu, 1, 1}, {-0.5f, 15.5f, 0, 0xFFFFFFFFu, 0, 1}};
        dev_->SetTexture(0, t);
        dev_->SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
        dev_->DrawPrimitiveUP(PT_TRIANGLEFAN, 2, q, sizeof(TV));
    }
    // Reads the back buffer through a lockable render target.
    uint32_t Pixel(int x, int y) {
        Surface *bb = nullptr, *rt = nullptr;
        dev_->GetBackBuffer(0, 0, &bb);
        dev_->CreateRenderTarget(64, 48, FMT_A8R8G8B8, 0, 0, true, &rt);
        dev_->StretchRect(bb, nullptr, rt, nullptr, TEXF_POINT);
        LockedRect lr;
        uint32_t v = 0;
        if (!Failed(rt->LockRect(&lr, nullptr, LOCK_READONLY))) {
            std::memcpy(&v, static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, 4);
            rt->UnlockRect();
        }
        rt->Release();
        bb->Release();
        return v;
    }
    void Quad(float x1, float y1, float x2, float y2, uint32_t c) {
        Vtx v[4] = {{x1, y1, 0, c}, {x2, y1, 0, c}, {x2, y2, 0, c}, {x1, y2, 0, c}};
        dev_->SetFVF(FVF_XYZ | FVF_DIFFUSE);
        dev_->DrawPrimitiveUP(PT_TRIANGLEFAN, 2, v, sizeof(Vtx));
    }
    SDL_Window* win_ = nullptr;
    Device* dev_ = nullptr;
};

TEST_F(DeviceTest, ClearStaysInsideTheViewportAndQuadsLandOnWholePixels) {
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF102030u, 1, 0);
    // Starts at 8, 4 with 16 x 8 pixels, so it covers columns 8 to 23 and rows 4 to 11. The probes
    // take two opposite corners and the pixels just left, right and below.
    Viewport vp{8, 4, 16, 8, 0, 1};
    ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFFFF0000u, 1, 0);
    EXPECT_EQ(Pixel(8, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(23, 11), 0xFFFF0000u);
    EXPECT_EQ(Pixel(7, 4), 0xFF102030u);
    EXPECT_EQ(Pixel(24, 11), 0xFF102030u);
    EXPECT_EQ(Pixel(8, 12), 0xFF102030u);

    // Quad's coordinates are scaled to the viewport, so the whole target has to be set again
    // first.
    Viewport full{0, 0, 64, 48, 0, 1};
    dev_->SetViewport(&full);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1, 0);
    // Pixel centres at whole coordinates: a quad over [-0.5, 9.5] covers exactly pixels 0..9.
    Quad(-0.5f, -0.5f, 9.5f, 4.5f, 0xFF00FF00u);
    EXPECT_EQ(Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(9, 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(10, 4), 0xFF000000u);
    EXPECT_EQ(Pixel(9, 5), 0xFF000000u);
}

TEST_F(DeviceTest, CullingFollowsScreenWinding) {
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{CULL_NONE, true, true}, {CULL_CW, false, true}, {CULL_CCW, true, false}};
    // Both triangles are drawn in each round, apart from each other, so one clear serves both
    // probes. The pixel 25, 5 lies in the clockwise one and 40, 25 in the other.
    for (const Case& c : cases) {
        dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1, 0);
        dev_->SetRenderState(RS_CULLMODE, c.cull);
        // Clockwise on a y-down screen: top-left, top-right, bottom-right.
        Vtx cw[3] = {{0, 0, 0, 0xFFFFFFFFu}, {30, 0, 0, 0xFFFFFFFFu}, {30, 30, 0, 0xFFFFFFFFu}};
        Vtx ccw[3] = {{34, 0, 0, 0xFFFFFFFFu}, {34, 30, 0, 0xFFFFFFFFu}, {63, 30, 0, 0xFFFFFFFFu}};
        dev_->SetFVF(FVF_XYZ | FVF_DIFFUSE);
        dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, cw, sizeof(Vtx));
        dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, ccw, sizeof(Vtx));
        EXPECT_EQ(Pixel(25, 5) == 0xFFFFFFFFu, c.clockwiseDrawn) << c.cull;
        EXPECT_EQ(Pixel(40, 25) == 0xFFFFFFFFu, c.counterDrawn) << c.cull;
    }
}

TEST_F(DeviceTest, FlatShadingTakesTheFirstVertex) {
    dev_->SetRenderState(RS_SHADEMODE, SHADE_FLAT);
    // GL's own rule for flat triangles takes the last vertex, which would give blue here; red
    // shows that the device uses the first.
    Vtx v[3] = {{0, 0, 0, 0xFFFF0000u}, {60, 0, 0, 0xFF00FF00u}, {0, 40, 0, 0xFF0000FFu}};
    dev_->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(Vtx));
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(30, 2), 0xFFFF0000u);
}

TEST_F(DeviceTest, RenderTargetTextureIsTopDownWhenSampled) {
    Texture* rt = nullptr;
    ASSERT_EQ(dev_->CreateTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &rt), D3D_OK);
    Surface *s = nullptr, *bb = nullptr;
    rt->GetSurfaceLevel(0, &s);
    dev_->GetRenderTarget(0, &bb);
    dev_->SetRenderTarget(0, s);
    Matrix4 p = PixelOrtho(16, 16);
    // The projection follows the target by hand, but no viewport is set: the test counts on
    // SetRenderTarget fitting it to the new target, as in D3D9.
    dev_->SetTransform(TS_PROJECTION, &p);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF0000FFu, 1, 0);
    Quad(-0.5f, -0.5f, 15.5f, 3.5f, 0xFFFF0000u);  // red band along the top
    dev_->SetRenderTarget(0, bb);
    Matrix4 p2 = PixelOrtho(64, 48);
    dev_->SetTransform(TS_PROJECTION, &p2);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0, 1, 0);
    DrawTextured16(rt);
    EXPECT_EQ(Pixel(5, 1), 0xFFFF0000u);
    // The band covers rows 0 to 3. Were the image upside down, it would lie in rows 12 to 15 and
    // this pixel would be red.
    EXPECT_EQ(Pixel(5, 12), 0xFF0000FFu);
    dev_->SetTexture(0, nullptr);
    s->Release();
    bb->Release();
    rt->Release();
}

// Memory filled before the texture exists goes up in its own byte order: R, G, B, A bytes and
// B, G, R, A bytes draw the same colour, before and after a lock. A texture that cannot be made
// frees the memory.
TEST_F(DeviceTest, TexturesOverCallerMemoryGoUpInTheirByteOrder) {
    // Read as bytes in memory, FF 80 10 FF in R, G, B, A order and 10 80 FF FF in B, G, R, A order
    // are both the colour 0xFFFF8010.
    struct Case {
        uint32_t format;
        uint8_t bytes[4];
    } cases[] = {{FMT_A8B8G8R8, {0xFF, 0x80, 0x10, 0xFF}}, {FMT_A8R8G8B8, {0x10, 0x80, 0xFF, 0xFF}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        uint32_t pitch = 0;
        uint8_t* memory = AllocTextureMemory(16, 16, c.format, &pitch);
        ASSERT_NE(memory, nullptr);
        ASSERT_EQ(pitch, 64u);
        for (int i = 0; i < 256; ++i) std::memcpy(memory + i * 4, c.bytes, 4);
        Texture* t = nullptr;
        ASSERT_EQ(dev_->CreateTextureOver(16, 16, c.format, memory, &t), D3D_OK);
        dev_->Clear(0, nullptr, CLEAR_TARGET, 0, 1, 0);
        DrawTextured16(t);
        EXPECT_EQ(Pixel(5, 5), 0xFFFF8010u);
        // The memory went with the upload; a lock still sees the pixels, in the same byte order,
        // and what it changes goes up.
        LockedRect lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        EXPECT_EQ(lr.pitch, 64);
        EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(lr.bits) + 5 * 64 + 5 * 4, c.bytes, 4), 0);
        std::memset(lr.bits, 0xFF, 64 * 16);
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
        DrawTextured16(t);
        EXPECT_EQ(Pixel(5, 5), 0xFFFFFFFFu);
        dev_->SetTexture(0, nullptr);
        t->Release();
    }
    uint32_t pitch = 0;
    Texture* t = nullptr;
    EXPECT_EQ(dev_->CreateTextureOver(0, 16, FMT_A8B8G8R8, AllocTextureMemory(16, 16, FMT_A8B8G8R8, &pitch), &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(AllocTextureMemory(0, 16, FMT_A8B8G8R8, &pitch), nullptr);
}

// A texture filled on another thread, in a context of its own, is the device's to draw and lock
// once the fill has returned; the memory stays the caller's.
TEST_F(DeviceTest, TexturesFilledOnAnotherThreadDrawOnTheDevice) {
    void* display = nullptr;
    void* context = nullptr;
    CurrentShareGroup(&display, &context);
    if (!display) GTEST_SKIP() << "the device's context is not a GLX one (no X server): there is no filler";
    uint32_t pitch = 0;
    uint64_t size = 0;
    uint8_t* memory = AllocTextureMemory(16, 16, FMT_A8B8G8R8, &pitch, &size);
    ASSERT_NE(memory, nullptr);
    EXPECT_GE(size, uint64_t(pitch) * 16 + 16);
    const uint8_t rgba[4] = {0xFF, 0x80, 0x10, 0xFF};
    for (int i = 0; i < 256; ++i) std::memcpy(memory + i * 4, rgba, 4);
    // Each starts with the value its check refuses: name must become non-zero and bad must become
    // 0, so a Fill that did not run cannot pass.
    uint32_t name = 0, bad = 1;
    bool opened = false;
    // Results leave the thread through captured variables and are checked after join, because an
    // ASSERT in the lambda would return from the lambda alone. The filler is opened, used and
    // deleted on one thread, as a GL context is current to a thread.
    std::thread([&] {
        TextureFiller* f = TextureFiller::Open(dev_);
        opened = f != nullptr;
        if (!f) return;
        name = f->Fill(16, 16, FMT_A8B8G8R8, memory);
        bad = f->Fill(16, 16, FMT_DXT1, memory);
        delete f;
    }).join();
    // Fill leaves the memory with the caller, unlike CreateTextureOver. It is freed before the
    // drawing, so the texture must have its own pixels by now.
    FreeTextureMemory(memory);
    ASSERT_TRUE(opened);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(bad, 0u);
    Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTextureFilled(16, 16, FMT_A8B8G8R8, name, &t), D3D_OK);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0, 1, 0);
    DrawTextured16(t);
    EXPECT_EQ(Pixel(5, 5), 0xFFFF8010u);
    LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(lr.bits) + 5 * 64 + 5 * 4, rgba, 4), 0);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    dev_->SetTexture(0, nullptr);
    t->Release();
    EXPECT_EQ(dev_->CreateTextureFilled(16, 16, FMT_A8B8G8R8, 0, &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(TextureFiller::Open(nullptr), nullptr);
}

TEST_F(DeviceTest, LightsSitInWorldSpaceWithNoAmbientUnlessSet) {
    struct NV {
        float x, y, z, nx, ny, nz;
        uint32_t c;
        float u, v;
    };
    auto tri = [&](float nz) {
        NV v[3] = {{0, 0, 0, 0, 0, nz, 0xFFFFFFFFu, 0, 0}, {64, 0, 0, 0, 0, nz, 0xFFFFFFFFu, 0, 0},
                   {0, 48, 0, 0, 0, nz, 0xFFFFFFFFu, 0, 0}};
        dev_->SetFVF(FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1);
        dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(NV));
    };
    Light l{};
    l.type = LIGHT_DIRECTIONAL;
    l.diffuse = {1, 0, 0, 0};
    l.direction = {0, 0, 1};
    // Set before the view. GL itself turns a light by the matrix in force when it is set, so the
    // device has to take the later view into account as well.
    dev_->SetLight(0, &l);
    dev_->LightEnable(0, true);
    dev_->SetRenderState(RS_LIGHTING, 1);
    // The view turns the scene half round about y (and back onto the target): a light placed
    // in eye space instead of world space would miss the surface.
    Matrix4 view{};
    // Sends x to 64 - x and z to -z. Pixel 60, 5 thus shows the world point 4, 5, which is inside
    // the triangle; without the view the pixel would lie outside it and stay green.
    view.m[0][0] = -1;
    view.m[1][1] = 1;
    view.m[2][2] = -1;
    view.m[3][0] = 64;
    view.m[3][3] = 1;
    dev_->SetTransform(TS_VIEW, &view);
    // The light shines along +z, so a normal of -1 faces it and gets full red. A normal of 1 is
    // turned away and gets black, or the ambient blue when that is set.
    struct Case {
        float normalZ;
        uint32_t ambient, want;
    } cases[] = {{-1, 0, 0xFFFF0000u}, {1, 0, 0xFF000000u}, {1, 0xFF0000FFu, 0xFF0000FFu}};
    for (const Case& c : cases) {
        dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF00FF00u, 1, 0);
        dev_->SetRenderState(RS_AMBIENT, c.ambient);
        tri(c.normalZ);
        EXPECT_EQ(Pixel(60, 5), c.want) << c.normalZ << " " << c.ambient;
    }
}

TEST_F(DeviceTest, LostDeviceReportsUntilReset) {
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
    dev_->SimulateLost();
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // The answer changes by asking: the first call after the loss says lost, the next says that a
    // Reset is due.
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    PresentParameters pp{};
    pp.backBufferWidth = 32;
    pp.backBufferHeight = 24;
    pp.enableAutoDepthStencil = 1;
    ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
    Surface* bb = nullptr;
    dev_->GetBackBuffer(0, 0, &bb);
    EXPECT_EQ(bb->Width(), 32u);
    bb->Release();
}

}  // namespace

// The device tells the image decoder its largest texture side: no larger image is decoded.
TEST_F(DeviceTest, ImagesAreLimitedToTheLargestTexture) {
    // SetUp has left the device's GL context current, which glGetIntegerv needs. The 0 stays if
    // the query fails, and the next check catches it.
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    ASSERT_GT(side, 0);
    EXPECT_EQ(Image::MaxSide(), std::min<uint32_t>(uint32_t(side), Image::kMaxSize));
}
