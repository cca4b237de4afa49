/*
 * Tests variable lists on their own, then the built-in table and the reads and writes that pick
 * their instance by a target number. An index packs row and column as row * 32000 + column, and
 * index 0 is the scalar. The first tests each make their own CVariableList and look at indexing,
 * copying, node reuse, growth and the dump. The later ones run in the Targets fixture, which fills
 * the built-in table, starts the globals and puts a small room behind the instance callbacks. Some
 * options and tables are shared by the whole program, so tests put back what they change.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Port/Dialogs/Dialogs.h"

namespace {
ScriptValue Real(double d) { return ScriptValue{VALUE_REAL, 0, nullptr, d}; }
// The value only points at the caller's text. The cast is there to fit the field's type, and the
// result serves as a source for SetValue.
ScriptValue Str(const char* s) { return ScriptValue{VALUE_STRING, 0, const_cast<char*>(s), 0}; }

// Frees the value when the scope ends, so a test can read into v repeatedly and leave the release
// to the destructor.
struct Read {
    bool ok;
    ScriptValue v{};
    ~Read() { ScriptValue_Free(&v); }
};

// Both ids leave 39 when divided by 64, so the list must tell them apart by id within one bucket.
constexpr int32_t kA = 100000 + 7;
constexpr int32_t kB = 100000 + 7 + 64;  // same bucket as kA
}  // namespace

TEST(VariableList, ScalarRowsAndIndexErrors) {
    CVariableList l;
    ScriptValue five = Real(5);
    l.SetValue(kA, 5, &five);
    VariableNode* n = l.Find(kA);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->rowCount, 1);
    // Writing column 5 first makes the row six long, and the columns skipped on the way read as
    // real 0.
    EXPECT_EQ(n->rows[0].count, 6);
    ScriptValue out{};
    EXPECT_TRUE(l.GetValue(kA, 0, &out));
    EXPECT_EQ(out.val, 0);
    EXPECT_TRUE(l.GetValue(kA, 5, &out));
    EXPECT_EQ(out.val, 5);
    EXPECT_TRUE(l.GetValue(kA, 3, &out));
    EXPECT_EQ(out.val, 0);

    // Element 0 is the scalar; (0, 0) is the same value.
    ScriptValue s = Str("hi");
    l.SetValue(kA, 0, &s);
    EXPECT_TRUE(l.GetValue(kA, 0, &out));
    EXPECT_STREQ(ScriptValue_Text(&out), "hi");
    ScriptValue_Free(&out);
    out = ScriptValue{};

    // Past the visible count, past the rows, negative: false with real 0 and the flag set.
    for (int32_t idx : {6, 32000, -1, 1 * 32000 + 0}) {
        // Six is the first column past the end and 32000 is row 1, which does not exist. Starting
        // from 9 shows that a failed read really overwrites the output.
        out = Real(9);
        EXPECT_FALSE(l.GetValue(kA, idx, &out)) << idx;
        EXPECT_EQ(out.kind, VALUE_REAL);
        EXPECT_EQ(out.val, 0);
        EXPECT_EQ(Variable_IndexError, 1);
    }
    EXPECT_TRUE(l.GetValue(kA, 1, &out));
    // A read that succeeds clears the flag left by the failure before it.
    EXPECT_EQ(Variable_IndexError, 0);
    l.SetValue(kA, -3, &five);
    EXPECT_EQ(Variable_IndexError, 1);

    // Unset variables read real 0 unless the option makes it an error.
    out = Real(3);
    EXPECT_TRUE(l.GetValue(kB, 0, &out));
    EXPECT_EQ(out.val, 0);
    Variable_SetUnsetIsError(true);
    out = Real(3);
    EXPECT_FALSE(l.GetValue(kB, 0, &out));
    // Here the output keeps its old value, unlike after an index error, which sets it to 0.
    EXPECT_EQ(out.val, 3);
    // The option applies to every list, so it must be switched off again before other tests read
    // unset variables.
    Variable_SetUnsetIsError(false);
}

TEST(VariableList, SameBucketAssignAndPool) {
    CVariableList l;
    ScriptValue a = Str("a"), b = Real(2), c = Str("row");
    l.SetValue(kA, 0, &a);
    l.SetValue(kB, 0, &b);
    l.SetValue(kB, 32000 * 2 + 1, &c);
    EXPECT_EQ(l.Count(), 2);

    CVariableList copy;
    // Assign makes copies of scalars, rows and strings. The later change to l must therefore not
    // show up in copy.
    copy.Assign(&l);
    ScriptValue x = Str("changed");
    l.SetValue(kA, 0, &x);
    ScriptValue out{};
    EXPECT_TRUE(copy.GetValue(kA, 0, &out));
    EXPECT_STREQ(out.str, "a");
    EXPECT_TRUE(copy.GetValue(kB, 2 * 32000 + 1, &out));
    EXPECT_STREQ(out.str, "row");
    EXPECT_TRUE(copy.GetValue(kB, 0, &out));
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.val, 2);
    ScriptValue_Free(&out);

    // The pool is shared between lists, so the test compares with the size found here and not with
    // a fixed number. Clearing two nodes adds two, and the next new variable takes one back.
    int32_t pool = Variable_PoolSize();
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(Variable_PoolSize(), pool + 2);
    copy.SetValue(kA, 0, &b);  // taken back from the pool
    EXPECT_EQ(Variable_PoolSize(), pool + 1);
}

// What a reader keeps of a node is good while the list's key stands: no two lists share a key,
// and releasing the nodes (Clear, Assign) moves it on; adding nodes does not.
TEST(VariableList, KeyMovesOnWhenNodesAreReleased) {
    CVariableList l, m;
    EXPECT_NE(l.Key(), m.Key());
    const uint64_t empty = l.Key();
    l.Clear();
    EXPECT_EQ(l.Key(), empty);  // nothing was released
    ScriptValue one = Real(1);
    l.SetValue(kA, 0, &one);
    l.SetValue(kB, 5, &one);
    const uint64_t filled = l.Key();
    EXPECT_EQ(filled, empty);
    l.Clear();
    EXPECT_NE(l.Key(), filled);
    m.SetValue(kA, 0, &one);
    const uint64_t before = l.Key();
    l.Assign(&m);
    EXPECT_EQ(l.Key(), before);  // l was empty
    // The first Assign left l holding a node of its own. This one has to release it, and that
    // moves the key.
    l.Assign(&m);
    EXPECT_NE(l.Key(), before);
    EXPECT_NE(l.Key(), m.Key());
    // A list made where a freed one was has a key of its own.
    auto* a = new CVariableList();
    const uint64_t old = a->Key();
    delete a;
    auto* b = new CVariableList();
    EXPECT_NE(b->Key(), old);
    delete b;
}

// Variable_Element answers an element as SetValue would make it: there already, lengthening a
// row within its room, or past it (rows and columns grown, the gap zero).
TEST(VariableList, ElementsMadeInPlace) {
    CVariableList l;
    ScriptValue seven = Real(7);
    l.SetValue(kA, 3, &seven);
    VariableNode* n = l.Find(kA);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Variable_Element(n, 0, 3)->val, 7);
    ScriptValue* e = Variable_Element(n, 0, 4);  // one past the end, within the room
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(n->rows[0].count, 5);
    EXPECT_EQ(e->kind, VALUE_REAL);
    EXPECT_EQ(e->str, nullptr);
    EXPECT_EQ(e->val, 0);
    // Row 0 is all there is so far, so asking for row 2 creates row 1 as well.
    e = Variable_Element(n, 2, 10);  // a new row, far past the end
    ASSERT_NE(e, nullptr);
    e->val = 9;
    Read r;
    EXPECT_TRUE(r.ok = l.GetValue(kA, 2 * 32000 + 10, &r.v));
    EXPECT_EQ(r.v.val, 9);
    EXPECT_TRUE(r.ok = l.GetValue(kA, 2 * 32000 + 9, &r.v));
    EXPECT_EQ(r.v.val, 0);
    EXPECT_FALSE(l.GetValue(kA, 2 * 32000 + 11, &r.v));
    // Row 1 exists only because row 2 was needed. It has no elements, so even its column 0 is out
    // of range.
    EXPECT_FALSE(l.GetValue(kA, 1 * 32000 + 0, &r.v));
}

TEST(VariableList, FillingALongRowIsLinear) {
    CVariableList l;
    auto t0 = std::chrono::steady_clock::now();
    for (int rep = 0; rep < 20; ++rep) {
        // Column 31999 is the last one in a row, since index 32000 already means row 1, column 0.
        for (int32_t i = 1; i < 32000; ++i) {
            ScriptValue v = Real(i);
            l.SetValue(kA + rep, i, &v);
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The loops make 20 * 31999 = 639980 writes. If each write copied its whole row, about 16000
    // values on average, that would be some ten billion copies and far over the limit.
    EXPECT_LT(secs, 5.0);
    ScriptValue out{};
    EXPECT_TRUE(l.GetValue(kA + 19, 31999, &out));
    EXPECT_EQ(out.val, 31999);
    // Capacity is never visible: one past the written end still fails.
    VariableNode* n = l.Find(kA);
    EXPECT_EQ(n->rows[0].count, 32000);
    EXPECT_FALSE(l.GetValue(kA, 32000 + 0, &out));
}

TEST(VariableList, DumpFormat) {
    // The ids come from the name table because the dump prints names.
    int32_t idS = Code_Variable_FindOrAdd("dump_s");
    int32_t idR = Code_Variable_FindOrAdd("dump_r");
    CVariableList l;
    ScriptValue s = Str("txt"), two = Real(2), half = Real(2.5);
    l.SetValue(idS, 0, &s);
    l.SetValue(idR, 1, &two);
    l.SetValue(idR, 2, &half);
    std::string out;
    TErrStreamConsole con;
    l.Dump(&con);
    std::string t = con.Text();
    EXPECT_NE(t.find("dump_s = \"txt\"\n"), std::string::npos) << t;
    // Column 0 was never set and prints as 0. Whole reals print without decimals, others with six.
    EXPECT_NE(t.find("dump_r = { { 0 ,2 ,2.500000},   }\n"), std::string::npos) << t;
    con.Clear();
    ScriptValue big = Real(1e20);
    Variable_DumpValue(&con, &big);
    // This real is whole too, but it is beyond the range of a 64-bit integer and comes out with
    // decimals.
    EXPECT_EQ(con.Text(), "100000000000000000000.000000");
}

// ---- built-in table and targets ----
namespace {
// Lives across tests. Writes to fps are refused, so it has to stay 30.
double g_fps = 30;
bool GetFps(CInstance*, int32_t, ScriptValue* out) {
    ScriptValue_SetReal(out, g_fps);
    return true;
}
bool SetFps(CInstance*, int32_t, ScriptValue* v) {
    g_fps = v->val;
    return true;
}
bool GetX(CInstance* self, int32_t, ScriptValue* out) {
    // The refusal matters when no instance is given, as there is no x to read.
    if (!self) return false;
    ScriptValue_SetReal(out, self->x);
    return true;
}
bool SetX(CInstance* self, int32_t, ScriptValue* v) {
    if (!self) return false;
    self->x = static_cast<float>(v->val);
    return true;
}
// The order of these calls fixes the ids the tests use: x is 0, fps 1 and argument_count 2. The
// last argument says whether writing is allowed. fps has a setter but may not be written, while
// argument_count may be written but has no setter.
void RegisterTestVariables() {
    Variable_BuiltIn_Add("x", GetX, SetX, 1);
    Variable_BuiltIn_Add("fps", GetFps, SetFps, 0);
    Variable_BuiltIn_Add("argument_count", GetFps, nullptr, 1);
}

// A stand-in room: a few instances, object 1 is a child of object 0.
struct StandIn {
    std::vector<CInstance*> active;
    // Indexed by object number, with -1 ending the chain of parents.
    std::vector<int32_t> parentOf{-1, 0, -1};
};
// The callbacks are plain functions, so they reach the fixture's room through this pointer.
StandIn* g_room = nullptr;
void ForEachActive(InstanceVisitor visit, void* ctx) {
    for (CInstance* i : g_room->active)
        if (!visit(i, ctx)) return;
}
CInstance* FindById(int32_t id) {
    for (CInstance* i : g_room->active)
        if (i->id == id) return i;
    return nullptr;
}
// False means only that the object does not exist. An object without instances, or a visitor that
// stops early, still gives true. Marked instances are handed out as well, so skipping them is left
// to the code being tested.
bool ForEachOfObject(int32_t obj, InstanceVisitor visit, void* ctx) {
    if (obj >= static_cast<int32_t>(g_room->parentOf.size())) return false;
    for (CInstance* i : g_room->active) {
        bool inFamily = false;
        // Climbs from the instance's object to the root. An instance of object 1 passes 1 and then
        // 0, so it counts for both.
        for (int32_t o = i->object_index; o >= 0; o = g_room->parentOf[o])
            if (o == obj) inFamily = true;
        if (inFamily && !visit(i, ctx)) return true;
    }
    return true;
}

class Targets : public ::testing::Test {
protected:
    void SetUp() override {
        Variable_BuiltIn_AddRegistrar(RegisterTestVariables);
        Variable_BuiltIn_Init();
        Variable_Global_Init();
        for (int i = 0; i < 4; ++i) {
            auto* inst = new CInstance();
            // The instances get ids 100001 to 100004, objects 0, 0, 1 and 2, and x values 0, 10,
            // 20 and 30. The tests below rely on these numbers.
            inst->id = 100001 + i;
            inst->object_index = i < 2 ? 0 : (i == 2 ? 1 : 2);
            inst->variables = new CVariableList();
            inst->x = static_cast<float>(10 * i);
            room.active.push_back(inst);
        }
        g_room = &room;
        Variable_SetInstanceAccess({ForEachActive, FindById, ForEachOfObject});
    }
    void TearDown() override {
        for (CInstance* i : room.active) {
            delete i->variables;
            // Cleared so that the instance does not hold a freed list while it is being deleted.
            i->variables = nullptr;
            delete i;
        }
        Variable_SetInstanceAccess({});
        Variable_Free();
    }
    StandIn room;
};
}  // namespace

TEST_F(Targets, BuiltinTableRules) {
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    // Names are matched with their case.
    EXPECT_EQ(Variable_BuiltIn_Find("X"), -1);
    EXPECT_STREQ(Variable_BuiltIn_Name(3), "<unknown built-in variable>");
    EXPECT_EQ(Code_Variable_GetId("fps"), 1);
    ScriptValue v = Real(99), out{};
    EXPECT_FALSE(Variable_SetValue(nullptr, 1, 0, &v));  // read-only
    EXPECT_FALSE(Variable_SetValue(nullptr, 2, 0, &v));  // can-set but no setter
    EXPECT_EQ(g_fps, 30);
    // Ids that name no slot (as bytecode might carry) are refused, never called.
    for (int32_t id : {-1, 3, 499, 500, 9999}) {
        EXPECT_FALSE(Variable_GetValue(nullptr, id, 0, &out)) << id;
        EXPECT_FALSE(Variable_SetValue(nullptr, id, 0, &v)) << id;
    }
}

TEST_F(Targets, ReadAndWriteThroughTargets) {
    ScriptValue out{}, v = Real(7);
    EXPECT_TRUE(Variable_GetValueByTarget(-3, 0, 0, &out));
    EXPECT_EQ(out.val, 0);
    room.active[0]->marked_for_destruction = 1;
    // Target -3 reads from the first active instance that is not marked, so the answer moves from
    // x = 0 to the second instance's 10.
    EXPECT_TRUE(Variable_GetValueByTarget(-3, 0, 0, &out));
    EXPECT_EQ(out.val, 10);
    EXPECT_FALSE(Variable_GetValueByTarget(-1, 0, 0, &out));
    EXPECT_FALSE(Variable_GetValueByTarget(123456, 0, 0, &out));
    // Writing to an instance id that nobody has counts as done, whereas reading from it fails.
    EXPECT_TRUE(Variable_SetValueByTarget(123456, 0, 0, &v));
    EXPECT_FALSE(Variable_SetValueByTarget(-4, 0, 0, &v));
    EXPECT_TRUE(Variable_SetValueByTarget(50, 0, 0, &v));  // no such object

    // Object 0's family: instances of 0 and its child 1, skipping the marked one.
    int32_t uid = Code_Variable_FindOrAdd("target_u");
    EXPECT_TRUE(Variable_SetValueByTarget(0, uid, 0, &v));
    std::vector<double> seen;
    for (CInstance* i : room.active) {
        ScriptValue r{};
        EXPECT_TRUE(Variable_GetValue(i, uid, 0, &r));
        seen.push_back(r.val);
    }
    // The first instance is marked and the last belongs to object 2, so both still read the
    // variable as unset, which gives 0.
    EXPECT_EQ(seen, (std::vector<double>{0, 7, 7, 0}));
    EXPECT_TRUE(Variable_GetValueByTarget(1, uid, 0, &out));
    EXPECT_EQ(out.val, 7);
    EXPECT_TRUE(Variable_GetValueByTarget(100004, 0, 0, &out));
    EXPECT_EQ(out.val, 30);
    room.active[0]->marked_for_destruction = 0;
    for (CInstance* i : room.active) i->marked_for_destruction = 1;
    EXPECT_FALSE(Variable_GetValueByTarget(-3, 0, 0, &out));
    EXPECT_FALSE(Variable_GetValueByTarget(0, 0, 0, &out));
}

TEST_F(Targets, DeclaredGlobals) {
    EXPECT_EQ(Variable_Global_FlagCount(), 10000);
    int32_t id = 100000 + 10500;
    EXPECT_FALSE(Variable_Global_IsDeclared(id));
    Variable_Global_Declare(id);
    // Offset 10500 lies past the first 10000 flags, so declaring it grows them, and to more than
    // the 10501 strictly needed.
    EXPECT_EQ(Variable_Global_FlagCount(), 11000);
    EXPECT_TRUE(Variable_Global_IsDeclared(id));
    // This id is below 100000, where these variables start, so it has no flag and must simply
    // answer false.
    EXPECT_FALSE(Variable_Global_IsDeclared(99999));
    Variable_SetUnsetIsError(true);
    ScriptValue out = Real(4);
    // Declaring stores a value of 0, so the read succeeds even while unset variables are errors.
    EXPECT_TRUE(Variable_Global_GetValue(id, 0, &out));
    EXPECT_EQ(out.val, 0);
    Variable_SetUnsetIsError(false);
}

TEST_F(Targets, TableHoldsFiveHundred) {
    std::vector<std::string> shown;
    // Records the dialog text and answers in place of a user. It refers to the local vector, so it
    // has to be removed before the test ends.
    Dialogs_SetResponder([&](const DialogRequest& r) {
        shown.push_back(r.text);
        return 0;
    });
    while (Variable_BuiltIn_Count() < 500) Variable_BuiltIn_Add(nullptr, GetFps, nullptr, 0);
    EXPECT_TRUE(shown.empty());
    Variable_BuiltIn_Add("extra", GetFps, nullptr, 0);
    Dialogs_SetResponder(nullptr);
    // The 501st entry is refused with a single message, and neither the count nor the name lookup
    // shows a trace of it.
    EXPECT_EQ(shown, (std::vector<std::string>{"INTERNAL ERROR: Adding too many variables"}));
    EXPECT_EQ(Variable_BuiltIn_Count(), 500);
    EXPECT_EQ(Variable_BuiltIn_Find("extra"), -1);
    // A slot filled with a null name answers with empty text, not with the unknown-variable text
    // that an unused slot gives.
    EXPECT_STREQ(Variable_BuiltIn_Name(499), "");
}
