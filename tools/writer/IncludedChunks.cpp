#include "writer/IncludedChunks.h"

#include <fstream>
#include <sstream>

#include "Files/Support/Support_Stream.h"
#include "writer/Description.h"

namespace tavw {

namespace {

std::vector<uint8_t> Bytes(const CStream& s) {
    const uint8_t* p = s.GetBuffer();
    return p ? std::vector<uint8_t>(p, p + s.GetPosition()) : std::vector<uint8_t>();
}

// A list whose records are byte counts followed by the bytes.
void WriteRecords(ChunkBuilder& c, const std::vector<std::vector<uint8_t>>& records) {
    std::vector<Label> labels = c.List(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        c.Place(labels[i]);
        c.U32(static_cast<uint32_t>(records[i].size()));
        if (!records[i].empty()) c.Raw(records[i].data(), records[i].size());
    }
}

bool Flag(const std::string& value, bool* out) {
    int64_t v = 0;
    if (!Description_Int(value, &v)) return false;
    *out = v != 0;
    return true;
}

}  // namespace

std::vector<uint8_t> IncludedFileRecord(const IncludedFileDesc& f) {
    CStream s(0);
    s.WriteInt(f.version);
    s.WriteString(f.name.c_str());
    s.WriteString(f.origin.c_str());
    s.WriteBool(f.stored);
    s.WriteInt(static_cast<int32_t>(f.data.size()));
    s.WriteBool(f.present);
    if (f.stored && f.present) {
        CStream data(0);
        data.Write(f.data.data(), static_cast<int64_t>(f.data.size()));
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

bool IncludedFileSection::Write(GameWriter&, ChunkBuilder& c, std::string*) {
    std::vector<std::vector<uint8_t>> records;
    for (const IncludedFileDesc& f : files) records.push_back(IncludedFileRecord(f));
    WriteRecords(c, records);
    return true;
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

bool TriggerSection::Write(GameWriter&, ChunkBuilder& c, std::string*) {
    std::vector<std::vector<uint8_t>> records;
    for (const TriggerDesc& t : triggers) records.push_back(TriggerRecord(t));
    WriteRecords(c, records);
    return true;
}

void RegisterIncludedSections(DescriptionParser& p) {
    p.Register("included", [](GameWriter& w, const DescriptionSection& s, std::string* error) {
        IncludedFileDesc f;
        f.name = s.argument;
        for (const DescriptionLine& l : s.lines) {
            std::string key, value;
            if (!Description_KeyValueLine(l, &key, &value, error)) return false;
            int64_t v = 0;
            bool ok = true;
            if (key == "data") ok = Description_Text(value, &f.data);
            else if (key == "file") {
                std::string name;
                const size_t slash = s.file.find_last_of('/');
                ok = Description_Text(value, &name);
                std::ifstream in((slash == std::string::npos ? std::string() : s.file.substr(0, slash + 1)) + name,
                                 std::ios::binary);
                std::stringstream bytes;
                bytes << in.rdbuf();
                f.data = bytes.str();
                ok = ok && in.good();
            } else if (key == "origin") ok = Description_Text(value, &f.origin);
            else if (key == "folder") ok = Description_Text(value, &f.folder);
            else if (key == "version" || key == "export") {
                ok = Description_Int(value, &v);
                (key == "version" ? f.version : f.exportAction) = static_cast<int32_t>(v);
            } else if (key == "overwrite") ok = Flag(value, &f.overwrite);
            else if (key == "free") ok = Flag(value, &f.freeAfterExport);
            else if (key == "remove") ok = Flag(value, &f.removeAtEnd);
            else if (key == "stored") ok = Flag(value, &f.stored);
            else if (key == "present") ok = Flag(value, &f.present);
            else return *error = Description_LineError(l, "unknown key " + key), false;
            if (!ok) return *error = Description_LineError(l, "bad value for " + key), false;
        }
        w.Section<IncludedFileSection>().files.push_back(f);
        return true;
    });
    p.Register("trigger", [](GameWriter& w, const DescriptionSection& s, std::string* error) {
        TriggerDesc t;
        t.name = s.argument;
        for (const DescriptionLine& l : s.lines) {
            std::string key, value;
            if (!Description_KeyValueLine(l, &key, &value, error)) return false;
            int64_t v = 0;
            bool ok = true;
            if (key == "condition") ok = Description_Text(value, &t.condition);
            else if (key == "constant") ok = Description_Text(value, &t.constantName);
            else if (key == "moment" || key == "version") {
                ok = Description_Int(value, &v);
                (key == "moment" ? t.moment : t.version) = static_cast<int32_t>(v);
            } else return *error = Description_LineError(l, "unknown key " + key), false;
            if (!ok) return *error = Description_LineError(l, "bad value for " + key), false;
        }
        w.Section<TriggerSection>().triggers.push_back(t);
        return true;
    });
}

}  // namespace tavw
