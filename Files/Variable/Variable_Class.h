// The user variables of one scope (an instance, the globals, the locals of a tree run): one
// scalar plus rows of array values per variable, kept in 64 buckets keyed by variable id.
#pragma once
#include <cstdint>

#include "Files/Code/ScriptValue.h"

class CStream;
struct tagIConsole;

// Array indices combine row and column as row x 32000 + column; index 0 is the scalar.
constexpr int32_t kArrayRowStride = 32000;

struct VariableRow {
    int32_t count;     // the values a read may reach
    int32_t capacity;  // allocated values (spare room so that filling a row stays linear)
    ScriptValue* values;
};

struct VariableNode {
    VariableNode* bucketNext;
    VariableNode* allNext;  // also the link of the shared free pool
    int32_t id;
    ScriptValue value;      // the scalar
    int32_t rowCount;
    int32_t rowCapacity;
    VariableRow* rows;
};

// Cleared on every list read and write, set to 1 when the array index was bad.
extern uint8_t Variable_IndexError;
// Moves on whenever the text of any variable is stored, replaced or freed by a list, so that
// the VM may trust a text length it remembered while the count stands still.
extern uint64_t Variable_TextEpoch;
// The last key handed out: lists take theirs from it, and so may anything else that needs a
// number no list ever had (the tree executor stamps each run's locals with one).
extern uint64_t Variable_LastKey;
inline uint64_t Variable_NewKey() { return ++Variable_LastKey; }

// When set, reading a variable that was never written fails instead of giving real 0
// (the game's options decide).
void Variable_SetUnsetIsError(bool on);
bool Variable_GetUnsetIsError();

class CVariableList {
public:
    static constexpr int kBuckets = 64;

    CVariableList();
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    void Clear();
    // out must be a valid value (its string, if any, is released or reused).
    bool GetValue(int32_t id, int32_t index, ScriptValue* out);
    void SetValue(int32_t id, int32_t index, const ScriptValue* value);
    VariableNode* Find(int32_t id) const;
    // The array element at index (above 0) of a node, made as SetValue would make it when it
    // is missing; null when the index is bad or there is no memory.
    static ScriptValue* MakeElement(VariableNode* node, int32_t index);
    // Null when a new node is refused by the memory ceiling (reported).
    VariableNode* FindOrCreate(int32_t id);
    void Assign(const CVariableList* other);
    // The saved form (tag 442). Load adds to the present contents; it answers false and adds
    // nothing when the stream does not hold a complete, plausible form.
    void Save(CStream* stream) const;
    bool Load(CStream* stream);
    void Dump(tagIConsole* console) const;

    int32_t Count() const { return count_; }
    // No other list, nor this one before its nodes were last released, had this key: the
    // address of a node found in the list stays good while the key stays the same.
    uint64_t Key() const { return key_; }
    VariableNode* Bucket(int b) const { return buckets_[b & (kBuckets - 1)]; }

private:
    void Link(VariableNode* node);

    VariableNode* buckets_[kBuckets];
    VariableNode* all_;
    int32_t count_;
    uint64_t key_;
};

// The element at row, col (not both 0) of a node, made as SetValue would make it when it is
// missing; null when there is no memory. The commonest cases, an element that is there and one
// that lengthens its row within its room, are answered in place.
inline ScriptValue* Variable_Element(VariableNode* n, int32_t row, int32_t col) {
    if (row < n->rowCount) {
        VariableRow& r = n->rows[row];
        if (col < r.count) return &r.values[col];
        if (col == r.count && col < r.capacity) {
            ScriptValue* v = &r.values[col];
            ClearToZero(v);
            r.count = col + 1;
            return v;
        }
    }
    return CVariableList::MakeElement(n, row * kArrayRowStride + col);
}

void Variable_DumpNode(tagIConsole* console, const VariableNode* node);
void Variable_DumpValue(tagIConsole* console, const ScriptValue* value);
// Nodes waiting in the shared pool (for tests of the recycling).
int32_t Variable_PoolSize();
