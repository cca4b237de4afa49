// The included-file chunk ("DAFL") and the trigger chunk ("TRIG") of the game file writer. Both
// are lists of records, each a u32 byte count and then one file or trigger in the stream form
// the player reads them in (written through the player's own stream).
//
// Description sections:
//   [included NAME]   key = value: data = "text" (or file = PATH beside the description),
//                     version (620 zlib contents, 800 plain), export (0..3), folder, origin,
//                     overwrite, free, remove, stored, present (0 or 1)
//   [trigger NAME]    key = value: condition = "code", moment, constant = NAME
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

class IncludedFileSection : public ChunkSection {
public:
    std::string Tag() const override { return "DAFL"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    std::vector<IncludedFileDesc> files;
};

struct TriggerDesc {
    int32_t version = 800;
    std::string name, condition, constantName;
    int32_t moment = 1;
};

std::vector<uint8_t> TriggerRecord(const TriggerDesc& t);

class TriggerSection : public ChunkSection {
public:
    std::string Tag() const override { return "TRIG"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    std::vector<TriggerDesc> triggers;
};

void RegisterIncludedSections(DescriptionParser& p);

}  // namespace tavw
