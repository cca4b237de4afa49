/*
 * Brings drawing up on the main window and hands the window caption to message boxes. InitGraphics
 * passes the window, the game file's size and flags and the stored start options to
 * Graphics_Start, which settles the display mode, starts the device and then makes the background,
 * sprite and font textures. The options therefore have to be stored before InitGraphics runs.
 */
#include "Files/Graphics/Graphics_Install.h"

#include <cstdlib>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Port/Dialogs/Dialogs.h"
#include "Port/Window/Window.h"

namespace {

GraphicsStartOptions g_startOptions;

// The codes of the options chunk; 0 for a code outside its table (left unchanged).
int32_t DepthFor(int32_t code) { return code == 1 ? 16 : code == 2 ? 32 : 0; }
// Code 4 picks entry 3, 1024x768; a code outside 1 to 6 leaves 0x0.
void ResolutionFor(int32_t code, int32_t* w, int32_t* h) {
    static const int32_t kSizes[6][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    *w = *h = 0;
    if (code >= 1 && code <= 6) {
        *w = kSizes[code - 1][0];
        *h = kSizes[code - 1][1];
    }
}
int32_t FrequencyFor(int32_t code) {
    static const int32_t kRates[5] = {60, 70, 85, 100, 120};
    return (code >= 1 && code <= 5) ? kRates[code - 1] : 0;
}

// Escape counts as No, so only the first button gives true.
bool AskForColourMode() {
    DialogRequest req;
    req.text = "This application requires 16-bit or 32-bit color mode.\n Should I switch to a valid color mode?";
    req.buttons = {"Yes", "No"};
    req.defaultButton = 0;
    req.escapeButton = 1;
    return Dialogs_Show(req) == 0;
}

}  // namespace

// The pending mark is cleared after the reset, whatever its result.
void Graphics_ResetDisplay() {
    Graphics::Reset();
    g_Graphics.displayChangePending = false;
}

bool Graphics_Start(SDL_Window* window, int32_t width, int32_t height, uint32_t flags,
                    const GraphicsStartOptions& options) {
    if (!window) {
        // The main window was not made (no display, or the window system refused it): there is
        // nothing to ask a question on or to draw into. No device can be made, so the run
        // ends as when the device itself is refused.
        const std::string& none = Port::NoDisplayReason();
        // The window error is used only when there is no display reason to give.
        Graphics::StartFailed(!none.empty() ? none : "no window: " + Port::WindowError());
        std::exit(-1);
    }
    int32_t w = 0, h = 0, freq = 0, depth = 0;
    if (options.setDisplayMode) {
        ResolutionFor(options.resolution, &w, &h);
        freq = FrequencyFor(options.frequency);
        depth = DepthFor(options.colourDepth);
    }
    bool asked = false;
    // The current depth matters only if the options name none. A display at 16 or 32 bits passes
    // without a question; otherwise Yes switches to 16 bits, with size and rate still from the
    // options, or 0 when no mode was asked for.
    if (!options.setDisplayMode || depth == 0) {
        int32_t current = Graphics::GetDisplayColorDepth();
        if (current != 16 && current != 32) {
            asked = true;
            if (!AskForColourMode()) {
                Graphics::StartFailed("the display shows neither 16 nor 32 bits per pixel, and no switch was wanted");
                return false;
            }
            Graphics::SetDisplayMode(w, h, freq, 16);
        }
    }
    // Skipped after the question, since depth is 0 there and a second call would replace the
    // 16-bit request.
    if (options.setDisplayMode && !asked) Graphics::SetDisplayMode(w, h, freq, depth);

    g_pConsole->Output("GR_D3D_Init()\n");
    // The textures wait for the device, and GR_D3D_Init also resets the texture table, so they
    // must follow it.
    if (!GR_D3D_Init(window, width, height, flags)) return false;
    g_pConsole->Output("Background_InitTextures()\n");
    Background_InitTextures();
    g_pConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    g_pConsole->Output("Font_InitTextures()\n");
    Font_InitTextures();
    return true;
}

void Graphics_SetStartOptions(const GraphicsStartOptions& options) { g_startOptions = options; }

bool InitGraphics() {
    return Graphics_Start(MainWindow_GetSDLWindow(), g_GameFile.windowWidth, g_GameFile.windowHeight,
                          g_GameFile.windowFlags, g_startOptions);
}

void Graphics_Install() {
    // The caption game code sets names every message box.
    Message_SetCaptionSource(GR_Window_Get_Caption);
}
