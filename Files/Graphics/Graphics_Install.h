// Starting the drawing layer on the main window at start-up, and plugging it into the frame
// loop.
#pragma once
#include <cstdint>

struct SDL_Window;

// The options chunk's display settings that start-up applies before the device is made.
struct GraphicsStartOptions {
    bool setDisplayMode = false;  // set the display mode at start
    int32_t colourDepth = 0;      // 1: 16 bits, 2: 32 bits
    int32_t resolution = 0;       // 1..6: 320x240, 640x480, 800x600, 1024x768, 1280x1024, 1600x1200
    int32_t frequency = 0;        // 1..5: 60, 70, 85, 100, 120 Hz
};

// Sets the display mode the options ask for, starts the device on the window with the game's
// size and flags, then makes the resource textures (backgrounds, sprites, fonts). False when
// the user declines the colour-depth switch or no device can be made.
bool Graphics_Start(SDL_Window* window, int32_t width, int32_t height, uint32_t flags,
                    const GraphicsStartOptions& options);
// The display options InitGraphics passes on (none until set).
void Graphics_SetStartOptions(const GraphicsStartOptions& options);
// Makes the window caption the caption of message boxes. Run before the main window is made.
void Graphics_Install();
// The display switch a frame carries out when full screen or the window size changed.
void Graphics_ResetDisplay();
