// The X server of this test program: every player started by its tests opens its window there.
#include "tests/Play/PlaySupport.h"

TAV_X_LEAK_SUPPRESSIONS()

static ::testing::Environment* const g_x = ::testing::AddGlobalTestEnvironment(new xtest::XServer);
