// The X server of this test program: every player started by its tests opens its window there.
#include "tests/Play/PlaySupport.h"

// Allocations that the display libraries keep until the process exits; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libxkbcommon\n"
           "leak:libGLX_mesa.so\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n";
}

static ::testing::Environment* const g_x = ::testing::AddGlobalTestEnvironment(new xtest::XServer);
