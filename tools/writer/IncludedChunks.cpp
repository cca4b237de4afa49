/*
 * Serializes one included file or one trigger into a byte vector by writing its fields in a fixed
 * order through a CStream.
 */
#include "writer/IncludedChunks.h"

#include <fstream>
#include <sstream>

#include "Files/Support/Support_Stream.h"
#include "writer/Description.h"

namespace tavw {

namespace {

// The write position serves as the length, so this must run right after the last write; a stream
// without a buffer gives an empty vector.
std::vector<uint8_t> Bytes(const CStream& s) {
    const uint8_t* p = s.GetBuffer();
    return p ? std::vector<uint8_t>(p, p + s.GetPosition()) : std::vector<uint8_t>();
}

}  // namespace

std::vector<uint8_t> IncludedFileRecord(const IncludedFileDesc& f) {
    CStream s(0);
    s.WriteInt(f.version);
    s.WriteString(f.name.c_str());
    s.WriteString(f.origin.c_str());
    s.WriteBool(f.stored);
    // The size is written even when the data itself is left out, which happens unless both stored
    // and present are set.
    s.WriteInt(static_cast<int32_t>(f.data.size()));
    s.WriteBool(f.present);
    if (f.stored && f.present) {
        CStream data(0);
        data.Write(f.data.data(), static_cast<int64_t>(f.data.size()));
        // Version 620 stores the data compressed; other versions store a second length and the
        // plain bytes.
        if (f.version == 620) {
            s.WriteCompressed(&data);
        } else {
            s.WriteInt(static_cast<int32_t>(f.data.size()));
            s.Write(f.data.data(), static_cast<int64_t>(f.data.size()));
        }
    }
    s.WriteInt(f.exportAction);
    s.WriteString(f.folder.c_str());
    s.WriteBool(f.overwrite);
    s.WriteBool(f.freeAfterExport);
    s.WriteBool(f.removeAtEnd);
    return Bytes(s);
}

std::vector<uint8_t> TriggerRecord(const TriggerDesc& t) {
    CStream s(0);
    s.WriteInt(t.version);
    s.WriteString(t.name.c_str());
    s.WriteString(t.condition.c_str());
    s.WriteInt(t.moment);
    s.WriteString(t.constantName.c_str());
    return Bytes(s);
}

}  // namespace tavw
