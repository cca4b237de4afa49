// The X server of this test program: every player started by its tests opens its window there.
#include "tests/Play/PlaySupport.h"

extern "C" const char* __lsan_default_suppressions() { return xtest::kDisplayLibraryLeaks; }

static ::testing::Environment* const g_x = ::testing::AddGlobalTestEnvironment(new xtest::XServer);
