// Linked into the test programs whose tests open windows or start the player program: they run
// on an X server of their own, whatever DISPLAY names (nothing, a display that is not there, or
// the desktop), and the players they start open their windows there too.
#include "tests/Window/XServer.h"

static ::testing::Environment* const g_x = ::testing::AddGlobalTestEnvironment(new xtest::XServer);
