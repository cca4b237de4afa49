#include "Files/Graphics/Graphics_Window.h"

#include <cstring>

#include "Files/Run/Win32/Run_WindowM.h"
#include "Platform/MemoryManager.h"
#include "Port/Window/Window.h"

namespace {
char* g_caption = nullptr;
}  // namespace

void GR_Window_Set_Caption(const char* utf8) {
    if (!utf8) utf8 = "";
    size_t n = std::strlen(utf8) + 1;
    // Copied before the old copy goes: the text may be the kept caption itself.
    char* copy = static_cast<char*>(MEM_ALLOC(n, false));
    if (!copy) return;
    std::memcpy(copy, utf8, n);
    MEM_FREE(g_caption);
    g_caption = copy;
    if (g_MainWindow.window) Port::SetWindowText(g_MainWindow.window, g_caption);
}

const char* GR_Window_Get_Caption() { return g_caption ? g_caption : ""; }

void GR_Window_Free_Caption() {
    MEM_FREE(g_caption);
    g_caption = nullptr;
}

namespace {
// The stock-cursor slot of each cursor value 0, -1 .. -22 (slot order of the main window's
// table: arrow, none, cross, I-beam, the four sizes, up arrow, wait, hand, no, background
// work, help, size all).
constexpr int8_t kCursorSlots[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};
}  // namespace

void GR_Window_Set_Cursor(int32_t value) {
    g_MainWindow.cursorIndex = value;
    if (value > 0 || value < -22) return;
    Port::Cursor* c = g_MainWindow.stockCursors[kCursorSlots[-value]];
    g_MainWindow.currentCursor = c;
    Port::SetCursor(c);
}

int32_t GR_Window_Get_Cursor() { return g_MainWindow.cursorIndex; }
