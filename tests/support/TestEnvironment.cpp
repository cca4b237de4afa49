// Linked into every test program: the environment the tests run in, set before main so that
// a test program started by hand or by a plain ctest runs as `make test` runs it. Values the
// caller set are kept.
//
// Mesa's shader-cache thread can still be shutting down when the leak check stops the world at
// exit, which crashes the checker itself; the software rasteriser's worker threads are not
// needed; the tests play no sound.
#include <cstdlib>

namespace {

const bool g_set = [] {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

}  // namespace
