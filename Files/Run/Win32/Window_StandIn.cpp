// Stand-in for the main window and the message pump: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

namespace {
bool g_window = false;
}
bool CreateMainWindow(int32_t, int32_t) { return g_window = false; }
bool MainWindow_Exists() { return g_window; }
void MainWindow_PostQuit() {}
void ProcessMessages() {}
