/*
 * Reads a game file into one block of memory, checks its chunks and turns their records into the
 * tables of g_GameFile. PreScanChunks drives this: it lists the chunks, marks every operand that
 * may be rewritten, then loads the chunks in file order. The variable and function loaders follow
 * chains of references through the bytecode and write ids into the block itself, so the block must
 * be writable and each chain can be followed only once. Names and strings point into the block and
 * live no longer than it does. Every check that fails ends in GameFile_Refuse, which keeps the
 * first reason given.
 */
#include "Files/DataFile/GameFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Bytecode.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"

CGameFile g_GameFile;

namespace {

constexpr uint32_t kGEN7 = GameFile_Tag("GEN7");
constexpr uint32_t kGEN8 = GameFile_Tag("GEN8");
constexpr uint32_t kGENL = GameFile_Tag("GENL");
constexpr uint32_t kCODE = GameFile_Tag("CODE");
constexpr uint32_t kSTRG = GameFile_Tag("STRG");
constexpr uint32_t kVARI = GameFile_Tag("VARI");

bool IsGeneralTag(uint32_t tag) { return tag == kGEN7 || tag == kGEN8 || tag == kGENL; }

// The window keeps absolute file offsets, so positions read from records can be used in it
// unchanged.
FileView ChunkView(const GameChunk& c) { return g_GameFile.View().Window(c.offset, c.length); }

// Walks one code entry's instructions. Every instruction and its operand must end inside the
// entry. Instructions with a 4-byte operand are marked as targets the fix-ups may rewrite.
bool IndexInstructions(FileView& view, uint64_t code, uint32_t length, std::vector<bool>* patchable) {
    // off counts bytes from the start of the entry and never passes length, so the subtractions
    // below cannot wrap. An entry of 12 bytes may hold one instruction of 4 and one of 8; if the
    // second started at 8 it would need 16 and be refused.
    uint64_t off = 0;
    while (off < length) {
        if (length - off < 4) return false;
        uint32_t w = view.U32(code + off);
        uint32_t n = Bc::InstrSize(w);
        if (n > length - off) return false;
        if (patchable && Bc::HasOperand(Bc::OpOf(w)) && Bc::OperandSize(Bc::T1Of(w)) == 4) {
            // The mark goes on the first byte of the instruction, not on its operand, and is
            // counted from patchBase: code at 1000, off 4 and a base of 900 mark index 104.
            uint64_t at = code + off - g_GameFile.patchBase;
            if (at < patchable->size()) (*patchable)[static_cast<size_t>(at)] = true;
        }
        off += n;
    }
    return view.ok();
}

// Parses a code chunk into entries; the records and their bytecode must lie inside the chunk.
bool ParseCodeChunk(FileView chunk, std::vector<GameCodeEntry>* out, std::vector<bool>* patchable) {
    std::vector<uint32_t> list;
    if (!PatchOffsetList(chunk, chunk.lo(), &list))
        return GameFile_Refuse("the list of code entries leaves its chunk");
    // Names may lie in another chunk, so they are looked up in the whole file and not in the
    // chunk's window.
    FileView file = g_GameFile.View();
    std::vector<GameCodeEntry> entries;
    entries.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const uint32_t rec = list[i];
        GameCodeEntry e;
        GameFile_AtRecord(static_cast<int64_t>(i));
        // A zero offset still adds an empty entry, so an entry's index stays equal to its place in
        // the list.
        if (rec != 0) {
            auto refuse = [i](const char* what) { return GameFile_Refuse(String_Format("code entry %zu %s", i, what)); };
            if (!chunk.Has(rec, 8)) return refuse("lies outside its chunk");
            e.record = rec;
            uint32_t nameOff = chunk.U32(rec);
            e.length = chunk.U32(rec + 4);
            // A record is the name offset, the length and then the bytecode: a record at 1000 with
            // length 12 has its code at 1008 up to 1020.
            e.code = static_cast<uint64_t>(rec) + 8;
            if (!chunk.Has(e.code, e.length)) return refuse("runs past its chunk");
            e.name = file.TextOrNull(nameOff);
            if (!file.ok()) return refuse("has a name outside the file");
            if (!IndexInstructions(chunk, e.code, e.length, patchable)) return refuse("ends inside an instruction");
        }
        entries.push_back(e);
    }
    // Handed over only after every entry has passed; IndexAllCode gives null here because it wants
    // just the marks.
    if (out) *out = std::move(entries);
    return chunk.ok();
}

// Follows one reference chain and writes the id into each operand word it visits. A step must
// land on an unvisited instruction that carries a 4-byte operand inside a code entry.
template <typename Rewrite>
bool RewriteChain(int64_t first, int32_t count, Rewrite rewrite) {
    // Follows count links from first, each distance running from one instruction to the next. With
    // first 1000 and a distance of 24, the operand at 1004 is rewritten and the next instruction
    // is at 1024. A count of 0 succeeds without looking at first. A failure leaves earlier links
    // already rewritten, so false must end the load.
    CGameFile& gf = g_GameFile;
    int64_t pos = first;
    for (int32_t k = 0; k < count; ++k) {
        int64_t rel = pos - static_cast<int64_t>(gf.patchBase);
        if (pos < 0 || rel < 0 || static_cast<uint64_t>(rel) >= gf.patchable.size()) return false;
        size_t at = static_cast<size_t>(rel);
        // patched is shared by all chains, so a chain that loops back or runs into another one is
        // refused instead of rewriting an operand twice.
        if (!gf.patchable[at] || gf.patched[at]) return false;
        gf.patched[at] = true;
        // A patchable instruction was checked to end inside its entry, so pos + 8 is in the block.
        uint8_t* operand = gf.block + pos + 4;
        uint32_t w;
        std::memcpy(&w, operand, 4);
        int64_t distance = 0;
        // The old word holds the way to the next reference, so the callback has to take the
        // distance out of it before the new word is stored.
        uint32_t nw = rewrite(w, &distance);
        std::memcpy(operand, &nw, 4);
        pos += distance;
    }
    return true;
}

// The reference records of a variable or function chunk: name offset, count, first reference.
struct RefRecord {
    // Points into the block and is not to be freed.
    const char* name;
    int32_t count;
    uint32_t first;  // read unsigned: a negative value is just a position outside the code
};
// A record is 12 bytes. A read outside the window gives 0 and clears ok(), so one test at the end
// covers all three reads.
bool ReadRefRecord(FileView& chunk, uint64_t rec, RefRecord* r) {
    FileView file = g_GameFile.View();
    // Offset 0 means "no text": a reference record must name something.
    r->name = file.TextOrNull(chunk.U32(rec));
    r->count = chunk.I32(rec + 4);
    r->first = chunk.U32(rec + 8);
    return chunk.ok() && file.ok() && r->name && r->count >= 0;
}

}  // namespace

// ---------------------------------------------------------------- the state object

void CGameFile::Adopt(uint8_t* b, uint64_t n) {
    // Takes ownership: the block must come from MEM_ALLOC, since Reset gives it to MEM_FREE. It
    // must not be the block already owned, which Reset frees first.
    Reset();
    block = b;
    size = n;
    ownsBlock = true;
}

// The bytes must not lie in a block this object owns, because Reset frees that before the copy is
// made. On failure the object is left empty.
bool CGameFile::AdoptCopy(const void* bytes, uint64_t n) {
    Reset();
    if (n == 0 || n > static_cast<uint64_t>(INT64_MAX)) return false;
    auto* b = static_cast<uint8_t*>(MEM_ALLOC(static_cast<int64_t>(n), false));
    if (!b) return false;
    std::memcpy(b, bytes, n);
    Adopt(b, n);
    return true;
}

void CGameFile::Reset() {
    // Pages may still be decoding out of the block.
    GR_TXTR_Stop_Decoding();
    // The strings that STRG_Load registered point into the block, so they are dropped before it is
    // freed.
    Code_String_Reset();
    if (ownsBlock) MEM_FREE(block);
    MEM_FREE(gameName);
    // Assigning through the base part returns every field of GameFileFields to its initial value
    // without naming them one by one.
    static_cast<GameFileFields&>(*this) = GameFileFields{};
}

// The caller keeps ownership and must keep the block alive and writable, since the fix-ups write
// into it.
void CGameFile::Attach(uint8_t* b, uint64_t n) {
    Reset();
    block = b;
    size = n;
    ownsBlock = false;
}

// When a tag occurs more than once the first chunk in file order is answered.
const GameChunk* CGameFile::FindChunk(uint32_t tag) const {
    for (const GameChunk& c : chunks)
        if (c.tag == tag) return &c;
    return nullptr;
}

int32_t GameFile_DebugMode() { return g_GameFile.debugMode; }

// ---------------------------------------------------------------- refusals

bool GameFile_Refuse(const std::string& why, const std::string& message) {
    CGameFile& gf = g_GameFile;
    // The first refusal wins. A loader can give an exact reason and its caller can still refuse
    // the whole chunk without replacing it.
    if (!gf.reason.empty() || !gf.error.empty()) return false;
    gf.reason = why.empty() ? std::string("the file cannot be read") : why;
    // GameFile_RefusalLine reads gf.reason, so the reason has to be set before this line.
    gf.error = message.empty() ? GameFile_RefusalLine() : message;
    gf.refusedChunk = gf.readingChunk;
    gf.refusedRecord = gf.readingRecord;
    return false;
}

void GameFile_AtChunk(uint32_t tag) {
    g_GameFile.readingChunk = tag;
    // Back to -1, so a refusal before the first record does not name a record of the chunk before.
    g_GameFile.readingRecord = -1;
}

void GameFile_AtRecord(int64_t index) { g_GameFile.readingRecord = index; }

// offset is where the data starts and the header is the 8 bytes before it: data at 1008 is
// reported as a chunk at 1000.
bool GameFile_RefuseChunk(const GameChunk& c) {
    return GameFile_Refuse(String_Format("the %s chunk at offset %llu is damaged", c.name,
                                         static_cast<unsigned long long>(c.offset - 8)));
}

std::string GameFile_RefusalLine() {
    const CGameFile& gf = g_GameFile;
    if (gf.reason.empty()) return kGameFileLoadFailed;
    return std::string(kGameFileLoadFailed) + " \"" + (game_file_name ? game_file_name : "") + "\": " + gf.reason;
}

// ---------------------------------------------------------------- container

bool GameFile_SizeWordMatches(const uint8_t* block, uint64_t size) {
    if (!block || size < 8) return false;
    FileView v(block, size);
    // The word counts what follows the 8-byte header, so a file of 1000 bytes must hold 992.
    return static_cast<uint64_t>(v.U32(4)) == size - 8;
}

// Lists the chunks without looking into their data. The list is built aside and moved to out only
// when the whole file fits, so a refusal leaves out empty.
bool GameFile_WalkChunks(const uint8_t* block, uint64_t size, std::vector<GameChunk>* out, std::string* why) {
    out->clear();
    auto refuse = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    using ull = unsigned long long;
    if (!block || size < 8) return refuse(String_Format("the file is cut short: %llu bytes hold no header", ull(size)));
    if (!GameFile_SizeWordMatches(block, size)) {
        // Added in 64 bits, so a size word near the 32-bit limit does not wrap to a small number
        // and pick the wrong message.
        const uint64_t said = uint64_t(FileView(block, size).U32(4)) + 8;
        return refuse(String_Format(said > size ? "the file is cut short: its header gives %llu bytes, it has %llu"
                                                : "the file runs on past its end: its header gives %llu bytes, it has %llu",
                                    ull(said), ull(size)));
    }
    FileView v(block, size);
    std::vector<GameChunk> chunks;
    uint64_t pos = 8;
    while (pos < size) {
        // One to seven bytes left over cannot hold a header and are refused, not ignored.
        if (size - pos < 8) return refuse(String_Format("the file is cut short inside the chunk header at offset %llu", ull(pos)));
        GameChunk c;
        c.tag = v.U32(pos);
        std::memcpy(c.name, block + pos, 4);
        // Only the name used in messages is made printable; the tag keeps the bytes as they are.
        for (int i = 0; i < 4; ++i) {
            unsigned char ch = static_cast<unsigned char>(c.name[i]);
            if (ch < 0x20 || ch > 0x7E) c.name[i] = '?';
        }
        c.length = v.U32(pos + 4);
        pos += 8;
        // Compared with what is left instead of adding to pos, so no length can overflow the test.
        if (c.length > size - pos)
            return refuse(String_Format("the %s chunk at offset %llu runs past the end of the file: it gives %llu bytes, %llu are left",
                                        c.name, ull(pos - 8), ull(c.length), ull(size - pos)));
        c.offset = pos;
        chunks.push_back(c);
        // Chunks follow each other without padding: a header at 8 with length 100 has its data
        // from 16 to 116, and the next header is at 116.
        pos += c.length;
    }
    *out = std::move(chunks);
    return true;
}

namespace {
const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

// Reads the n bytes of fd into b. Most of the cost of reading into fresh memory is the kernel
// giving each new page its first use; a large file is read in parts by several threads, which
// pay it on as many cores.
bool ReadWhole(int fd, uint8_t* b, uint64_t n) {
    constexpr uint64_t kPart = 4u << 20;
    std::atomic<uint64_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        // Each thread claims the next part from the shared counter, so no two threads write the
        // same bytes. For 10 MiB the parts start at 0, 4 and 8 MiB, and the claim of 12 MiB ends
        // the loop. pread takes its own offset, so the threads do not disturb a common file
        // position.
        for (uint64_t at; !failed && (at = next.fetch_add(kPart)) < n;) {
            // pread may give fewer bytes than asked for, so the part is repeated from where it
            // stopped.
            for (uint64_t end = std::min(n, at + kPart); at < end;) {
                ssize_t got = pread(fd, b + at, size_t(end - at), off_t(at));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    failed = true;  // an error, or the file became shorter than it was
                    return;
                }
                at += uint64_t(got);
            }
        }
    };
    // Below 32 MiB this thread reads alone. Above that, the core count is held between 1 and 8 and
    // this thread is taken off: 4 cores give 3 helpers, 16 give 7, and an unknown count of 0 gives
    // none.
    const size_t helpers = n < 8 * kPart ? 0 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8) - 1;
    std::vector<std::thread> pool;
    for (size_t i = 0; i < helpers; ++i) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // this thread reads what the others do not
        }
    }
    work();
    // The threads use the locals of this function by reference, so they must end before it
    // returns.
    for (std::thread& t : pool) t.join();
    return !failed;
}
}  // namespace

// On success the caller owns the block and releases it with MEM_FREE; on failure the block is null
// and the size 0.
bool GameFile_ReadFile(const char* path, uint8_t** block, uint64_t* size, std::string* why) {
    *block = nullptr;
    *size = 0;
    auto refuse = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    auto unreadable = [&refuse](int err) { return refuse(std::string("unreadable (") + std::strerror(err) + ")"); };
    if (!path || !*path) return refuse("no such file");
    // Asked before the file is opened: opening a named pipe waits for a writer for ever.
    struct stat st;
    if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? refuse("no such file") : unreadable(errno);
    if (!S_ISREG(st.st_mode)) return refuse(std::string("not a game file: it is ") + FileKind(st.st_mode) + ", not a regular file");
    FILE* f = std::fopen(path, "rb");
    if (!f) return errno == ENOENT || errno == ENOTDIR ? refuse("no such file") : unreadable(errno);
    if (fstat(fileno(f), &st) != 0) {
        const int err = errno;
        std::fclose(f);
        return unreadable(err);
    }
    // An empty file, one too large to match its 32-bit size word, or one replaced since it was
    // asked about is not read at all.
    uint64_t n = static_cast<uint64_t>(st.st_size);
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || n > static_cast<uint64_t>(UINT32_MAX) + 8) {
        std::fclose(f);
        return refuse("not a game file");
    }
    auto* b = static_cast<uint8_t*>(MEM_ALLOC(static_cast<int64_t>(n), false));
    if (!b) {
        std::fclose(f);
        return unreadable(ENOMEM);
    }
    errno = 0;
    bool ok = ReadWhole(fileno(f), b, n);
    // Taken before fclose, which may change errno. Each thread has its own errno, so a failure in
    // a helper, like an early end of the file, can leave 0 here and is then given as EIO.
    const int err = errno ? errno : EIO;
    std::fclose(f);
    if (!ok) {
        MEM_FREE(b);
        return unreadable(err);
    }
    *block = b;
    *size = n;
    return true;
}

// Makes one path component out of any text, cut at 255 bytes: "My:Game/1" becomes "My_Game_1".
std::string GameFile_SafeFolderName(const char* name) {
    std::string out;
    for (const char* p = name ? name : ""; *p && out.size() < 255; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        out += (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') ? '_' : static_cast<char>(c);
    }
    // A name of only dots would mean this folder or its parent, so "." becomes "_" and ".."
    // becomes "__"; a null or empty name becomes "_".
    if (out.empty() || out == "." || out == "..") out.assign(out.empty() ? 1 : out.size(), '_');
    return out;
}

// Reads an offset that may point anywhere in the file, with 0 kept as "none". The target is
// written only on success.
bool PatchOffset(FileView& view, uint64_t fieldOff, uint32_t* target) {
    uint32_t off = view.U32(fieldOff);
    if (!view.ok() || (off != 0 && off >= view.fileSize())) return false;
    *target = off;
    return true;
}

bool PatchOffsetList(FileView& view, uint64_t listOff, std::vector<uint32_t>* entries) {
    entries->clear();
    uint32_t count = view.U32(listOff);
    // The product is taken in 64 bits: a count of 0x40000000 would give 0 in 32 bits and pass. The
    // test also comes before the reserve, so the chunk's size limits the memory asked for.
    if (!view.ok() || !view.Has(listOff + 4, static_cast<uint64_t>(count) * 4)) return false;
    entries->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t off = view.U32(listOff + 4 + static_cast<uint64_t>(i) * 4);
        // Stricter than PatchOffset: an entry must lie in the view's own window, not just in the
        // file. On a refusal the entries before it stay in the list.
        if (off != 0 && (off < view.lo() || off >= view.hi())) return false;
        entries->push_back(off);
    }
    return view.ok();
}

// ---------------------------------------------------------------- chunks

namespace {

// The index the fix-ups consult: built from every code chunk before any chain is followed,
// so that the order of the chunks in the file does not matter for the checks.
bool IndexAllCode() {
    CGameFile& gf = g_GameFile;
    // One pair of flag arrays spans all code chunks, from the lowest start to the highest end.
    // Chunks at 1000 with 200 bytes and at 5000 with 100 give a base of 1000 and 4100 flags. The
    // bytes between the chunks stay unmarked, so no chain can land there.
    uint64_t lo = UINT64_MAX, hi = 0;
    for (const GameChunk& c : gf.chunks)
        if (c.tag == kCODE && c.length) {
            lo = std::min(lo, c.offset);
            hi = std::max(hi, c.offset + c.length);
        }
    gf.patchable.clear();
    gf.patched.clear();
    // Without code the arrays stay empty, and a chain with even one reference is refused.
    if (lo >= hi) {
        gf.patchBase = 0;
        return true;
    }
    // Set before the parsing, because IndexInstructions counts its marks from it.
    gf.patchBase = lo;
    gf.patchable.assign(static_cast<size_t>(hi - lo), false);
    gf.patched.assign(static_cast<size_t>(hi - lo), false);
    for (const GameChunk& c : gf.chunks) {
        if (c.tag != kCODE || !c.length) continue;
        GameFile_AtChunk(c.tag);
        if (!ParseCodeChunk(ChunkView(c), nullptr, &gf.patchable)) return GameFile_RefuseChunk(c);
    }
    return true;
}

bool PreScanGeneral(FileView chunk, const GameChunk& c) {
    CGameFile& gf = g_GameFile;
    g_pConsole->Output("Get Header Information\n");
    gf.hasGeneral = true;
    gf.generalTag = c.tag;
    gf.generalOffset = c.offset;
    gf.generalLength = c.length;
    uint64_t base = chunk.lo();
    uint32_t dispOff = 0, cfgOff = 0, nameOff = 0;
    const char* const kShort = "the general chunk is too short";
    const char* const kNameOutside = "a name in the general chunk lies outside the file";
    if (!chunk.Has(base, 2)) return GameFile_Refuse(kShort);
    gf.formatVersion = chunk.U8(base + 1);
    // Only version 8 gives the window size (and keeps the game name where it is read): a game
    // of any other version has no window to be played in.
    if (gf.formatVersion != 8)
        return GameFile_Refuse(String_Format("the general chunk is of format version %d, which carries no window size; "
                                             "only version 8 can be played",
                                             gf.formatVersion));
    // 44 bytes reach to the end of the name offset at 40. The window fields further on are covered
    // by the test of chunk.ok() after they are read.
    if (!chunk.Has(base, 44)) return GameFile_Refuse(kShort);
    if (!PatchOffset(chunk, base + 4, &dispOff) || !PatchOffset(chunk, base + 8, &cfgOff) ||
        !PatchOffset(chunk, base + 40, &nameOff))
        return GameFile_Refuse(kNameOutside);
    FileView file = gf.View();
    gf.displayName = file.TextOrNull(dispOff);
    gf.configName = file.TextOrNull(cfgOff);
    const char* name = file.TextOrNull(nameOff);
    if (!file.ok()) return GameFile_Refuse(kNameOutside);
    // A file may hold several general chunks, so the name from an earlier one is released first.
    MEM_FREE(gf.gameName);
    gf.gameName = MEM_STRDUP(name ? name : "");
    gf.debugByte = chunk.U8(base);
    // The bit works in reverse: when bit 0 is set debug mode is 0, when it is clear debug mode is
    // 1.
    gf.debugMode = (gf.debugByte & 1) ? 0 : 1;
    gf.windowWidth = chunk.I32(base + 60);
    gf.windowHeight = chunk.I32(base + 64);
    gf.windowFlags = chunk.U32(base + 68);
    if (!chunk.ok()) return GameFile_Refuse(kShort);
    // No window can be made for an empty or negative game size.
    if (gf.windowWidth <= 0 || gf.windowHeight <= 0)
        return GameFile_Refuse(String_Format("the window size %d x %d is not valid", gf.windowWidth, gf.windowHeight));
    // Tested in this order, so the highest bit that is set wins.
    if (gf.windowFlags & 0x200) gf.splashMode = 1;
    if (gf.windowFlags & 0x400) gf.splashMode = 2;
    if (gf.windowFlags & 0x800) gf.splashMode = 3;
    gf.formatNumber = kRunFormatNumber;
    g_pConsole->Output("InitTVLFunctions\n");
    // Once per file: every further general chunk would add the whole registry again (a file
    // of many small general chunks could grow it by gigabytes).
    if (!gf.functionsRegistered) InitTVLFunctions();
    gf.functionsRegistered = true;
    return true;
}

}  // namespace

// Has no guard of its own against a second call; PreScanGeneral keeps one in functionsRegistered.
void InitTVLFunctions() {
    HighScore_LoadDefaultFile();
    InitGameFunctions();
    InitMathFunctions();
    InitGraphicsFunctions();
    InitActionFunctions();
    InitFileFunctions();
    InitResourceFunctions();
    InitInteractionFunctions();
    InitD3DFunctions();
    InitParticleFunctions();
    InitMiscFunctions();
    InitDataStructureFunctions();
    InitSoundFunctions();
    InitMultiplayerFunctions();
    InitPhysicsFunctions();
    InitZunoFunctions();
}

// Reads the ids and the room order, which PreScanGeneral leaves out, and sets the debug and window
// fields again. The single reads are not tested one by one: the test of chunk.ok() before the room
// list catches any that failed.
bool ReadGeneralChunk(FileView chunk, uint32_t tag) {
    CGameFile& gf = g_GameFile;
    uint64_t base = chunk.lo();
    gf.hasGeneral = true;
    gf.generalTag = tag;
    gf.generalOffset = base;
    gf.generalLength = chunk.hi() - base;
    if (tag == kGEN7 || tag == kGENL) gf.formatNumber = 700;
    gf.debugByte = chunk.U8(base);
    gf.debugMode = (gf.debugByte & 1) ? 0 : 1;
    gf.formatVersion = chunk.U8(base + 1);
    gf.lastInstanceId = chunk.I32(base + 12);
    gf.lastTileId = chunk.I32(base + 16);
    gf.gameId = chunk.I32(base + 20);
    // Version 8 has more fields ahead of the room order, so its count is at 100 and its list at
    // 104 instead of 36 and 40.
    uint64_t countAt = base + 36, listAt = base + 40;
    if (gf.formatVersion == 8) {
        gf.windowWidth = chunk.I32(base + 60);
        gf.windowHeight = chunk.I32(base + 64);
        gf.windowFlags = chunk.U32(base + 68);
        countAt = base + 100;
        listAt = base + 104;
    }
    int32_t count = chunk.I32(countAt);
    // Checked before the vector is sized, so a false count cannot ask for more memory than the
    // chunk could fill. Three rooms need 12 bytes from listAt.
    if (!chunk.ok() || count < 0 || !chunk.Has(listAt, static_cast<uint64_t>(count) * 4))
        return GameFile_Refuse(String_Format("the room order of %d rooms does not fit the general chunk", count));
    gf.roomOrder.assign(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) gf.roomOrder[static_cast<size_t>(i)] = chunk.I32(listAt + 4ull * i);
    return chunk.ok();
}

bool Code_Load(FileView chunk) {
    CGameFile& gf = g_GameFile;
    gf.hasBytecode = true;
    // No marks are asked for, since IndexAllCode has already set them for every code chunk.
    if (!ParseCodeChunk(chunk, &gf.code, nullptr)) {
        gf.code.clear();
        return false;
    }
    return true;
}

bool STRG_Load(FileView chunk) {
    CGameFile& gf = g_GameFile;
    std::vector<uint32_t> list;
    if (!PatchOffsetList(chunk, chunk.lo(), &list))
        return GameFile_Refuse("the list of strings leaves its chunk");
    std::vector<GameString> strings(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        uint32_t rec = list[i];
        // The slot stays empty but is kept, because bytecode names strings by their index in this
        // list.
        if (rec == 0) continue;
        GameFile_AtRecord(static_cast<int64_t>(i));
        uint32_t len = chunk.U32(rec);
        // The text and its terminating zero must lie inside the chunk.
        if (!chunk.ok() || !chunk.Has(static_cast<uint64_t>(rec) + 4, static_cast<uint64_t>(len) + 1) ||
            gf.block[static_cast<uint64_t>(rec) + 4 + len] != 0)
            return GameFile_Refuse(String_Format("string %zu does not end inside its chunk", i));
        // A record is the length, the text and a zero: at 2000 with length 5 the text starts at
        // 2004 and the zero is at 2009. The text is used where it lies and not copied.
        strings[i].record = rec;
        strings[i].text = reinterpret_cast<const char*>(gf.block + rec + 4);
        strings[i].length = len;
    }
    gf.strings = std::move(strings);
    std::vector<const char*> texts(gf.strings.size());
    std::vector<uint32_t> lengths(gf.strings.size());
    for (size_t i = 0; i < gf.strings.size(); ++i) {
        texts[i] = gf.strings[i].text;
        lengths[i] = gf.strings[i].length;
    }
    // The two arrays run in step, one element for each place in the string list, empty slots
    // included.
    Code_String_SetFileStrings(texts.data(), lengths.data(), static_cast<int32_t>(texts.size()));
    return true;
}

bool VARI_Load(FileView chunk) {
    // Records are 12 bytes and a remainder is ignored: a chunk of 40 bytes holds 3.
    uint64_t n = (chunk.hi() - chunk.lo()) / 12;
    for (uint64_t i = 0; i < n; ++i) {
        RefRecord r;
        GameFile_AtRecord(static_cast<int64_t>(i));
        if (!ReadRefRecord(chunk, chunk.lo() + i * 12, &r))
            return GameFile_Refuse(String_Format("variable record %llu is damaged", static_cast<unsigned long long>(i)));
        int32_t id = Code_Variable_GetId(r.name);
        // The second text becomes gf.error in place of the usual refusal line.
        if (id < 0)
            return GameFile_Refuse(String_Format("unable to find variable %s", r.name),
                                   String_Format("Error on load\nUnable to find variable %s\n", r.name));
        // The id shares its word with other bits, which must survive, so it has to fit inside the
        // mask.
        if (static_cast<uint32_t>(id) > Bc::kVarIdMask)
            return GameFile_Refuse(String_Format("variable %s gets an id its references cannot hold", r.name));
        bool ok = RewriteChain(r.first, r.count, [id](uint32_t w, int64_t* distance) {
            // Shifting left and back right spreads the sign bit of the distance: low bits
            // 0x1FFFFFF0 come out as -16, a step backwards. The bits above the mask are kept in
            // the new word.
            uint32_t old = w & Bc::kVarIdMask;
            *distance = static_cast<int32_t>(old << 3) >> 3;  // signed 29-bit distance
            return (w & ~Bc::kVarIdMask) | static_cast<uint32_t>(id);
        });
        if (!ok) return GameFile_Refuse(String_Format("the chain of references to variable %s is broken", r.name));
    }
    return true;
}

// Works like VARI_Load on records of the same form, but looks the names up among the functions.
bool FUNC_Load(FileView chunk) {
    uint64_t n = (chunk.hi() - chunk.lo()) / 12;
    for (uint64_t i = 0; i < n; ++i) {
        RefRecord r;
        GameFile_AtRecord(static_cast<int64_t>(i));
        if (!ReadRefRecord(chunk, chunk.lo() + i * 12, &r))
            return GameFile_Refuse(String_Format("function record %llu is damaged", static_cast<unsigned long long>(i)));
        int32_t index = -1;
        if (!Code_Function_Find(r.name, &index) || index < 0)
            return GameFile_Refuse(String_Format("unable to find function %s", r.name),
                                   String_Format("Error on load\nUnable to find function %s\n", r.name));
        // Here the whole operand is the distance, and the function's index replaces all 32 bits of
        // it.
        bool ok = RewriteChain(r.first, r.count, [index](uint32_t w, int64_t* distance) {
            *distance = static_cast<int32_t>(w);
            return static_cast<uint32_t>(index);
        });
        if (!ok) return GameFile_Refuse(String_Format("the chain of references to function %s is broken", r.name));
    }
    return true;
}

// Changes nothing in the block: it only tests that each string operand names an existing string.
// It needs the tables of both Code_Load and STRG_Load, so it must run after them. With 3 strings
// the indices 0 to 2 pass, and with none any string operand is refused.
bool Code_PatchStrings(FileView chunk) {
    CGameFile& gf = g_GameFile;
    FileView file = gf.View();
    uint64_t strings = gf.strings.size();
    for (size_t i = 0; i < gf.code.size(); ++i) {
        const GameCodeEntry& e = gf.code[i];
        if (e.record == 0) continue;
        GameFile_AtRecord(static_cast<int64_t>(i));
        uint64_t off = 0;
        while (off < e.length) {
            if (e.length - off < 4) return false;
            uint32_t w = file.U32(e.code + off);
            off += 4;
            // Without an operand the next instruction starts right after this word, where off
            // already stands.
            if (!Bc::HasOperand(Bc::OpOf(w))) continue;
            uint32_t t = Bc::T1Of(w);
            uint32_t n = Bc::OperandSize(t);
            if (n > e.length - off) return false;
            // The operand already holds the string's index: it only has to name a string.
            if (t == Bc::kString && file.U32(e.code + off) >= strings)
                return GameFile_Refuse(String_Format("code entry %zu names string %u, past the %llu strings of the file", i,
                                                     file.U32(e.code + off), static_cast<unsigned long long>(strings)));
            off += n;
        }
        if (!file.ok()) return false;
    }
    (void)chunk;
    return true;
}

bool PreScanChunks(uint8_t* block, uint64_t size) {
    CGameFile& gf = g_GameFile;
    // Another block is attached without taking ownership; the block already held keeps its owner
    // and is not reset.
    if (block != gf.block || size != gf.size) gf.Attach(block, size);
    // An old refusal has to go first, or GameFile_Refuse would keep it and drop the new reason.
    gf.reason.clear();
    gf.error.clear();
    GameFile_AtChunk(0);
    std::string why;
    if (!GameFile_WalkChunks(block, size, &gf.chunks, &why)) return GameFile_Refuse(why);
    // Without one there is no window size, game name or room order. Asked before any chunk is
    // read, so that it is the reason given whatever else the file gets wrong.
    if (std::none_of(gf.chunks.begin(), gf.chunks.end(),
                     [](const GameChunk& c) { return IsGeneralTag(c.tag) && c.length > 0; }))
        return GameFile_Refuse("the file has no general chunk");
    // Must come before the loop, as VARI_Load follows its chains by these marks and may be reached
    // before the code chunk.
    if (!IndexAllCode()) return false;
    for (const GameChunk& c : gf.chunks) {
        if (c.length == 0) continue;
        FileView chunk = ChunkView(c);
        GameFile_AtChunk(c.tag);
        // A chunk with any other tag is passed over and counts as good. ReadGeneralChunk,
        // FUNC_Load and Code_PatchStrings are separate steps that are not run here.
        bool ok = true;
        if (IsGeneralTag(c.tag)) {
            ok = PreScanGeneral(chunk, c);
        } else if (c.tag == kCODE) {
            g_pConsole->Output("Code_Load()\n");
            ok = Code_Load(chunk);
        } else if (c.tag == kSTRG) {
            g_pConsole->Output("ID_STRG\n");
            ok = STRG_Load(chunk);
        } else if (c.tag == kVARI) {
            g_pConsole->Output("VARI_Load()\n");
            ok = VARI_Load(chunk);
        }
        // Gives a general reason only when the loader gave none of its own.
        if (!ok) return GameFile_RefuseChunk(c);
    }
    return true;
}
