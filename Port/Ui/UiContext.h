// The window, OpenGL context and ImGui context that every Ui window (dialog or panel) has, made
// and torn down in one way. Internal to Port/Ui.
#pragma once
#include <SDL.h>
#include <imgui.h>

struct UiContexts {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* imgui = nullptr;
};

// Makes a hidden window of that size with its contexts; false (nothing left behind) when it
// cannot. The caller's OpenGL and ImGui contexts are current again afterwards.
bool UiContexts_Create(UiContexts* c, const char* title, int width, int height);
void UiContexts_Destroy(UiContexts* c);

// Runs f with the window's contexts current and puts the caller's back afterwards.
template <class F>
void UiContexts_With(const UiContexts& c, F f) {
    SDL_Window* oldWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext oldGl = SDL_GL_GetCurrentContext();
    ImGuiContext* oldImgui = ImGui::GetCurrentContext();
    SDL_GL_MakeCurrent(c.window, c.gl);
    ImGui::SetCurrentContext(c.imgui);
    f();
    ImGui::SetCurrentContext(oldImgui);
    SDL_GL_MakeCurrent(oldWindow, oldGl);
}

// Ends the toolkit's frame, draws it over the window's background and shows it (the window's
// contexts are current).
void UiContexts_Present(const UiContexts& c);

// The SDL window an event belongs to, 0 for none.
unsigned UiContexts_EventWindowId(const SDL_Event& e);
// True when Ui windows may open: the video part runs and dialogs are asked (see
// Dialogs_NobodyToAsk).
bool UiContexts_CanOpen();
