// Playback records read by one kept game, a record a step as -playback reads them, while the
// game reads the keys, the buttons, the pointer and the typed text.
#include "FuzzSupport.h"
#include "Files/IO/IO_Main.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::vector<uint8_t> bytes = fuzz::PackGame(
        "", "if (keyboard_key == vk_left) x -= 1; if (mouse_button == mb_left) y = mouse_y; z = keyboard_string");
    fuzz::KeepPlayer(fuzz::WriteFile("played.win", bytes.data(), bytes.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t records = std::min<size_t>(4, size / kIO_RecordSize + 1);
    const std::string record = fuzz::WriteFile("fuzz.rec", data, std::min(size, records * kIO_RecordSize));
    fuzz::Console().clear();
    Code_Error_Reset();
    Code_Error_SetShowMessages(false);
    IO_SetRecordPlayback(false, true, record.c_str());
    IO_Init();
    // Each latch reads one record, as a step's input latch does; the last one's keys, buttons
    // and text then go through a whole step (which finds the end of the file).
    for (size_t r = 0; r < records; ++r) {
        IO_StartStep();
        IO_GetKeyboardString();
    }
    fuzz::Step(false);
    IO_Finish();
    fuzz::DropMessages();
    return 0;
}
