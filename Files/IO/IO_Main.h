// Keyboard and pointer state for game code. The window procedure writes a pending copy between
// steps; IO_StartStep latches it at the start of every game step, so all code of one step sees
// one snapshot, and pressed and released flags are true for exactly the step after the change.
// Every step's state can be recorded to a file (-record) and read back in place of live input
// (-playback). The module also keeps the pool of virtual (touch) buttons of "/options.ini".
#pragma once
#include <cstdint>

class IniFile;

constexpr int kIO_KeyCount = 256;
constexpr int kIO_MouseDevices = 5;
constexpr int kIO_StringUnits = 1025;  // 1024 characters and a terminating zero
constexpr int kIO_VirtualButtons = 128;
constexpr int kIO_TouchPoints = 128;
constexpr int kIO_RecordSize = 2939;

// ---- queries and setters (built-in variables and the keyboard and mouse built-ins) ----
uint16_t IO_GetKeyboardLastChar();
void IO_SetKeyboardLastChar(char c);
// The current string as UTF-8 in a buffer owned by the module, valid until the next call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* utf8);
int32_t IO_GetKeyboardLastKey();
int32_t IO_GetKeyboardKey();
void IO_SetKeyboardLastKey(int32_t key);
void IO_SetKeyboardKey(int32_t key);
bool IO_CheckKeyDown(int32_t key);
bool IO_CheckKeyPressed(int32_t key);
bool IO_CheckKeyReleased(int32_t key);
void IO_ClearKey(int32_t key);
int32_t IO_GetMouseLastButton(int32_t device);
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
// Forgets device 0's last button and its pending copy, so that only a press arriving after
// this call shows in IO_GetPendingMouseLastButton.
void IO_ForgetMouseLastButton();
// What the window messages delivered since the last step's latch (device 0).
int32_t IO_GetPendingKeyboardLastKey();
int32_t IO_GetPendingMouseLastButton();
bool IO_CheckMouseDown(int32_t button, int32_t device);
bool IO_CheckMousePressed(int32_t button, int32_t device);
bool IO_CheckMouseReleased(int32_t button, int32_t device);
bool IO_CheckWheelUp(int32_t device);
bool IO_CheckWheelDown(int32_t device);
void IO_ClearMouseButton(int32_t button, int32_t device);
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t code);
void IO_ResetKeyMap();
void IO_Clear();
// Positions taken at the latch: the desktop cursor, the client pointer of device 0, and the
// per-device pointers that the room mapping turns into mouse_x and device_mouse_x.
int32_t IO_GetCursorX();
int32_t IO_GetCursorY();
int32_t IO_GetPointerX();
int32_t IO_GetPointerY();
int32_t IO_GetDevicePointerX(int32_t device);
int32_t IO_GetDevicePointerY(int32_t device);

// ---- window messages (pending state only) ----
void IO_OnKeyDown(int32_t code);
void IO_OnKeyUp(int32_t code);
void IO_OnChar(uint16_t code);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button);
void IO_OnWheelUp(uint32_t modifiers, int32_t x, int32_t y, int32_t* handled);
void IO_OnWheelDown(uint32_t modifiers, int32_t x, int32_t y, int32_t* handled);
// A mouse-move message's client position (the low and high 16 bits of lParam, unsigned).
void IO_SetPendingPointer(int32_t x, int32_t y);

// ---- lifecycle and the game step ----
// The -record and -playback options of the command line: both flags and their one file name.
void IO_SetRecordPlayback(bool record, bool playback, const char* fileName);
void IO_Init();
// Closes the record or playback file, frees the pool and returns to the program-start state.
void IO_Finish();
void IO_StartStep();
void IO_DrawVirtualButtons();

// ---- virtual buttons ----
struct VirtualButton {
    int16_t flags;  // bit 0 in use, bit 1 shown
    int16_t slot;   // index in the pool; the script handle is slot + 1
    int32_t left, top;
    int32_t right, bottom;
    int32_t width, height;
    int32_t u, v;
    int32_t key;     // key code to drive, 0 for none
    int32_t button;  // mouse button 1..3 to drive when key is 0
};
// Made before the options file is read (and by IO_Init when there is none yet).
void IO_MakeVirtualButtonPool();
VirtualButton* IO_FindFreeVirtualButton();
VirtualButton* IO_GetVirtualButton(int32_t slot);
void IO_DeleteVirtualButton(int32_t slot);
void IO_ClearVirtualButtonFlags();
// The "TEXTURE" text of the options file, kept and read by nothing.
const char* IO_GetVirtualButtonTexture();

// Sections "IO_VIRTUAL_BUTTONS" and "IO_BUTTON_%d" of the options file.
void IO_LoadVirtualButtons(const IniFile& ini);
int32_t IO_ParseVirtualKeyName(const char* text);
int32_t IO_ParseVirtualButtonName(const char* text);

// ---- touch points (nothing fills them on this platform) ----
struct IO_TouchPoint {
    uint32_t state;  // bit 31 while the point touches
    int32_t x, y;    // back-buffer pixels
    int32_t extra[2];
};
IO_TouchPoint* IO_GetTouchPoints();

// ---- services of other modules ----
// One vertex of the drawing batch's textured layout (24 bytes).
struct IO_TexturedVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The login dialog's shared state: status 2 confirmed, -1 cancelled, 0 nothing to report.
struct IO_LoginDialogState {
    int32_t status;
    int32_t id;
    const char* username;
    const char* password;
};
// The process routine of a record of the asynchronous-event list: builds the result map,
// stores its index in *outMap and answers the event subtype.
using IO_AsyncProcess = int32_t (*)(void* record, void* userData, int32_t* outMap);

// Each routine may be null; the module then does without it (no cursor, nothing drawn, no
// login record). Game and back-buffer sizes of 0 leave touches unmapped.
struct IO_Services {
    void (*getCursorPos)(int32_t* x, int32_t* y) = nullptr;
    // The current room's size, or view 0's port size when the room uses views and view 0 shows.
    void (*getGameSize)(int32_t* w, int32_t* h) = nullptr;
    void (*getBackBufferSize)(int32_t* w, int32_t* h) = nullptr;
    // The value of the built-in constant of that name (letter case ignored); false when none.
    bool (*findConstant)(const char* name, double* value) = nullptr;
    // Room for n vertices of the given stride in the batch (primitive type, texture or null).
    void* (*allocVertices)(int32_t type, void* texture, int32_t stride, int32_t n) = nullptr;
};
void IO_SetServices(const IO_Services& services);
const IO_Services& IO_GetServices();

// The login result's process routine (event subtype 63).
int32_t IO_LoginResultProcess(void* record, void* userData, int32_t* outMap);
