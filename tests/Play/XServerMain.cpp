// The X server of this test program: every player started by its tests opens its window there.
#include "tests/Play/PlaySupport.h"

static ::testing::Environment* const g_x = ::testing::AddGlobalTestEnvironment(new xtest::XServer);
