// The debug-information file beside a packed game, read at load and used by the errors of
// its code.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string game = [] {
        std::vector<uint8_t> bytes = fuzz::PackGame("a = 1; b = a + undefined_thing", "c = d");
        return fuzz::WriteFile("debugged.win", bytes.data(), bytes.size());
    }();
    fuzz::WriteFile("debugged.zndebug", data, size);
    fuzz::Play(game, false, 2);
    return 0;
}
