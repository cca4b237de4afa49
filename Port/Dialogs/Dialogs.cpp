#include "Port/Dialogs/Dialogs.h"

#include <SDL.h>

#include <cstdlib>

namespace {
DialogResponder g_responder;
}

void Dialogs_SetResponder(DialogResponder responder) { g_responder = std::move(responder); }

int Dialogs_Show(const DialogRequest& req) {
    if (g_responder) return g_responder(req);
    // Without a display there is nobody to answer: take the button that closing would give.
    const char* headless = std::getenv("TAV_NO_DIALOGS");
    if (headless && *headless) return req.escapeButton >= 0 ? req.escapeButton : req.defaultButton;

    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < req.buttons.size(); ++i) {
        SDL_MessageBoxButtonData b{};
        b.buttonid = static_cast<int>(i);
        b.text = req.buttons[i].c_str();
        if (static_cast<int>(i) == req.defaultButton) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (static_cast<int>(i) == req.escapeButton) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back(b);
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = req.caption.c_str();
    data.message = req.text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // No way to show it: behave as if it was closed.
        std::fprintf(stderr, "%s\n", req.text.c_str());
        return req.escapeButton >= 0 ? req.escapeButton : req.defaultButton;
    }
    if (pressed < 0) return req.escapeButton >= 0 ? req.escapeButton : req.defaultButton;
    return pressed;
}
