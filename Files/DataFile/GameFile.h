// The game data file: the container walk, the general chunk and the fix-ups of the code,
// string, variable and function chunks, and the one object that owns everything the later
// loaders need from them.
//
// The whole file stays in one block owned by g_GameFile. File offsets are never turned into
// pointers inside the block: records are parsed into the structs below (which may point at
// texts inside the block), and every read goes through a bounds-checked FileView. The only
// writes into the block are the 32-bit ids of the variable and function fix-ups, and those
// land only on the operand word of an instruction that starts on an instruction boundary of
// a code entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/DataFile/FileView.h"

// A chunk tag as the u32 its four bytes give in file order (little-endian).
constexpr uint32_t GameFile_Tag(const char (&t)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24);
}

// The words every refusal of a game file starts with; the file and the reason follow.
inline constexpr const char* kGameFileLoadFailed = "Failed to load the game";

struct GameChunk {
    uint32_t tag = 0;
    char name[5] = {0, 0, 0, 0, 0};  // the tag as text
    uint64_t offset = 0;             // file offset of the chunk's data
    uint64_t length = 0;             // bytes of data
};

struct GameCodeEntry {
    uint32_t record = 0;        // file offset of the entry record; 0: the list had no record here
    const char* name = nullptr; // the entry's name (inside the block), null when it has none
    uint64_t code = 0;          // file offset of the first bytecode word
    uint32_t length = 0;        // bytes of bytecode
};

struct GameString {
    uint32_t record = 0;        // file offset of the string record; 0: no record
    const char* text = nullptr; // record + 4, zero-terminated inside the block
    uint32_t length = 0;
};

// The format number the general chunk reader records before it registers the built-ins: the
// registry always holds that format's argument counts (the game writer registers the same).
constexpr int32_t kRunFormatNumber = 800;

// Everything read from the file; CGameFile adds ownership of the block.
struct GameFileFields {
    // The file block.
    uint8_t* block = nullptr;
    uint64_t size = 0;
    bool ownsBlock = false;
    std::vector<GameChunk> chunks;  // every chunk, in file order

    // General chunk.
    bool hasGeneral = false;
    uint32_t generalTag = 0;
    uint64_t generalOffset = 0;
    uint64_t generalLength = 0;
    uint8_t debugByte = 0;
    int32_t debugMode = 0;        // the built-in debug_mode: 1 when bit 0 of the debug byte is clear
    int32_t formatVersion = 0;    // bits 8..15 of the first word (8 for this player)
    int32_t formatNumber = 0;     // 800 after the pre-scan, 700 once a GEN7/GENL chunk is read
    bool functionsRegistered = false;  // the built-in families went into the registry for this file
    const char* displayName = nullptr;
    const char* configName = nullptr;
    char* gameName = nullptr;     // heap copy (memory manager)
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    int32_t gameId = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    uint32_t windowFlags = 0;
    int32_t splashMode = 0;
    std::vector<int32_t> roomOrder;

    // Code and string chunks.
    bool hasBytecode = false;
    std::vector<GameCodeEntry> code;
    std::vector<GameString> strings;

    // Why the file was refused; both empty while nothing failed. Only the first refusal of a
    // load is kept: what fails after it is mostly what it left behind.
    std::string reason;  // what is wrong with the file (the console names it after the file)
    std::string error;   // what the dialog shows: the console's line, or a loader's own message
    // Where the readers are (the chunk, and the index of the record in its list, -1 for the
    // chunk as a whole), and where they were when the file was refused: a tool that made the
    // file can then say which of its records the player refuses.
    uint32_t readingChunk = 0;
    int64_t readingRecord = -1;
    uint32_t refusedChunk = 0;
    int64_t refusedRecord = -1;

    // Fix-up bookkeeping: per file byte, whether an instruction with a 4-byte operand starts
    // there inside a code entry, and whether a reference chain has already rewritten it.
    // The maps cover the file from patchBase on (the span of the code chunks).
    uint64_t patchBase = 0;
    std::vector<bool> patchable;
    std::vector<bool> patched;
};

class CGameFile : public GameFileFields {
public:
    CGameFile() = default;
    CGameFile(const CGameFile&) = delete;
    CGameFile& operator=(const CGameFile&) = delete;
    ~CGameFile() { Reset(); }

    // Takes ownership of a memory-manager block holding the whole file.
    void Adopt(uint8_t* block, uint64_t size);
    // Copies bytes into a block of its own (tests and tools).
    bool AdoptCopy(const void* bytes, uint64_t size);
    // Uses a block the caller keeps owning.
    void Attach(uint8_t* block, uint64_t size);
    // Frees the block and forgets everything read from it (the string table included).
    void Reset();

    FileView View() const { return FileView(block, size); }
    const GameChunk* FindChunk(uint32_t tag) const;
};

// The game file of this run.
extern CGameFile g_GameFile;

// Refuses the game file of this load: why says what is wrong with it; message, when given, is
// the loader's own text for the dialog in place of the console's line. A refusal after the
// first is dropped. Answers false, so that a reader can return it.
bool GameFile_Refuse(const std::string& why, const std::string& message = {});
// A reader says which chunk, and which record of the chunk's list, it reads now.
void GameFile_AtChunk(uint32_t tag);
void GameFile_AtRecord(int64_t index);
// The reason for a chunk whose reader failed without giving one of its own.
bool GameFile_RefuseChunk(const GameChunk& c);
// The console's line for the refusal: "Failed to load the game \"<file>\": <reason>" (the bare
// words while there is no reason).
std::string GameFile_RefusalLine();

// True when the u32 at offset 4 equals size - 8.
bool GameFile_SizeWordMatches(const uint8_t* block, uint64_t size);
// Walks the container: every chunk header and length must lie inside the file. False (and
// nothing in out, and what is wrong in *why when given) for a size word that does not match
// or a chunk that runs past the end.
bool GameFile_WalkChunks(const uint8_t* block, uint64_t size, std::vector<GameChunk>* out, std::string* why = nullptr);
// Reads a whole file into a memory-manager block. False when it cannot be read, with the reason
// in *why when given: "no such file", "unreadable (...)" or "not a game file".
bool GameFile_ReadFile(const char* path, uint8_t** block, uint64_t* size, std::string* why = nullptr);
// The game name reduced to one safe path component (no separators, "." or "..", control bytes).
std::string GameFile_SafeFolderName(const char* name);

// The checked form of the two patch helpers: offsets are validated, never turned into pointers.
// PatchOffset: a single offset field at fieldOff of view; 0 or a position inside the file.
bool PatchOffset(FileView& view, uint64_t fieldOff, uint32_t* target);
// PatchOffsetList: a list (u32 count, count offsets) at listOff of view; every entry is 0 or a
// file position inside [lo, hi) of the window the records must lie in.
bool PatchOffsetList(FileView& view, uint64_t listOff, std::vector<uint32_t>* entries);

// The header pre-scan: general chunk (and the built-in function families), code, string and
// variable chunks. False, refused through GameFile_Refuse, for a file that must not be played.
bool PreScanChunks(uint8_t* block, uint64_t size);
// Each takes the chunk's data as a window of the whole file.
bool ReadGeneralChunk(FileView chunk, uint32_t tag);
bool Code_Load(FileView chunk);
bool STRG_Load(FileView chunk);
bool VARI_Load(FileView chunk);
bool FUNC_Load(FileView chunk);
bool Code_PatchStrings(FileView chunk);
// Registers every built-in function family (run once by the pre-scan's general chunk).
void InitTVLFunctions();

// The debug_mode built-in's value.
int32_t GameFile_DebugMode();
