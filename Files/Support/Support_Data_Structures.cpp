#include "Files/Support/Support_Data_Structures.h"

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Files/Base/Common.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/CRC.h"
#include "Platform/MemoryManager.h"

namespace {

double g_precision = 1e-08;

constexpr int32_t kStackType = 101;
constexpr int32_t kQueueType = 201;
constexpr int32_t kListType = 301;
constexpr int32_t kPriorityType = 501;
constexpr int32_t kGridType = 601;
// The smallest value record: kind, real and length without text.
constexpr int64_t kRecordBytes = 16;
using MemoryManager::kMaxBlock;
constexpr int64_t kMaxSlots = kMaxBlock / static_cast<int64_t>(sizeof(DsValue));

bool IsString(const DsValue* v) { return v->kind == VALUE_STRING; }

// A double rounded to single precision the way the FPU does it, without a conversion whose
// result C++ leaves undefined (values beyond the float range).
float ToSingle(double d) {
    if (std::isnan(d)) return NAN;
    if (d > FLT_MAX || d < -FLT_MAX) {
        // Halfway between FLT_MAX and the next power of two rounds up to infinity.
        const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
        if (d >= limit) return INFINITY;
        if (d <= -limit) return -INFINITY;
        return d > 0 ? FLT_MAX : -FLT_MAX;
    }
    return static_cast<float>(d);
}

// *holder becomes a copy of n bytes of text (the block kept when large enough; text may lie
// inside the old block).
void AssignText(char** holder, const char* text, size_t n) {
    char* old = *holder;
    if (old && MemoryManager::GetSize(old) >= n + 1) {
        std::memmove(old, text, n);
        old[n] = 0;
        return;
    }
    *holder = MemoryManager::StrDupN(text, n, __FILE__, __LINE__);
    MEM_FREE(old);
}

void FreeText(char** holder) {
    if (*holder) {
        MEM_FREE(*holder);
        *holder = nullptr;
    }
}

// Zero-filled slots; null (and false) past the memory manager's limit.
DsValue* NewSlots(int64_t n) {
    if (n <= 0) return nullptr;
    if (n > kMaxSlots) return nullptr;
    return static_cast<DsValue*>(MEM_ALLOC(n * static_cast<int64_t>(sizeof(DsValue)), true));
}

void ReleaseAll(DsValue* v, int64_t n) {
    for (int64_t i = 0; i < n; ++i) FreeText(&v[i].str);
}

// Large blocks that dropped structures (a destroyed map's entries and indexes, a destroyed
// list's slots, an index outgrown) give back, kept for the next structure that grows: a game
// that fills and drops a large map each step would otherwise have every page faulted in anew.
// Small blocks are cheap to get and go back at once; what is kept is bounded, and all of it
// goes back to the memory manager before a request could meet the ceiling.
class SpareBlocks {
public:
    static constexpr int64_t kMinBytes = 64 << 10;
    static constexpr int64_t kMaxHeld = 32 << 20;

    // A block of exactly `bytes`, cleared when asked; null past the ceiling.
    void* Take(int64_t bytes, bool clear) {
        if (bytes >= kMinBytes) {
            for (Spare** at = &first_; *at; at = &(*at)->next)
                if ((*at)->bytes == bytes) {
                    Spare* s = *at;
                    *at = s->next;
                    held_ -= bytes;
                    if (clear) std::memset(static_cast<void*>(s), 0, static_cast<size_t>(bytes));
                    return s;
                }
            if (held_ && MemoryManager::Ceiling() - MemoryManager::InUse() < bytes + held_)
                Release();
        }
        return MEM_ALLOC(bytes, clear);
    }
    // A block of at least *bytes for a run of slots that grows, *bytes set to its size: the
    // largest kept block up to kMaxOver times as large, into which the run is likely to grow
    // without being copied at each doubling on the way; else a new block of exactly *bytes.
    void* TakeGrowing(int64_t* bytes) {
        constexpr int64_t kMaxOver = 8;
        Spare** best = nullptr;
        for (Spare** at = &first_; *at; at = &(*at)->next)
            if ((*at)->bytes >= *bytes && (*at)->bytes <= *bytes * kMaxOver && (!best || (*at)->bytes > (*best)->bytes))
                best = at;
        if (!best) return Take(*bytes, false);
        Spare* s = *best;
        *best = s->next;
        held_ -= s->bytes;
        *bytes = s->bytes;
        return s;
    }
    void Give(void* p, int64_t bytes) {
        if (!p) return;
        if (bytes < kMinBytes || held_ + bytes > kMaxHeld) {
            MEM_FREE(p);
            return;
        }
        auto* s = static_cast<Spare*>(p);
        s->next = first_;
        s->bytes = bytes;
        first_ = s;
        held_ += bytes;
    }
    void Release() {
        while (first_) {
            Spare* next = first_->next;
            MEM_FREE(first_);
            first_ = next;
        }
        held_ = 0;
    }

private:
    struct Spare {
        Spare* next;
        int64_t bytes;
    };
    Spare* first_ = nullptr;
    int64_t held_ = 0;
};
SpareBlocks g_spares;
}  // namespace

void DsSpares_Release() { g_spares.Release(); }

namespace {

// ---- the value record of every stream form --------------------------------------------------

void WriteRecord(CStream& s, const DsValue* v) {
    const int32_t len = v->str ? static_cast<int32_t>(std::strlen(v->str)) : 0;
    s.WriteInt(v->kind);
    s.WriteDouble(v->val);
    s.WriteInt(len);
    if (len > 0) s.Write(v->str, len);
}

char* FinishText(const CStream& s) {
    char* text = nullptr;
    s.ToHexString(&text);
    return text;
}

// Reads the stream forms back: every count is checked against the bytes that are left before
// anything is allocated, and nothing is read past them.
class RecordReader {
public:
    // False when the text does not decode to the given type id.
    bool Open(const char* text, int32_t type) {
        if (!text || !stream_.FromHexString(text)) return false;
        int32_t id = 0;
        return Int(&id) && id == type;
    }
    int64_t Left() const { return stream_.GetSize() - stream_.GetPosition(); }
    bool Int(int32_t* out) {
        if (Left() < 4) return false;
        *out = stream_.ReadInt();
        return true;
    }
    // Whether a x b records (a, b >= 0) can fit in what is left. Divided, not multiplied: the
    // sizes a text names are anything up to 2^31 - 1 each, and their product in bytes passes
    // the 64-bit range.
    bool Holds(int64_t a, int64_t b) const { return a == 0 || b == 0 || a <= Left() / kRecordBytes / b; }
    // A count of `records` records each that must all fit in what is left.
    bool Count(int32_t* out, int64_t records) { return Int(out) && *out >= 0 && Holds(*out, records); }
    // Fills a zeroed slot.
    bool Record(DsValue* v) {
        if (Left() < kRecordBytes) return false;
        v->kind = stream_.ReadInt();
        v->val = stream_.ReadDouble();
        const int32_t len = stream_.ReadInt();
        if (len < 0 || len > Left()) return false;
        if (len > 0) {
            v->str = MemoryManager::StrDupN(reinterpret_cast<const char*>(stream_.GetBuffer() + stream_.GetPosition()),
                                            static_cast<size_t>(len), __FILE__, __LINE__);
            if (!v->str) return false;
            stream_.Seek(len, 1);
        }
        return true;
    }
    // n records into new slots with capacity cap (n <= cap).
    bool Records(DsSlots* out, int32_t n, int32_t cap) {
        out->v = NewSlots(cap);
        if (cap > 0 && !out->v) return false;
        out->capacity = out->room = cap;
        for (int32_t i = 0; i < n; ++i)
            if (!Record(&out->v[i])) return false;
        return true;
    }

private:
    CStream stream_;
};

// The form stacks and lists share: the type id, the count, then that many records.
char* WriteCounted(int32_t type, const DsSlots& slots, int32_t count) {
    CStream s;
    s.WriteInt(type);
    s.WriteInt(count);
    for (int32_t i = 0; i < count; ++i) WriteRecord(s, &slots.v[i]);
    return FinishText(s);
}

// Replaces the slots and count only when the whole text reads.
bool ReadCounted(const char* text, int32_t type, DsSlots* slots, int32_t* count) {
    RecordReader r;
    int32_t n = 0;
    DsSlots read;
    const bool ok = r.Open(text, type) && r.Count(&n, 1) && r.Records(&read, n, n);
    if (ok) {
        slots->Swap(read);
        *count = n;
    }
    read.Free();
    return ok;
}

}  // namespace

// ============================================================================ values

void DsValue_SetPrecision(double x) { g_precision = std::fabs(x); }
double DsValue_GetPrecision() { return g_precision; }

int32_t DsValue_Compare(const DsValue* a, const DsValue* b) {
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
        const float diff = ToSingle(a->val) - ToSingle(b->val);
        if (g_precision > std::fabs(static_cast<double>(diff))) return 0;
        return diff < 0 ? -1 : 1;
    }
    if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
        if (!a->str || !b->str) return 1;
        const int r = std::strcmp(a->str, b->str);  // unsigned bytes
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    return 1;
}

void DsValue_Copy(DsValue* dst, const DsValue* src) {
    if (dst == src) return;
    if (src->str) AssignText(&dst->str, src->str, std::strlen(src->str));
    else FreeText(&dst->str);
    dst->textInfo = 0;
    dst->kind = src->kind;
    dst->val = src->val;
}

void DsValue_Release(DsValue* v) {
    FreeText(&v->str);
    v->kind = VALUE_REAL;
    v->val = 0;
}

namespace {
void SetValue(DsValue* dst, const DsValue* src) {
    dst->kind = src->kind;
    if (IsString(src)) {
        if (src->str) AssignText(&dst->str, src->str, std::strlen(src->str));
        else FreeText(&dst->str);
        dst->textInfo = 0;
    } else {
        dst->val = src->val;
    }
}
}  // namespace

void DsValue_Operate(int32_t op, DsValue* dst, const DsValue* src) {
    switch (op) {
    case 1:
        SetValue(dst, src);
        break;
    case 2:
        if (dst->kind == VALUE_REAL && src->kind == VALUE_REAL) {
            dst->val += src->val;
        } else if (IsString(dst) && IsString(src)) {
            // The whole joined text is kept, however long.
            const size_t na = dst->str ? std::strlen(dst->str) : 0;
            const size_t nb = src->str ? std::strlen(src->str) : 0;
            char* joined = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(na + nb + 1), false));
            if (!joined) return;
            if (na) std::memcpy(joined, dst->str, na);
            if (nb) std::memcpy(joined + na, src->str, nb);
            joined[na + nb] = 0;
            MEM_FREE(dst->str);
            dst->str = joined;
            dst->textInfo = 0;
        } else {
            SetValue(dst, src);
        }
        break;
    case 3:
        if (dst->kind == VALUE_REAL && src->kind == VALUE_REAL) dst->val *= src->val;
        break;
    default:
        break;
    }
}

// ---- the hash of a short real
//
// A real whose low 32 bits are zero (every whole number below 2^21 in size, and any real with a
// short fraction) is a short real. Its hash starts from the state four zero bytes leave, takes
// the high word in and runs four byte steps: each step can be undone (the top byte of a table
// entry names its index), so no two short reals share a hash, and a hash names exactly one
// short real. The map leans on both: a short real key is told apart by its bits, and a hash
// that no other key holds is looked for among the short reals by the real it names.
namespace {
struct ShortRealTables {
    uint32_t step[4][256];  // step[k][b]: 4 - k byte steps from b (slicing by four)
    uint8_t back[256];      // the byte whose one-step entry has this top byte
    uint32_t zeroState;     // the state after the low word's four zero bytes

    constexpr ShortRealTables() : step{}, back{}, zeroState(0) {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t c = b;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            step[3][b] = c;
            back[c >> 24] = static_cast<uint8_t>(b);
        }
        for (int k = 2; k >= 0; --k)
            for (uint32_t b = 0; b < 256; ++b) step[k][b] = (step[k + 1][b] >> 8) ^ step[3][step[k + 1][b] & 255];
        uint32_t s = 0xFFFFFFFFu;
        for (int k = 0; k < 4; ++k) s = step[3][s & 255] ^ (s >> 8);
        zeroState = s;
    }
};
constexpr ShortRealTables kShort;

bool IsShortReal(uint64_t bits) { return static_cast<uint32_t>(bits) == 0; }

uint32_t ShortRealHash(uint64_t bits) {
    const uint32_t s = kShort.zeroState ^ static_cast<uint32_t>(bits >> 32);
    return kShort.step[3][s >> 24] ^ kShort.step[2][(s >> 16) & 255] ^ kShort.step[1][(s >> 8) & 255] ^
           kShort.step[0][s & 255];
}

// The bits of the one short real that hashes to h.
uint64_t ShortRealOf(uint32_t h) {
    for (int k = 0; k < 4; ++k) {
        const uint8_t b = kShort.back[h >> 24];
        h = ((h ^ kShort.step[3][b]) << 8) | b;
    }
    return static_cast<uint64_t>(h ^ kShort.zeroState) << 32;
}
}  // namespace

uint32_t DsValue_Hash(const DsValue* v) {
    if (IsString(v)) return CRC_HashString(v->str ? v->str : "");
    const auto bits = std::bit_cast<uint64_t>(v->val);
    return IsShortReal(bits) ? ShortRealHash(bits) : CRC_Hash8(&v->val);
}

// ============================================================================ slot runs

// Only the slots that join the capacity are cleared: those above it are never read.
bool DsSlots::Grow(int32_t n) {
    if (n <= capacity) return true;
    if (!Reserve(n)) return false;
    std::memset(static_cast<void*>(v + capacity), 0, static_cast<size_t>(n - capacity) * sizeof(DsValue));
    capacity = n;
    return true;
}

bool DsSlots::Reserve(int32_t n) {
    if (n > room) {
        int64_t want = static_cast<int64_t>(room) * 2;
        if (want < n) want = n;
        if (want > kMaxSlots) want = kMaxSlots;
        if (want < n) return false;
        const int64_t bytes = want * static_cast<int64_t>(sizeof(DsValue));
        DsValue* grown;
        if (bytes >= SpareBlocks::kMinBytes) {
            int64_t got = bytes;
            grown = static_cast<DsValue*>(g_spares.TakeGrowing(&got));
            if (!grown) return false;
            if (capacity > 0) std::memcpy(static_cast<void*>(grown), v, static_cast<size_t>(capacity) * sizeof(DsValue));
            g_spares.Give(v, static_cast<int64_t>(room) * static_cast<int64_t>(sizeof(DsValue)));
            want = std::min<int64_t>(got / static_cast<int64_t>(sizeof(DsValue)), kMaxSlots);
        } else {
            grown = static_cast<DsValue*>(MEM_REALLOC_UNCLEARED(v, bytes));
            if (!grown) return false;
        }
        v = grown;
        room = static_cast<int32_t>(want);
    }
    return true;
}

void DsSlots::Empty() {
    for (int32_t i = 0; i < capacity; ++i) DsValue_Release(&v[i]);
}

void DsSlots::Free() {
    ReleaseAll(v, capacity);
    FreeBlock();
}

void DsSlots::FreeBlock() {
    g_spares.Give(v, static_cast<int64_t>(room) * static_cast<int64_t>(sizeof(DsValue)));
    v = nullptr;
    capacity = room = 0;
}

bool DsSlots::CopyFrom(const DsSlots& src, int32_t n, int32_t cap) {
    DsSlots copy;
    copy.v = NewSlots(cap);
    if (cap > 0 && !copy.v) return false;
    copy.capacity = copy.room = cap;
    for (int32_t i = 0; i < n; ++i) DsValue_Copy(&copy.v[i], &src.v[i]);
    Swap(copy);
    copy.Free();
    return true;
}

void DsSlots::Swap(DsSlots& other) {
    std::swap(v, other.v);
    std::swap(capacity, other.capacity);
    std::swap(room, other.room);
}

// ============================================================================ stack

CDS_Stack::~CDS_Stack() { slots_.Free(); }

void CDS_Stack::Clear() {
    slots_.Empty();
    slots_.capacity = 0;
    count_ = 0;
}

void CDS_Stack::Push(const DsValue* v) {
    if (count_ >= slots_.capacity && !slots_.Grow(count_ + 16)) return;
    DsValue_Copy(&slots_.v[count_], v);
    ++count_;
}

const DsValue* CDS_Stack::Pop() {
    if (count_ == 0) return nullptr;
    --count_;
    return &slots_.v[count_];
}

const DsValue* CDS_Stack::Top() const { return count_ ? &slots_.v[count_ - 1] : nullptr; }

void CDS_Stack::Assign(const CDS_Stack* source) {
    if (source == this) return;  // clearing first would free the texts about to be copied
    if (!source) {
        Clear();
        return;
    }
    if (slots_.CopyFrom(source->slots_, source->count_, source->slots_.capacity)) count_ = source->count_;
}

char* CDS_Stack::WriteToString() const { return WriteCounted(kStackType, slots_, count_); }

bool CDS_Stack::ReadFromString(const char* text) { return ReadCounted(text, kStackType, &slots_, &count_); }

// ============================================================================ queue

CDS_Queue::~CDS_Queue() { slots_.Free(); }

void CDS_Queue::Clear() {
    slots_.Empty();
    slots_.capacity = 0;
    tail_ = head_ = 0;
}

void CDS_Queue::Enqueue(const DsValue* v) {
    if (tail_ >= slots_.capacity && !slots_.Grow(tail_ + 16)) return;
    DsValue_Copy(&slots_.v[tail_], v);
    ++tail_;
}

bool CDS_Queue::Dequeue(DsValue* out) {
    if (head_ == tail_) return false;
    if (out) DsValue_Copy(out, &slots_.v[head_]);
    ++head_;
    if (head_ > 16 && head_ > tail_ / 2) {
        for (int32_t i = head_; i < tail_; ++i) DsValue_Copy(&slots_.v[i - head_], &slots_.v[i]);
        tail_ -= head_;
        head_ = 0;
    }
    return true;
}

const DsValue* CDS_Queue::Head() const { return head_ == tail_ ? nullptr : &slots_.v[head_]; }
const DsValue* CDS_Queue::Tail() const { return head_ == tail_ ? nullptr : &slots_.v[tail_ - 1]; }

void CDS_Queue::Assign(const CDS_Queue* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    const int32_t cap = source->slots_.capacity;
    if (slots_.CopyFrom(source->slots_, cap, cap)) {
        tail_ = source->tail_;
        head_ = source->head_;
    }
}

char* CDS_Queue::WriteToString() const {
    CStream s;
    s.WriteInt(kQueueType);
    s.WriteInt(tail_);
    s.WriteInt(head_);
    s.WriteInt(slots_.capacity);
    for (int32_t i = 0; i < slots_.capacity; ++i) WriteRecord(s, &slots_.v[i]);
    return FinishText(s);
}

bool CDS_Queue::ReadFromString(const char* text) {
    RecordReader r;
    int32_t tail = 0, head = 0, cap = 0;
    DsSlots read;
    const bool ok = r.Open(text, kQueueType) && r.Int(&tail) && r.Int(&head) && r.Count(&cap, 1) && head >= 0 &&
                    head <= tail && tail <= cap && r.Records(&read, cap, cap);
    if (!ok) {
        read.Free();
        return false;
    }
    slots_.Swap(read);
    read.Free();
    tail_ = tail;
    head_ = head;
    return true;
}

// ============================================================================ list

// A list that never held a text (most hold numbers or ids) walks no slot to free one.
CDS_List::~CDS_List() {
    if (texts_) slots_.Free();
    else slots_.FreeBlock();
}

void CDS_List::Clear() {
    if (texts_) slots_.Empty();
    slots_.capacity = 0;
    texts_ = false;
}

// The slot taken is written whole before the copy: past the values the block holds nothing.
void CDS_List::AddCopy(const DsValue* v) {
    const int32_t n = slots_.capacity;
    if (!slots_.Reserve(n + 16)) return;
    slots_.v[n] = DsValue{VALUE_REAL, 0, nullptr, 0};
    if (v->str) texts_ = true;
    DsValue_Copy(&slots_.v[n], v);
    slots_.capacity = n + 1;
}

void CDS_List::Insert(int32_t position, const DsValue* v) {
    const int32_t n = slots_.capacity;
    if (position < 0 || position > n || (n >= slots_.room && !slots_.Reserve(n + 16))) return;
    std::memmove(&slots_.v[position + 1], &slots_.v[position], static_cast<size_t>(n - position) * sizeof(DsValue));
    slots_.v[position] = DsValue{VALUE_REAL, 0, nullptr, 0};  // its text now belongs to the next slot
    if (v->str) texts_ = true;
    DsValue_Copy(&slots_.v[position], v);
    slots_.capacity = n + 1;
}

void CDS_List::Replace(int32_t position, const DsValue* v) {
    if (position < 0 || position >= slots_.capacity) return;
    if (v->str) texts_ = true;
    DsValue_Copy(&slots_.v[position], v);
}

void CDS_List::Delete(int32_t position) {
    const int32_t n = slots_.capacity;
    if (position < 0 || position >= n) return;
    FreeText(&slots_.v[position].str);
    std::memmove(&slots_.v[position], &slots_.v[position + 1], static_cast<size_t>(n - 1 - position) * sizeof(DsValue));
    slots_.capacity = n - 1;
}

int32_t CDS_List::FindIndex(const DsValue* v) const {
    for (int32_t i = 0; i < slots_.capacity; ++i)
        if (DsValue_Compare(&slots_.v[i], v) == 0) return i;
    return -1;
}

// An insertion sort, step for step: the comparison is no strict weak order (values of
// different kinds answer 1 both ways), so a library sort could not be given it, and the order
// games get from mixed lists depends on exactly these swaps.
void CDS_List::Sort(bool ascending) {
    DsValue* v = slots_.v;
    for (int32_t i = 1; i < slots_.capacity; ++i) {
        for (int32_t j = i; j >= 1; --j) {
            const bool greater = DsValue_Compare(&v[j - 1], &v[j]) > 0;
            if (greater != ascending) break;
            std::swap(v[j - 1], v[j]);
        }
    }
}

void CDS_List::Shuffle() {
    const int32_t n = slots_.capacity;
    const int64_t swaps = 8 * static_cast<int64_t>(n);
    for (int64_t k = 0; k < swaps; ++k) {
        const int32_t i1 = Random_Below(n);
        const int32_t i2 = Random_Below(n);
        std::swap(slots_.v[i1], slots_.v[i2]);
    }
}

void CDS_List::Assign(const CDS_List* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    const int32_t n = source->slots_.capacity;
    if (slots_.CopyFrom(source->slots_, n, n)) texts_ = source->texts_;
}

char* CDS_List::WriteToString() const { return WriteCounted(kListType, slots_, slots_.capacity); }

bool CDS_List::ReadFromString(const char* text) {
    int32_t n = 0;  // the slots read are the values
    if (!ReadCounted(text, kListType, &slots_, &n)) return false;
    texts_ = true;  // whatever the records held
    return true;
}

// ============================================================================ map

void CDS_MapEntry::SetValue(const DsValue* v) {
    valueKind = v->kind;
    valueReal = 0;
    if (IsString(v)) {
        if (v->str) AssignText(&valueText, v->str, std::strlen(v->str));
        else FreeText(&valueText);
    } else {
        FreeText(&valueText);
        valueReal = v->val;
    }
}

namespace {
// Maps smaller than this walk their bucket; larger ones keep the index by full hash.
constexpr int32_t kIndexFrom = 64;
constexpr int32_t kIndexFirstBits = 8;
// Key texts up to this size (with their terminator) live in the entry's block.
constexpr size_t kInlineKey = 24;
constexpr int32_t kFirstChunkBlocks = 8;
constexpr int32_t kMaxChunkBlocks = 1024;

// A node and its entry in one block, with a short key text for a text key.
struct MapBlock {
    CDS_Map::Table::Node node;
    CDS_MapEntry entry;
};
struct TextMapBlock : MapBlock {
    char key[kInlineKey];
};
size_t BlockSize(bool textKey) { return textKey ? sizeof(TextMapBlock) : sizeof(MapBlock); }
// The text key held in the entry's own block, which goes with the block.
bool InlineKey(const MapBlock* b) {
    return b->entry.keyKind == VALUE_STRING && b->entry.keyText == static_cast<const TextMapBlock*>(b)->key;
}
}  // namespace

// A run of entry blocks; the blocks follow the header.
struct CDS_Map::Chunk {
    Chunk* next;
    int32_t blocks;
    int32_t unused;
};

namespace {
int64_t ChunkBytes(int32_t blocks, size_t size) {
    return static_cast<int64_t>(sizeof(CDS_Map::Chunk) + static_cast<size_t>(blocks) * size);
}
}  // namespace

inline void* CDS_Map::TakeBlock(Blocks& b, size_t size) {
    if (void* block = b.free) {
        b.free = *static_cast<void**>(block);
        return block;
    }
    if (b.chunks && b.used < b.chunks->blocks) [[likely]]
        return reinterpret_cast<uint8_t*>(b.chunks + 1) + static_cast<size_t>(b.used++) * size;
    return TakeChunk(b, size);
}

void* CDS_Map::TakeChunk(Blocks& b, size_t size) {
    const int32_t n = b.chunks ? std::min(b.chunks->blocks * 2, kMaxChunkBlocks) : kFirstChunkBlocks;
    auto* c = static_cast<Chunk*>(g_spares.Take(ChunkBytes(n, size), false));
    if (!c) return nullptr;
    c->next = b.chunks;
    c->blocks = n;
    b.chunks = c;
    b.used = 1;
    return c + 1;
}

void CDS_Map::FreeChunks(Blocks& b, size_t size) {
    while (b.chunks) {
        Chunk* next = b.chunks->next;
        g_spares.Give(b.chunks, ChunkBytes(b.chunks->blocks, size));
        b.chunks = next;
    }
    b = Blocks{};
}

CDS_Map::CDS_Map() : table_(kBuckets, true) {}

CDS_Map::~CDS_Map() { Clear(); }

// The texts of a new entry, in their own routine: whole-number keys with real values, the bulk
// of a large map, never come here. False when the ceiling refused a copy (the entry then holds
// the texts it did get, which its release gives back).
bool CDS_Map::CopyTexts(CDS_MapEntry* e, char* inlineKey, const DsValue* key, const DsValue* value) {
    if (IsString(key) && key->str) {
        const size_t n = std::strlen(key->str) + 1;
        if (n <= kInlineKey) {
            char* inline_ = inlineKey;
            e->keyText = inline_;
            std::memcpy(inline_, key->str, n);
        } else {
            e->keyText = MemoryManager::StrDupN(key->str, n - 1, __FILE__, __LINE__);
            ownTexts_ = true;
            if (!e->keyText) return false;
        }
    }
    if (IsString(value) && value->str) {
        e->valueText = MEM_STRDUP(value->str);
        ownTexts_ = true;
        if (!e->valueText) return false;
    }
    return true;
}

inline CDS_Map::Table::Node* CDS_Map::NewEntry(uint32_t hash, const DsValue* key, const DsValue* value) {
    const bool textKey = IsString(key), textValue = IsString(value);
    auto* block = static_cast<MapBlock*>(TakeBlock(textKey ? textBlocks_ : realBlocks_, BlockSize(textKey)));
    if (!block) return nullptr;
    block->node.key = static_cast<int32_t>(hash);
    block->node.value = &block->entry;
    CDS_MapEntry* e = &block->entry;
    e->keyKind = key->kind;
    e->valueKind = value->kind;
    e->keyReal = textKey ? 0 : key->val;
    e->keyText = nullptr;
    e->valueReal = textValue ? 0 : value->val;
    e->valueText = nullptr;
    if (textKey || textValue) [[unlikely]] {
        if (!CopyTexts(e, textKey ? static_cast<TextMapBlock*>(block)->key : nullptr, key, value)) {
            ReleaseEntry(&block->node);
            return nullptr;
        }
    }
    return &block->node;
}

void CDS_Map::ReleaseEntry(Table::Node* node) {
    auto* block = reinterpret_cast<MapBlock*>(node);
    CDS_MapEntry* e = &block->entry;
    FreeText(&e->valueText);
    Blocks& b = e->keyKind == VALUE_STRING ? textBlocks_ : realBlocks_;
    if (!InlineKey(block)) FreeText(&e->keyText);
    *reinterpret_cast<void**>(block) = b.free;
    b.free = block;
}

// ---- the indexes

namespace {
// The smallest index that holds n nodes at most 70% full.
int32_t IndexBitsFor(int64_t n) {
    int32_t bits = kIndexFirstBits;
    while (bits < 30 && n * 10 > (int64_t(1) << bits) * 7) ++bits;
    return bits;
}
// Large indexes grow four times over, so that a map filled to hundreds of thousands of keys
// moves its nodes to a new index a third as often, at the cost of emptier slots.
constexpr int32_t kQuadrupleFrom = 14;
int32_t GrownBits(int64_t n) {
    const int32_t bits = IndexBitsFor(n);
    return bits > kQuadrupleFrom && bits < 30 ? bits + 1 : bits;
}
// Past this many probes a run of whole-number keys is taken as a pattern that the plain home
// crowds (multiples of the index size); the short reals' index then spreads its homes.
constexpr uint32_t kLongRun = 64;

uint64_t RealBits(double d) { return std::bit_cast<uint64_t>(d); }

// A whole number in the 32-bit range goes to *i.
inline bool Whole32(uint64_t bits, int32_t* i) {
    const auto d = std::bit_cast<double>(bits);
#if defined(__SSE2__)
    // The truncating conversion answers INT32_MIN for NaN and anything out of range, which then
    // equals d only when d is that very number: no range test is needed first.
    *i = _mm_cvttsd_si32(_mm_set_sd(d));
    return *i == d;
#else
    if (!(d >= -2147483648.0 && d < 2147483648.0)) return false;
    *i = static_cast<int32_t>(d);
    return *i == d;
#endif
}

// A key the short reals' index holds (while the map keeps one): a whole number of the short
// form in the 32-bit range. Other short reals (halves, large powers of two) are homed by hash
// in the general index: homed by their bits they would land inside the runs of whole numbers.
bool IsShortKey(uint64_t bits) {
    int32_t i;
    return IsShortReal(bits) && Whole32(bits, &i);
}
bool IsShortKey(const DsValue* key) { return !IsString(key) && IsShortKey(RealBits(key->val)); }
bool IsShortKey(const CDS_MapEntry* e) { return e->keyKind != VALUE_STRING && IsShortKey(RealBits(e->keyReal)); }

// The short reals' index hash: a whole number is its own hash, so that neighbouring keys get
// neighbouring homes; any other real (never indexed there, but asked for) folds its bits.
uint32_t RealHash(uint64_t bits) {
    if (int32_t i; Whole32(bits, &i)) return static_cast<uint32_t>(i);
    return static_cast<uint32_t>(bits ^ (bits >> 32)) * 0x9E3779B1u;
}
}  // namespace

uint64_t CDS_MapIndex::BitsOf(const Node* n) { return RealBits(n->value->keyReal); }

uint32_t CDS_MapIndex::HashOf(const Slot& s) const {
    return byRealBits_ ? RealHash(s.word) : static_cast<uint32_t>(s.word);
}

void CDS_MapIndex::Free() {
    g_spares.Give(slots_, static_cast<int64_t>(size_) * static_cast<int64_t>(sizeof(Slot)));
    slots_ = nullptr;
    size_ = 0;
    shift_ = 32;
    count_ = 0;
    spread_ = !byRealBits_;
}

void CDS_MapIndex::Place(const Slot& s) {
    const uint32_t mask = static_cast<uint32_t>(size_ - 1);
    uint32_t i = Home(HashOf(s));
    while (slots_[i].node) i = (i + 1) & mask;
    slots_[i] = s;
}

// Moves every node to an index of 2^bits slots, homed afresh; false (and the index as it was)
// without memory.
bool CDS_MapIndex::Resize(int32_t bits) {
    const int32_t size = 1 << bits;
    const int64_t bytes = static_cast<int64_t>(size) * static_cast<int64_t>(sizeof(Slot));
    auto* fresh = static_cast<Slot*>(g_spares.Take(bytes, true));
    if (!fresh) return false;
    Slot* old = slots_;
    const int32_t oldSize = size_;
    slots_ = fresh;
    size_ = size;
    shift_ = 32 - bits;
    for (int32_t i = 0; i < oldSize; ++i)
        if (old[i].node) Place(old[i]);
    g_spares.Give(old, static_cast<int64_t>(oldSize) * static_cast<int64_t>(sizeof(Slot)));
    return true;
}

bool CDS_MapIndex::Build(int64_t count) {
    Free();
    return Resize(IndexBitsFor(count));
}

bool CDS_MapIndex::Insert(uint32_t hash, uint64_t word, Node* node) {
    const int64_t count = count_ + 1;
    if (count * 10 > static_cast<int64_t>(size_) * 7 && !Resize(GrownBits(count)) &&
        count * 10 > static_cast<int64_t>(size_) * 9) {
        // Without memory for a larger one the index goes before it could fill up.
        Free();
        return false;
    }
    const uint32_t mask = static_cast<uint32_t>(size_ - 1);
    uint32_t run = 0;
    uint32_t i = Home(hash);
    for (; slots_[i].node; i = (i + 1) & mask, ++run)
        if (slots_[i].word == word) return true;
    slots_[i] = Slot{word, node};
    count_ = count;
    Placed(run);
    return true;
}

inline void CDS_MapIndex::Placed(uint32_t run) {
    if (run > kLongRun && !spread_) [[unlikely]] {
        spread_ = true;
        if (!Resize(32 - shift_)) spread_ = false;  // without memory the homes stay plain: slower, still right
    }
}

inline bool CDS_MapIndex::InsertAt(uint32_t at, uint32_t hash, uint64_t word, Node* node) {
    if ((count_ + 1) * 10 > static_cast<int64_t>(size_) * 7) [[unlikely]]
        return Insert(hash, word, node);
    slots_[at] = Slot{word, node};
    ++count_;
    Placed((at - Home(hash)) & static_cast<uint32_t>(size_ - 1));
    return true;
}

void CDS_MapIndex::Erase(uint32_t hash, const Node* node) {
    const uint32_t mask = static_cast<uint32_t>(size_ - 1);
    uint32_t i = Home(hash);
    while (slots_[i].node && slots_[i].node != node) i = (i + 1) & mask;
    if (!slots_[i].node) return;
    // Backward shift: later slots of the same probe run move up so that no gap hides them.
    uint32_t gap = i;
    for (uint32_t j = (gap + 1) & mask; slots_[j].node; j = (j + 1) & mask) {
        const uint32_t home = Home(HashOf(slots_[j]));
        if (((j - home) & mask) >= ((j - gap) & mask)) {
            slots_[gap] = slots_[j];
            gap = j;
        }
    }
    slots_[gap].node = nullptr;
    --count_;
}

// ---- lookups

// With the keys split, a key found in index_ is the one node of its hash; otherwise the one
// short real the hash names may hold it, and is looked for by its bits.
CDS_Map::Table::Node* CDS_Map::FindNode(uint32_t hash) const {
    if (!index_.Active()) {
        Settle();  // nothing waits without the indexes; cheap to be sure
        return table_.FindNode(static_cast<int32_t>(hash));
    }
    if (!index_.Empty())
        if (Table::Node* n = index_.Find(hash, hash)) return n;
    if (!reals_.Empty())
        if (const uint64_t bits = ShortRealOf(hash); IsShortKey(bits)) return FindShort(bits);
    return nullptr;
}

CDS_Map::Table::Node* CDS_Map::FindShort(uint64_t bits) const { return reals_.Find(RealHash(bits), bits); }

// In iteration order, so that the first node of each hash is the one indexed. Short real keys
// go to their own index unless a hash names two nodes (or it cannot be had).
void CDS_Map::BuildIndexes(bool splitReals) {
    DropIndexes();
    if (!index_.Build(table_.Count())) return;
    const bool split = splitReals && !repeats_ && reals_.Build(kIndexFrom);
    Table::Iterator it(&Entries());
    for (it.First(); it.Valid(); it.Next()) {
        Table::Node* n = it.CurrentNode();
        if (split && IsShortKey(n->value)) {
            const uint64_t bits = CDS_MapIndex::BitsOf(n);
            if (reals_.Insert(RealHash(bits), bits, n)) continue;
            BuildIndexes(false);  // the short reals' index could not grow: build without it
            return;
        }
        if (!index_.Insert(static_cast<uint32_t>(n->key), static_cast<uint32_t>(n->key), n)) {
            DropIndexes();
            return;
        }
    }
}

// Without the indexes lookups walk the buckets, which must then hold every node.
void CDS_Map::DropIndexes() {
    Settle();
    index_.Free();
    reals_.Free();
}

inline void CDS_Map::Defer(Table::Node* node) {
    node->next = nullptr;
    if (pendingLast_) pendingLast_->next = node;
    else pendingFirst_ = node;
    pendingLast_ = node;
    ++pending_;
}

void CDS_Map::LinkPending() const {
    for (Table::Node* n = pendingFirst_; n;) {
        Table::Node* next = n->next;
        // A short real key's hash is worked out here, where its bucket is first needed.
        if (IsShortKey(n->value)) n->key = static_cast<int32_t>(ShortRealHash(CDS_MapIndex::BitsOf(n)));
        table_.InsertNode(n);
        n = next;
    }
    pendingFirst_ = pendingLast_ = nullptr;
    pending_ = 0;
}

// Append for a short real key's node while the short reals have their index, its home and
// bits known. Inline: every whole-number key a large map is given comes here.
inline __attribute__((always_inline)) void CDS_Map::AppendReal(Table::Node* node, uint32_t home, uint64_t bits) {
    Defer(node);
    if (!reals_.Insert(home, bits, node)) BuildIndexes(false);
}

// The same at the slot a look-up just found empty.
inline __attribute__((always_inline)) void CDS_Map::AppendRealAt(Table::Node* node, uint32_t at, uint32_t home, uint64_t bits) {
    Defer(node);
    if (!reals_.InsertAt(at, home, bits, node)) BuildIndexes(false);
}

void CDS_Map::Append(Table::Node* node) {
    // The short reals' index is only ever kept beside the general one.
    if (reals_.Active() && IsShortKey(node->value)) {
        const uint64_t bits = CDS_MapIndex::BitsOf(node);
        AppendReal(node, RealHash(bits), bits);
        return;
    }
    if (!index_.Active()) {
        if (!table_.InsertNode(node)) {
            ReleaseEntry(node);
            return;
        }
        if (table_.Count() >= kIndexFrom) BuildIndexes();
        return;
    }
    Defer(node);
    if (!index_.Insert(static_cast<uint32_t>(node->key), static_cast<uint32_t>(node->key), node)) DropIndexes();  // lookups walk the buckets again
}

// A short real key found through its own bits is the one node of its hash (no hash names two
// nodes while that index is kept). A miss there still asks index_: a text key or another real
// may hold the hash.
CDS_MapEntry* CDS_Map::Find(const DsValue* key) const {
    if (reals_.Active() && IsShortKey(key)) {
        const uint64_t bits = RealBits(key->val);
        if (Table::Node* n = FindShort(bits)) return n->value;
        if (index_.Empty()) return nullptr;
        const uint32_t hash = ShortRealHash(bits);
        Table::Node* n = index_.Find(hash, hash);
        return n ? n->value : nullptr;
    }
    Table::Node* n = FindNode(DsValue_Hash(key));
    return n ? n->value : nullptr;
}

bool CDS_Map::Add(const DsValue* key, const DsValue* value) {
    // A short real key while the short reals have their index: its home and bits worked out
    // once for the look-up and the insertion.
    if (reals_.Active() && IsShortKey(key)) {
        const uint64_t bits = RealBits(key->val);
        const uint32_t home = RealHash(bits);
        uint32_t at;
        if (reals_.FindSlot(home, bits, &at)) return false;
        if (!index_.Empty()) {
            const uint32_t hash = ShortRealHash(bits);
            if (index_.Find(hash, hash)) return false;
        }
        // The node waits to be linked, and takes its hash then.
        if (Table::Node* node = NewEntry(0, key, value)) AppendRealAt(node, at, home, bits);
        return true;
    }
    const uint32_t hash = DsValue_Hash(key);
    if (FindNode(hash)) return false;
    if (Table::Node* node = NewEntry(hash, key, value)) Append(node);
    return true;
}

bool CDS_Map::Replace(const DsValue* key, const DsValue* value) {
    if (CDS_MapEntry* e = Find(key)) {
        e->SetValue(value);
        ownTexts_ = true;
        return true;
    }
    Add(key, value);
    return false;
}

void CDS_Map::Delete(const DsValue* key) {
    const uint32_t hash = DsValue_Hash(key);
    Table::Node* n = reals_.Active() && IsShortKey(key) ? FindShort(RealBits(key->val)) : nullptr;
    if (!n) n = FindNode(hash);
    if (!n) return;
    if (reals_.Active() && IsShortKey(n->value)) reals_.Erase(RealHash(CDS_MapIndex::BitsOf(n)), n);
    else if (index_.Active()) index_.Erase(hash, n);
    Settle();
    table_.Unlink(n);
    ReleaseEntry(n);
    if (index_.Active() && repeats_) {
        if (Table::Node* next = table_.FindNode(static_cast<int32_t>(hash))) index_.Insert(hash, hash, next);
    }
}

void CDS_Map::Clear() {
    if (ownTexts_) {
        Table::Iterator it(&Entries());
        for (CDS_MapEntry* e = it.First(); e; e = it.Next()) {
            FreeText(&e->valueText);
            if (!InlineKey(reinterpret_cast<MapBlock*>(it.CurrentNode()))) FreeText(&e->keyText);
        }
    }
    // The nodes live in the chunks: the table only forgets them (and those still waiting), and
    // the chunks go at once.
    table_.Forget();
    pendingFirst_ = pendingLast_ = nullptr;
    pending_ = 0;
    FreeChunks(realBlocks_, BlockSize(false));
    FreeChunks(textBlocks_, BlockSize(true));
    ownTexts_ = false;
    DropIndexes();
    repeats_ = false;
}

void CDS_Map::Assign(const CDS_Map* source) {
    if (!source || source == this) return;
    Clear();
    repeats_ = source->repeats_;
    Table::Iterator it(&source->Entries());
    for (CDS_MapEntry* e = it.First(); e; e = it.Next()) {
        const DsValue key = e->GetKey(), value = e->GetValue();
        if (Table::Node* node = NewEntry(static_cast<uint32_t>(it.Key()), &key, &value)) Append(node);
    }
}

CDS_MapEntry* CDS_Map::FindFirst() const {
    Table::Iterator it(&Entries());
    return it.First();
}

CDS_MapEntry* CDS_Map::FindLast() const {
    Table::Iterator it(&Entries());
    CDS_MapEntry* last = nullptr;
    for (CDS_MapEntry* e = it.First(); e; e = it.Next()) last = e;
    return last;
}

namespace {
// The exact match the neighbour searches use: same kind, and the same real (IEEE equality)
// or the same text (absent counting as empty).
bool KeyMatches(const CDS_MapEntry* e, const DsValue* key) {
    if (e->keyKind != key->kind) return false;
    if (key->kind == VALUE_REAL) return e->keyReal == key->val;
    return std::strcmp(e->keyText ? e->keyText : "", key->str ? key->str : "") == 0;
}
}  // namespace

CDS_MapEntry* CDS_Map::FindNext(const DsValue* key) const {
    Table::Iterator it(&Entries());
    for (CDS_MapEntry* e = it.First(); e; e = it.Next())
        if (KeyMatches(e, key)) return it.Next();
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindPrevious(const DsValue* key) const {
    Table::Iterator it(&Entries());
    CDS_MapEntry* before = nullptr;
    for (CDS_MapEntry* e = it.First(); e; e = it.Next()) {
        if (KeyMatches(e, key)) return before;
        before = e;
    }
    return nullptr;
}

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

// The real's bytes from the most significant down, two digits each, stopping where only zero
// bytes remain; answers the digit count (at most 16).
int RealDigits(double d, char* out) {
    uint8_t b[8];
    std::memcpy(b, &d, 8);
    int last = -1;  // lowest non-zero byte, counted from the top
    for (int i = 0; i < 8; ++i)
        if (b[7 - i]) last = i;
    int n = 0;
    for (int i = 0; i <= last; ++i) {
        if (out) {
            out[n] = kHexDigits[b[7 - i] >> 4];
            out[n + 1] = kHexDigits[b[7 - i] & 15];
        }
        n += 2;
    }
    return n;
}

int64_t FieldLength(int32_t kind, const char* text, double real) {
    if (kind == VALUE_STRING) return text ? 2 * static_cast<int64_t>(std::strlen(text)) : 0;
    return RealDigits(real, nullptr);
}

char* WriteField(char* p, int32_t kind, const char* text, double real) {
    if (kind == VALUE_STRING) {
        for (const uint8_t* t = reinterpret_cast<const uint8_t*>(text ? text : ""); *t; ++t) {
            *p++ = kHexDigits[*t >> 4];
            *p++ = kHexDigits[*t & 15];
        }
        return p;
    }
    return p + RealDigits(real, p);
}

bool FieldEnd(char c) { return c == 0 || c == ':' || c == ','; }
// The map form's digit rule: only upper-case digits give their hexadecimal values.
int MapDigit(char c) {
    const int u = static_cast<uint8_t>(c);
    return u < 'A' ? u - 48 : u - 55;
}

// Reads one field at *p up to ':', ',' or the end; an odd last digit and real digits past 16
// are ignored.
void ReadField(const char** p, bool isString, DsValue* out) {
    const char* s = *p;
    const char* e = s;
    while (!FieldEnd(*e)) ++e;
    const size_t pairs = static_cast<size_t>(e - s) / 2;
    if (isString) {
        char* text = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(pairs) + 1, false));
        if (text) {
            for (size_t i = 0; i < pairs; ++i) text[i] = static_cast<char>(MapDigit(s[2 * i]) * 16 + MapDigit(s[2 * i + 1]));
            text[pairs] = 0;
        }
        *out = DsValue{VALUE_STRING, 0, text, 0};
    } else {
        uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (size_t i = 0; i < pairs && i < 8; ++i)
            b[7 - i] = static_cast<uint8_t>(MapDigit(s[2 * i]) * 16 + MapDigit(s[2 * i + 1]));
        double d;
        std::memcpy(&d, b, 8);
        *out = DsValue{VALUE_REAL, 0, nullptr, d};
    }
    *p = e;
}
}  // namespace

char* CDS_Map::WriteToString() const {
    Table::Iterator it(&Entries());
    int64_t length = 0;
    for (CDS_MapEntry* e = it.First(); e; e = it.Next())
        length += 4 + FieldLength(e->keyKind, e->keyText, e->keyReal) + FieldLength(e->valueKind, e->valueText, e->valueReal);
    if (length > 0) --length;  // no ',' after the last entry
    if (length + 1 > kMaxBlock) return nullptr;
    char* text = static_cast<char*>(MEM_ALLOC(length + 1, false));
    if (!text) return nullptr;
    char* p = text;
    bool first = true;
    for (CDS_MapEntry* e = it.First(); e; e = it.Next()) {
        if (!first) *p++ = ',';
        first = false;
        *p++ = kHexDigits[(e->keyKind == VALUE_STRING ? 1 : 0) + (e->valueKind == VALUE_STRING ? 2 : 0)];
        *p++ = ':';
        p = WriteField(p, e->keyKind, e->keyText, e->keyReal);
        *p++ = ':';
        p = WriteField(p, e->valueKind, e->valueText, e->valueReal);
    }
    *p = 0;
    return text;
}

bool CDS_Map::ReadFromString(const char* text) {
    Clear();
    if (!text) return true;
    const char* p = text;
    while (*p) {
        const int flags = static_cast<uint8_t>(*p) - 48;
        ++p;
        if (*p) ++p;  // the ':'
        DsValue key, value;
        ReadField(&p, (flags & 1) != 0, &key);
        if (*p) ++p;  // the ':'
        ReadField(&p, (flags & 2) != 0, &value);
        const uint32_t hash = DsValue_Hash(&key);
        if (!repeats_ && FindNode(hash)) {
            repeats_ = true;
            if (index_.Active()) BuildIndexes();  // one index for all keys from now on
        }
        if (Table::Node* node = NewEntry(hash, &key, &value)) Append(node);
        FreeText(&key.str);
        FreeText(&value.str);
        if (!*p) break;
        ++p;  // the ','
    }
    return true;
}

// ============================================================================ priority queue

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Clear() {
    values_.Free();
    priorities_.Free();
    count_ = 0;
}

void CDS_Priority::Add(const DsValue* value, const DsValue* priority) {
    if (count_ >= values_.capacity) {
        if (!values_.Grow(count_ + 16) || !priorities_.Grow(count_ + 16)) return;
    }
    DsValue_Copy(&values_.v[count_], value);
    DsValue_Copy(&priorities_.v[count_], priority);
    ++count_;
}

int32_t CDS_Priority::Find(const DsValue* value) const {
    for (int32_t i = 0; i < count_; ++i)
        if (DsValue_Compare(&values_.v[i], value) == 0) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const DsValue* value, const DsValue* priority) {
    const int32_t i = Find(value);
    if (i >= 0) DsValue_Copy(&priorities_.v[i], priority);
}

const DsValue* CDS_Priority::FindPriority(const DsValue* value) const {
    const int32_t i = Find(value);
    return i >= 0 ? &priorities_.v[i] : nullptr;
}

void CDS_Priority::DeleteValue(const DsValue* value) {
    const int32_t i = Find(value);
    if (i < 0) return;
    const int32_t last = count_ - 1;
    if (i != last) {
        DsValue_Copy(&values_.v[i], &values_.v[last]);
        DsValue_Copy(&priorities_.v[i], &priorities_.v[last]);
    }
    DsValue_Release(&values_.v[last]);
    DsValue_Release(&priorities_.v[last]);
    --count_;
}

// The first slot of lowest (sign -1) or highest (sign 1) priority; -1 when empty.
int32_t CDS_Priority::Best(int32_t sign) const {
    if (count_ == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < count_; ++i) {
        const int32_t r = DsValue_Compare(&priorities_.v[i], &priorities_.v[best]);
        if (sign < 0 ? r < 0 : r > 0) best = i;
    }
    return best;
}

const DsValue* CDS_Priority::FindMin() const {
    const int32_t b = Best(-1);
    return b >= 0 ? &values_.v[b] : nullptr;
}

const DsValue* CDS_Priority::FindMax() const {
    const int32_t b = Best(1);
    return b >= 0 ? &values_.v[b] : nullptr;
}

void CDS_Priority::Remove(int32_t b, DsValue* out) {
    FreeText(&out->str);
    if (b < 0) {
        *out = DsValue{VALUE_REAL, 0, nullptr, 0};
        return;
    }
    *out = values_.v[b];  // the text passes to the caller
    FreeText(&priorities_.v[b].str);
    const int32_t last = count_ - 1;
    values_.v[b] = values_.v[last];
    priorities_.v[b] = priorities_.v[last];
    values_.v[last] = DsValue{VALUE_REAL, 0, nullptr, 0};
    priorities_.v[last] = DsValue{VALUE_REAL, 0, nullptr, 0};
    --count_;
}

void CDS_Priority::DeleteMin(DsValue* out) { Remove(Best(-1), out); }
void CDS_Priority::DeleteMax(DsValue* out) { Remove(Best(1), out); }

void CDS_Priority::Assign(const CDS_Priority* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    DsSlots values, priorities;
    if (!values.CopyFrom(source->values_, source->count_, source->values_.capacity) ||
        !priorities.CopyFrom(source->priorities_, source->count_, source->priorities_.capacity)) {
        values.Free();
        priorities.Free();
        return;
    }
    values_.Swap(values);
    priorities_.Swap(priorities);
    values.Free();
    priorities.Free();
    count_ = source->count_;
}

char* CDS_Priority::WriteToString() const {
    CStream s;
    s.WriteInt(kPriorityType);
    s.WriteInt(count_);
    for (int32_t i = 0; i < count_; ++i) WriteRecord(s, &priorities_.v[i]);
    for (int32_t i = 0; i < count_; ++i) WriteRecord(s, &values_.v[i]);
    return FinishText(s);
}

bool CDS_Priority::ReadFromString(const char* text) {
    RecordReader r;
    int32_t n = 0;
    DsSlots values, priorities;
    const bool ok = r.Open(text, kPriorityType) && r.Count(&n, 2) && r.Records(&priorities, n, n) &&
                    r.Records(&values, n, n);
    if (ok) {
        values_.Swap(values);
        priorities_.Swap(priorities);
        count_ = n;
    }
    values.Free();
    priorities.Free();
    return ok;
}

// ============================================================================ grid

namespace {
struct Box {
    int32_t x0, x1, y0, y1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
};

Box RegionBox(int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Box b;
    b.x0 = std::max(0, std::min(x1, x2));
    b.x1 = std::min(w - 1, std::max(x1, x2));
    b.y0 = std::max(0, std::min(y1, y2));
    b.y1 = std::min(h - 1, std::max(y1, y2));
    return b;
}

// The bounding box of a disk, floored and ceiled in double and clamped to the grid before it
// becomes integers (a huge radius gives the whole grid, a NaN one nothing).
Box DiskBox(int32_t w, int32_t h, double x, double y, double r) {
    Box b{0, -1, 0, -1};
    // A negative radius holds no cell, also where its bounds would still meet at a whole centre.
    if (!(r >= 0)) return b;
    const double xl = std::max(0.0, std::floor(x - r)), xh = std::min(w - 1.0, std::ceil(x + r));
    const double yl = std::max(0.0, std::floor(y - r)), yh = std::min(h - 1.0, std::ceil(y + r));
    if (!(xl <= xh) || !(yl <= yh)) return b;  // NaN fails these too
    return Box{static_cast<int32_t>(xl), static_cast<int32_t>(xh), static_cast<int32_t>(yl), static_cast<int32_t>(yh)};
}

bool InDisk(int32_t i, int32_t j, double x, double y, double r) {
    const double dx = i - x, dy = j - y;
    return dx * dx + dy * dy <= r * r;
}

// Cells in visiting order (x outside, y inside) for a region or a disk.
template <typename F>
void EachCell(const Box& b, F&& f) {
    if (b.Empty()) return;
    for (int32_t x = b.x0; x <= b.x1; ++x)
        for (int32_t y = b.y0; y <= b.y1; ++y)
            if (!f(x, y)) return;
}

struct Stats {
    double sum = 0, max = -100000000.0, min = 100000000.0;
    int64_t n = 0;
    void Take(const DsValue* c) {
        if (c->kind != VALUE_REAL) return;
        sum += c->val;
        max = std::max(max, c->val);
        min = std::min(min, c->val);
        ++n;
    }
    double Mean() const { return n ? sum / static_cast<double>(n) : 0; }
};

bool CellCount(int32_t w, int32_t h, int64_t* n) {
    *n = static_cast<int64_t>(std::max(w, 0)) * std::max(h, 0);
    return *n <= kMaxSlots;
}
}  // namespace

CDS_Grid::CDS_Grid(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    int64_t n = 0;
    if (!CellCount(width, height, &n) || (n > 0 && !(cells_ = NewSlots(n)))) {
        ok_ = false;
        return;
    }
    width_ = width;
    height_ = height;
}

CDS_Grid::~CDS_Grid() { Release(); }

void CDS_Grid::Release() {
    ReleaseAll(cells_, static_cast<int64_t>(width_) * height_);
    MEM_FREE(cells_);
    cells_ = nullptr;
    width_ = height_ = 0;
}

const DsValue* CDS_Grid::Get(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
    return Cell(x, y);
}

void CDS_Grid::Operate(int32_t op, int32_t x, int32_t y, const DsValue* v) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    DsValue_Operate(op, Cell(x, y), v);
}

void CDS_Grid::Clear(const DsValue* v) {
    const int64_t n = static_cast<int64_t>(width_) * height_;
    for (int64_t i = 0; i < n; ++i) DsValue_Copy(&cells_[i], v);
}

void CDS_Grid::OperateRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DsValue* v) {
    EachCell(RegionBox(width_, height_, x1, y1, x2, y2), [&](int32_t x, int32_t y) {
        DsValue_Operate(op, Cell(x, y), v);
        return true;
    });
}

void CDS_Grid::OperateDisk(int32_t op, double x, double y, double r, const DsValue* v) {
    EachCell(DiskBox(width_, height_, x, y, r), [&](int32_t i, int32_t j) {
        if (InDisk(i, j, x, y, r)) DsValue_Operate(op, Cell(i, j), v);
        return true;
    });
}

void CDS_Grid::OperateGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 int32_t xpos, int32_t ypos) {
    if (!source) return;
    const Box s = RegionBox(source->width_, source->height_, x1, y1, x2, y2);
    int64_t sx0 = s.x0, sx1 = s.x1, sy0 = s.y0, sy1 = s.y1, px = xpos, py = ypos;
    if (px < 0) {
        sx0 -= px;
        px = 0;
    }
    if (py < 0) {
        sy0 -= py;
        py = 0;
    }
    sx1 = std::min(sx1, sx0 + width_ - 1 - px);
    sy1 = std::min(sy1, sy0 + height_ - 1 - py);
    if (sx0 > sx1 || sy0 > sy1) return;
    // Walking away from the destination makes a transfer within one grid read every source
    // cell before it is overwritten.
    const bool xUp = sx0 >= px, yUp = sy0 >= py;
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        const int64_t sx = xUp ? sx0 + i : sx1 - i;
        for (int64_t k = 0; k <= sy1 - sy0; ++k) {
            const int64_t sy = yUp ? sy0 + k : sy1 - k;
            DsValue_Operate(op, Cell(static_cast<int32_t>(px + sx - sx0), static_cast<int32_t>(py + sy - sy0)),
                            source->Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
        }
    }
}

#define TAV_GRID_STAT(Name, Member)                                                                     \
    double CDS_Grid::Get##Name(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {                  \
        Stats st;                                                                                       \
        EachCell(RegionBox(width_, height_, x1, y1, x2, y2), [&](int32_t x, int32_t y) {                \
            st.Take(Cell(x, y));                                                                        \
            return true;                                                                                \
        });                                                                                             \
        return Member;                                                                                  \
    }                                                                                                   \
    double CDS_Grid::GetDisk##Name(double x, double y, double r) const {                                \
        Stats st;                                                                                       \
        EachCell(DiskBox(width_, height_, x, y, r), [&](int32_t i, int32_t j) {                         \
            if (InDisk(i, j, x, y, r)) st.Take(Cell(i, j));                                             \
            return true;                                                                                \
        });                                                                                             \
        return Member;                                                                                  \
    }
TAV_GRID_STAT(Sum, st.sum)
TAV_GRID_STAT(Max, st.max)
TAV_GRID_STAT(Min, st.min)
TAV_GRID_STAT(Mean, st.Mean())
#undef TAV_GRID_STAT

bool CDS_Grid::FindInRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DsValue* v, int32_t* fx,
                            int32_t* fy) const {
    bool found = false;
    EachCell(RegionBox(width_, height_, x1, y1, x2, y2), [&](int32_t x, int32_t y) {
        if (DsValue_Compare(Cell(x, y), v) != 0) return true;
        *fx = x;
        *fy = y;
        found = true;
        return false;
    });
    return found;
}

bool CDS_Grid::FindInDisk(double x, double y, double r, const DsValue* v, int32_t* fx, int32_t* fy) const {
    bool found = false;
    EachCell(DiskBox(width_, height_, x, y, r), [&](int32_t i, int32_t j) {
        if (!InDisk(i, j, x, y, r) || DsValue_Compare(Cell(i, j), v) != 0) return true;
        *fx = i;
        *fy = j;
        found = true;
        return false;
    });
    return found;
}

bool CDS_Grid::ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DsValue* v) const {
    int32_t x = 0, y = 0;
    return FindInRegion(x1, y1, x2, y2, v, &x, &y);
}
int32_t CDS_Grid::ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DsValue* v) const {
    int32_t x = 0, y = 0;
    return FindInRegion(x1, y1, x2, y2, v, &x, &y) ? x : 0;
}
int32_t CDS_Grid::ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DsValue* v) const {
    int32_t x = 0, y = 0;
    return FindInRegion(x1, y1, x2, y2, v, &x, &y) ? y : 0;
}
bool CDS_Grid::ValueDiskExists(double cx, double cy, double r, const DsValue* v) const {
    int32_t x = 0, y = 0;
    return FindInDisk(cx, cy, r, v, &x, &y);
}
int32_t CDS_Grid::ValueDiskX(double cx, double cy, double r, const DsValue* v) const {
    int32_t x = 0, y = 0;
    return FindInDisk(cx, cy, r, v, &x, &y) ? x : 0;
}
int32_t CDS_Grid::ValueDiskY(double cx, double cy, double r, const DsValue* v) const {
    int32_t x = 0, y = 0;
    return FindInDisk(cx, cy, r, v, &x, &y) ? y : 0;
}

void CDS_Grid::Shuffle() {
    const int64_t swaps = 8 * static_cast<int64_t>(width_) * height_;
    for (int64_t k = 0; k < swaps; ++k) {
        const int32_t xa = Random_Below(width_);
        const int32_t xb = Random_Below(width_);
        const int32_t ya = Random_Below(height_);
        const int32_t yb = Random_Below(height_);
        std::swap(*Cell(xa, ya), *Cell(xb, yb));
    }
}

bool CDS_Grid::Resize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    int64_t n = 0;
    if (!CellCount(width, height, &n)) return false;
    DsValue* fresh = NewSlots(n);
    if (n > 0 && !fresh) return false;
    for (int32_t x = 0; x < width_; ++x)
        for (int32_t y = 0; y < height_; ++y) {
            DsValue* c = Cell(x, y);
            if (x < width && y < height) {
                fresh[static_cast<int64_t>(x) * height + y] = *c;  // moved whole, text included
                *c = DsValue{VALUE_REAL, 0, nullptr, 0};
            }
        }
    Release();
    cells_ = fresh;
    width_ = width;
    height_ = height;
    return true;
}

bool CDS_Grid::Assign(const CDS_Grid* source) {
    if (source == this) return true;
    if (!source) return Resize(0, 0);
    const int64_t n = static_cast<int64_t>(source->width_) * source->height_;
    DsValue* fresh = NewSlots(n);
    if (n > 0 && !fresh) return false;
    for (int64_t i = 0; i < n; ++i) DsValue_Copy(&fresh[i], &source->cells_[i]);
    Release();
    cells_ = fresh;
    width_ = source->width_;
    height_ = source->height_;
    return true;
}

char* CDS_Grid::WriteToString() const {
    CStream s;
    s.WriteInt(kGridType);
    s.WriteInt(width_);
    s.WriteInt(height_);
    const int64_t n = static_cast<int64_t>(width_) * height_;
    for (int64_t i = 0; i < n; ++i) WriteRecord(s, &cells_[i]);
    return FinishText(s);
}

bool CDS_Grid::ReadFromString(const char* text) {
    RecordReader r;
    int32_t w = 0, h = 0;
    if (!r.Open(text, kGridType) || !r.Int(&w) || !r.Int(&h) || w < 0 || h < 0 || !r.Holds(w, h)) return false;
    const int64_t n = static_cast<int64_t>(w) * h;
    DsValue* fresh = NewSlots(n);
    if (n > 0 && !fresh) return false;
    for (int64_t i = 0; i < n; ++i)
        if (!r.Record(&fresh[i])) {
            ReleaseAll(fresh, n);
            MEM_FREE(fresh);
            return false;
        }
    Release();
    cells_ = fresh;
    width_ = w;
    height_ = h;
    return true;
}
