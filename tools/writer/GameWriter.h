// The writer of game data files: tests build fixtures with it and the tavpack command builds
// a game file from a text description.
//
// A file is a list of chunks. Each chunk is written into its own ChunkBuilder; a field that
// must hold the absolute file offset of something (a record, a string's text, an instruction)
// is written as a fix-up naming a Label, and every label is resolved once all chunks are laid
// out. Strings live in one pool whose indices are stable (the string chunk's order), so
// bytecode, names and later chunk writers can refer to them before the layout is known.
//
// Adding a chunk: derive from ChunkSection, give it a tag, and write its data in Write(); the
// writer places it by the standard chunk order (or SetChunkOrder).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "writer/Assembler.h"
#include "writer/ByteBuffer.h"

namespace tavw {

class GameWriter;
using Label = int32_t;  // a position somewhere in the file, resolved at layout

class ChunkBuilder {
public:
    ChunkBuilder(GameWriter* writer, std::string tag) : writer_(writer), tag_(std::move(tag)) {}
    const std::string& Tag() const { return tag_; }
    ByteBuffer& Data() { return data_; }
    size_t Size() const { return data_.Size(); }

    void U8(uint8_t v) { data_.U8(v); }
    void U16(uint16_t v) { data_.U16(v); }
    void U32(uint32_t v) { data_.U32(v); }
    void I32(int32_t v) { data_.I32(v); }
    void F32(float v) { data_.F32(v); }
    void F64(double v) { data_.F64(v); }
    void Zeros(size_t n) { data_.Zeros(n); }
    void Raw(const void* p, size_t n) { data_.Raw(p, n); }

    // A u32 that becomes the absolute file offset of label (0 for a label < 0).
    void Offset(Label label);
    // A u32 that becomes the file offset of string index's text (the string record + 4).
    void StringOffset(int32_t stringIndex);
    // The same fix-ups at an earlier position of this chunk.
    void OffsetAt(size_t at, Label label);
    // A new label at the current end of the data, or at position at of this chunk.
    Label Here();
    Label At(size_t at);
    // Places an existing label at the current end.
    void Place(Label label);

    // A list: count, then one offset per record. Returns the labels the records must Place().
    std::vector<Label> List(size_t count);

private:
    friend class GameWriter;
    struct Fix {
        size_t at;
        Label label;
    };
    GameWriter* writer_;
    int32_t index_ = -1;  // position among the built chunks
    std::string tag_;
    ByteBuffer data_;
    std::vector<Fix> fixes_;
};

// One chunk kind. Build pass: sections of a lower pass are written first (the reference chunks
// patch the code chunk, and the string chunk is written last because every other chunk may
// still add strings).
class ChunkSection {
public:
    virtual ~ChunkSection() = default;
    virtual std::string Tag() const = 0;
    virtual int BuildPass() const { return 0; }
    // Writes the chunk's data; false (with *error) when the section's content is not valid.
    virtual bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) = 0;
    // Before any chunk is written: a section may settle what other chunks record of it.
    virtual void BeforeBuild(GameWriter&) {}
};

// General chunk fields. The layout is the format-8 one; a version below 8 keeps the room
// order at 36/40 as older files do.
struct GeneralInfo {
    std::string tag = "GEN8";
    uint8_t debug = 0;    // bit 0 clear: debug_mode is 1
    uint8_t version = 8;
    uint16_t unused2 = 0;
    std::optional<std::string> displayName = std::string("Tavelorin Game");
    std::optional<std::string> configName = std::string("Default");
    std::optional<std::string> gameName = std::string("TavelorinGame");
    // Raised at build time to the highest instance id a room stores, unless kept as given
    // (fixtures of files whose rooms store ids above it).
    int32_t lastInstanceId = 100000;
    bool lastInstanceIdAsGiven = false;
    int32_t lastTileId = 10000000;
    int32_t gameId = 0;
    int32_t width = 640;
    int32_t height = 480;
    uint32_t windowFlags = 0x20;
    std::vector<int32_t> roomOrder;
};

struct CodeInfo {
    std::string name;
    Asm code;
    int32_t nameString = -1;
    // Filled by the layout: the code entry's first bytecode word, relative to the CODE data.
    size_t dataPos = 0;
    // What the debug-information file holds for the entry: the source it was compiled from
    // and the debug pairs (byte offset in the entry, position in the source).
    std::optional<std::string> source;
    int32_t firstLine = 1;  // the line (from 1) the source's first line stands at
    std::vector<std::pair<int32_t, int32_t>> debugPairs;
};

class GameWriter {
public:
    GameWriter();
    ~GameWriter();
    GameWriter(const GameWriter&) = delete;
    GameWriter& operator=(const GameWriter&) = delete;

    // ---- strings: index = position in the string chunk
    int32_t String(const std::string& text);
    int32_t StringCount() const { return static_cast<int32_t>(strings_.size()); }
    const std::string& StringText(int32_t index) const { return strings_[static_cast<size_t>(index)]; }
    // During Build: the label the string chunk places at string index's text.
    Label StringLabel(int32_t index);

    // ---- the standard chunks
    GeneralInfo& General() { return general_; }
    void SetGeneralEnabled(bool on) { generalEnabled_ = on; }
    // Adds a code entry; its variable, function and string operands are resolved at Build.
    // Answers the entry's index.
    int32_t AddCode(const std::string& name, const Asm& code);
    CodeInfo& Code(int32_t index) { return code_[static_cast<size_t>(index)]; }
    int32_t CodeCount() const { return static_cast<int32_t>(code_.size()); }
    // The first code entry of that name, -1 when none (a lookup, not a walk: a description
    // names entries on any number of lines).
    int32_t FindCode(const std::string& name) const {
        const auto at = codeNames_.find(name);
        return at == codeNames_.end() ? -1 : at->second;
    }
    // A variable or function record with no references (or extra ones appear in use order).
    void DeclareVariable(const std::string& name);
    void DeclareFunction(const std::string& name);
    // Writes the chunks even when empty (a code chunk with no entries, ...).
    void ForceChunk(const std::string& tag);

    // ---- more chunks
    void AddSection(std::unique_ptr<ChunkSection> s);
    template <typename T>
    T& Section() {
        for (auto& s : sections_)
            if (auto* t = dynamic_cast<T*>(s.get())) return *t;
        auto* t = new T();
        sections_.emplace_back(t);
        return *t;
    }
    // The section of that kind when one was added, else null.
    template <typename T>
    const T* FindSection() const {
        for (auto& s : sections_)
            if (auto* t = dynamic_cast<const T*>(s.get())) return t;
        return nullptr;
    }
    template <typename T>
    T* FindSection() {
        return const_cast<T*>(static_cast<const GameWriter*>(this)->FindSection<T>());
    }
    // A chunk with exactly these bytes (hostile fixtures, unknown tags).
    void AddRawChunk(const std::string& tag, std::vector<uint8_t> bytes);
    // Emit order by tag; tags not in the list follow in the order they were added.
    void SetChunkOrder(std::vector<std::string> tags) { order_ = std::move(tags); }
    static const std::vector<std::string>& StandardOrder();

    // ---- layout
    Label NewLabel();
    // Lays out the file. False with *error when something cannot be written.
    bool Build(std::vector<uint8_t>* out, std::string* error);
    bool WriteFile(const std::string& path, std::string* error);

    // After Build: where a chunk's data and a code entry's bytecode ended up in the file.
    int64_t ChunkDataOffset(const std::string& tag) const;
    int64_t ChunkLength(const std::string& tag) const;
    int64_t CodeFileOffset(int32_t entry, uint32_t byteOffset = 0) const;

    // ---- where the records came from: per chunk tag, the description line that made each
    // record of the chunk's list (0: not known), and under index -1 the line of the section
    // that fills the chunk as a whole. The check that reads the game back names these lines.
    void SetRecordLine(const std::string& tag, int64_t index, int line);
    // The line of record index of the chunk, else the chunk's own line, else 0.
    int RecordLine(const std::string& tag, int64_t index) const;

    // Used by sections.
    ChunkBuilder* BuiltChunk(const std::string& tag);
    const std::vector<std::string>& DeclaredVariables() const { return declaredVars_; }
    const std::vector<std::string>& DeclaredFunctions() const { return declaredFuncs_; }
    bool IsForced(const std::string& tag) const;
    bool GeneralEnabled() const { return generalEnabled_; }

private:
    friend class ChunkBuilder;
    struct LabelInfo {
        int32_t chunk = -1;  // index into built_, -1 while unplaced
        size_t pos = 0;
    };
    std::vector<std::string> strings_;
    std::unordered_map<std::string, int32_t> stringIndex_;  // text -> its index in strings_
    std::vector<Label> stringLabels_;  // per string, this Build's label (-1: none yet)
    std::string pendingError_;
    GeneralInfo general_;
    bool generalEnabled_ = true;
    std::vector<CodeInfo> code_;
    std::unordered_map<std::string, int32_t> codeNames_;
    std::vector<std::string> declaredVars_, declaredFuncs_, forced_;
    std::vector<std::unique_ptr<ChunkSection>> sections_;
    std::vector<std::string> order_;
    std::map<std::string, std::pair<int, std::vector<int>>> recordLines_;  // tag -> chunk's line, records' lines
    std::vector<LabelInfo> labels_;
    std::vector<std::unique_ptr<ChunkBuilder>> built_;
    std::vector<uint64_t> builtOffset_;
    int32_t currentChunk_ = -1;
};

}  // namespace tavw
