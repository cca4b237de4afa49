#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <unistd.h>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"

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

// Blocks are never larger than the 31 bits the header can record.
constexpr int64_t kMaxBlock = 0x7FFFFFFF - kHeaderSize;

// Game code can ask for memory without bound (a loop filling an array): past half the
// machine's memory the manager refuses, before the kernel ends the player.
int64_t MachineHalf() {
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return INT64_MAX;
    return int64_t(pages) / 2 * int64_t(page);
}
int64_t g_ceiling = MachineHalf();

// Blocks of 8 MB and more are mapped on their own, so that one given back (or moved by a
// resize) returns its pages to the system at once. The C library would otherwise raise that
// size each time such a block is freed and keep later ones in the heap, where their pages stay
// resident after they go and the ceiling no longer sees them. Smaller blocks stay in the heap:
// mapped, each new one is faulted in page by page (a map of 100,000 keys ran 30% slower with a
// quarter megabyte here), and the few the heap keeps are small beside any ceiling.
const bool g_largeBlocksMapped = mallopt(M_MMAP_THRESHOLD, 8 << 20) != 0;
int64_t g_charged = 0;  // bytes held outside the blocks (see Charge)
// What the blocks really take from the heap: each block's chunk (the C library's usable size
// and its own header word), and the table of live blocks. Many small blocks cost several
// times the bytes asked for; the ceiling holds what they cost.
int64_t g_cost = 0;

// The heap's bookkeeping word in front of each chunk.
constexpr int64_t kChunkHeader = int64_t(sizeof(size_t));
int64_t ChunkCost(const void* chunk) { return int64_t(malloc_usable_size(const_cast<void*>(chunk))) + kChunkHeader; }

// Room below the ceiling for more bytes.
int64_t Room() { return g_ceiling - g_cost - g_charged; }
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

// The set of live blocks, so that telling ours from a foreign pointer never reads memory in
// front of a pointer we did not hand out. Open addressing with tombstones, grown at half load.
class LiveSet {
public:
    // The bytes the table takes once one more block is inserted (its present size when it
    // does not grow for it).
    int64_t BytesAfterInsert() const {
        return int64_t(NeedsGrowth() ? NextCapacity() : cap_) * int64_t(sizeof(void*));
    }
    int64_t Bytes() const { return int64_t(cap_) * int64_t(sizeof(void*)); }

    bool Contains(const void* p) const {
        if (!slots_) return false;
        size_t mask = cap_ - 1;
        for (size_t i = Hash(p) & mask;; i = (i + 1) & mask) {
            const void* s = slots_[i];
            if (s == p) return true;
            if (s == nullptr) return false;
        }
    }
    void Insert(const void* p) {
        if (NeedsGrowth()) Rehash(NextCapacity());
        size_t mask = cap_ - 1;
        for (size_t i = Hash(p) & mask;; i = (i + 1) & mask) {
            const void* s = slots_[i];
            if (s == nullptr || s == Tomb()) {
                if (s == nullptr) ++used_;
                slots_[i] = p;
                ++count_;
                return;
            }
        }
    }
    bool Erase(const void* p) {
        if (!slots_) return false;
        size_t mask = cap_ - 1;
        for (size_t i = Hash(p) & mask;; i = (i + 1) & mask) {
            const void* s = slots_[i];
            if (s == p) {
                slots_[i] = Tomb();
                --count_;
                return true;
            }
            if (s == nullptr) return false;
        }
    }

private:
    bool NeedsGrowth() const { return (used_ + 1) * 2 > cap_; }
    size_t NextCapacity() const { return cap_ ? (count_ * 4 > cap_ ? cap_ * 2 : cap_) : 1024; }
    static const void* Tomb() { return reinterpret_cast<const void*>(uintptr_t(1)); }
    static size_t Hash(const void* p) {
        uint64_t x = reinterpret_cast<uintptr_t>(p) >> 4;
        x *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(x ^ (x >> 29));
    }
    void Rehash(size_t newCap) {
        const void** old = slots_;
        size_t oldCap = cap_;
        slots_ = static_cast<const void**>(std::calloc(newCap, sizeof(void*)));
        if (!slots_) std::abort();
        g_cost += int64_t(newCap - oldCap) * int64_t(sizeof(void*));
        cap_ = newCap;
        used_ = count_ = 0;
        for (size_t i = 0; i < oldCap; ++i)
            if (old[i] && old[i] != Tomb()) Insert(old[i]);
        std::free(old);
    }
    const void** slots_ = nullptr;
    size_t cap_ = 0, used_ = 0, count_ = 0;
};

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
    // The new block's chunk and the growth of the live table it may bring.
    const int64_t tableGrowth = Live().BytesAfterInsert() - Live().Bytes();
    if (size + kHeaderSize + kChunkHeader + tableGrowth > Room()) {
        OutOfMemory();
        return nullptr;
    }
    auto* h = static_cast<Header*>(std::malloc(static_cast<size_t>(size) + kHeaderSize));
    if (!h) return nullptr;
    g_cost += ChunkCost(h);
    h->size = static_cast<uint32_t>(size);
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->reserved = 0;
    for (auto& t : g_total) t += size;
    ++g_blocks;
    void* p = reinterpret_cast<char*>(h) + kHeaderSize;
    Live().Insert(p);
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
        Live().Erase(p);
        Live().Insert(q);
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
int64_t ChargedBytes() { return g_charged; }
int64_t InUse() { return g_cost + g_charged; }

int64_t HeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
#endif
}

int64_t ResidentBytes() {
    long pages = 0, resident = 0, shared = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld %ld", &pages, &resident, &shared) != 3) resident = shared = 0;
        std::fclose(f);
    }
    return int64_t(resident - shared) * int64_t(sysconf(_SC_PAGE_SIZE));
}

int64_t HeapCost(int64_t bytes) {
    if (bytes <= 0) return 0;
    // Large requests are mapped whole pages at a time; the rest are chunks in 16-byte steps
    // with a header word, 32 bytes at the least.
    if (bytes >= (128 << 10)) return (bytes + kChunkHeader * 2 + 4095) & ~int64_t(4095);
    const int64_t chunk = (bytes + kChunkHeader + 15) & ~int64_t(15);
    return chunk < 32 ? 32 : chunk;
}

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
