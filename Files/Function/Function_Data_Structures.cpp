#include "Files/Function/Function_Data_Structures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"

namespace {

const char kNoStructure[] = "Data structure with index does not exist.";

// An index argument that is a whole number, as nearly every index is; false for one that
// needs rounding.
bool WholeIndex(const ScriptValue& a, int32_t* out) {
    const double d = a.val;
#if defined(__SSE2__)
    // The truncating conversion answers INT32_MIN for NaN and anything out of range, which
    // then equals d only when d is that very number: no range test is needed first.
    *out = _mm_cvttsd_si32(_mm_set_sd(d));
    return *out == d;
#else
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return false;
    *out = static_cast<int32_t>(d);
    return *out == d;
#endif
}

// Game code holds indices into these tables. A freed slot is reused by the next structure of
// its kind; the length never shrinks.
template <typename T>
struct DsSlotTable {
    T** objects = nullptr;
    // Which store put each structure in its slot (see Stamp).
    uint64_t* stamps = nullptr;
    uint64_t stores = 0;
    int32_t length = 0;
    int32_t capacity = 0;

    // The last structure Find gave, by the bits of the index argument that named it: a loop
    // names one structure call after call, which is then found by one compare. Only whole
    // numbers are kept, never the NaN that stands for none; any structure going clears it.
    static constexpr uint64_t kNoBits = 0x7FF8DEAD00000000ull;
    uint64_t lastBits = kNoBits;
    T* last = nullptr;

    // (A negative index fails the one unsigned compare.)
    T* Get(int32_t index) const {
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(length) ? objects[index] : nullptr;
    }

    // The structure an index argument names when it is a whole number; null when it is not
    // or names none (the caller's general road then rounds it and words the error).
    T* Find(const ScriptValue& a) {
        uint64_t bits;
        std::memcpy(&bits, &a.val, sizeof bits);
        if (bits == lastBits) return last;
        int32_t index;
        if (!WholeIndex(a, &index)) return nullptr;
        T* object = Get(index);
        if (object) {
            lastBits = bits;
            last = object;
        }
        return object;
    }

    // Stores the structure in the lowest free slot; -1 (and the structure deleted) when the
    // table cannot grow.
    int32_t Store(T* object) {
        int32_t i = 0;
        while (i < length && objects[i]) ++i;
        if (i == length && length >= capacity) {
            const int64_t grown = static_cast<int64_t>(length) + 16;
            auto** bigger = grown > 0x7FFFFFFF ? nullptr
                                               : static_cast<T**>(MEM_REALLOC(objects, grown * static_cast<int64_t>(sizeof(T*))));
            if (bigger) objects = bigger;
            auto* biggerStamps = bigger ? static_cast<uint64_t*>(MEM_REALLOC(stamps, grown * static_cast<int64_t>(sizeof(uint64_t))))
                                        : nullptr;
            if (!biggerStamps) {
                delete object;
                return -1;
            }
            stamps = biggerStamps;
            capacity = static_cast<int32_t>(grown);
        }
        if (i == length) ++length;
        objects[i] = object;
        stamps[i] = ++stores;
        return i;
    }

    // A number that tells the structure now in a slot from any other that was or will be
    // stored there (a freed structure's address may well come back for the next one); 0 for a
    // free slot.
    uint64_t Stamp(int32_t index) const { return Get(index) ? stamps[index] : 0; }

    void Destroy(int32_t index) {
        Forget();
        delete objects[index];
        objects[index] = nullptr;
    }

    void FreeAll() {
        Forget();
        for (int32_t i = 0; i < length; ++i) delete objects[i];
        MEM_FREE(objects);
        MEM_FREE(stamps);
        objects = nullptr;
        stamps = nullptr;
        length = capacity = 0;
    }

private:
    void Forget() {
        lastBits = kNoBits;
        last = nullptr;
    }
};

// The six tables, torn down in this order at shut-down.
struct DsTables {
    DsSlotTable<CDS_Stack> stacks;
    DsSlotTable<CDS_Queue> queues;
    DsSlotTable<CDS_List> lists;
    DsSlotTable<CDS_Map> maps;
    DsSlotTable<CDS_Priority> priorities;
    DsSlotTable<CDS_Grid> grids;

    void FreeAll() {
        stacks.FreeAll();
        queues.FreeAll();
        lists.FreeAll();
        maps.FreeAll();
        priorities.FreeAll();
        grids.FreeAll();
    }
};
DsTables g_ds;

// An index argument rounded halves to even; a whole number needs no rounding call.
int32_t Int(const ScriptValue& a) {
    if (int32_t i; WholeIndex(a, &i)) return i;
    return Real_ToInt(a.val);
}

// The structure an index argument names; a bad index is reported to game code.
template <typename T>
T* Use(const DsSlotTable<T>& table, int32_t index) {
    T* object = table.Get(index);
    if (!object) Code_Error_ReportRuntime(kNoStructure, false);
    return object;
}
template <typename T>
T* Use(const DsSlotTable<T>& table, const ScriptValue& a) {
    return Use(table, Int(a));
}

// An argument as a value to store or look for: only a string carries its text, and a script
// string without a block is the empty text (an absent text would equal nothing, not even "").
// Nearly every argument is such a value already (a number without a stale block, a string
// with its block) and is used where it lies; the others are made so in the spare beside it.
char g_emptyText[1] = {0};
class In {
public:
    // The test alone stays in the built-in; the pointer then lives in a register.
    explicit In(const ScriptValue& a)
        : v_(__builtin_expect((a.kind == VALUE_STRING) == (a.str != nullptr), 1) ? &a : Corrected(a, &spare_)) {}
    In(const In&) = delete;
    In& operator=(const In&) = delete;
    operator const DsValue*() const { return v_; }

private:
    [[gnu::noinline, gnu::cold]] static const DsValue* Corrected(const ScriptValue& a, DsValue* spare) {
        *spare = a.kind != VALUE_STRING ? DsValue{a.kind, 0, nullptr, a.val} : DsValue{VALUE_STRING, 0, g_emptyText, a.val};
        return spare;
    }
    DsValue spare_;
    const DsValue* const v_;
};

// A value handed to game code: its kind, its real and its own copy of the text; real 0 when
// there is none.
void Out(ScriptValue* result, const DsValue* v, int32_t kind) {
    // A number into a result without text (as the callers preset it) is two stores.
    if (v && kind != VALUE_STRING && !result->str) {
        result->kind = kind;
        result->val = v->val;
        return;
    }
    if (!v) {
        ScriptValue_SetReal(result, 0);
        return;
    }
    if (kind == VALUE_STRING) ScriptValue_SetString(result, v->str);
    else ScriptValue_SetReal(result, 0);
    result->kind = kind;
    result->val = v->val;
}
void Out(ScriptValue* result, const DsValue* v) { Out(result, v, v ? v->kind : 0); }

void OutText(ScriptValue* result, char* text) { ScriptValue_TakeString(result, text); }
const char* TextOf(const ScriptValue& a) { return ScriptValue_Text(&a); }

void Create(ScriptValue* result, int32_t index) { ScriptValue_SetReal(result, index); }

}  // namespace

#define TAV_DS_ROUTINE(Name) void Name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
#define TAV_DS_UNUSED (void)args

// ============================================================================ precision

TAV_DS_ROUTINE(F_DsSetPrecision) {
    (void)result;
    DsValue_SetPrecision(args[0].val);
}

// ============================================================================ the kinds' shared built-ins
// create, destroy, clear, copy, size, empty, write and read look the same for every kind.

#define TAV_DS_CREATE(Kind, Table, Class)                                                      \
    TAV_DS_ROUTINE(F_Ds##Kind##Create) {                                                       \
        TAV_DS_UNUSED;                                                                         \
        Create(result, g_ds.Table.Store(new Class()));                                         \
    }

#define TAV_DS_COMMON(Kind, Table, Class)                                                      \
    TAV_DS_ROUTINE(F_Ds##Kind##Destroy) {                                                      \
        (void)result;                                                                          \
        if (Use(g_ds.Table, args[0])) g_ds.Table.Destroy(Int(args[0]));                        \
    }                                                                                          \
    TAV_DS_ROUTINE(F_Ds##Kind##Copy) {                                                         \
        (void)result;                                                                          \
        Class* to = Use(g_ds.Table, args[0]);                                                  \
        if (!to) return;                                                                       \
        if (Class* from = Use(g_ds.Table, args[1])) to->Assign(from);                          \
    }                                                                                          \
    TAV_DS_ROUTINE(F_Ds##Kind##Write) {                                                        \
        if (Class* s = Use(g_ds.Table, args[0])) OutText(result, s->WriteToString());          \
    }                                                                                          \
    TAV_DS_ROUTINE(F_Ds##Kind##Read) {                                                         \
        (void)result;                                                                          \
        if (Class* s = Use(g_ds.Table, args[0])) s->ReadFromString(TextOf(args[1]));           \
    }

#define TAV_DS_SIZED(Kind, Table, Class)                                                       \
    TAV_DS_ROUTINE(F_Ds##Kind##Clear) {                                                        \
        (void)result;                                                                          \
        if (Class* s = Use(g_ds.Table, args[0])) s->Clear();                                   \
    }                                                                                          \
    TAV_DS_ROUTINE(F_Ds##Kind##Size) {                                                         \
        if (Class* s = Use(g_ds.Table, args[0])) ScriptValue_SetReal(result, s->Size());       \
    }                                                                                          \
    TAV_DS_ROUTINE(F_Ds##Kind##Empty) {                                                        \
        if (Class* s = Use(g_ds.Table, args[0])) ScriptValue_SetReal(result, s->Empty() ? 1 : 0); \
    }

#define TAV_DS_KIND(Kind, Table, Class) \
    TAV_DS_CREATE(Kind, Table, Class)   \
    TAV_DS_COMMON(Kind, Table, Class)   \
    TAV_DS_SIZED(Kind, Table, Class)
TAV_DS_KIND(Stack, stacks, CDS_Stack)
TAV_DS_KIND(Queue, queues, CDS_Queue)
TAV_DS_KIND(List, lists, CDS_List)
TAV_DS_KIND(Map, maps, CDS_Map)
TAV_DS_KIND(Priority, priorities, CDS_Priority)
// A grid has no size or emptiness of that kind and is made from its size (below).
TAV_DS_COMMON(Grid, grids, CDS_Grid)

// ============================================================================ stack

TAV_DS_ROUTINE(F_DsStackPush) {
    (void)result;
    const In v(args[1]);
    if (CDS_Stack* s = Use(g_ds.stacks, args[0])) s->Push(v);
}

TAV_DS_ROUTINE(F_DsStackPop) {
    if (CDS_Stack* s = Use(g_ds.stacks, args[0])) Out(result, s->Pop());
}

TAV_DS_ROUTINE(F_DsStackTop) {
    if (CDS_Stack* s = Use(g_ds.stacks, args[0])) Out(result, s->Top());
}

// ============================================================================ queue

TAV_DS_ROUTINE(F_DsQueueEnqueue) {
    (void)result;
    const In v(args[1]);
    if (CDS_Queue* q = Use(g_ds.queues, args[0])) q->Enqueue(v);
}

TAV_DS_ROUTINE(F_DsQueueDequeue) {
    CDS_Queue* q = Use(g_ds.queues, args[0]);
    if (!q) return;
    DsValue v{VALUE_REAL, 0, nullptr, 0};
    if (q->Dequeue(&v)) Out(result, &v);
    DsValue_Release(&v);
}

TAV_DS_ROUTINE(F_DsQueueHead) {
    if (CDS_Queue* q = Use(g_ds.queues, args[0])) Out(result, q->Head());
}

TAV_DS_ROUTINE(F_DsQueueTail) {
    if (CDS_Queue* q = Use(g_ds.queues, args[0])) Out(result, q->Tail());
}

// ============================================================================ list

// The list built-ins called in loops take the common case in a leaf: a whole index, a list
// that is there, a number in and out. Anything else goes the general road, which also words
// the errors; with no call on the way, the routine keeps no registers of its own.
[[gnu::noinline]] void ListAdd(ScriptValue* args) {
    const In v(args[1]);
    if (CDS_List* l = Use(g_ds.lists, args[0])) l->Add(v);
}

TAV_DS_ROUTINE(F_DsListAdd) {
    (void)result;
    if (!args[1].str && args[1].kind != VALUE_STRING)
        if (CDS_List* l = g_ds.lists.Find(args[0]); l && l->AddWithoutText(args[1])) return;
    ListAdd(args);
}

TAV_DS_ROUTINE(F_DsListInsert) {
    (void)result;
    const In v(args[2]);
    if (CDS_List* l = Use(g_ds.lists, args[0])) l->Insert(Int(args[1]), v);
}

TAV_DS_ROUTINE(F_DsListReplace) {
    (void)result;
    const In v(args[2]);
    if (CDS_List* l = Use(g_ds.lists, args[0])) l->Replace(Int(args[1]), v);
}

TAV_DS_ROUTINE(F_DsListDelete) {
    (void)result;
    if (CDS_List* l = Use(g_ds.lists, args[0])) l->Delete(Int(args[1]));
}

TAV_DS_ROUTINE(F_DsListFindIndex) {
    // This one built-in truncates its list index.
    const In v(args[1]);
    if (CDS_List* l = Use(g_ds.lists, Real_Truncate(args[0].val))) ScriptValue_SetReal(result, l->FindIndex(v));
}

[[gnu::noinline]] void ListFindValue(ScriptValue* result, ScriptValue* args) {
    if (CDS_List* l = Use(g_ds.lists, args[0])) Out(result, l->Get(Int(args[1])));
}

TAV_DS_ROUTINE(F_DsListFindValue) {
    int32_t position;
    if (const CDS_List* l = g_ds.lists.Find(args[0]); l && WholeIndex(args[1], &position) && !result->str)
        if (l->Holds(position)) {
            const DsValue& v = l->At(position);
            if (v.kind != VALUE_STRING) {
                result->kind = v.kind;
                result->val = v.val;
                return;
            }
        }
    ListFindValue(result, args);
}

TAV_DS_ROUTINE(F_DsListSort) {
    (void)result;
    if (CDS_List* l = Use(g_ds.lists, args[0])) l->Sort(args[1].val >= 0.5);
}

TAV_DS_ROUTINE(F_DsListShuffle) {
    (void)result;
    if (CDS_List* l = Use(g_ds.lists, args[0])) l->Shuffle();
}

// ============================================================================ map

namespace {
void OutKey(ScriptValue* result, const CDS_MapEntry* e) {
    if (!e) return;
    const DsValue k = e->GetKey();
    Out(result, &k);
}
}  // namespace

TAV_DS_ROUTINE(F_DsMapAdd) {
    const In k(args[1]), v(args[2]);
    if (CDS_Map* m = Use(g_ds.maps, args[0])) ScriptValue_SetReal(result, m->Add(k, v) ? 1 : 0);
}

TAV_DS_ROUTINE(F_DsMapReplace) {
    const In k(args[1]), v(args[2]);
    if (CDS_Map* m = Use(g_ds.maps, args[0])) ScriptValue_SetReal(result, m->Replace(k, v) ? 1 : 0);
}

TAV_DS_ROUTINE(F_DsMapDelete) {
    (void)result;
    const In k(args[1]);
    if (CDS_Map* m = Use(g_ds.maps, args[0])) m->Delete(k);
}

TAV_DS_ROUTINE(F_DsMapExists) {
    const In k(args[1]);
    if (CDS_Map* m = Use(g_ds.maps, args[0])) ScriptValue_SetReal(result, m->Exists(k) ? 1 : 0);
}

TAV_DS_ROUTINE(F_DsMapFindValue) {
    const In k(args[1]);
    CDS_Map* m = Use(g_ds.maps, args[0]);
    if (!m) return;
    if (const CDS_MapEntry* e = m->Find(k)) {
        // The marks json_decode puts on nested structures are not game code's business.
        const DsValue v = e->GetValue();
        Out(result, &v, v.kind & 0xFFFFFF);
    }
}

TAV_DS_ROUTINE(F_DsMapFindPrevious) {
    const In k(args[1]);
    if (CDS_Map* m = Use(g_ds.maps, args[0])) OutKey(result, m->FindPrevious(k));
}

TAV_DS_ROUTINE(F_DsMapFindNext) {
    const In k(args[1]);
    if (CDS_Map* m = Use(g_ds.maps, args[0])) OutKey(result, m->FindNext(k));
}

TAV_DS_ROUTINE(F_DsMapFindFirst) {
    if (CDS_Map* m = Use(g_ds.maps, args[0])) OutKey(result, m->FindFirst());
}

TAV_DS_ROUTINE(F_DsMapFindLast) {
    if (CDS_Map* m = Use(g_ds.maps, args[0])) OutKey(result, m->FindLast());
}

// ============================================================================ priority queue

TAV_DS_ROUTINE(F_DsPriorityAdd) {
    (void)result;
    const In v(args[1]), p(args[2]);
    if (CDS_Priority* q = Use(g_ds.priorities, args[0])) q->Add(v, p);
}

TAV_DS_ROUTINE(F_DsPriorityChangePriority) {
    (void)result;
    const In v(args[1]), p(args[2]);
    if (CDS_Priority* q = Use(g_ds.priorities, args[0])) q->ChangePriority(v, p);
}

TAV_DS_ROUTINE(F_DsPriorityFindPriority) {
    const In v(args[1]);
    if (CDS_Priority* q = Use(g_ds.priorities, args[0])) Out(result, q->FindPriority(v));
}

TAV_DS_ROUTINE(F_DsPriorityDeleteValue) {
    (void)result;
    const In v(args[1]);
    if (CDS_Priority* q = Use(g_ds.priorities, args[0])) q->DeleteValue(v);
}

TAV_DS_ROUTINE(F_DsPriorityDeleteMin) {
    CDS_Priority* q = Use(g_ds.priorities, args[0]);
    if (!q) return;
    DsValue v{VALUE_REAL, 0, nullptr, 0};
    q->DeleteMin(&v);
    Out(result, &v);
    DsValue_Release(&v);
}

TAV_DS_ROUTINE(F_DsPriorityFindMin) {
    if (CDS_Priority* q = Use(g_ds.priorities, args[0])) Out(result, q->FindMin());
}

TAV_DS_ROUTINE(F_DsPriorityDeleteMax) {
    CDS_Priority* q = Use(g_ds.priorities, args[0]);
    if (!q) return;
    DsValue v{VALUE_REAL, 0, nullptr, 0};
    q->DeleteMax(&v);
    Out(result, &v);
    DsValue_Release(&v);
}

TAV_DS_ROUTINE(F_DsPriorityFindMax) {
    if (CDS_Priority* q = Use(g_ds.priorities, args[0])) Out(result, q->FindMax());
}

// ============================================================================ grid

namespace {
const char kGridTooLarge[] = "Data structure grid of this size cannot be made.";
}  // namespace

// Replaces the common create: a grid whose cells cannot be had is reported and answers -1.
TAV_DS_ROUTINE(F_DsGridCreate) {
    auto* g = new CDS_Grid(Int(args[0]), Int(args[1]));
    if (!g->Ok()) {
        delete g;
        Code_Error_ReportRuntime(kGridTooLarge, false);
        ScriptValue_SetReal(result, -1);
        return;
    }
    Create(result, g_ds.grids.Store(g));
}

TAV_DS_ROUTINE(F_DsGridResize) {
    (void)result;
    CDS_Grid* g = Use(g_ds.grids, args[0]);
    if (g && !g->Resize(Int(args[1]), Int(args[2]))) Code_Error_ReportRuntime(kGridTooLarge, false);
}

TAV_DS_ROUTINE(F_DsGridWidth) {
    if (CDS_Grid* g = Use(g_ds.grids, args[0])) ScriptValue_SetReal(result, g->Width());
}

TAV_DS_ROUTINE(F_DsGridHeight) {
    if (CDS_Grid* g = Use(g_ds.grids, args[0])) ScriptValue_SetReal(result, g->Height());
}

TAV_DS_ROUTINE(F_DsGridClear) {
    (void)result;
    const In v(args[1]);
    if (CDS_Grid* g = Use(g_ds.grids, args[0])) g->Clear(v);
}

#define TAV_DS_GRID_OPS(Op, Code)                                                                          \
    TAV_DS_ROUTINE(F_DsGrid##Op) {                                                                         \
        (void)result;                                                                                      \
        const In v(args[3]);                                                                               \
        if (CDS_Grid* g = Use(g_ds.grids, args[0])) g->Operate(Code, Int(args[1]), Int(args[2]), v);       \
    }                                                                                                      \
    TAV_DS_ROUTINE(F_DsGrid##Op##Region) {                                                                 \
        (void)result;                                                                                      \
        const In v(args[5]);                                                                               \
        if (CDS_Grid* g = Use(g_ds.grids, args[0]))                                                        \
            g->OperateRegion(Code, Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]), v);             \
    }                                                                                                      \
    TAV_DS_ROUTINE(F_DsGrid##Op##Disk) {                                                                   \
        (void)result;                                                                                      \
        const In v(args[4]);                                                                               \
        if (CDS_Grid* g = Use(g_ds.grids, args[0])) g->OperateDisk(Code, args[1].val, args[2].val, args[3].val, v); \
    }                                                                                                      \
    TAV_DS_ROUTINE(F_DsGrid##Op##GridRegion) {                                                             \
        (void)result;                                                                                      \
        CDS_Grid* g = Use(g_ds.grids, args[0]);                                                            \
        if (!g) return;                                                                                    \
        if (CDS_Grid* source = Use(g_ds.grids, args[1]))                                                   \
            g->OperateGridRegion(Code, source, Int(args[2]), Int(args[3]), Int(args[4]), Int(args[5]),     \
                                 Int(args[6]), Int(args[7]));                                              \
    }
TAV_DS_GRID_OPS(Set, 1)
TAV_DS_GRID_OPS(Add, 2)
TAV_DS_GRID_OPS(Multiply, 3)
#undef TAV_DS_GRID_OPS

TAV_DS_ROUTINE(F_DsGridGet) {
    if (CDS_Grid* g = Use(g_ds.grids, args[0])) Out(result, g->Get(Int(args[1]), Int(args[2])));
}

#define TAV_DS_GRID_STAT(Name)                                                                              \
    TAV_DS_ROUTINE(F_DsGridGet##Name) {                                                                     \
        if (CDS_Grid* g = Use(g_ds.grids, args[0]))                                                         \
            ScriptValue_SetReal(result, g->Get##Name(Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]))); \
    }                                                                                                       \
    TAV_DS_ROUTINE(F_DsGridGetDisk##Name) {                                                                 \
        if (CDS_Grid* g = Use(g_ds.grids, args[0]))                                                         \
            ScriptValue_SetReal(result, g->GetDisk##Name(args[1].val, args[2].val, args[3].val));           \
    }
TAV_DS_GRID_STAT(Sum)
TAV_DS_GRID_STAT(Max)
TAV_DS_GRID_STAT(Min)
TAV_DS_GRID_STAT(Mean)
#undef TAV_DS_GRID_STAT

#define TAV_DS_GRID_FIND(Name)                                                                          \
    TAV_DS_ROUTINE(F_DsGridValue##Name) {                                                               \
        const In v(args[5]);                                                                               \
        if (CDS_Grid* g = Use(g_ds.grids, args[0]))                                                     \
            ScriptValue_SetReal(result, g->Value##Name(Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]), v));  \
    }                                                                                                   \
    TAV_DS_ROUTINE(F_DsGridValueDisk##Name) {                                                           \
        const In v(args[4]);                                                                               \
        if (CDS_Grid* g = Use(g_ds.grids, args[0]))                                                     \
            ScriptValue_SetReal(result, g->ValueDisk##Name(args[1].val, args[2].val, args[3].val, v));   \
    }
TAV_DS_GRID_FIND(Exists)
TAV_DS_GRID_FIND(X)
TAV_DS_GRID_FIND(Y)
#undef TAV_DS_GRID_FIND

TAV_DS_ROUTINE(F_DsGridShuffle) {
    (void)result;
    if (CDS_Grid* g = Use(g_ds.grids, args[0])) g->Shuffle();
}

#undef TAV_DS_ROUTINE
#undef TAV_DS_UNUSED
#undef TAV_DS_CREATE
#undef TAV_DS_COMMON
#undef TAV_DS_SIZED
#undef TAV_DS_KIND

// ============================================================================ for other modules

int32_t DsSlots_NewList(CDS_List* list) { return g_ds.lists.Store(list ? list : new CDS_List()); }
int32_t DsSlots_NewMap(CDS_Map* map) { return g_ds.maps.Store(map ? map : new CDS_Map()); }
CDS_List* DsSlots_List(int32_t index) { return g_ds.lists.Get(index); }
CDS_Map* DsSlots_Map(int32_t index) { return g_ds.maps.Get(index); }

int32_t DsMap_CreateFromPairs(int32_t count, const DsMapPair* pairs) {
    auto* map = new CDS_Map();
    for (int32_t i = 0; i < count; ++i) {
        const DsValue key{VALUE_STRING, 0, const_cast<char*>(pairs[i].key), 0};
        const DsValue value = pairs[i].text ? DsValue{VALUE_STRING, 0, const_cast<char*>(pairs[i].text), 0}
                                            : DsValue{VALUE_REAL, 0, nullptr, pairs[i].real};
        map->Add(&key, &value);
    }
    return DsSlots_NewMap(map);
}

uint64_t DsSlots_MapStamp(int32_t index) { return g_ds.maps.Stamp(index); }

bool DsMap_ReleasePublished(int32_t index, uint64_t published) {
    if (published == 0 || g_ds.maps.Stamp(index) != published) return false;
    g_ds.maps.Destroy(index);
    return true;
}

void DataStructures_FreeAll() {
    g_ds.FreeAll();
    DsSpares_Release();
    DsValue_SetPrecision(1e-08);
}

void InitDataStructureFunctions() {
#define TAV_DS_REGISTER(name, routine, argc) Code_Function_Add(name, routine, argc);
    TAV_DS_BUILTINS(TAV_DS_REGISTER)
#undef TAV_DS_REGISTER
}
