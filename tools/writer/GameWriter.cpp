/*
 * Collects strings, code entries and chunk sections, then lays them out as one binary file of
 * tagged chunks. Build runs each section's Write into its own ChunkBuilder in pass order: code
 * comes before the variable and function records that patch its operand words, and the string pool
 * follows them. No chunk knows its file position while it is written, so an offset field holds
 * zero plus a fix naming a label; once the emit order settles the positions, Build patches the
 * fixes and joins the chunks. Labels belong to a single Build, while string indices last as long
 * as the writer.
 */
#include "writer/GameWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "Files/Base/FileReplace.h"
#include "Files/Code/Bytecode.h"
#include "writer/PackFiles.h"

namespace tavw {

// ---------------------------------------------------------------- chunk builder

void ChunkBuilder::Offset(Label label) {
    // The position is taken before the placeholder is appended, so the fix points at the four
    // bytes Build will overwrite.
    fixes_.push_back({data_.Size(), label});
    data_.U32(0);
}

void ChunkBuilder::StringOffset(int32_t stringIndex) { Offset(writer_->StringLabel(stringIndex)); }

void ChunkBuilder::OffsetAt(size_t at, Label label) { fixes_.push_back({at, label}); }

Label ChunkBuilder::Here() { return At(data_.Size()); }

Label ChunkBuilder::At(size_t at) {
    Label l = writer_->NewLabel();
    // A label stores the chunk's index and a position inside it, not a file offset. Build must
    // therefore have set index_ before a section's Write runs.
    writer_->labels_[static_cast<size_t>(l)] = {index_, at};
    return l;
}

void ChunkBuilder::Place(Label label) {
    // A negative label is ignored here, which matches Offset, where it leaves the field at 0.
    if (label >= 0 && static_cast<size_t>(label) < writer_->labels_.size())
        writer_->labels_[static_cast<size_t>(label)] = {index_, data_.Size()};
}

// For count 2 this appends 12 bytes: the count and two offset fields. Each returned label has to
// be placed before the sections finish, or Build fails on the unresolved field.
std::vector<Label> ChunkBuilder::List(size_t count) {
    std::vector<Label> labels;
    U32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        labels.push_back(writer_->NewLabel());
        Offset(labels.back());
    }
    return labels;
}

// ---------------------------------------------------------------- standard sections

namespace {

class GeneralSection : public ChunkSection {
public:
    std::string Tag() const override { return "GEN8"; }
    bool Write(GameWriter& w, ChunkBuilder& c, std::string* error) override {
        const GeneralInfo& g = w.General();
        auto text = [&](const std::optional<std::string>& s) {
            // An absent text is stored as offset 0; an empty but present one still gets a pool
            // record and a real offset.
            if (s)
                c.StringOffset(w.String(*s));
            else
                c.U32(0);
        };
        c.U8(g.debug);
        c.U8(g.version);
        c.U16(g.unused2);
        text(g.displayName);
        text(g.configName);
        c.I32(g.lastInstanceId);
        c.I32(g.lastTileId);
        c.I32(g.gameId);
        // The fields so far take 24 bytes, so the 12 zeros put the room count at 36 and the first
        // room at 40.
        if (g.version < 8) {
            c.Zeros(12);
            c.I32(static_cast<int32_t>(g.roomOrder.size()));
            for (int32_t r : g.roomOrder) c.I32(r);
            return true;
        }
        // From byte 24, these zeros put the game name at 40 and the width at 60; the 28 zeros
        // after the window flags put the room count at 100 and the rooms from 104.
        c.Zeros(16);
        text(g.gameName);
        c.Zeros(16);
        c.I32(g.width);
        c.I32(g.height);
        c.U32(g.windowFlags);
        c.Zeros(28);
        c.I32(static_cast<int32_t>(g.roomOrder.size()));
        for (int32_t r : g.roomOrder) c.I32(r);
        (void)error;
        return true;
    }
};

class CodeSection : public ChunkSection {
public:
    std::string Tag() const override { return "CODE"; }
    bool Write(GameWriter& w, ChunkBuilder& c, std::string* error) override {
        std::vector<Label> records = c.List(static_cast<size_t>(w.CodeCount()));
        for (int32_t i = 0; i < w.CodeCount(); ++i) {
            CodeInfo& e = w.Code(i);
            c.Place(records[static_cast<size_t>(i)]);
            c.StringOffset(w.String(e.name));
            const std::vector<uint32_t>& words = e.code.Words();
            // The length is in bytes: three words are stored as 12.
            c.U32(static_cast<uint32_t>(words.size() * 4));
            // Must be noted before the words are appended: RefSection adds it to each reference's
            // offset to find the operand to patch, and CodeFileOffset uses it after the build.
            e.dataPos = c.Size();
            for (uint32_t word : words) c.U32(word);
        }
        (void)error;
        return true;
    }
};

// Variable and function chunks: one 12-byte record per name; every use of the name is linked
// into a chain through the operand words, each holding the distance to the next use.
class RefSection : public ChunkSection {
public:
    explicit RefSection(bool vars) : vars_(vars) {}
    std::string Tag() const override { return vars_ ? "VARI" : "FUNC"; }
    // Has to follow the code chunk, because Write reads the dataPos values set there and patches
    // that chunk's bytes.
    int BuildPass() const override { return 1; }
    bool Write(GameWriter& w, ChunkBuilder& c, std::string* error) override {
        std::vector<std::string> names;
        std::map<std::string, std::vector<size_t>> uses;
        ChunkBuilder* code = w.BuiltChunk("CODE");
        for (int32_t i = 0; i < w.CodeCount(); ++i) {
            CodeInfo& e = w.Code(i);
            const auto& refs = vars_ ? e.code.Variables() : e.code.Functions();
            for (const Asm::Reference& r : refs) {
                // The lookup comes before uses[r.name], which would create the entry. Names thus
                // keep the order of their first use, which is also the record order.
                if (!uses.count(r.name)) names.push_back(r.name);
                uses[r.name].push_back(e.dataPos + r.offset);
            }
        }
        // Declared names that no code uses follow the used ones and get a record with count 0 and
        // offset 0.
        for (const std::string& n : vars_ ? w.DeclaredVariables() : w.DeclaredFunctions())
            if (!uses.count(n)) {
                names.push_back(n);
                // Creates an empty list of uses, so the name counts as seen if it comes up again.
                uses[n];
            }
        for (const std::string& n : names) {
            const std::vector<size_t>& pos = uses[n];
            if (!pos.empty() && !code) {
                *error = "references without a code chunk";
                return false;
            }
            for (size_t k = 0; k < pos.size(); ++k) {
                // Uses at 20, 52 and 60 get the distances 32, 8 and 0; the last use has no
                // successor and the record's count tells where the chain ends.
                int64_t d = k + 1 < pos.size() ? static_cast<int64_t>(pos[k + 1]) - static_cast<int64_t>(pos[k]) : 0;
                // A use is recorded at its instruction word; the operand to patch is the word
                // after it.
                size_t at = pos[k] + 4;
                uint32_t old = code->Data().ReadU32(at);
                uint32_t word;
                if (vars_) {
                    // The distance shares its word with other bits, so one outside this range is
                    // refused rather than cut by the mask.
                    if (d < -(1 << 28) || d >= (1 << 28)) {
                        *error = "variable references of " + n + " lie too far apart";
                        return false;
                    }
                    // Only the masked bits take the distance; the bits the assembler put outside
                    // the mask survive. A function operand below is replaced whole.
                    word = (old & ~Bc::kVarIdMask) | (static_cast<uint32_t>(d) & Bc::kVarIdMask);
                } else {
                    word = static_cast<uint32_t>(static_cast<int32_t>(d));
                }
                code->Data().PatchU32(at, word);
            }
            c.StringOffset(w.String(n));
            c.I32(static_cast<int32_t>(pos.size()));
            if (pos.empty())
                c.U32(0);
            else
                c.Offset(code->At(pos[0]));
        }
        return true;
    }

private:
    bool vars_;
};

class StringSection : public ChunkSection {
public:
    std::string Tag() const override { return "STRG"; }
    // Earlier sections call String() while they write, so the pool must be complete before its
    // count is written here.
    int BuildPass() const override { return 2; }
    bool Write(GameWriter& w, ChunkBuilder& c, std::string* error) override {
        std::vector<Label> records = c.List(static_cast<size_t>(w.StringCount()));
        for (int32_t i = 0; i < w.StringCount(); ++i) {
            const std::string& s = w.StringText(i);
            c.Place(records[static_cast<size_t>(i)]);
            c.U32(static_cast<uint32_t>(s.size()));
            // Placed after the length, so string offsets lead to the first character and not to
            // the record. "Hi" takes 7 bytes: a length of 2, two characters and a zero the length
            // leaves out.
            c.Place(w.StringLabel(i));
            c.Raw(s.data(), s.size());
            c.U8(0);
        }
        (void)error;
        return true;
    }
};

class RawSection : public ChunkSection {
public:
    RawSection(std::string tag, std::vector<uint8_t> bytes) : tag_(std::move(tag)), bytes_(std::move(bytes)) {}
    std::string Tag() const override { return tag_; }
    bool Write(GameWriter&, ChunkBuilder& c, std::string*) override {
        c.Raw(bytes_.data(), bytes_.size());
        return true;
    }

private:
    std::string tag_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

// ---------------------------------------------------------------- writer

GameWriter::GameWriter() = default;
GameWriter::~GameWriter() = default;

// Governs only where chunks stand in the file; the order in which they are written comes from the
// build passes.
const std::vector<std::string>& GameWriter::StandardOrder() {
    static const std::vector<std::string> k = {"GEN8", "GEN7", "GENL", "OPTN", "EXTN", "SOND", "AUDO",
                                               "SPRT", "BGND", "PATH", "SCPT", "FONT", "TMLN", "OBJT",
                                               "ROOM", "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG",
                                               "TXTR"};
    return k;
}

int32_t GameWriter::String(const std::string& text) {
    const int32_t next = static_cast<int32_t>(strings_.size());
    // Finds or inserts in one step: adding "a", "b", "a" answers 0, 1, 0. Nothing is removed from
    // the pool, so an index given out stays valid.
    auto [at, added] = stringIndex_.try_emplace(text, next);
    if (!added) return at->second;
    strings_.push_back(text);
    // Kept parallel to strings_, since StringLabel checks the index against strings_ but reads
    // this vector.
    stringLabels_.push_back(-1);
    return next;
}

// The label is made on first request and shared by later ones, so fields may refer to a string
// before its text is placed. An index outside the pool gives -1, which Offset turns into a 0
// field.
Label GameWriter::StringLabel(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= strings_.size()) return -1;
    Label& l = stringLabels_[static_cast<size_t>(index)];
    if (l < 0) l = NewLabel();
    return l;
}

int32_t GameWriter::AddCode(const std::string& name, const Asm& code) {
    CodeInfo e;
    e.name = name;
    e.code = code;
    std::string err;
    // A failed Finish doesn't stop the call: the entry is still added, and the first such error is
    // kept for Build to report.
    if (!e.code.Finish(&err) && pendingError_.empty()) pendingError_ = "code " + name + ": " + err;
    // String operands become indices of the pool now: they are stable from here on.
    for (const Asm::StringUse& s : e.code.Strings()) {
        // Byte offset to word index, plus one for the operand after the instruction: offset 8 is
        // word 2, so the string index goes into word 3.
        size_t at = s.offset / 4 + 1;
        if (at < e.code.Words().size()) e.code.Words()[at] = static_cast<uint32_t>(String(s.text));
    }
    e.nameString = String(name);
    code_.push_back(std::move(e));
    // emplace leaves an existing name alone, so with duplicate names FindCode answers the first
    // entry, while the caller gets the index of the one just added.
    codeNames_.emplace(name, static_cast<int32_t>(code_.size() - 1));
    return static_cast<int32_t>(code_.size() - 1);
}

void GameWriter::DeclareVariable(const std::string& name) {
    if (std::find(declaredVars_.begin(), declaredVars_.end(), name) == declaredVars_.end()) declaredVars_.push_back(name);
}
void GameWriter::DeclareFunction(const std::string& name) {
    if (std::find(declaredFuncs_.begin(), declaredFuncs_.end(), name) == declaredFuncs_.end()) declaredFuncs_.push_back(name);
}
void GameWriter::ForceChunk(const std::string& tag) { forced_.push_back(tag); }
bool GameWriter::IsForced(const std::string& tag) const {
    return std::find(forced_.begin(), forced_.end(), tag) != forced_.end();
}

void GameWriter::AddSection(std::unique_ptr<ChunkSection> s) { sections_.push_back(std::move(s)); }

void GameWriter::AddRawChunk(const std::string& tag, std::vector<uint8_t> bytes) {
    sections_.push_back(std::make_unique<RawSection>(tag, std::move(bytes)));
}

Label GameWriter::NewLabel() {
    // Starts out unplaced, with chunk -1; a field that still names such a label at layout makes
    // Build fail.
    labels_.push_back({});
    return static_cast<Label>(labels_.size() - 1);
}

void GameWriter::SetRecordLine(const std::string& tag, int64_t index, int line) {
    auto& [chunkLine, lines] = recordLines_[tag];
    if (index < 0) {
        // For the chunk as a whole the first line given wins, whereas a record's line is
        // overwritten by a later call.
        if (chunkLine == 0) chunkLine = line;
        return;
    }
    // Records may arrive in any order: setting index 3 on an empty list makes four slots, with 0
    // (not known) in the first three.
    if (static_cast<uint64_t>(index) >= lines.size()) lines.resize(static_cast<size_t>(index) + 1, 0);
    lines[static_cast<size_t>(index)] = line;
}

int GameWriter::RecordLine(const std::string& tag, int64_t index) const {
    auto at = recordLines_.find(tag);
    if (at == recordLines_.end()) return 0;
    const auto& [chunkLine, lines] = at->second;
    if (index >= 0 && static_cast<uint64_t>(index) < lines.size() && lines[static_cast<size_t>(index)] > 0)
        return lines[static_cast<size_t>(index)];
    return chunkLine;
}

// During a build this finds only chunks whose writing has begun. The pointer stays good as more
// are added, because built_ holds each builder through a unique_ptr.
ChunkBuilder* GameWriter::BuiltChunk(const std::string& tag) {
    for (auto& c : built_)
        if (c->Tag() == tag) return c.get();
    return nullptr;
}

bool GameWriter::Build(std::vector<uint8_t>* out, std::string* error) {
    std::string localError;
    if (!error) error = &localError;
    out->clear();
    // Nothing clears this error, so a writer that was given a bad code entry fails on every Build.
    if (!pendingError_.empty()) {
        *error = pendingError_;
        return false;
    }
    // Runs before the code and name lists are examined below, so what a section adds to them here
    // is counted. Labels made this early would be lost to the reset that follows.
    for (auto& s : sections_) s->BeforeBuild(*this);
    // Labels from an earlier Build point into chunks about to be dropped, so a repeated Build
    // starts over; the strings and their indices remain.
    labels_.clear();
    std::fill(stringLabels_.begin(), stringLabels_.end(), -1);
    built_.clear();
    builtOffset_.clear();

    // The standard chunks, then the added ones; each decides whether it has anything to write.
    GeneralSection general;
    CodeSection code;
    RefSection vari(true), func(false);
    StringSection strg;
    struct Item {
        ChunkSection* s;
        std::string tag;
        size_t added;
    };
    std::vector<Item> items;
    if (generalEnabled_) items.push_back({&general, general_.tag, items.size()});
    bool anyVars = !declaredVars_.empty(), anyFuncs = !declaredFuncs_.empty();
    for (const CodeInfo& e : code_) {
        anyVars = anyVars || !e.code.Variables().empty();
        anyFuncs = anyFuncs || !e.code.Functions().empty();
    }
    if (!code_.empty() || IsForced("CODE")) items.push_back({&code, "CODE", items.size()});
    if (anyVars || IsForced("VARI")) items.push_back({&vari, "VARI", items.size()});
    if (anyFuncs || IsForced("FUNC")) items.push_back({&func, "FUNC", items.size()});
    for (auto& s : sections_) items.push_back({s.get(), s->Tag(), items.size()});
    // The string chunk is decided last: every other chunk may add strings while it is written.
    bool wantStrings = true;
    // Added last, so the stable sort also puts it behind any section that shares its pass.
    items.push_back({&strg, "STRG", items.size()});

    std::vector<Item> buildOrder = items;
    std::stable_sort(buildOrder.begin(), buildOrder.end(),
                     [](const Item& a, const Item& b) { return a.s->BuildPass() < b.s->BuildPass(); });
    // Maps an item to its chunk in built_; -1 marks one that was skipped, which the emit loops
    // pass over.
    std::vector<int32_t> builtOfItem(items.size(), -1);
    for (const Item& it : buildOrder) {
        if (it.s == &strg) wantStrings = !strings_.empty() || IsForced("STRG");
        if (it.s == &strg && !wantStrings) continue;
        auto chunk = std::make_unique<ChunkBuilder>(this, it.tag);
        // Set before Write, since the labels made there record this index; the chunk also joins
        // built_ first so that BuiltChunk can find it.
        chunk->index_ = static_cast<int32_t>(built_.size());
        builtOfItem[it.added] = chunk->index_;
        built_.push_back(std::move(chunk));
        if (!it.s->Write(*this, *built_.back(), error)) return false;
    }

    // Emit order: the order list first, then whatever it does not name, as added.
    const std::vector<std::string>& order = order_.empty() ? StandardOrder() : order_;
    std::vector<int32_t> emit;
    // Keeps a chunk from being emitted twice when the order list repeats a tag. Several chunks
    // with one tag all go to that tag's place, in the order they were added.
    std::vector<bool> taken(items.size(), false);
    for (const std::string& tag : order)
        for (size_t i = 0; i < items.size(); ++i)
            if (!taken[i] && items[i].tag == tag && builtOfItem[i] >= 0) {
                emit.push_back(builtOfItem[i]);
                taken[i] = true;
            }
    for (size_t i = 0; i < items.size(); ++i)
        if (!taken[i] && builtOfItem[i] >= 0) emit.push_back(builtOfItem[i]);

    builtOffset_.assign(built_.size(), 0);
    // Starts behind the FORM tag and size. A first chunk of 20 bytes has its data at 16; the next
    // header then stands at 36 and its data at 44.
    uint64_t pos = 8;
    for (int32_t idx : emit) {
        builtOffset_[static_cast<size_t>(idx)] = pos + 8;
        pos += 8 + built_[static_cast<size_t>(idx)]->Size();
    }
    // The size field is 32 bits wide and counts everything after the 8-byte file header.
    if (pos - 8 > UINT32_MAX) {
        *error = "the file is too large";
        return false;
    }
    for (auto& c : built_)
        for (const ChunkBuilder::Fix& f : c->fixes_) {
            uint64_t value = 0;
            if (f.label >= 0) {
                const LabelInfo& l = labels_[static_cast<size_t>(f.label)];
                if (l.chunk < 0) {
                    *error = "a field of chunk " + c->Tag() + " names something that was not written";
                    return false;
                }
                // Position 12 in a chunk whose data starts at 44 becomes 56. A negative label
                // skips this and leaves 0.
                value = builtOffset_[static_cast<size_t>(l.chunk)] + l.pos;
            }
            c->Data().PatchU32(f.at, static_cast<uint32_t>(value));
        }

    ByteBuffer file;
    file.Raw("FORM", 4);
    file.U32(static_cast<uint32_t>(pos - 8));
    for (int32_t idx : emit) {
        ChunkBuilder& c = *built_[static_cast<size_t>(idx)];
        // A short tag is padded with spaces and a long one cut to four characters, so the header
        // keeps its 8 bytes.
        char tag[4] = {' ', ' ', ' ', ' '};
        std::copy_n(c.Tag().data(), std::min<size_t>(4, c.Tag().size()), tag);
        file.Raw(tag, 4);
        file.U32(static_cast<uint32_t>(c.Size()));
        file.Raw(c.Data().Bytes().data(), c.Size());
    }
    *out = std::move(file.Bytes());
    return true;
}

bool GameWriter::WriteFile(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    // The whole image is built in memory first, so invalid content never reaches the existing
    // file.
    if (!Build(&bytes, error)) return false;
    // Written whole or not at all: a failed or killed write leaves the old file, never a cut one.
    errno = 0;
    if (FileReplace_WriteWhole(path.c_str(), bytes.data(), bytes.size())) return true;
    if (error) *error = PackFiles_CannotWrite(path, errno);
    return false;
}

// Needs a completed Build, since the offsets are filled in only at layout. With several chunks of
// one tag, the one written first is answered.
int64_t GameWriter::ChunkDataOffset(const std::string& tag) const {
    for (size_t i = 0; i < built_.size(); ++i)
        if (built_[i]->Tag() == tag) return static_cast<int64_t>(builtOffset_[i]);
    return -1;
}

int64_t GameWriter::ChunkLength(const std::string& tag) const {
    for (const auto& c : built_)
        if (c->Tag() == tag) return static_cast<int64_t>(c->Size());
    return -1;
}

int64_t GameWriter::CodeFileOffset(int32_t entry, uint32_t byteOffset) const {
    int64_t base = ChunkDataOffset("CODE");
    if (base < 0 || entry < 0 || static_cast<size_t>(entry) >= code_.size()) return -1;
    // With a single entry, dataPos is 16: count, record offset, name and length take four bytes
    // each. If the chunk's data starts at 100, byte 8 of the code is at 124.
    return base + static_cast<int64_t>(code_[static_cast<size_t>(entry)].dataPos) + byteOffset;
}

}  // namespace tavw
