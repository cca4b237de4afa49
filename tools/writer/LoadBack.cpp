/*
 * Links built records to the description lines that made them, and reads the finished game back
 * through the player's loader. Record counts taken before and after a section's handler give the
 * index range that section added, and the writer stores a line for each index in it. When the
 * loader refuses the game, the chunk and record it names are looked up in those stored lines to
 * build the message. The loader works on global state, so the check swaps in its own console and
 * puts back the console and the bytecode mode before it returns.
 */
#include "writer/LoadBack.h"

#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Win32/TavelorinM.h"
#include "writer/Description.h"
#include "writer/ExtensionChunk.h"
#include "writer/GameChunksWriter.h"
#include "writer/ObjectRoomWriter.h"
#include "writer/ResourceChunks.h"
#include "writer/ScriptCode.h"
#include "writer/SoundChunks.h"
#include "writer/TextureChunks.h"

namespace tavw {

namespace {

// A section the writer does not have counts as 0 records, so counting needs no section to exist.
template <typename Section, typename List>
size_t SizeOf(const GameWriter& w, List Section::*list) {
    const Section* s = w.FindSection<Section>();
    return s ? (s->*list).size() : 0;
}

// The lowest byte is the first letter: 0x544A424F gives 4F, 42, 4A, 54, which reads "OBJT".
std::string TagText(uint32_t tag) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((tag >> (8 * i)) & 0xFF);
    return s;
}

}  // namespace

// The order of this list is fixed, and LoadBack_NoteSection relies on it: it pairs two results by
// position, not by tag.
RecordCounts LoadBack_CountRecords(const GameWriter& w) {
    return {
        {"OBJT", SizeOf(w, &ObjectSection::objects)},
        {"ROOM", SizeOf(w, &RoomSection::rooms)},
        {"SPRT", SizeOf(w, &SpriteSection::sprites)},
        {"BGND", SizeOf(w, &BackgroundSection::backgrounds)},
        {"FONT", SizeOf(w, &FontSection::fonts)},
        {"PATH", SizeOf(w, &PathSection::paths)},
        {"SOND", SizeOf(w, &SoundSection::sounds)},
        {"AUDO", SizeOf(w, &WaveSection::waves)},
        {"TXTR", SizeOf(w, &TexturePagesSection::pages)},
        {"TPAG", SizeOf(w, &TexturePageItemsSection::items)},
        {"SCPT", SizeOf(w, &ScriptSection::scripts)},
        {"TMLN", SizeOf(w, &TimeLineSection::lines)},
        {"EXTN", SizeOf(w, &ExtensionSection::packages)},
        {"CODE", static_cast<size_t>(w.CodeCount())},
        {"STRG", static_cast<size_t>(w.StringCount())},
    };
}

void LoadBack_NoteSection(GameWriter& w, const RecordCounts& before, const DescriptionSection& s) {
    const RecordCounts after = LoadBack_CountRecords(w);
    // Sections whose every line makes one record of the chunk.
    const bool recordPerLine = s.kind == "entries" || s.kind == "strings";
    // With 3 objects before and 4 after, only index 3 is given a line; a chunk that did not grow
    // is passed over.
    for (size_t k = 0; k < after.size(); ++k) {
        const size_t from = before[k].second, to = after[k].second;
        // Lines and records are paired only when their numbers agree, which also keeps the index
        // into s.lines in range. Five lines that take STRG from 10 to 15 give record 12 the line
        // of s.lines[2]; if only four records came, all four get the header's line.
        const bool perLine = recordPerLine && to - from == s.lines.size();
        for (size_t i = from; i < to; ++i)
            w.SetRecordLine(after[k].first, static_cast<int64_t>(i), perLine ? s.lines[i - from].number : s.line);
    }
    // The chunks a section fills as a whole.
    if (s.kind == "general") w.SetRecordLine(w.General().tag, -1, s.line);
    // Record -1 stands for the chunk as a whole.
    if (s.kind == "options") w.SetRecordLine("OPTN", -1, s.line);
    if (s.kind == "font_codes") w.SetRecordLine("FONT", -1, s.line);
    if (s.kind == "variables") w.SetRecordLine("VARI", -1, s.line);
    if (s.kind == "functions") w.SetRecordLine("FUNC", -1, s.line);
}

bool LoadBack_Check(const std::vector<uint8_t>& game, const GameWriter& w, const std::string& description,
                    std::string* error) {
    // The registry the player's start-up makes (the pre-scan then does not make it again), and
    // the finders its loaders use (scripts and package functions named by the function chunk).
    ScriptCode_Prepare();
    // A static initialiser runs once in the process, so checking many games installs the finders a
    // single time.
    static const bool installed = (Game_Install(), true);
    (void)installed;
    const bool bytecodeMode = Code_IsBytecodeMode();
    const int32_t texturesBefore = GR_Texture_Count();
    // The loader's trace is no output of the writer's.
    tagIConsole* const console = g_pConsole;
    TErrStreamConsole quiet;
    // quiet lives on this stack frame, so the global pointer has to be put back before the
    // function returns.
    g_pConsole = &quiet;
    bool loaded = false;
    if (g_GameFile.AdoptCopy(game.data(), game.size())) {
        g_GameFile.functionsRegistered = true;
        // The chunk readers run only after the pre-scan has accepted the file.
        loaded = PreScanChunks(g_GameFile.block, g_GameFile.size) && LoadGameData();
    } else {
        GameFile_Refuse("the game cannot be held in memory");
    }
    // Reason, chunk and record are copied out before FreeLoadedGame empties what loading filled.
    const std::string reason = g_GameFile.reason.empty() ? std::string("the file cannot be read") : g_GameFile.reason;
    const uint32_t chunk = g_GameFile.refusedChunk;
    const int64_t record = g_GameFile.refusedRecord;
    // What loading filled is emptied, so that the writer (and a test that packs many games in
    // one process) finds the state it had.
    FreeLoadedGame(texturesBefore);
    Code_Error_ClearPending();
    g_pConsole = console;
    Code_SetBytecodeMode(bytecodeMode);
    if (loaded) return true;
    // Chunk 0 means the refusal names no chunk: the tag stays empty, no line is looked up, and the
    // message carries the reason alone.
    const std::string tag = chunk ? TagText(chunk) : std::string();
    const int line = chunk ? w.RecordLine(tag, record) : 0;
    std::string where;
    if (!tag.empty() && record >= 0)
        where = " (record " + std::to_string(record) + " of the " + tag + " chunk)";
    else if (!tag.empty())
        where = " (the " + tag + " chunk)";
    *error = description + (line > 0 ? ":" + std::to_string(line) : std::string()) +
             ": the player refuses the game: " + reason + where;
    return false;
}

}  // namespace tavw
