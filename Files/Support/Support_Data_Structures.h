// The data structures of game code (stacks, queues, lists, maps, priority queues and grids), the
// value they all hold, and their text forms.
//
// A ds value is a ScriptValue: kind (0 real, 1 string; json_decode marks nested structures with
// bit 30 or 31), an owned text block that may be absent, and a real. Structures own every text
// they hold; values go in as copies and come out as the slot itself, which the caller copies.
//
// Text forms are outside input: every reader checks what it decodes before it allocates and
// leaves the structure as it was when the text does not hold what it announces.
#pragma once
#include <cstdint>
#include <cstring>

#include "Files/Code/ScriptValue.h"
#include "Platform/Hash.h"

using DsValue = ScriptValue;

// ---- values --------------------------------------------------------------------------------
void DsValue_SetPrecision(double x);
double DsValue_GetPrecision();
// -1, 0 or 1. Reals compare in single precision within the precision; strings byte by byte (an
// absent text equals nothing); values of different kinds answer 1 both ways.
int32_t DsValue_Compare(const DsValue* a, const DsValue* b);
// op 1 set, 2 add, 3 multiply of src onto dst; other ops change nothing.
void DsValue_Operate(int32_t op, DsValue* dst, const DsValue* src);
uint32_t DsValue_Hash(const DsValue* v);
// dst takes src's kind, real and a duplicate of its text (none when src has none); dst's old
// block is reused when large enough.
void DsValue_Copy(DsValue* dst, const DsValue* src);
// Frees the text block whatever the kind and leaves real 0.
void DsValue_Release(DsValue* v);

// A run of ds value slots. `capacity` is the structure's own count of slots, which its text
// form and growth rule see; the block behind it grows by doubling so that adding stays cheap.
// Slots at or above capacity hold nothing and are never read; growth clears those it adds.
struct DsSlots {
    DsValue* v = nullptr;
    int32_t capacity = 0;
    int32_t room = 0;  // slots allocated

    // Grows the capacity to n (when smaller); new slots read as real 0. False when no memory.
    bool Grow(int32_t n);
    // Room for n slots at least, the capacity and every slot as they were (the room past the
    // capacity is not cleared). False when no memory.
    bool Reserve(int32_t n);
    // Frees every text in the capacity slots and zeroes them; the block stays.
    void Empty();
    // Frees every text and the block.
    void Free();
    // Frees the block of slots that hold no text.
    void FreeBlock();
    // Replaces this run by a copy of the first n slots of src with capacity cap (n <= cap).
    bool CopyFrom(const DsSlots& src, int32_t n, int32_t cap);
    void Swap(DsSlots& other);
};

// Gives back to the memory manager the large blocks dropped structures left for the next
// ones (at shut-down).
void DsSpares_Release();

// ---- stack, queue, list --------------------------------------------------------------------
class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Clear();
    void Push(const DsValue* v);
    const DsValue* Pop();
    const DsValue* Top() const;
    int32_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    int32_t Capacity() const { return slots_.capacity; }
    void Assign(const CDS_Stack* source);
    char* WriteToString() const;
    bool ReadFromString(const char* text);
    const DsValue* Slot(int32_t i) const { return &slots_.v[i]; }

private:
    int32_t count_ = 0;
    DsSlots slots_;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Clear();
    void Enqueue(const DsValue* v);
    // Copies the oldest value into out (when given) and removes it; false when empty.
    bool Dequeue(DsValue* out);
    const DsValue* Head() const;
    const DsValue* Tail() const;
    int32_t Size() const { return tail_ - head_; }
    bool Empty() const { return tail_ == head_; }
    int32_t HeadIndex() const { return head_; }
    int32_t TailIndex() const { return tail_; }
    int32_t Capacity() const { return slots_.capacity; }
    const DsValue* Slot(int32_t i) const { return &slots_.v[i]; }
    void Assign(const CDS_Queue* source);
    char* WriteToString() const;
    bool ReadFromString(const char* text);

private:
    int32_t tail_ = 0;
    int32_t head_ = 0;
    DsSlots slots_;
};

// The list's slots are its values: the capacity is its size, and the room past it holds
// nothing to read.
class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Clear();
    void Add(const DsValue* v) {
        if (!v->str && AddWithoutText(*v)) return;
        AddCopy(v);
    }
    // A value without text, the common case, stored whole as the copy would store it, in the
    // room the list has; false, with nothing added, when it has none.
    bool AddWithoutText(const DsValue& v) {
        const int32_t n = slots_.capacity;
        if (n >= slots_.room) return false;
        // Three 8-byte stores (the kind with a zero beside it, no text, the real).
        const uint64_t head = static_cast<uint32_t>(v.kind), none = 0;
        auto* p = reinterpret_cast<unsigned char*>(&slots_.v[n]);
        std::memcpy(p, &head, 8);
        std::memcpy(p + 8, &none, 8);
        std::memcpy(p + 16, &v.val, 8);
        slots_.capacity = n + 1;
        return true;
    }
    void Insert(int32_t position, const DsValue* v);
    void Replace(int32_t position, const DsValue* v);
    void Delete(int32_t position);
    const DsValue* Get(int32_t position) const { return Holds(position) ? &slots_.v[position] : nullptr; }
    bool Holds(int32_t position) const { return static_cast<uint32_t>(position) < static_cast<uint32_t>(slots_.capacity); }
    // The slot at a position the list holds.
    const DsValue& At(int32_t position) const { return slots_.v[position]; }
    int32_t FindIndex(const DsValue* v) const;
    void Sort(bool ascending);
    void Shuffle();
    int32_t Size() const { return slots_.capacity; }
    bool Empty() const { return slots_.capacity == 0; }
    void Assign(const CDS_List* source);
    char* WriteToString() const;
    bool ReadFromString(const char* text);

private:
    void AddCopy(const DsValue* v);

    DsSlots slots_;
    bool texts_ = false;  // some slot may hold a text
};

// ---- map -----------------------------------------------------------------------------------
// One key/value pair. A string key or value keeps its text (possibly absent) and a real of 0;
// any other kind keeps its real and no text. The entry and a short key text live in the block
// of the table node that holds it; a value text and a long key text are blocks of their own.
struct CDS_MapEntry {
    int32_t keyKind = 0;
    int32_t valueKind = 0;
    double keyReal = 0;
    char* keyText = nullptr;
    double valueReal = 0;
    char* valueText = nullptr;

    // Kind, shared text and real (0 for strings); the caller duplicates the text.
    DsValue GetKey() const { return DsValue{keyKind, 0, keyText, keyReal}; }
    DsValue GetValue() const { return DsValue{valueKind, 0, valueText, valueReal}; }

private:
    // Values change only through their map, which keeps track of the texts its entries own.
    friend class CDS_Map;
    void SetValue(const DsValue* v);
};

// An open-addressing index from a key word to map nodes, with linear probing and backward
// shift on erase. The map keeps two: one by the keys' stored hash (the word is the hash), and
// one by short whole-number keys' own bits (the word is the bits), homed by the key's value
// in blocks of 16 neighbouring slots, so that runs of whole-number keys (ids, counters)
// sit in runs of slots and are found without a cache miss each; each slot holds its word, so
// a probe never reads the node. The blocks themselves are spread over the index: homed side
// by side, a million counters would be one run of a million slots, and every other key whose
// home fell inside it would walk it to its end.
class CDS_MapIndex {
public:
    using Node = Hash<CDS_MapEntry>::Node;
    explicit CDS_MapIndex(bool byRealBits) : byRealBits_(byRealBits), spread_(!byRealBits) {}
    ~CDS_MapIndex() { Free(); }
    CDS_MapIndex(const CDS_MapIndex&) = delete;
    CDS_MapIndex& operator=(const CDS_MapIndex&) = delete;

    bool Active() const { return slots_ != nullptr; }
    bool Empty() const { return count_ == 0; }
    // The node indexed under the word, homed by hash (the word itself by stored hash).
    Node* Find(uint32_t hash, uint64_t word) const {
        const uint32_t mask = static_cast<uint32_t>(size_ - 1);
        for (uint32_t i = Home(hash);; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (!s.node) return nullptr;
            if (s.word == word) return s.node;
        }
    }
    // Find, which also gives the empty slot where the word would go when it is not there.
    Node* FindSlot(uint32_t hash, uint64_t word, uint32_t* at) const {
        const uint32_t mask = static_cast<uint32_t>(size_ - 1);
        for (uint32_t i = Home(hash);; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (!s.node) {
                *at = i;
                return nullptr;
            }
            if (s.word == word) return s.node;
        }
    }
    // Insert of a word that FindSlot did not find, at the slot it gave, the index unchanged
    // since.
    bool InsertAt(uint32_t at, uint32_t hash, uint64_t word, Node* node);
    // Adds the node unless one of its key is indexed already (the first stays the one found);
    // grows to stay at most 70% full. False when it could not grow: the index is then dropped
    // and its owner looks up without it.
    bool Insert(uint32_t hash, uint64_t word, Node* node);
    // Takes the node out, when indexed.
    void Erase(uint32_t hash, const Node* node);
    // Sets up an empty index with room for count nodes; false without memory.
    bool Build(int64_t count);
    void Free();
    static uint64_t BitsOf(const Node* n);

private:
    struct Slot {
        uint64_t word;
        Node* node;
    };
    uint32_t HashOf(const Slot& s) const;
    uint32_t Home(uint32_t hash) const {
        if (spread_) return (hash * 2654435769u) >> shift_;
        return (((hash >> kBlockBits) * 2654435769u) >> (shift_ + kBlockBits) << kBlockBits) | (hash & kBlockMask);
    }
    static constexpr uint32_t kBlockBits = 4, kBlockMask = (1u << kBlockBits) - 1;
    // Places without looking for the key.
    void Place(const Slot& s);
    bool Resize(int32_t bits);
    // After an insertion that ended a probe run this long.
    void Placed(uint32_t run);

    Slot* slots_ = nullptr;
    int32_t size_ = 0;  // a power of two, or 0
    int32_t shift_ = 32;
    int64_t count_ = 0;
    const bool byRealBits_;
    bool spread_;  // home by a multiplied hash; real keys switch to it when their runs grow long
};

// Keys are told apart by their 32-bit hash alone: two keys with one hash are one key. Entries
// iterate bucket by bucket (4096 of them, by the low bits of the hash) and within a bucket in
// insertion order; stored map texts depend on both.
class CDS_Map {
public:
    static constexpr int32_t kBuckets = 4096;
    using Table = Hash<CDS_MapEntry>;

    CDS_Map();
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;
    struct Chunk;

    CDS_MapEntry* Find(const DsValue* key) const;
    bool Add(const DsValue* key, const DsValue* value);
    bool Replace(const DsValue* key, const DsValue* value);
    void Delete(const DsValue* key);
    bool Exists(const DsValue* key) const { return Find(key) != nullptr; }
    int32_t Size() const { return table_.Count() + pending_; }
    bool Empty() const { return Size() == 0; }
    void Clear();
    void Assign(const CDS_Map* source);
    CDS_MapEntry* FindFirst() const;
    CDS_MapEntry* FindLast() const;
    CDS_MapEntry* FindNext(const DsValue* key) const;
    CDS_MapEntry* FindPrevious(const DsValue* key) const;
    char* WriteToString() const;
    bool ReadFromString(const char* text);
    const Table& Entries() const {
        Settle();
        return table_;
    }

private:
    // A node block holding a new entry with copies of key and value; null without memory.
    Table::Node* NewEntry(uint32_t hash, const DsValue* key, const DsValue* value);
    // A text key up to the block's room goes to inlineKey.
    bool CopyTexts(CDS_MapEntry* e, char* inlineKey, const DsValue* key, const DsValue* value);
    // Frees the entry's own texts and gives its block back for the next entry.
    void ReleaseEntry(Table::Node* node);
    // Links the node at its bucket's tail without looking for the key.
    void Append(Table::Node* node);
    // While the map has its indexes, new nodes wait in a list of their own and are linked at
    // their buckets' tails, in the order they came, only when something walks the buckets:
    // adding and finding never touch an old node. The buckets are there by then (the indexes
    // come only after the map has filled them). A waiting node's stored hash is read only once
    // it is linked.
    void Defer(Table::Node* node);
    void Settle() const {
        if (pendingFirst_) LinkPending();
    }
    void LinkPending() const;
    void AppendReal(Table::Node* node, uint32_t home, uint64_t bits);
    void AppendRealAt(Table::Node* node, uint32_t at, uint32_t home, uint64_t bits);
    Table::Node* FindNode(uint32_t hash) const;
    // The node of a short real key through the short reals' index; null when not there or
    // no such index.
    Table::Node* FindShort(uint64_t bits) const;
    // Builds the indexes from the table once the map is large enough (the short reals' own one
    // unless splitReals is false).
    void BuildIndexes(bool splitReals = true);
    void DropIndexes();

    mutable Table table_;
    mutable Table::Node* pendingFirst_ = nullptr;
    mutable Table::Node* pendingLast_ = nullptr;
    mutable int32_t pending_ = 0;
    // Kept once the map is large enough that walking one bucket costs more than probing. They
    // only speed lookups: iteration still walks the buckets. While no hash names two nodes,
    // short real keys are in reals_ and index_ holds the others; otherwise index_ holds all.
    CDS_MapIndex index_{false};
    CDS_MapIndex reals_{true};
    bool repeats_ = false;   // a read text named one key twice
    // Entry blocks are carved from chunks the map owns (so that a large map is not one
    // memory-manager block per entry); deleted entries' blocks are reused. Text keys' blocks
    // have room for a short key text, real keys' blocks none.
    struct Blocks {
        Chunk* chunks = nullptr;
        int32_t used = 0;
        void* free = nullptr;
    };
    void* TakeBlock(Blocks& b, size_t size);
    void* TakeChunk(Blocks& b, size_t size);
    static void FreeChunks(Blocks& b, size_t size);
    Blocks realBlocks_, textBlocks_;
    bool ownTexts_ = false;  // some entry may hold a text block of its own
};

// ---- priority queue ------------------------------------------------------------------------
class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Clear();
    void Add(const DsValue* value, const DsValue* priority);
    void ChangePriority(const DsValue* value, const DsValue* priority);
    const DsValue* FindPriority(const DsValue* value) const;
    void DeleteValue(const DsValue* value);
    const DsValue* FindMin() const;
    const DsValue* FindMax() const;
    // Moves the value out into *out (real 0 without text when empty); out's old text is freed.
    void DeleteMin(DsValue* out);
    void DeleteMax(DsValue* out);
    int32_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    void Assign(const CDS_Priority* source);
    char* WriteToString() const;
    bool ReadFromString(const char* text);
    const DsValue* ValueAt(int32_t i) const { return &values_.v[i]; }
    const DsValue* PriorityAt(int32_t i) const { return &priorities_.v[i]; }

private:
    int32_t Find(const DsValue* value) const;
    int32_t Best(int32_t sign) const;
    void Remove(int32_t slot, DsValue* out);

    int32_t count_ = 0;
    DsSlots values_;
    DsSlots priorities_;
};

// ---- grid ----------------------------------------------------------------------------------
class CDS_Grid {
public:
    // A negative size counts as 0. Ok() is false when the cells could not be had; the grid is
    // then 0 x 0.
    CDS_Grid(int32_t width, int32_t height);
    virtual ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    bool Ok() const { return ok_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    const DsValue* Get(int32_t x, int32_t y) const;
    void Operate(int32_t op, int32_t x, int32_t y, const DsValue* v);
    void Clear(const DsValue* v);
    void OperateRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DsValue* v);
    void OperateDisk(int32_t op, double x, double y, double r, const DsValue* v);
    void OperateGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t xpos, int32_t ypos);
    double GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    double GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    double GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    double GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    double GetDiskSum(double x, double y, double r) const;
    double GetDiskMax(double x, double y, double r) const;
    double GetDiskMin(double x, double y, double r) const;
    double GetDiskMean(double x, double y, double r) const;
    bool ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DsValue* v) const;
    int32_t ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DsValue* v) const;
    int32_t ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DsValue* v) const;
    bool ValueDiskExists(double x, double y, double r, const DsValue* v) const;
    int32_t ValueDiskX(double x, double y, double r, const DsValue* v) const;
    int32_t ValueDiskY(double x, double y, double r, const DsValue* v) const;
    void Shuffle();
    // False, and the grid as it was, when the new cells could not be had.
    bool Resize(int32_t width, int32_t height);
    // False, and the grid as it was, when the cells could not be had.
    bool Assign(const CDS_Grid* source);
    void Release();
    char* WriteToString() const;
    bool ReadFromString(const char* text);

private:
    bool FindInRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DsValue* v, int32_t* x, int32_t* y) const;
    bool FindInDisk(double cx, double cy, double r, const DsValue* v, int32_t* x, int32_t* y) const;
    DsValue* Cell(int32_t x, int32_t y) const { return &cells_[static_cast<int64_t>(x) * height_ + y]; }

    int32_t width_ = 0;
    int32_t height_ = 0;
    DsValue* cells_ = nullptr;  // column by column: cell (x, y) is cells_[x * height + y]
    bool ok_ = true;
};
