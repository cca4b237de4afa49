#include "Port/Ui/Ui.h"

#include "Port/Dialogs/Dialogs.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <memory>

struct UiDialog {
    UiForm form;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* imgui = nullptr;
    int pressed = 0;
    bool first = true;
    bool byResponder = false;
    // Key releases held back for a frame: the toolkit reads keys as held or not at each frame,
    // so a press and release arriving between two frames would otherwise never be seen.
    std::vector<SDL_Event> heldUps;
    std::vector<int> downSinceFrame;
};

namespace {

UiResponder g_responder;
std::vector<UiDialog*> g_open;

UiDialog* ByWindowId(unsigned id) {
    for (UiDialog* d : g_open)
        if (d->window && SDL_GetWindowID(d->window) == id) return d;
    return nullptr;
}

unsigned EventWindowId(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_WINDOWEVENT: return e.window.windowID;
    default: return 0;
    }
}

// Runs f with the dialog's contexts current and puts the caller's back afterwards.
template <class F>
void WithContexts(UiDialog* d, F f) {
    SDL_Window* oldWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext oldGl = SDL_GL_GetCurrentContext();
    ImGuiContext* oldImgui = ImGui::GetCurrentContext();
    SDL_GL_MakeCurrent(d->window, d->gl);
    ImGui::SetCurrentContext(d->imgui);
    f();
    ImGui::SetCurrentContext(oldImgui);
    SDL_GL_MakeCurrent(oldWindow, oldGl);
}

void Destroy(UiDialog* d) {
    if (d->imgui) {
        WithContexts(d, [] {
            ImGui_ImplOpenGL2_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        });
        ImGui::DestroyContext(d->imgui);
    }
    if (d->gl) SDL_GL_DeleteContext(d->gl);
    if (d->window) SDL_DestroyWindow(d->window);
    delete d;
}

}  // namespace

UiControl* UiForm::Find(int id) {
    for (UiControl& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}
const UiControl* UiForm::Find(int id) const { return const_cast<UiForm*>(this)->Find(id); }

void Ui_SetResponder(UiResponder responder) { g_responder = std::move(responder); }

UiDialog* Ui_Open(const UiForm& form) {
    auto d = std::make_unique<UiDialog>();
    d->form = form;
    if (g_responder) {
        d->byResponder = true;
        g_open.push_back(d.get());
        return d.release();
    }
    const char* headless = std::getenv("TAV_NO_DIALOGS");
    if ((headless && *headless) || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    SDL_Window* oldWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext oldGl = SDL_GL_GetCurrentContext();
    d->window = SDL_CreateWindow(form.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, form.width, form.height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!d->window) return nullptr;
    d->gl = SDL_GL_CreateContext(d->window);
    if (!d->gl) {
        SDL_DestroyWindow(d->window);
        SDL_GL_MakeCurrent(oldWindow, oldGl);
        return nullptr;
    }
    ImGuiContext* oldImgui = ImGui::GetCurrentContext();
    d->imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(d->imgui);
    ImGui::GetIO().IniFilename = nullptr;  // dialogs keep no settings file
    ImGui::GetIO().LogFilename = nullptr;
    ImGui::StyleColorsLight();
    const bool ok = ImGui_ImplSDL2_InitForOpenGL(d->window, d->gl) && ImGui_ImplOpenGL2_Init();
    ImGui::SetCurrentContext(oldImgui);
    SDL_GL_MakeCurrent(oldWindow, oldGl);
    if (!ok) {
        Destroy(d.release());
        return nullptr;
    }
    g_open.push_back(d.get());
    // Two frames before the window shows: the first field takes the keyboard focus on the first
    // and is active from the second, so nothing typed into the shown window is lost.
    Ui_Frame(d.get());
    Ui_Frame(d.get());
    SDL_ShowWindow(d->window);
    SDL_RaiseWindow(d->window);
    return d.release();
}

bool Ui_HandleEvent(const SDL_Event& e) {
    UiDialog* d = ByWindowId(EventWindowId(e));
    if (!d) return false;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        if (d->form.cancelId > 0 && !d->pressed) d->pressed = d->form.cancelId;
        return true;
    }
    if (e.type == SDL_KEYDOWN) d->downSinceFrame.push_back(e.key.keysym.scancode);
    if (e.type == SDL_KEYUP && (!d->heldUps.empty() || std::find(d->downSinceFrame.begin(), d->downSinceFrame.end(),
                                                                 e.key.keysym.scancode) != d->downSinceFrame.end())) {
        d->heldUps.push_back(e);
        return true;
    }
    WithContexts(d, [&] { ImGui_ImplSDL2_ProcessEvent(&e); });
    return true;
}

void Ui_Frame(UiDialog* d) {
    if (!d || d->pressed) return;
    if (d->byResponder) {
        if (g_responder) d->pressed = g_responder(d->form);
        return;
    }
    WithContexts(d, [d] {
        ImGui_ImplOpenGL2_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##form", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        int defaultId = 0;
        bool focusDone = false, sameLine = false;
        for (UiControl& c : d->form.controls) {
            ImGui::PushID(c.id);
            if (c.kind != UiControl::Button) sameLine = false;
            switch (c.kind) {
            case UiControl::Label: ImGui::TextWrapped("%s", Dialogs_LineBreaks(c.text).c_str()); break;
            case UiControl::Edit:
            case UiControl::Password: {
                if (d->first && !focusDone) {
                    ImGui::SetKeyboardFocusHere();
                    focusDone = true;
                }
                ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
                if (c.kind == UiControl::Password) flags |= ImGuiInputTextFlags_Password;
                ImGui::SetNextItemWidth(-1);
                if (ImGui::InputText("##field", &c.text, flags)) d->pressed = -2;  // Enter: the default button
                if (c.text.size() > c.maxBytes) c.text.resize(c.maxBytes);
                break;
            }
            case UiControl::Button:
                if (sameLine) ImGui::SameLine();
                sameLine = true;
                if (c.isDefault) defaultId = c.id;
                if (ImGui::Button(c.text.c_str(), ImVec2(80, 0))) d->pressed = c.id;
                break;
            }
            ImGui::PopID();
        }
        if (d->pressed == -2) d->pressed = defaultId;
        if (!d->pressed && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) && d->form.cancelId > 0)
            d->pressed = d->form.cancelId;
        if (!d->pressed && !focusDone && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) && defaultId)
            d->pressed = defaultId;
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y));
        glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(d->window);
        d->downSinceFrame.clear();
        std::vector<SDL_Event> ups;
        ups.swap(d->heldUps);
        for (const SDL_Event& e : ups) ImGui_ImplSDL2_ProcessEvent(&e);
    });
    d->first = false;
}

int Ui_Pressed(const UiDialog* d) { return d ? d->pressed : 0; }
const UiForm& Ui_Form(const UiDialog* d) { return d->form; }
unsigned Ui_WindowId(const UiDialog* d) { return d && d->window ? SDL_GetWindowID(d->window) : 0; }

void Ui_Close(UiDialog* d) {
    if (!d) return;
    g_open.erase(std::remove(g_open.begin(), g_open.end(), d), g_open.end());
    Destroy(d);
}
