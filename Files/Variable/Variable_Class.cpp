/*
 * Keeps script variables as nodes reached through 64 hash chains, each node holding one scalar and
 * optional rows of array values. Reads find a node and copy a value out; writes make the node, row
 * and column on the way and then copy the value in. Nodes come from a process-wide pool and return
 * to it when a list is cleared, while their texts and rows are freed. Clearing a list that holds
 * nodes changes its key, and replacing text moves a global epoch, so remembered pointers and
 * lengths can be recognised as stale. Loading builds nodes aside before joining them.
 */
#include "Files/Variable/Variable_Class.h"

#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

uint8_t Variable_IndexError = 0;
uint64_t Variable_TextEpoch = 0;
// Variable_NewKey adds one before it returns, so the first key handed out is 1 and a stored 0
// matches no list.
uint64_t Variable_LastKey = 0;

namespace {
bool g_unsetIsError = false;

// One free list shared by every list of the process; nodes are recycled, never freed, so
// that making and dropping instances and local scopes allocates nothing once warm.
VariableNode* g_pool = nullptr;
// Moves together with the chain at g_pool: TakeNode lowers it and ReleaseNode raises it.
int32_t g_poolSize = 0;

// The mask keeps the low six bits and must agree with kBuckets. Going through unsigned keeps
// negative ids in range: -1 gives 63, and 100005 gives 37.
inline int BucketOf(int32_t id) { return static_cast<int>(static_cast<uint32_t>(id) & 63u); }

// Hands out a cleared node that belongs to no list yet; the caller links it or gives it back
// through ReleaseNode.
VariableNode* TakeNode(int32_t id) {
    VariableNode* n = g_pool;
    if (n) {
        g_pool = n->allNext;
        --g_poolSize;
    } else {
        // Made once and kept for ever, a block of the manager held to the ceiling: game code
        // invents variables without bound. Null when refused (reported).
        n = static_cast<VariableNode*>(MEM_ALLOC(int64_t(sizeof(VariableNode)), false));
        if (!n) return nullptr;
    }
    // A recycled node still carries its old id, value and pool link. Clearing loses no memory
    // because ReleaseNode has already freed the text and the rows.
    std::memset(n, 0, sizeof *n);
    n->id = id;
    return n;
}

// Drops the text but leaves kind and val as they were, so callers that keep the value set both
// afterwards. The epoch moves only when there was a text to lose.
void FreeValueString(ScriptValue* v) {
    if (v->str) ++Variable_TextEpoch;
    MEM_FREE(v->str);
    v->str = nullptr;
    v->textInfo = 0;
}

// Only values below a row's count are visited: the spare room up to its capacity is uncleared
// memory, and a pointer read from there would be garbage.
void FreeRows(VariableNode* n) {
    for (int32_t r = 0; r < n->rowCount; ++r) {
        VariableRow& row = n->rows[r];
        for (int32_t c = 0; c < row.count; ++c) FreeValueString(&row.values[c]);
        MEM_FREE(row.values);
    }
    MEM_FREE(n->rows);
    n->rows = nullptr;
    n->rowCount = 0;
    n->rowCapacity = 0;
}

// The node must already be out of its list's chains, or be about to lose them as in Clear, since
// allNext is overwritten here with the pool link.
void ReleaseNode(VariableNode* n) {
    FreeValueString(&n->value);
    FreeRows(n);
    n->bucketNext = nullptr;
    n->allNext = g_pool;
    g_pool = n;
    ++g_poolSize;
}

// Stores kind, real and a copy of the string (the old string freed or reused).
void StoreValue(ScriptValue* dst, const ScriptValue* src) {
    // The epoch moves even if dst held no text before, because a length remembered for dst would
    // be wrong from now on.
    if (src->str) {
        ++Variable_TextEpoch;
        ScriptValue_AssignText(dst, src);
    } else {
        FreeValueString(dst);
    }
    dst->kind = src->kind;
    dst->val = src->val;
}

// Works like StoreValue but towards the caller's value. Copying a text out leaves the variable's
// own text alone, so the epoch moves only if out loses an old text.
void CopyOut(ScriptValue* out, const ScriptValue* src) {
    if (src->str) {
        ScriptValue_AssignText(out, src);
    } else {
        FreeValueString(out);
    }
    out->kind = src->kind;
    out->val = src->val;
}

void SetZero(ScriptValue* out) {
    FreeValueString(out);
    out->kind = VALUE_REAL;
    out->val = 0.0;
}

// Doubles from at least 4 until need fits: have 4 and need 10 goes 4, 8, 16. The sum is done in 64
// bits so that doubling near the top of the range cannot wrap before it is capped.
int32_t GrownCapacity(int32_t have, int32_t need) {
    int64_t cap = have < 4 ? 4 : have;
    while (cap < need) cap *= 2;
    if (cap > INT32_MAX) cap = INT32_MAX;
    return static_cast<int32_t>(cap);
}

// Makes row r exist; false when the memory could not be had.
bool EnsureRow(VariableNode* n, int32_t r) {
    if (r < n->rowCount) return true;
    if (r >= n->rowCapacity) {
        int32_t cap = GrownCapacity(n->rowCapacity, r + 1);
        // Rows past the count are set when they are reached, elements past a row's count when
        // the row grows over them: what growing adds need not be cleared now.
        auto* grown = static_cast<VariableRow*>(MEM_REALLOC_UNCLEARED(n->rows, static_cast<int64_t>(cap) * sizeof(VariableRow)));
        // The node's pointer and capacity change only after success, so a refusal leaves the rows
        // it had in use.
        if (!grown) return false;
        n->rows = grown;
        n->rowCapacity = cap;
    }
    // Rows skipped over become empty ones. A first write at index 64005 means row 2, column 5, and
    // leaves rows 0 and 1 with no values.
    for (int32_t i = n->rowCount; i <= r; ++i) n->rows[i] = VariableRow{0, 0, nullptr};
    n->rowCount = r + 1;
    return true;
}

// Makes column c of the row exist, with the same growth as EnsureRow; c must not be negative.
bool EnsureColumn(VariableRow* row, int32_t c) {
    if (c < row->count) return true;
    if (c >= row->capacity) {
        int32_t cap = GrownCapacity(row->capacity, c + 1);
        auto* grown = static_cast<ScriptValue*>(MEM_REALLOC_UNCLEARED(row->values, static_cast<int64_t>(cap) * sizeof(ScriptValue)));
        if (!grown) return false;
        row->values = grown;
        row->capacity = cap;
    }
    // Clears from the old count up to and including c: with count 3 and c 7 that is five values.
    // Without it StoreValue would try to free or reuse whatever pointer lay in the uncleared
    // memory.
    std::memset(row->values + row->count, 0, static_cast<size_t>(c + 1 - row->count) * sizeof(ScriptValue));
    row->count = c + 1;
    return true;
}
}  // namespace

void Variable_SetUnsetIsError(bool on) { g_unsetIsError = on; }
bool Variable_GetUnsetIsError() { return g_unsetIsError; }
int32_t Variable_PoolSize() { return g_poolSize; }

CVariableList::CVariableList() : buckets_{}, all_(nullptr), count_(0), key_(Variable_NewKey()) {}

CVariableList::~CVariableList() { Clear(); }

// Leaves the list empty and usable. An already empty list keeps its key, as there is no node
// address that could have gone stale.
void CVariableList::Clear() {
    // Whatever was kept of the nodes released here must not be taken for later ones.
    if (all_) key_ = Variable_NewKey();
    VariableNode* n = all_;
    while (n) {
        // Must be read before ReleaseNode, which turns the same link into the pool's.
        VariableNode* next = n->allNext;
        ReleaseNode(n);
        n = next;
    }
    std::memset(buckets_, 0, sizeof buckets_);
    all_ = nullptr;
    count_ = 0;
}

// Puts the node at the front of its chain without looking for one of the same id, so Find meets
// the newest first.
void CVariableList::Link(VariableNode* node) {
    int b = BucketOf(node->id);
    node->bucketNext = buckets_[b];
    buckets_[b] = node;
    node->allNext = all_;
    all_ = node;
    ++count_;
}

VariableNode* CVariableList::Find(int32_t id) const {
    for (VariableNode* n = buckets_[BucketOf(id)]; n; n = n->bucketNext)
        if (n->id == id) return n;
    return nullptr;
}

VariableNode* CVariableList::FindOrCreate(int32_t id) {
    VariableNode* n = Find(id);
    if (n) return n;
    n = TakeNode(id);
    if (n) Link(n);
    return n;
}

// Gives the scalar for index 0 and an array element otherwise. Reading never makes a node or an
// element.
bool CVariableList::GetValue(int32_t id, int32_t index, ScriptValue* out) {
    Variable_IndexError = 0;
    VariableNode* n = Find(id);
    if (!n) {
        // Here out is left untouched and Variable_IndexError stays 0, which tells an unset
        // variable from a bad index.
        if (g_unsetIsError) return false;
        SetZero(out);
        return true;
    }
    if (index == 0) {
        CopyOut(out, &n->value);
        return true;
    }
    // Index 32007 is row 1, column 7. Division truncates towards zero, so -5 gives row 0, column
    // -5, and the column test below is what catches it.
    int32_t row = index / kArrayRowStride;
    int32_t col = index % kArrayRowStride;
    if (row >= 0 && row < n->rowCount && col >= 0 && col < n->rows[row].count) {
        CopyOut(out, &n->rows[row].values[col]);
        return true;
    }
    Variable_IndexError = 1;
    SetZero(out);
    return false;
}

// Copies the value in, making whatever is missing on the way. If memory is refused at any stage
// the call returns without storing and without setting Variable_IndexError.
void CVariableList::SetValue(int32_t id, int32_t index, const ScriptValue* value) {
    Variable_IndexError = 0;
    VariableNode* n = FindOrCreate(id);
    if (!n) return;  // past the memory ceiling: the store is not made
    if (index == 0) {
        StoreValue(&n->value, value);
        return;
    }
    int32_t row = index / kArrayRowStride;
    int32_t col = index % kArrayRowStride;
    if (row < 0 || col < 0) {
        Variable_IndexError = 1;
        return;
    }
    // The row has to exist before its address is taken for the column. Writing index 3 of a new
    // variable gives row 0 a count of 4, with elements 0 to 2 cleared.
    if (!EnsureRow(n, row) || !EnsureColumn(&n->rows[row], col)) return;
    StoreValue(&n->rows[row].values[col], value);
}

// The pointer is good until the row grows again, since growing may move the values. Index 0 is
// refused because it names the scalar, which is not kept in the rows.
ScriptValue* CVariableList::MakeElement(VariableNode* n, int32_t index) {
    if (index <= 0) return nullptr;
    int32_t row = index / kArrayRowStride;
    int32_t col = index % kArrayRowStride;
    if (!EnsureRow(n, row) || !EnsureColumn(&n->rows[row], col)) return nullptr;
    return &n->rows[row].values[col];
}

// Replaces the contents with deep copies, so the two lists share no text or row. A null other just
// empties this one.
void CVariableList::Assign(const CVariableList* other) {
    Clear();
    if (!other || other == this) return;
    for (int b = 0; b < kBuckets; ++b) {
        for (const VariableNode* src = other->buckets_[b]; src; src = src->bucketNext) {
            VariableNode* n = TakeNode(src->id);
            if (!n) return;  // past the memory ceiling: the copy stops where it was refused
            StoreValue(&n->value, &src->value);
            if (src->rowCount > 0) {
                // Asked for cleared, so that a row that is empty or whose values are refused stays
                // at count 0 with a null pointer.
                n->rows = static_cast<VariableRow*>(MEM_ALLOC(static_cast<int64_t>(src->rowCount) * sizeof(VariableRow), true));
                if (n->rows) {
                    n->rowCount = n->rowCapacity = src->rowCount;
                    for (int32_t r = 0; r < src->rowCount; ++r) {
                        const VariableRow& sr = src->rows[r];
                        VariableRow& dr = n->rows[r];
                        if (sr.count <= 0) continue;
                        dr.values = static_cast<ScriptValue*>(MEM_ALLOC(static_cast<int64_t>(sr.count) * sizeof(ScriptValue), true));
                        if (!dr.values) continue;
                        // Copied rows get no spare room; the first value added past the end makes
                        // the row grow.
                        dr.count = dr.capacity = sr.count;
                        for (int32_t c = 0; c < sr.count; ++c) StoreValue(&dr.values[c], &sr.values[c]);
                    }
                }
            }
            Link(n);
        }
    }
}

// Prints 3.0 as 3 and 2.5 as 2.500000. A value that is neither real nor string prints nothing.
void Variable_DumpValue(tagIConsole* console, const ScriptValue* value) {
    if (!console || !value) return;
    if (value->kind == VALUE_REAL) {
        // Reals that are whole numbers in the integer range print as integers.
        int32_t i = Real_ToInt(value->val);
        if (static_cast<double>(i) == value->val)
            console->Output("%d", i);
        else
            console->Output("%f", value->val);
    } else if (value->kind == VALUE_STRING) {
        console->Output("\"%s\"", ScriptValue_Text(value));
    }
}

// A variable with rows shows only its rows; the scalar is printed when there are none.
void Variable_DumpNode(tagIConsole* console, const VariableNode* node) {
    if (!console || !node) return;
    const char* name = Code_Variable_GetName(node->id);
    if (node->rowCount <= 0) {
        console->Output("%s = ", name);
        Variable_DumpValue(console, &node->value);
        console->Output("\n");
        return;
    }
    console->Output("%s = { ", name);
    for (int32_t r = 0; r < node->rowCount; ++r) {
        const VariableRow& row = node->rows[r];
        console->Output("{ ");
        for (int32_t c = 0; c < row.count; ++c) {
            if (c > 0) console->Output(" ,");
            Variable_DumpValue(console, &row.values[c]);
        }
        console->Output("},  ");
    }
    console->Output(" }");
    console->Output("\n");
}

void CVariableList::Dump(tagIConsole* console) const {
    for (int b = 0; b < kBuckets; ++b)
        for (const VariableNode* n = buckets_[b]; n; n = n->bucketNext) Variable_DumpNode(console, n);
}

// ---- Saved form -------------------------------------------------------------------------
namespace {
// The tags differ in how rows are stored. 440 and 442 give a row count and then a count before
// each row; 441 packs both into one number, rows x 32000 + values per row. Save writes 442.
constexpr int32_t kTagList = 442;
constexpr int32_t kTagListOld = 440;
constexpr int32_t kTagListPacked = 441;
// The fewest bytes a node, a row and a value take in the stream.
constexpr int64_t kMinNodeBytes = 4 + 4 + 8 + 4 + 4;
// A value is at least 16 bytes: 4 for the kind, 8 for the real and 4 for the string. With an id
// and a row count around it, a node is at least 24.
constexpr int64_t kMinValueBytes = 4 + 8 + 4;

// The order must stay the same as in ReadValue.
void WriteValue(CStream* s, const ScriptValue* v) {
    s->WriteInt(v->kind);
    s->WriteDouble(v->val);
    s->WriteString(v->str);
}

int64_t Remaining(const CStream* s) {
    int64_t r = s->GetSize() - s->GetPosition();
    return r < 0 ? 0 : r;
}

// The value takes over the text that ReadString made. On failure the old text is still in place,
// so v can be freed as usual.
bool ReadValue(CStream* s, ScriptValue* v) {
    if (Remaining(s) < kMinValueBytes) return false;
    v->kind = s->ReadInt();
    v->val = s->ReadDouble();
    char* text = nullptr;
    if (!s->ReadString(&text)) return false;
    ++Variable_TextEpoch;
    MEM_FREE(v->str);
    v->str = text;
    v->textInfo = 0;
    return true;
}

// Reads count values into a new row; false when the stream cannot hold them.
bool ReadRow(CStream* s, VariableRow* row, int64_t count) {
    *row = VariableRow{0, 0, nullptr};
    // Tested before allocating, so a damaged count cannot ask for more than the stream could fill:
    // with 40 bytes left at most 2 values are accepted.
    if (count < 0 || count > INT32_MAX || count > Remaining(s) / kMinValueBytes) return false;
    if (count == 0) return true;
    row->values = static_cast<ScriptValue*>(MEM_ALLOC(count * static_cast<int64_t>(sizeof(ScriptValue)), true));
    if (!row->values) return false;
    row->capacity = static_cast<int32_t>(count);
    for (int64_t c = 0; c < count; ++c) {
        if (!ReadValue(s, &row->values[c])) {
            row->count = static_cast<int32_t>(c + 1);  // so that the strings read are freed
            return false;
        }
    }
    row->count = static_cast<int32_t>(count);
    return true;
}

// Reads the rows of one node, taking each row's count from the stream or using valuesPerRow for
// all. On failure what was read stays in the node for ReleaseNode to free.
bool ReadRows(CStream* s, VariableNode* n, int64_t rows, int64_t valuesPerRow, bool perRowCounts) {
    if (rows < 0 || rows > INT32_MAX) return false;
    int64_t minRow = perRowCounts ? 4 : valuesPerRow * kMinValueBytes;
    // Dividing what remains, rather than multiplying the rows, keeps the test clear of overflow.
    // Packed rows of width 0 take no bytes, so they skip it.
    if (rows > 0 && minRow > 0 && rows > Remaining(s) / minRow) return false;
    if (rows == 0) return true;
    n->rows = static_cast<VariableRow*>(MEM_ALLOC(rows * static_cast<int64_t>(sizeof(VariableRow)), true));
    if (!n->rows) return false;
    n->rowCapacity = static_cast<int32_t>(rows);
    for (int64_t r = 0; r < rows; ++r) {
        int64_t count = valuesPerRow;
        if (perRowCounts) {
            if (Remaining(s) < 4) return false;
            count = s->ReadInt();
        }
        // Raised before the row is read, so that FreeRows also reaches a row that fails half way.
        n->rowCount = static_cast<int32_t>(r + 1);
        if (!ReadRow(s, &n->rows[r], count)) return false;
    }
    return true;
}
}  // namespace

// Writes the tag and node count, then for each node its id, scalar, row count and counted rows.
// Spare capacity is not written.
void CVariableList::Save(CStream* s) const {
    if (!s) return;
    s->WriteInt(kTagList);
    s->WriteInt(count_);
    for (int b = 0; b < kBuckets; ++b) {
        for (const VariableNode* n = buckets_[b]; n; n = n->bucketNext) {
            s->WriteInt(n->id);
            WriteValue(s, &n->value);
            s->WriteInt(n->rowCount);
            for (int32_t r = 0; r < n->rowCount; ++r) {
                const VariableRow& row = n->rows[r];
                s->WriteInt(row.count);
                for (int32_t c = 0; c < row.count; ++c) WriteValue(s, &row.values[c]);
            }
        }
    }
}

bool CVariableList::Load(CStream* s) {
    if (!s) return false;
    g_pConsole->Output("%s\n", std::string(45, '!').c_str());
    if (Remaining(s) < 4) return false;
    int32_t tag = s->ReadInt();
    if (tag != kTagList && tag != kTagListOld && tag != kTagListPacked) return false;
    if (Remaining(s) < 4) return false;
    int64_t count = s->ReadInt();
    if (count < 0 || count > Remaining(s) / kMinNodeBytes) return false;
    // Nodes are read aside and joined only once the whole form has been read, so that a
    // damaged form adds nothing.
    VariableNode* readNodes = nullptr;
    bool ok = true;
    for (int64_t i = 0; i < count && ok; ++i) {
        // Tested again for each node, because texts and rows may have used more than the minimum
        // the first test allowed for.
        if (Remaining(s) < kMinNodeBytes) {
            ok = false;
            break;
        }
        VariableNode* n = TakeNode(s->ReadInt());
        if (!n) {
            ok = false;
            break;
        }
        // Chained before its contents are read, so that a failure below releases this node along
        // with the earlier ones.
        n->allNext = readNodes;
        readNodes = n;
        ok = ReadValue(s, &n->value) && Remaining(s) >= 4;
        if (!ok) break;
        int64_t packed = s->ReadInt();
        if (tag == kTagListPacked) {
            // A packed 64003 means 2 rows of 3 values.
            ok = packed >= 0 && ReadRows(s, n, packed / kArrayRowStride, packed % kArrayRowStride, false);
        } else {
            ok = ReadRows(s, n, packed, 0, true);
        }
        if (ok) Variable_DumpNode(g_pConsole, n);
    }
    if (!ok) {
        while (readNodes) {
            VariableNode* next = readNodes->allNext;
            ReleaseNode(readNodes);
            readNodes = next;
        }
        return false;
    }
    // Join in reading order: each goes in front of any node of the same id.
    VariableNode* ordered = nullptr;
    // The nodes were pushed on the front as they were read, so the chain runs backwards; moving
    // them one by one to a second chain turns it round.
    while (readNodes) {
        VariableNode* next = readNodes->allNext;
        readNodes->allNext = ordered;
        ordered = readNodes;
        readNodes = next;
    }
    while (ordered) {
        // Link overwrites allNext, so the rest of the chain is picked up first.
        VariableNode* next = ordered->allNext;
        Link(ordered);
        ordered = next;
    }
    return true;
}
