// A saved game loaded by game_load in a packed game: the input is the saved file.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string game = [] {
        std::vector<uint8_t> bytes = fuzz::PackGame("global.g = 1; game_load(\"fuzz.sav\")", "x += 1; if (keyboard_key == vk_left) room_goto_next()");
        return fuzz::WriteFile("loader.win", bytes.data(), bytes.size());
    }();
    const std::string save = fuzz::Folder() + "/home/TavelorinFuzz";
    const std::string mk = "mkdir -p '" + save + "'";
    if (std::system(mk.c_str()) != 0) return 0;
    if (FILE* f = std::fopen((save + "/fuzz.sav").c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    fuzz::Play(game, false, 3);
    return 0;
}
