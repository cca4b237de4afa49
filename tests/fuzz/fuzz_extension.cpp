// The extension chunk of a game file: packages, their files, functions and constants. The input
// is a game file; its EXTN chunk is what the loader would hand over (the whole input when it has
// none, so that bare chunks fuzz too).
#include <cstring>

#include "Files/DataFile/FileView.h"
#include "Files/Extension/Extension_Main.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FileView file(data, size);
    FileView chunk = file.Window(0, size);
    // Offsets in the chunk count from the start of the file, as in the loader.
    for (uint64_t at = 8; at + 8 <= size;) {
        uint32_t length = 0;
        std::memcpy(&length, data + at + 4, 4);
        if (at + 8 + length > size) break;
        if (std::memcmp(data + at, "EXTN", 4) == 0) {
            chunk = file.Window(at + 8, length);
            break;
        }
        at += 8 + uint64_t(length);
    }
    Extension_Load(chunk);
    Extension_FreeAll();
    return 0;
}
