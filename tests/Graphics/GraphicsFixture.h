// A window with the graphics layer started on it, and pixel read-back from the game's screen.
#pragma once
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

class GraphicsTest : public ::testing::Test {
protected:
    static inline int32_t s_gameW = 0, s_gameH = 0;

    void Open(int32_t gw, int32_t gh, uint32_t options = 0) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        window_ = SDL_CreateWindow("test", 0, 0, gw, gh, SDL_WINDOW_OPENGL);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        s_gameW = gw;
        s_gameH = gh;
        // Pixels are centred against the current room; one of the game's size is current.
        room_.width = gw;
        room_.height = gh;
        Room_SetCurrent(&room_);
        Console_SetCapture(&trace_);
        ASSERT_TRUE(GR_D3D_Init(window_, gw, gh, options));
        GR_Draw_Set_Alpha(1);
        GR_Set_Blend_Mode(0);
    }
    void TearDown() override {
        GR_Surface_Shutdown();
        GR_Texture_Shutdown();
        Graphics::ShutdownDisplay();
        GR_D3D_Shutdown();
        g_Graphics = GraphicsState{};
        Room_SetCurrent(nullptr);
        GraphicsHooks::g_3DMode = false;
        Console_SetCapture(nullptr);
        if (window_) SDL_DestroyWindow(window_);
    }
    // Starts a frame showing the whole game area in one view.
    void Begin(uint32_t clear = 0x000000) {
        ASSERT_TRUE(GR_D3D_Start_Frame());
        GR_D3D_Set_Viewport(0, 0, s_gameW, s_gameH);
        GR_D3D_Set_View_Projection(0, 0, float(s_gameW), float(s_gameH), 0);
        GR_Draw_Clear(clear);
    }
    void End() { ASSERT_TRUE(GR_D3D_Finish_Frame(true)); }
    // The game-screen pixel as 0xRRGGBB.
    uint32_t Px(int32_t x, int32_t y) {
        uint32_t c = GR_Screen_Get_Pixel(x, y);
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    // Centres pixels on the first view's port (views on and that view visible).
    void CentreOnPort(int32_t w, int32_t h) {
        room_.views_enabled = 1;
        room_.views[0]->visible = 1;
        room_.views[0]->wport = w;
        room_.views[0]->hport = h;
    }
    SDL_Window* window_ = nullptr;
    std::string trace_;
    CRoom room_;
};

// Channels within a small tolerance (blending rounds differently across drivers).
inline ::testing::AssertionResult Near(uint32_t got, uint32_t want, int tol = 2) {
    for (int s = 0; s < 24; s += 8) {
        int a = int((got >> s) & 255), b = int((want >> s) & 255);
        if (a - b > tol || b - a > tol)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << " want 0x" << want;
    }
    return ::testing::AssertionSuccess();
}
