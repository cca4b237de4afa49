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
