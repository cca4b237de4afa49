// The check every pack ends with: the game just built is read back with the player's own
// loader (the header pre-scan, every chunk reader, the texture pages and the room order, as
// start-up runs them, without a window or sound), so that no game the player would refuse
// leaves the writer as a success. A refusal is named by the description line that made the
// refused record, with the loader's own reason.
//
// Which line made which record is kept as the description is read: the parser counts every
// chunk's records before a section's handler runs, and the records the handler added are the
// section's.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "writer/GameWriter.h"

namespace tavw {

struct DescriptionSection;

// The number of records each chunk has so far.
using RecordCounts = std::vector<std::pair<std::string, size_t>>;
RecordCounts LoadBack_CountRecords(const GameWriter& w);
// Gives the records added since before to section s: each its own line in a section whose
// lines each make one record, the header's line otherwise; a chunk the section fills as a
// whole (the general chunk, the options) gets the header's line.
void LoadBack_NoteSection(GameWriter& w, const RecordCounts& before, const DescriptionSection& s);

// Reads game back as the player loads it. False when the player would refuse it, with *error
// "FILE:LINE: the player refuses the game: REASON (record N of the TAG chunk)" (without
// ":LINE" when no line of the description made the record).
bool LoadBack_Check(const std::vector<uint8_t>& game, const GameWriter& w, const std::string& description,
                    std::string* error);

}  // namespace tavw
