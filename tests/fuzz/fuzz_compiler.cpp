// Script source compiled by the player at load and run on both executors: the source is the
// create event of the one instance of a packed game.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes = fuzz::PackGame(std::string(reinterpret_cast<const char*>(data), size));
    if (bytes.empty()) return 0;
    const std::string file = fuzz::WriteFile("compiled.win", bytes.data(), bytes.size());
    fuzz::Play(file, false, 2);
    fuzz::Play(file, true, 2);
    return 0;
}
