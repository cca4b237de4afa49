// Modeless Ui windows that stay open beside the game: a menu bar, a toolbar of image buttons,
// list boxes side by side whose rows move in step, and labels and check boxes under them. The
// owner keeps the model; the panel draws it at each UiPanel_Frame and reports what the user
// did as events in the model, which the owner takes and handles.
//
// Main thread only. Without a display (or with the dialogs' test responder set) no panel
// opens: the owner goes on with its model alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Port/Ui/Ui.h"

union SDL_Event;

struct UiMenuItem {
    int id = 0;
    std::string text;  // '&' marks the access key and is not shown
    bool separatorBefore = false;
};
struct UiMenu {
    std::string name;
    std::vector<UiMenuItem> items;
};
struct UiToolButton {
    int id = 0;
    int image = 0;  // index into the model's image strip
    std::string tooltip;
};
// Pictures of equal size, one 32-bit word per pixel with the bytes red, green, blue, alpha.
struct UiImageStrip {
    const uint32_t* pixels = nullptr;
    int width = 0, height = 0, count = 0;
};
struct UiListColumn {
    int id = 0;
    std::string header;  // shown above the rows when any column has one
    std::vector<std::string> rows;
};

struct UiPanelEvent {
    enum Kind {
        Command,    // a menu item or toolbar button: id
        Check,      // a check box was clicked: id, value 0 or 1
        SelChange,  // the user selected a row: id of the list, value the row
        DblClk,     // a row was double-clicked: id of the list, value the row
        KeyDown,    // a key while the panel has the keyboard focus: id the virtual-key code
        Wheel,      // the wheel over the panel: value the delta (120 a notch, up positive)
        Close,      // the close box
    };
    Kind kind = Command;
    int id = 0;
    int value = 0;
    bool ctrl = false;    // KeyDown: Ctrl was held
    bool repeat = false;  // KeyDown: an auto-repeat
};

struct UiPanelModel {
    std::string title;
    std::vector<UiMenu> menus;
    std::vector<UiToolButton> tools;
    UiImageStrip images;
    std::vector<UiListColumn> lists;  // side by side; the rows of the first decide the count
    bool multiSelect = false;
    int current = -1;               // single-select: the selected row, -1 none
    std::vector<uint8_t> selected;  // multi-select: one flag per row (missing flags are clear)
    std::vector<UiControl> below;   // Label and Check controls under the lists
    int scrollTo = -1;              // set by the owner: the next frame brings this row into view
    // Kept up to date by the panel: the first row in view and how many rows fit.
    int firstVisible = 0, pageRows = 1;
    std::vector<UiPanelEvent> events;
};

struct UiPanel;

// Makes the panel's window, hidden, width x height. Null when no window can open.
UiPanel* UiPanel_Open(UiPanelModel* model, int width, int height);
void UiPanel_Close(UiPanel* panel);
void UiPanel_Show(UiPanel* panel, bool show);
// Draws one frame of a shown panel from its model (and hands it the events since the last).
void UiPanel_Frame(UiPanel* panel);
// The window's outer rectangle on the screen, and moving or placing it.
bool UiPanel_GetRect(const UiPanel* panel, int* left, int* top, int* right, int* bottom);
void UiPanel_Move(UiPanel* panel, int x, int y);
void UiPanel_SetRect(UiPanel* panel, int left, int top, int right, int bottom);
// True when the panel's window has the keyboard focus.
bool UiPanel_HasFocus(const UiPanel* panel);
unsigned UiPanel_WindowId(const UiPanel* panel);

// Called by the dialogs for events of windows that are none of theirs; true when a panel
// took it.
bool UiPanel_HandleEvent(const SDL_Event& event);
