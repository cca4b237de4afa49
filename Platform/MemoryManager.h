// Tagged raw-block allocation: every byte buffer, string, array and table block of the player
// comes from here. A 16-byte header with two guard words precedes each block so that a free or
// resize can tell the manager's blocks from anything else, and running totals count live bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace MemoryManager {

constexpr uint32_t kGuard1 = 0xDEADC0DEu;
constexpr uint32_t kGuard2 = 0xBAADB00Bu;
constexpr uint32_t kHeaderSize = 16;
// The largest block: its size fits the 31 bits the header records.
constexpr int64_t kMaxBlock = 0x7FFFFFFF - kHeaderSize;

void* Alloc(int64_t size, const char* file, int line, bool clear);
void Free(void* p);
// The bytes a block gains are cleared unless `clear` is false (for callers that set them all).
void* ReAlloc(void* p, int64_t newSize, const char* file, int line, bool clear = true);
// Resizes the block held in *pp and stores the new address back. A growth the ceiling refuses
// leaves the block as it was and answers false.
template <typename T>
inline bool SetLength(T** pp, int64_t newSize, const char* file, int line) {
    void* q = ReAlloc(static_cast<void*>(*pp), newSize, file, line);
    if (!q && newSize > 0) return false;
    *pp = static_cast<T*>(q);
    return true;
}
uint32_t GetSize(const void* p);
bool IsManaged(const void* p);
void ReportUsage();

// The most live bytes the manager hands out (half the machine's memory); an allocation past it
// answers null and is the run-time error "Out of memory.". 0 or less restores the default.
int64_t Ceiling();
void SetCeiling(int64_t bytes);

// Memory the player holds outside the manager's blocks for game code (device textures and
// surfaces) counts against the ceiling with them. Charge answers false, refused as an
// allocation past the ceiling is ("Out of memory."), when the bytes would pass it.
bool Charge(int64_t bytes);
void Discharge(int64_t bytes);
// What the C library's heap takes for one request of that many bytes (its chunk with the
// bookkeeping), for memory charged above that the heap hands out.
int64_t HeapCost(int64_t bytes);
// What counts against the ceiling now: the blocks at what they cost the heap (not the bytes
// asked for, which the totals below count), the table of live blocks, what is charged, and
// what the process held beside them when the game started.
int64_t InUse();
// Reads the process's resident size once as the game starts and counts what of it is not the
// blocks' (the program's code, its libraries, the graphics driver and the display's buffers):
// on a small machine that is a good part of the ceiling, and the whole process is to stay
// within it, not the blocks alone.
void CountResidentAtStart();
// The player's run is over: what it held at its start counts no more (one started again in the
// same process reads its own).
void ForgetResidentAtStart();
// The bytes the process's heap hands out now (the sanitizer's count when it keeps the heap),
// and the bytes of its resident pages of its own memory (with `mapped`, those of the files it
// maps as well, which the system drops and reads back as it likes): for measuring what a
// library holds for us.
int64_t HeapBytes();
int64_t ResidentBytes(bool mapped = false);

// An allocation refused with the error above, and std::bad_alloc thrown: for the standard
// containers of the stores game code grows, whose built-ins catch it and answer a failure.
void* AllocOrThrow(int64_t size);

// Live-byte totals (three, always equal) and the block count.
int64_t TotalBytes(int which = 0);
int64_t BlockCount();

// A free or resize of a block the manager did not hand out is refused; this counts them.
int64_t RejectedFrees();

char* StrDup(const char* s, const char* file, int line);
char* StrDupN(const char* s, size_t n, const char* file, int line);

// The standard-library allocator of those containers: their bytes are manager blocks,
// counted in the totals and held to the ceiling.
template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&) {}
    T* allocate(size_t n) {
        if (n > size_t(INT64_MAX) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocOrThrow(static_cast<int64_t>(n * sizeof(T))));
    }
    void deallocate(T* p, size_t) { Free(p); }
    template <typename U>
    bool operator==(const Allocator<U>&) const { return true; }
};
template <typename T>
using Vector = std::vector<T, Allocator<T>>;

// The base of the records game code makes without bound (resources, objects, rooms, instances,
// models, particle systems): each record is a block of the manager, counted and held to the
// ceiling. `new` past it gives null (the refusal reported) and runs no constructor.
struct Managed {
    static void* operator new(size_t n) noexcept { return Alloc(int64_t(n), __FILE__, __LINE__, false); }
    static void operator delete(void* p) noexcept { Free(p); }
};

// Runs a change to such a store: false when the ceiling refused it (already reported).
template <typename F>
bool Guarded(F&& change) {
    try {
        change();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace MemoryManager

#define MEM_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define MEM_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__)
#define MEM_REALLOC_UNCLEARED(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__, false)
#define MEM_FREE(p) MemoryManager::Free(p)
#define MEM_STRDUP(s) MemoryManager::StrDup((s), __FILE__, __LINE__)
