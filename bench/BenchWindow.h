// The 640 x 480 window with the drawing layer started on it that the drawing benchmarks share,
// and one frame showing the whole of it.
#pragma once
#include <SDL2/SDL.h>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"

namespace bench {

// Null when there is no display or no device.
inline SDL_Window* OpenWindow() {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
    if (win && !GR_D3D_Init(win, 640, 480, 0)) {
        SDL_DestroyWindow(win);
        win = nullptr;
    }
    return win;
}

inline void StartFrame() {
    GR_D3D_Start_Frame();
    GR_D3D_Set_Viewport(0, 0, 640, 480);
    GR_D3D_Set_View_Projection(0, 0, 640, 480, 0);
    GR_Draw_Clear(0);
}

inline void CloseWindow(SDL_Window* win) {
    GR_Texture_Shutdown();
    Graphics::ShutdownDisplay();
    GR_D3D_Shutdown();
    SDL_DestroyWindow(win);
}

}  // namespace bench
