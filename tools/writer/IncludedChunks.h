// Included-file and trigger records in the stream forms the player reads them in (written through
// the player's own stream), for tests of those forms.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writer/GameWriter.h"

namespace tavw {

class DescriptionParser;

struct IncludedFileDesc {
    int32_t version = 800;
    std::string name, origin;
    bool stored = true, present = true;
    std::string data;
    int32_t exportAction = 2;
    std::string folder;
    bool overwrite = false, freeAfterExport = true, removeAtEnd = true;
};

// One included file's record as the player's stream form (without the byte count).
std::vector<uint8_t> IncludedFileRecord(const IncludedFileDesc& f);

struct TriggerDesc {
    int32_t version = 800;
    std::string name, condition, constantName;
    int32_t moment = 1;
};

std::vector<uint8_t> TriggerRecord(const TriggerDesc& t);

}  // namespace tavw
