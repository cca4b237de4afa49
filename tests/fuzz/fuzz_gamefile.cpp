// The game file through loading, preparation and a few frames; the last byte picks the
// executor.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::Play(fuzz::WriteFile("game.win", data, size - 1), data[size - 1] & 1);
    return 0;
}
