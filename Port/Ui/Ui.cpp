/*
 * Shows small forms, each in a window with its own OpenGL and ImGui context. Ui_Open builds the
 * window, Ui_HandleEvent passes SDL events to the dialog whose window they name, and Ui_Frame
 * draws the controls and records the chosen button. The caller repeats events and frames until
 * Ui_Pressed is not 0, then calls Ui_Close. While a responder is set, new dialogs get no window
 * and the responder answers their form.
 */
#include "Port/Ui/Ui.h"

#include "Port/Dialogs/Dialogs.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include "Port/Ui/UiContext.h"
#include "Port/Ui/UiPanel.h"
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <memory>

struct UiDialog : UiContexts {
    UiForm form;
    // 0 until the dialog is answered, then the id of the chosen button; from then on Ui_Frame does
    // nothing. Inside a frame, -2 stands for Enter until the default button is known.
    int pressed = 0;
    bool first = true;
    bool byResponder = false;
    // Key releases held back for a frame: the toolkit reads keys as held or not at each frame,
    // so a press and release arriving between two frames would otherwise never be seen.
    std::vector<SDL_Event> heldUps;
    // Scancodes pressed since the last drawn frame; a release of one of them has to wait in
    // heldUps.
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

template <class F>
void WithContexts(UiDialog* d, F f) {
    UiContexts_With(*d, f);
}

void Destroy(UiDialog* d) {
    UiContexts_Destroy(d);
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
bool Ui_HasResponder() { return static_cast<bool>(g_responder); }

UiDialog* Ui_Open(const UiForm& form) {
    auto d = std::make_unique<UiDialog>();
    d->form = form;
    if (g_responder) {
        d->byResponder = true;
        g_open.push_back(d.get());
        return d.release();
    }
    // UiContexts_Create undoes its own work when it fails, so only the dialog is left for the
    // unique_ptr to free.
    if (!UiContexts_CanOpen() || !UiContexts_Create(d.get(), form.title.c_str(), form.width, form.height)) return nullptr;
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
    UiDialog* d = ByWindowId(UiContexts_EventWindowId(e));
    if (!d) return UiPanel_HandleEvent(e);
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        // Without a cancel button the request to close is swallowed and the dialog stays. An
        // answer already given is not replaced.
        if (d->form.cancelId > 0 && !d->pressed) d->pressed = d->form.cancelId;
        return true;
    }
    if (e.type == SDL_KEYDOWN) d->downSinceFrame.push_back(e.key.keysym.scancode);
    // Once one release is held, later ones are held as well, so they reach the toolkit in the
    // order they came.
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
        // Asked again at each frame until it answers something other than 0.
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
            // The text fields share the label "##field", so the control's id is what tells them
            // apart; ids must differ within a form.
            ImGui::PushID(c.id);
            // Buttons that follow each other share a row; any other control ends the row.
            if (c.kind != UiControl::Button) sameLine = false;
            switch (c.kind) {
            case UiControl::Label: ImGui::TextWrapped("%s", Dialogs_LineBreaks(c.text).c_str()); break;
            case UiControl::Check: ImGui::Checkbox(c.text.c_str(), &c.checked); break;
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
        // The default button may come after the field, so its id is certain only once the loop is
        // done. Without a default button this gives 0 and the dialog stays open.
        if (d->pressed == -2) d->pressed = defaultId;
        if (!d->pressed && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) && d->form.cancelId > 0)
            d->pressed = d->form.cancelId;
        // Serves Enter when no field took it. focusDone is true only in the first frame of a form
        // with a field, which this test skips.
        if (!d->pressed && !focusDone && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) && defaultId)
            d->pressed = defaultId;
        ImGui::End();
        UiContexts_Present(*d);
        d->downSinceFrame.clear();
        std::vector<SDL_Event> ups;
        // Handed over after this frame has read the keys as held: a key pressed and let go between
        // two frames is down in this frame and up in the next.
        ups.swap(d->heldUps);
        for (const SDL_Event& e : ups) ImGui_ImplSDL2_ProcessEvent(&e);
    });
    d->first = false;
}

int Ui_Pressed(const UiDialog* d) { return d ? d->pressed : 0; }
const UiForm& Ui_Form(const UiDialog* d) { return d->form; }

void Ui_Close(UiDialog* d) {
    if (!d) return;
    // Off the list before it is deleted, or ByWindowId would follow a dangling pointer at the next
    // event.
    g_open.erase(std::remove(g_open.begin(), g_open.end(), d), g_open.end());
    Destroy(d);
}

// ---------------------------------------------------------------- contexts

unsigned UiContexts_EventWindowId(const SDL_Event& e) {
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
    // SDL gives no window the id 0, so these events match no dialog and go on to the panel.
    default: return 0;
    }
}

// Needs the window's OpenGL and ImGui contexts current and a frame begun with NewFrame; Ui_Frame
// calls it inside WithContexts for that reason.
void UiContexts_Present(const UiContexts& c) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::Render();
    glViewport(0, 0, static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y));
    glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(c.window);
}

bool UiContexts_CanOpen() { return SDL_WasInit(SDL_INIT_VIDEO) && !Dialogs_NobodyToAsk(); }

bool UiContexts_Create(UiContexts* c, const char* title, int width, int height) {
    // SDL_GL_CreateContext makes the new context current, so the caller's window and context are
    // remembered here and put back whether or not the setup succeeds.
    SDL_Window* oldWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext oldGl = SDL_GL_GetCurrentContext();
    c->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!c->window) return false;
    c->gl = SDL_GL_CreateContext(c->window);
    if (!c->gl) {
        SDL_DestroyWindow(c->window);
        c->window = nullptr;
        SDL_GL_MakeCurrent(oldWindow, oldGl);
        return false;
    }
    ImGuiContext* oldImgui = ImGui::GetCurrentContext();
    c->imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(c->imgui);
    ImGui::GetIO().IniFilename = nullptr;  // Ui windows keep no settings file
    ImGui::GetIO().LogFilename = nullptr;
    ImGui::StyleColorsLight();
    const bool ok = ImGui_ImplSDL2_InitForOpenGL(c->window, c->gl) && ImGui_ImplOpenGL2_Init();
    ImGui::SetCurrentContext(oldImgui);
    SDL_GL_MakeCurrent(oldWindow, oldGl);
    if (!ok) {
        UiContexts_Destroy(c);
        return false;
    }
    return true;
}

// Frees in the reverse order of creation: the backends need both contexts to shut down, and the
// OpenGL context needs its window. The pointers are nulled, so a second call does nothing.
void UiContexts_Destroy(UiContexts* c) {
    if (c->imgui) {
        UiContexts_With(*c, [] {
            ImGui_ImplOpenGL2_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        });
        ImGui::DestroyContext(c->imgui);
        c->imgui = nullptr;
    }
    if (c->gl) SDL_GL_DeleteContext(c->gl);
    c->gl = nullptr;
    if (c->window) SDL_DestroyWindow(c->window);
    c->window = nullptr;
}
