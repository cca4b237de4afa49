// Linked into every test program: the environment the tests run in, set before main so that
// a test program started by hand or by a plain ctest runs as `make test` runs it. Values the
// caller set are kept.
//
// Mesa's shader-cache thread can still be shutting down when the leak check stops the world at
// exit, which crashes the checker itself; the software rasteriser's worker threads are not
// needed; the tests play no sound.
#include <cstdlib>
#include <string>

// The leak checker's settings: the system libraries' allocations kept until exit are listed in
// lsan.supp (only their own frames). The check at exit walks every thread's dynamic
// thread-local blocks; those the GL driver makes can carry stale bounds that crash the checker
// itself now and then, so their bounds are not tracked.
#define TAV_LSAN_OPTIONS "suppressions=" TAV_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"

// Read by the leak checker of this program before main, however it was started; LSAN_OPTIONS
// still overrides any of these.
extern "C" const char* __lsan_default_options() { return TAV_LSAN_OPTIONS; }

namespace {

const bool g_set = [] {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The programs the tests start (the player, tavpack) read the same settings from their
    // environment; what the caller gave comes after, so that it wins.
    const char* given = std::getenv("LSAN_OPTIONS");
    std::string lsan = TAV_LSAN_OPTIONS;
    if (given && *given) lsan += std::string(":") + given;
    setenv("LSAN_OPTIONS", lsan.c_str(), 1);
    return true;
}();

}  // namespace
