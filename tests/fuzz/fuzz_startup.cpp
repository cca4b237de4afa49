// The whole player on a game file: start-up, loading, preparation and a few frames of the
// game's own code; the last byte picks the executor. Slow (a window and a device per input),
// but the one target that plays what a damaged file makes of its code.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::Play(fuzz::WriteFile("game.win", data, size - 1), data[size - 1] & 1);
    return 0;
}
