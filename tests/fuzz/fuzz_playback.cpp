// A playback record (-playback) driving a packed game that reads keys and the mouse.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string game = [] {
        std::vector<uint8_t> bytes = fuzz::PackGame(
            "", "if (keyboard_key == vk_left) x -= 1; if (mouse_button == mb_left) y = mouse_y; z = keyboard_string");
        return fuzz::WriteFile("played.win", bytes.data(), bytes.size());
    }();
    const std::string record = fuzz::WriteFile("fuzz.rec", data, size);
    fuzz::Play(game, false, 4, {"-playback", record});
    return 0;
}
