#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <unistd.h>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Platform/LiveSet.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace MemoryManager {
namespace {

struct Header {
    uint32_t size;
    uint32_t guard1;
    uint32_t guard2;
    uint32_t reserved;
};
static_assert(sizeof(Header) == kHeaderSize);

int64_t g_total[3] = {0, 0, 0};
int64_t g_blocks = 0;
int64_t g_rejected = 0;

// Game code can ask for memory without bound (a loop filling an array): past half the
// machine's memory the manager refuses, before the kernel ends the player.
int64_t MachineHalf() {
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return INT64_MAX;
    return int64_t(pages) / 2 * int64_t(page);
}
int64_t g_ceiling = MachineHalf();

// The process's heap policy, set here and nowhere else. Blocks of 32 MB and more (large
// arrays, texture pages of the biggest size) are mapped on their own, so that one given back
// (or moved by a resize) returns its pages to the system at once; without a fixed size the C
// library would raise it each time such a block is freed and keep later ones in the heap,
// where their pages stay resident after they go. Smaller blocks stay in the heap: mapped, each
// new one is faulted in page by page (a map of 100,000 keys ran 30% slower with a quarter
// megabyte here, and a texture's pixels freed after upload are memory the next texture's
// storage takes already touched). Fixing that size also fixes the size past which the heap's
// free top goes back to the system at 128 KB, and the graphics driver frees its memory every
// frame: the next frame then faults it all in again. Up to 64 MB of free top stays; what the
// ceiling counts is the live blocks' cost, which every free takes off whatever the heap keeps.
constexpr int kMappedFrom = 32 << 20;
constexpr int kKeptTop = 64 << 20;
const bool g_heapPolicy = mallopt(M_MMAP_THRESHOLD, kMappedFrom) != 0 && mallopt(M_TRIM_THRESHOLD, kKeptTop) != 0;
int64_t g_charged = 0;  // bytes held outside the blocks (see Charge)
int64_t g_atStart = 0;  // what the process held beside the blocks when the game started
// What the blocks really take from the heap: each block's chunk (the C library's usable size
// and its own header word); the set of live blocks counts its own. Many small blocks cost
// several times the bytes asked for; the ceiling holds what they cost.
int64_t g_cost = 0;

// The heap's bookkeeping word in front of each chunk.
constexpr int64_t kChunkHeader = int64_t(sizeof(size_t));
// What the heap takes for a request of that many bytes: past the size mapped on its own, whole
// pages with two header words; below it, a chunk in 16-byte steps with a header word, 32 bytes
// at the least.
constexpr int64_t ChunkFor(int64_t bytes) {
    if (bytes <= 0) return 0;
    if (bytes >= kMappedFrom) return (bytes + kChunkHeader * 2 + 4095) & ~int64_t(4095);
    const int64_t chunk = (bytes + kChunkHeader + 15) & ~int64_t(15);
    return chunk < 32 ? 32 : chunk;
}
int64_t ChunkCost(const void* chunk) { return int64_t(malloc_usable_size(const_cast<void*>(chunk))) + kChunkHeader; }

// Room below the ceiling for more bytes.
int64_t Room() { return g_ceiling - InUse(); }
bool g_reporting = false;

// The refusal is a fatal run-time error of the game, and the code that asked goes no further
// (a loop that fills an array would otherwise be refused again and again). The report itself
// may need memory, so a refusal while it is shown is not reported again.
void OutOfMemory() {
    Code_Error_AbandonRuns();
    if (g_reporting) return;
    g_reporting = true;
    Code_Error_ReportRuntime("Out of memory.", true);
    g_reporting = false;
}

LiveSet& Live() {
    static LiveSet* set = new LiveSet();  // never destroyed: blocks may be freed during teardown
    return *set;
}

Header* HeaderOf(const void* p) {
    return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
}

}  // namespace

bool IsManaged(const void* p) {
    if (!p || !Live().Contains(p)) return false;
    const Header* h = HeaderOf(p);
    return h->guard1 == kGuard1 && h->guard2 == kGuard2;
}

void* Alloc(int64_t size, const char* file, int line, bool clear) {
    (void)file;
    (void)line;
    if (size <= 0 || size > kMaxBlock) return nullptr;
    if (size + kHeaderSize + kChunkHeader > Room()) {
        OutOfMemory();
        return nullptr;
    }
    auto* h = static_cast<Header*>(std::malloc(static_cast<size_t>(size) + kHeaderSize));
    if (!h) return nullptr;
    void* p = reinterpret_cast<char*>(h) + kHeaderSize;
    // With the growth of the live set the new block may bring.
    if (size + kHeaderSize + kChunkHeader + Live().GrowthFor(p) > Room()) {
        std::free(h);
        OutOfMemory();
        return nullptr;
    }
    if (!Live().Insert(p)) {
        std::free(h);
        return nullptr;
    }
    g_cost += ChunkCost(h);
    h->size = static_cast<uint32_t>(size);
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->reserved = 0;
    for (auto& t : g_total) t += size;
    ++g_blocks;
    if (clear) std::memset(p, 0, static_cast<size_t>(size));
    return p;
}

void Free(void* p) {
    if (!p) return;
    if (!IsManaged(p)) {
        // Not one of ours: reading in front of it or handing it to free() could corrupt the heap.
        ++g_rejected;
        return;
    }
    Header* h = HeaderOf(p);
    int64_t size = h->size & 0x7FFFFFFFu;
    for (auto& t : g_total) t -= size;
    --g_blocks;
    g_cost -= ChunkCost(h);
    h->guard1 = 0;
    h->guard2 = 0;
    Live().Erase(p);
    std::free(h);
}

void* ReAlloc(void* p, int64_t newSize, const char* file, int line, bool clear) {
    if (!p) {
        if (newSize <= 0) return nullptr;
        return Alloc(newSize, file, line, clear);
    }
    if (!IsManaged(p)) {
        std::fprintf(stderr, "MemoryManager::ReAlloc of a block without a valid header (%s:%d)\n",
                     file ? file : "?", line);
        std::abort();
    }
    if (newSize < 0) return p;
    uint32_t oldSize = GetSize(p);
    if (newSize == oldSize) return p;
    if (newSize == 0) {
        Free(p);
        return nullptr;
    }
    if (newSize > kMaxBlock) return nullptr;
    Header* h = HeaderOf(p);
    const int64_t oldCost = ChunkCost(h);
    if (newSize > oldSize && newSize + kHeaderSize + kChunkHeader - oldCost > Room()) {
        OutOfMemory();
        return nullptr;  // the block stays as it was
    }
    // Resized in place where the C library can (large blocks move by remapping, not copying);
    // the bytes added are cleared as a new block's would be, unless the caller sets them.
    auto* moved = static_cast<Header*>(std::realloc(h, static_cast<size_t>(newSize) + kHeaderSize));
    if (!moved) return nullptr;
    g_cost += ChunkCost(moved) - oldCost;
    void* q = reinterpret_cast<char*>(moved) + kHeaderSize;
    if (q != p) {
        // The new place first, so that a leaf both share is not given back between.
        if (!Live().Insert(q)) std::abort();  // the block moved and cannot be told ours
        Live().Erase(p);
    }
    moved->size = static_cast<uint32_t>(newSize);
    if (clear && newSize > oldSize) std::memset(static_cast<char*>(q) + oldSize, 0, static_cast<size_t>(newSize - oldSize));
    for (auto& t : g_total) t += newSize - static_cast<int64_t>(oldSize);
    return q;
}

uint32_t GetSize(const void* p) {
    if (!p || !IsManaged(p)) return 0;
    return HeaderOf(p)->size & 0x7FFFFFFFu;
}

void ReportUsage() {
    if (g_pConsole)
        g_pConsole->Output("Total memory used = %lld(0x%08llx) bytes\n", static_cast<long long>(g_total[0]),
                           static_cast<unsigned long long>(g_total[0]));
}

bool Charge(int64_t bytes) {
    if (bytes <= 0) return true;
    if (bytes > Room()) {
        OutOfMemory();
        return false;
    }
    g_charged += bytes;
    return true;
}
void Discharge(int64_t bytes) {
    if (bytes > 0) g_charged = bytes > g_charged ? 0 : g_charged - bytes;
}
int64_t InUse() { return g_cost + Live().Cost() + g_charged + g_atStart; }

void CountResidentAtStart() {
    g_atStart = 0;
    const int64_t outside = ResidentBytes(true) - InUse();
    g_atStart = outside > 0 ? outside : 0;
}
void ForgetResidentAtStart() { g_atStart = 0; }

int64_t HeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
#endif
}

int64_t ResidentBytes(bool mapped) {
    long pages = 0, resident = 0, shared = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld %ld", &pages, &resident, &shared) != 3) resident = shared = 0;
        std::fclose(f);
    }
    return int64_t(mapped ? resident : resident - shared) * int64_t(sysconf(_SC_PAGE_SIZE));
}

int64_t HeapCost(int64_t bytes) { return ChunkFor(bytes); }

void* AllocOrThrow(int64_t size) {
    if (size <= 0) size = 1;  // a container asks for its bytes, never for none
    if (size > kMaxBlock) {
        OutOfMemory();
        throw std::bad_alloc();
    }
    void* p = Alloc(size, __FILE__, __LINE__, false);
    if (!p) throw std::bad_alloc();
    return p;
}

int64_t Ceiling() { return g_ceiling; }
void SetCeiling(int64_t bytes) { g_ceiling = bytes > 0 ? bytes : MachineHalf(); }

int64_t TotalBytes(int which) { return g_total[(which >= 0 && which < 3) ? which : 0]; }
int64_t BlockCount() { return g_blocks; }
int64_t RejectedFrees() { return g_rejected; }

char* StrDupN(const char* s, size_t n, const char* file, int line) {
    if (!s) return nullptr;
    auto* d = static_cast<char*>(Alloc(static_cast<int64_t>(n) + 1, file, line, false));
    if (!d) return nullptr;
    std::memcpy(d, s, n);
    d[n] = 0;
    return d;
}

char* StrDup(const char* s, const char* file, int line) {
    if (!s) return nullptr;
    return StrDupN(s, std::strlen(s), file, line);
}

}  // namespace MemoryManager
