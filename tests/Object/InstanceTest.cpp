/*
 * Exercises instances from creation to deletion: the defaults they take from their object,
 * copying, saving and loading, depth-ordered lists, lookup by id, physics bodies and variable
 * access. Objects are loaded first, because an instance built with true as its last argument joins
 * the lists of an existing object at once, while false leaves it in none. Where a test makes a
 * room current, that room creates the instances and stops being current before it dies. The
 * dispatch serial, the id table and the variable access hooks are shared state too, so the tests
 * that use them put them back by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Physics/Physics.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "support/ObjectRoomFixture.h"

using namespace fixture;

namespace {

class InstanceTest : public Tables {};

// The sprite table holds sprite 5 (three frames) and sprite 6 (one frame), nothing else.
void MakeSprites() {
    // New sprites take the next index in order, so five empty ones hold 0 to 4 while the real ones
    // land on 5 and 6. The fillers are deleted only once both are in place.
    Sprite_FreeAll();
    for (int i = 0; i < 5; ++i) Sprite_CreateEmpty();
    std::vector<uint32_t> strip(3 * 4 * 4, 0xFFFFFFFFu);
    ASSERT_EQ(Sprite_AddFromPixels(strip.data(), 12, 4, 3, false, false, 0, 0), 5);
    ASSERT_EQ(Sprite_AddFromPixels(strip.data(), 4, 4, 1, false, false, 0, 0), 6);
    for (int i = 0; i < 5; ++i) Sprite_Delete(i);
    ASSERT_EQ(Sprite_Get(5)->GetFrameCount(), 3);
}

void SetReal(CVariableList* list, int32_t id, double v) {
    ScriptValue value{};
    ScriptValue_SetReal(&value, v);
    list->SetValue(id, 0, &value);
}
double GetReal(CVariableList* list, int32_t id) {
    ScriptValue value{};
    list->GetValue(id, 0, &value);
    double d = value.val;
    ScriptValue_Free(&value);
    return d;
}

std::vector<uint8_t> Saved(CInstance* inst) {
    CStream st;
    inst->Save(&st);
    return std::vector<uint8_t>(st.GetBuffer(), st.GetBuffer() + st.GetPosition());
}

// Object 0 "objBall" (sprite 5, depth -10, mask 2, solid); 1 "objKid" (parent 0, sprite 6).
void LoadBallObjects() {
    tavw::ObjectDesc ball = Obj("objBall");
    ball.sprite = 5;
    ball.depth = -10;
    ball.mask = 2;
    ball.solid = true;
    tavw::ObjectDesc kid = Obj("objKid", 0);
    kid.sprite = 6;
    ASSERT_TRUE(LoadObjects({ball, kid}));
    MakeSprites();
}

TEST_F(InstanceTest, NewInstancesTakeTheObjectsDefaultsAndTheirOwn) {
    LoadBallObjects();
    // A value unlike the usual 0 shows that the creation stamp is taken from the serial at
    // construction. It is set back to 0 below so that later tests do not inherit it.
    g_DispatchSerial = 77;
    CInstance inst(3.0f, 4.0f, 100001, 0, true);
    EXPECT_EQ(inst.creation_stamp, 77u);
    EXPECT_EQ(inst.sprite_index, 5);
    EXPECT_FLOAT_EQ(inst.depth, -10.0f);
    EXPECT_EQ(inst.mask_index, 2);
    EXPECT_EQ(inst.solid, 1);
    EXPECT_EQ(inst.visible, 1);
    EXPECT_EQ(inst.persistent, 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(inst.alarm[i], -1);
    EXPECT_FLOAT_EQ(inst.gravity_direction, 270.0f);
    EXPECT_EQ(inst.image_blend, 0xFFFFFF);
    EXPECT_EQ(inst.path_index, -1);
    EXPECT_EQ(inst.timeline_index, -1);
    EXPECT_FLOAT_EQ(inst.timeline_speed, 1.0f);
    EXPECT_FLOAT_EQ(inst.path_scale, 1.0f);
    EXPECT_FLOAT_EQ(inst.xstart, 3.0f);
    EXPECT_FLOAT_EQ(inst.yprevious, 4.0f);
    EXPECT_EQ(inst.bbox_dirty, 1);
    ASSERT_NE(inst.variables, nullptr);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1);
    g_DispatchSerial = 0;

    // Index -1 is stored as 0 with a null object, so object_index alone does not say that an
    // instance belongs to object 0. The count of object 0 stays at 1, from inst alone. An unknown
    // index such as 9 below is kept, again with a null object.
    CInstance none(0, 0, 1, -1, true);
    EXPECT_EQ(none.object_index, 0);
    EXPECT_EQ(none.object, nullptr);
    EXPECT_EQ(none.sprite_index, -1);
    EXPECT_EQ(none.mask_index, -1);
    EXPECT_EQ(none.visible, 0);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1);

    CInstance missing(0, 0, 1, 9, true);
    EXPECT_EQ(missing.object_index, 9);
    EXPECT_EQ(missing.object, nullptr);
}

TEST_F(InstanceTest, ChangingObjectKeepsTheFrameOnlyWhenTheNewSpriteHasIt) {
    LoadBallObjects();
    struct Row {
        int32_t object;
        float image, expect;
    } rows[] = {{0, 2.9f, 2.9f}, {0, 3.0f, 0.0f}, {1, 0.5f, 0.5f}, {1, 1.0f, 0.0f}};
    // Sprite 5 has frames 0 to 2, so 2.9 is still inside and 3.0 falls back to 0. Sprite 6 has
    // frame 0 alone: 0.5 stays and 1.0 is reset.
    for (const Row& r : rows) {
        CInstance inst(0, 0, 1, 0, true);
        inst.image_index = r.image;
        inst.SetObject(r.object, true);
        EXPECT_FLOAT_EQ(inst.image_index, r.expect) << r.object << " " << r.image;
    }
    CInstance inst(0, 0, 1, 1, true);
    // The instance of objKid counts for its parent's family. Changing it to object 0 has to take
    // it out of the old lists as it joins the new ones, or the family count would reach 2.
    EXPECT_EQ(Object_Lookup(0)->family_instances.count, 1);
    inst.SetObject(0, true);
    EXPECT_EQ(Object_Lookup(1)->instances.count, 0);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1);
    EXPECT_EQ(Object_Lookup(0)->family_instances.count, 1);
}

TEST_F(InstanceTest, ObjectChangeWithEventsRunsDestroyThenCreateAndRestamps) {
    // A handles Destroy alone and B Create alone, so the two recorded runs show both the order and
    // which object was in force for each event.
    ASSERT_TRUE(LoadObjects({Obj("A", -1, {Ev(1, 0)}), Obj("B", -1, {Ev(0, 0)})}));
    ASSERT_TRUE(Object_Prepare(false));
    CInstance inst(0, 0, 1, 0, true);
    g_DispatchSerial = 9;
    inst.ChangeObject(1, true);
    g_DispatchSerial = 0;
    ASSERT_EQ(Runs().size(), 2u);
    EXPECT_EQ(Runs()[0].name, "Object.A.Destroy.0");
    EXPECT_EQ(Runs()[1].name, "Object.B.Create.0");
    EXPECT_EQ(inst.creation_stamp, 9u);
    EXPECT_EQ(inst.created, 1);
}

TEST_F(InstanceTest, CopiesShareNothingButTheCreationCode) {
    LoadBallObjects();
    CInstance src(1, 2, 100005, 1, true);
    SetReal(src.variables, 100000, 7.0);
    src.path_xstart = 11.0f;
    src.path_ystart = 12.0f;
    src.alarm[3] = 40;
    src.created = 1;
    src.creation_stamp = 5;
    src.deactivated = 1;
    // Built with false and given a stamp of its own, the copy is in no object's list yet, so the
    // list counts checked below come from CopyFrom.
    CInstance copy(0, 0, 0, 0, false);
    copy.creation_stamp = 8;
    copy.CopyFrom(&src, true);
    EXPECT_EQ(copy.id, 100005);
    EXPECT_EQ(copy.object_index, 1);
    EXPECT_EQ(copy.alarm[3], 40);
    EXPECT_FLOAT_EQ(copy.path_xstart, 11.0f);
    EXPECT_FLOAT_EQ(copy.path_ystart, 12.0f);
    // The stamp and the created flag belong to the instance itself and are not copied, while the
    // id, the alarms, the path start and the deactivated flag are.
    EXPECT_EQ(copy.creation_stamp, 8u);
    EXPECT_EQ(copy.created, 0);
    EXPECT_EQ(copy.deactivated, 1);
    EXPECT_EQ(Object_Lookup(1)->instances.count, 2);
    EXPECT_EQ(Object_Lookup(0)->family_instances.count, 2);
    SetReal(copy.variables, 100000, 9.0);
    EXPECT_DOUBLE_EQ(GetReal(src.variables, 100000), 7.0);
    EXPECT_DOUBLE_EQ(GetReal(copy.variables, 100000), 9.0);
}

TEST_F(InstanceTest, SavedFormRoundTripsByteForByte) {
    LoadBallObjects();
    CInstance inst(5.5f, 6.25f, 100009, 1, true);
    inst.image_index = 0.5f;
    inst.image_alpha = 0.25f;
    inst.hspeed = -3.0f;
    inst.alarm[11] = 2;
    inst.path_index = 4;
    inst.path_xstart = 1.5f;
    inst.timeline_running = 1;
    inst.bbox_left = 1;
    inst.bbox_right = 2;
    inst.bbox_top = 3;
    inst.bbox_bottom = 4;
    inst.bbox_dirty = 0;  // saving recomputes a dirty box; this one is to be kept as written
    // One variable per bucket: loading puts each node at the head of its bucket, so only
    // single-node buckets keep their written order.
    SetReal(inst.variables, 100000, 1.0);
    SetReal(inst.variables, 100001, 2.0);
    std::vector<uint8_t> first = Saved(&inst);

    // The layout: id, sprite, then six reals.
    int32_t word;
    std::memcpy(&word, first.data(), 4);
    EXPECT_EQ(word, 100009);
    double real;
    // Offset 8 follows two 4-byte integers, the id and the sprite index. The first real is
    // image_index, stored as an 8-byte double though the field is a float.
    std::memcpy(&real, first.data() + 8, 8);
    EXPECT_DOUBLE_EQ(real, 0.5);

    CStream in;
    in.Write(first.data(), static_cast<int64_t>(first.size()));
    in.SetPosition(0);
    CInstance back(0, 0, 0, 0, false);
    ASSERT_TRUE(back.Load(&in));
    EXPECT_EQ(back.bbox_dirty, 0);
    EXPECT_EQ(back.bbox_top, 3);
    EXPECT_EQ(back.object, Object_Lookup(1));
    EXPECT_EQ(Object_Lookup(1)->instances.count, 2);
    // Saving the loaded instance again compares the whole form at once, so a field that Load drops
    // or misplaces shows up unless it happens to hold the default.
    EXPECT_EQ(Saved(&back), first);

    // A saved object index of -1 comes back as an instance of object 0.
    inst.SetObject(-1, false);
    // Written by hand because asking the constructor for -1 stores 0, and the saved bytes must
    // hold -1 here.
    inst.object_index = -1;
    std::vector<uint8_t> minus = Saved(&inst);
    CStream in2;
    in2.Write(minus.data(), static_cast<int64_t>(minus.size()));
    in2.SetPosition(0);
    CInstance zero(0, 0, 0, 0, false);
    ASSERT_TRUE(zero.Load(&in2));
    EXPECT_EQ(zero.object_index, 0);
    EXPECT_EQ(zero.object, Object_Lookup(0));
}

TEST_F(InstanceTest, SharedBucketsComeBackEqualInContent) {
    CInstance inst(0, 0, 1, 0, false);
    SetReal(inst.variables, 100000, 1.0);
    // Ids that differ by the number of buckets fall into the same bucket. Loading turns the order
    // within a bucket round, so the test compares count and values instead of bytes.
    SetReal(inst.variables, 100000 + CVariableList::kBuckets, 2.0);
    std::vector<uint8_t> first = Saved(&inst);
    CStream in;
    in.Write(first.data(), static_cast<int64_t>(first.size()));
    in.SetPosition(0);
    CInstance back(0, 0, 0, 0, false);
    ASSERT_TRUE(back.Load(&in));
    EXPECT_EQ(back.variables->Count(), 2);
    EXPECT_DOUBLE_EQ(GetReal(back.variables, 100000), 1.0);
    EXPECT_DOUBLE_EQ(GetReal(back.variables, 100000 + CVariableList::kBuckets), 2.0);
}

TEST_F(InstanceTest, TruncatedSavedFormsAreRefused) {
    CInstance inst(0, 0, 1, 0, false);
    SetReal(inst.variables, 100000, 1.0);
    std::vector<uint8_t> bytes = Saved(&inst);
    // The cuts give an empty stream, one that ends inside the first real (bytes 8 to 15), one
    // further on, and one that lacks the last three bytes, which lie in the variable list written
    // at the end.
    for (size_t cut : {size_t(0), size_t(10), size_t(200), bytes.size() - 3}) {
        CStream in;
        in.Write(bytes.data(), static_cast<int64_t>(cut));
        in.SetPosition(0);
        CInstance back(0, 0, 0, 0, false);
        EXPECT_FALSE(back.Load(&in)) << cut;
    }
}

// ---- Lists and the id table ---------------------------------------------------------------

std::vector<CInstance*> Walk(const InstanceList& list) {
    std::vector<CInstance*> out;
    for (CInstance* i = list.head; i; i = i->next) out.push_back(i);
    return out;
}

TEST_F(InstanceTest, DepthOrderPutsTiesAfterTheirEquals) {
    InstanceList list;
    CInstance a(0, 0, 1, 0, false), b(0, 0, 2, 0, false), c(0, 0, 3, 0, false), d(0, 0, 4, 0, false);
    a.depth = 10;
    b.depth = 0;
    c.depth = 10;
    d.depth = -5;
    // 10 starts the list, 0 goes before it, the second 10 behind its equal, and -5 to the front:
    // d, b, a, c.
    for (CInstance* i : {&a, &b, &c, &d}) InstanceList_InsertByDepth(&list, i);
    EXPECT_EQ(Walk(list), (std::vector<CInstance*>{&d, &b, &a, &c}));
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.tail, &c);
    InstanceList_Remove(&list, &d);
    InstanceList_Remove(&list, &c);
    EXPECT_EQ(Walk(list), (std::vector<CInstance*>{&b, &a}));
    EXPECT_EQ(list.head, &b);
    EXPECT_EQ(list.tail, &a);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(InstanceList_At(&list, 1), &a);
    EXPECT_EQ(InstanceList_At(&list, 2), nullptr);
}

TEST_F(InstanceTest, FamilyListsCoverEveryAncestor) {
    ASSERT_TRUE(LoadObjects({Obj("A"), Obj("B", 0), Obj("C", 1)}));
    // Made on the heap so that it can be deleted in the middle of the test. An instance of C,
    // whose ancestors are B and A, is in the instances list of C alone but in the family lists of
    // all three.
    auto* inst = new CInstance(0, 0, 1, 2, true);
    CObject* a = Object_Lookup(0);
    CObject* b = Object_Lookup(1);
    CObject* c = Object_Lookup(2);
    EXPECT_EQ(c->instances.count, 1);
    EXPECT_EQ(b->instances.count, 0);
    EXPECT_EQ(a->instances.count, 0);
    for (CObject* o : {a, b, c}) EXPECT_EQ(o->family_instances.count, 1);
    // Object 55 does not exist, so the orphan is in no object's list, and removing it from C must
    // leave C's count untouched.
    CInstance orphan(0, 0, 2, 55, true);
    Object_RemoveInstance(c, &orphan);
    EXPECT_EQ(c->instances.count, 1);
    delete inst;
    for (CObject* o : {a, b, c}) EXPECT_EQ(o->family_instances.count, 0);
}

TEST_F(InstanceTest, TheIdTableRemovesTheInstanceItWasGiven) {
    // Ids 512 apart agree in their low nine bits, so in a table of up to 512 buckets picked by
    // those bits they meet in one bucket. The test then covers removal from a chain that holds a
    // different id and the same id twice.
    CInstance first(0, 0, 100007, 0, false), second(0, 0, 100007, 0, false), other(0, 0, 100007 + 512, 0, false);
    InstanceTable_Add(&first);
    InstanceTable_Add(&other);
    InstanceTable_Add(&second);
    EXPECT_EQ(Instance_Find(100007), &first);
    // The match is on the pointer, not on the id: removing by id could take out first, which was
    // added earlier and is the one found.
    EXPECT_TRUE(InstanceTable_Remove(&second));
    EXPECT_EQ(Instance_Find(100007), &first);
    EXPECT_FALSE(InstanceTable_Remove(&second));
    EXPECT_TRUE(InstanceTable_Remove(&first));
    EXPECT_EQ(Instance_Find(100007), nullptr);
    EXPECT_EQ(Instance_Find(100007 + 512), &other);
    // With false the id alone changes, which suits an instance that is no longer in the table.
    // With true the entry moves along, so the old id finds nothing afterwards.
    first.SetId(5, false);
    EXPECT_EQ(first.id, 5);
    other.SetId(6, true);
    EXPECT_EQ(Instance_Find(6), &other);
    EXPECT_EQ(Instance_Find(100007 + 512), nullptr);
    InstanceTable_Remove(&other);
}

// The depth index must give exactly the order of a plain walk that inserts before the first
// instance of greater depth, whatever mix of inserts, removals and depth changes comes.
TEST_F(InstanceTest, DepthIndexKeepsTheOrderOfAPlainWalk) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<float> depths;
    } cases[] = {
        {"rising", {-3, -1, 0, 2, 5}},
        {"falling", {5, 2, 0, -1, -3}},
        {"equals", {1, 1, 1, 1}},
        {"mixed with ties", {3, -2, 3, 0, -2, 7, 0, 3, -0.0f}},
        {"NaN and infinities", {1, nan, -INFINITY, 2, nan, INFINITY, 0}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<CInstance>> pool;
        InstanceList list;
        std::vector<CInstance*> model;  // the order expected
        // The reference for the index: a linear walk that passes the entries which the new depth
        // does not strictly precede. That strictness puts ties last, so 3 added to -2, 3 goes
        // behind the 3.
        auto modelInsert = [&](CInstance* inst) {
            auto at = model.begin();
            // NaN goes after everything, and every depth goes before a NaN.
            while (at != model.end() && !InstanceDepthOrder()(inst->depth, (*at)->depth)) ++at;
            model.insert(at, inst);
        };
        auto modelRemove = [&](CInstance* inst) { model.erase(std::find(model.begin(), model.end(), inst)); };
        for (float d : c.depths) {
            pool.push_back(std::make_unique<CInstance>(0, 0, int32_t(pool.size() + 1), 0, false));
            pool.back()->depth = d;
            InstanceList_InsertByDepth(&list, pool.back().get());
            modelInsert(pool.back().get());
            ASSERT_EQ(Walk(list), model) << c.name;
        }
        // Take out every other instance (first, middle and last of runs among them), then move
        // the rest to new depths the way a depth assignment does.
        for (size_t k = 0; k < pool.size(); k += 2) {
            InstanceList_Remove(&list, pool[k].get());
            modelRemove(pool[k].get());
            ASSERT_EQ(Walk(list), model) << c.name;
        }
        for (size_t k = 1; k < pool.size(); k += 2) {
            CInstance* inst = pool[k].get();
            // The depth changes while the instance is still listed, so removal cannot rely on the
            // current depth to find the run it sits in. For k = 1, 3, 5, 7 the new depths are 0,
            // -1, 1, 0, which makes fresh ties.
            inst->depth = float(int(k % 3)) - 1.0f;
            InstanceList_Remove(&list, inst);
            modelRemove(inst);
            InstanceList_InsertByDepth(&list, inst);
            modelInsert(inst);
            ASSERT_EQ(Walk(list), model) << c.name;
        }
        EXPECT_EQ(list.count, int32_t(model.size())) << c.name;
        EXPECT_EQ(list.tail, model.empty() ? nullptr : model.back()) << c.name;
        // With its last instance gone, a run must leave the index too; the list counts as empty
        // only when both the links and the runs are.
        for (CInstance* i : model) InstanceList_Remove(&list, i);
        EXPECT_TRUE(list.runs.empty()) << c.name;
        EXPECT_EQ(list.head, nullptr) << c.name;
    }
}

// A room of many instances starts in n log n: 200,000 in rising depth order (each at the
// tail, past the whole list for a walk from the head) and as many equals (each after the
// others of its depth) take well under the time a walk per insert would.
TEST_F(InstanceTest, ManyInstancesInsertWithoutWalkingTheList) {
    constexpr int kCount = 200000;
    std::vector<std::unique_ptr<CInstance>> pool;
    for (int i = 0; i < kCount * 2; ++i) pool.push_back(std::make_unique<CInstance>(0, 0, 0, 0, false));
    InstanceList list;
    const auto start = std::chrono::steady_clock::now();
    // At step i a walk from the head would pass 2i instances for the rising depth and i for the
    // equal one, about 6 x 10^10 visits over the whole loop.
    for (int i = 0; i < kCount; ++i) {
        pool[size_t(i)]->depth = float(i);
        InstanceList_InsertByDepth(&list, pool[size_t(i)].get());
        pool[size_t(kCount + i)]->depth = -1.0f;
        InstanceList_InsertByDepth(&list, pool[size_t(kCount + i)].get());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(list.head, pool[size_t(kCount)].get());  // the first of the equals
    EXPECT_EQ(list.head->next, pool[size_t(kCount + 1)].get());
    EXPECT_EQ(list.tail, pool[size_t(kCount - 1)].get());  // the deepest
    EXPECT_EQ(list.count, kCount * 2);
}

// The id table grows with its count so lookups stay short; growing must lose no entry and
// keep the first of two instances under one id the one found.
TEST_F(InstanceTest, TheIdTableGrowsWithoutLosingOrReorderingEntries) {
    constexpr int kCount = 5000, kIdBase = 100000;
    std::vector<std::unique_ptr<CInstance>> made;
    for (int i = 0; i < kCount; ++i) {
        made.push_back(std::make_unique<CInstance>());
        // The modulus gives each id twice, 2500 apart: made[0] and made[2500] both have id 100000.
        made.back()->id = kIdBase + i % (kCount / 2);
        InstanceTable_Add(made.back().get());
    }
    Hash<CInstance>* table = InstanceTable();
    EXPECT_EQ(table->Count(), kCount);
    EXPECT_GE(table->Mask() + 1, kCount);  // about one entry per bucket
    for (int i = 0; i < kCount / 2; ++i) ASSERT_EQ(Instance_Find(kIdBase + i), made[i].get()) << i;
    for (int i = 0; i < kCount / 2; ++i) {
        ASSERT_TRUE(InstanceTable_Remove(made[i].get()));
        // With the first holder gone, the one added 2500 entries later must turn up, even though
        // growing may have moved both to other buckets.
        ASSERT_EQ(Instance_Find(kIdBase + i), made[i + kCount / 2].get()) << i;
    }
    for (int i = kCount / 2; i < kCount; ++i) ASSERT_TRUE(InstanceTable_Remove(made[i].get()));
    EXPECT_EQ(table->Count(), 0);
}

TEST_F(InstanceTest, InstanceCountAndIdsReadTheCurrentRoom) {
    CRoom room;
    Room_SetCurrent(&room);
    CInstance* a = room.CreateInstance(0, 0, 0);
    CInstance* b = room.CreateInstance(0, 0, 0);
    // Writing depth directly does not move the instance; it takes a removal and a new insert to
    // bring b ahead of a.
    b->depth = -1;
    InstanceList_Remove(&room.active, b);
    InstanceList_InsertByDepth(&room.active, b);
    EXPECT_EQ(Instance_Count(), 2);
    EXPECT_EQ(Instance_IdAt(0), b->id);
    EXPECT_EQ(Instance_IdAt(1), a->id);
    // Positions outside the list, past the end or negative, give -4 instead of an id.
    EXPECT_EQ(Instance_IdAt(2), -4);
    EXPECT_EQ(Instance_IdAt(-1), -4);
    EXPECT_EQ(a->id, 100001);
    EXPECT_EQ(b->id, 100002);
    Room_SetCurrent(nullptr);
}

// ---- Physics fixtures ---------------------------------------------------------------------

// The body an instance of a physics object gets in a real world, or null.
const b2Fixture* FixtureOf(const CInstance* i) {
    return i->physics_object && i->physics_object->body ? i->physics_object->body->GetFixtureList() : nullptr;
}

TEST_F(InstanceTest, PhysicsFixturesFollowTheObjectsShape) {
    auto withShape = [](const char* name, int32_t shape, std::vector<std::pair<float, float>> points) {
        tavw::ObjectDesc o = Obj(name);
        o.sprite = 5;
        o.physics = true;
        o.shape = shape;
        o.points = std::move(points);
        // Box2D keeps the group index in 16 bits, so 0x12345 is expected back as 0x2345.
        o.group = 0x12345;
        return o;
    };
    tavw::ObjectDesc plain = Obj("plain");
    plain.sprite = 5;
    // The order here gives the object indices used below. objDot has one point where the circle of
    // objRing has two, objBox holds a triangle, and shape 7 is unknown.
    ASSERT_TRUE(LoadObjects({withShape("objDot", 0, {{9, 9}}), withShape("objRing", 0, {{0, 0}, {8, 0}}),
                             withShape("objBox", 1, {{0, 0}, {2, 0}, {2, 4}}), plain, withShape("objOdd", 7, {})}));
    MakeSprites();
    CRoom room;
    EXPECT_EQ(room.CreateInstance(0, 0, 0)->physics_object, nullptr);  // no world: nothing
    room.physics_world = Physics_CreateWorld(0.5f, 30);
    std::vector<CInstance*> made;
    for (int32_t o = 0; o < 5; ++o) made.push_back(room.CreateInstance(0, 0, o));
    const b2Fixture* dot = FixtureOf(made[0]);
    ASSERT_NE(dot, nullptr);
    // The single point still yields a circle, of radius 0, and the error is recorded without
    // aborting.
    EXPECT_EQ(dot->GetShape()->GetType(), b2Shape::e_circle);
    EXPECT_FLOAT_EQ(dot->GetShape()->m_radius, 0.0f);
    EXPECT_NE(std::string(Code_Error_Last()).find("Corrupt shape data for objDot\n"), std::string::npos);
    EXPECT_FALSE(Code_Error_Aborting());
    ASSERT_NE(FixtureOf(made[1]), nullptr);
    // The two points lie 8 apart and the radius is half of that.
    EXPECT_FLOAT_EQ(FixtureOf(made[1])->GetShape()->m_radius, 4.0f);
    const b2Fixture* box = FixtureOf(made[2]);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetShape()->GetType(), b2Shape::e_polygon);
    const auto* poly = static_cast<const b2PolygonShape*>(box->GetShape());
    ASSERT_EQ(poly->m_count, 3);
    EXPECT_EQ(box->GetFilterData().groupIndex, 0x2345);
    EXPECT_EQ(made[3]->physics_object, nullptr);  // not a physics object
    EXPECT_EQ(made[4]->physics_object, nullptr);  // an unknown shape builds nothing
    // Deleting the world detaches the bodies of instances that outlive it.
    Physics_DeleteWorld(room.physics_world);
    room.physics_world = nullptr;
    EXPECT_EQ(made[1]->physics_object, nullptr);
}

}  // namespace

namespace {

TEST_F(InstanceTest, DepthChangesResortOnlyWhenTheDepthDiffers) {
    CRoom room;
    Room_SetCurrent(&room);
    CInstance* a = room.CreateInstance(0, 0, 0);
    CInstance* b = room.CreateInstance(0, 0, 0);
    CInstance* c = room.CreateInstance(0, 0, 0);
    c->depth = 5;
    InstanceList_Remove(&room.active, c);
    InstanceList_InsertByDepth(&room.active, c);
    // Inserting a again would put it behind its equal b, giving b, a, c, so the unchanged order
    // shows that nothing was moved.
    a->SetDepth(0);  // unchanged: stays first
    EXPECT_EQ(Walk(room.active), (std::vector<CInstance*>{a, b, c}));
    a->SetDepth(5);  // equal to c: goes after it
    EXPECT_EQ(Walk(room.active), (std::vector<CInstance*>{b, c, a}));
    // The flag alone moves nothing; SyncActivation carries b over to the deactivated list, where
    // SetDepth must then leave it.
    b->deactivated = 1;
    room.SyncActivation();
    b->SetDepth(-3);
    EXPECT_FLOAT_EQ(b->depth, -3.0f);
    EXPECT_EQ(Walk(room.deactivated), (std::vector<CInstance*>{b}));
    CInstance loose(0, 0, 1, 0, false);  // in no list
    loose.SetDepth(9);
    EXPECT_EQ(room.active.count, 2);
    Room_SetCurrent(nullptr);
}

TEST_F(InstanceTest, VariableTargetsReachInstancesByIdAndByObjectFamily) {
    ASSERT_TRUE(LoadObjects({Obj("A"), Obj("B", 0)}));
    Instance_InstallVariableAccess();
    CRoom room;
    Room_SetCurrent(&room);
    CInstance* a = room.CreateInstance(0, 0, 0);
    CInstance* b = room.CreateInstance(0, 0, 1);
    ScriptValue v{};
    ScriptValue_SetReal(&v, 4);
    EXPECT_TRUE(Variable_SetValueByTarget(0, 100000, 0, &v));  // object A and its child B
    EXPECT_DOUBLE_EQ(GetReal(a->variables, 100000), 4.0);
    EXPECT_DOUBLE_EQ(GetReal(b->variables, 100000), 4.0);
    ScriptValue_SetReal(&v, 6);
    // A target is either an object index, as 0 above, or an instance id, and the ids of a new room
    // start at 100001. By id the write reaches b alone and a keeps 4.
    EXPECT_TRUE(Variable_SetValueByTarget(b->id, 100000, 0, &v));
    EXPECT_DOUBLE_EQ(GetReal(b->variables, 100000), 6.0);
    EXPECT_DOUBLE_EQ(GetReal(a->variables, 100000), 4.0);
    ScriptValue out{};
    EXPECT_TRUE(Variable_GetValueByTarget(1, 100000, 0, &out));
    EXPECT_DOUBLE_EQ(out.val, 6.0);
    // The hooks installed at the start would outlive this test, so an empty set replaces them
    // before the room goes.
    Variable_SetInstanceAccess(VariableInstanceAccess{});
    Room_SetCurrent(nullptr);
}

}  // namespace

namespace {

// The saved form written field by field in the documented order, with a distinct value in
// every field so that any two swapped fields show.
TEST_F(InstanceTest, SavedFormFollowsTheDocumentedLayout) {
    CInstance inst(0, 0, 0, 0, false);
    inst.id = 101;
    inst.sprite_index = 102;
    float* reals1[] = {&inst.image_index, &inst.image_speed, &inst.image_xscale, &inst.image_yscale, &inst.image_angle, &inst.image_alpha};
    // The values are exact in binary, so widening a float to the double written below gives the
    // same bits: 1.5, 2.5 and so on to 6.5.
    for (int i = 0; i < 6; ++i) *reals1[i] = 1.5f + i;
    inst.image_blend = 103;
    inst.mask_index = 104;
    inst.depth = -7.5f;
    inst.precise = 1;
    float* reals2[] = {&inst.x, &inst.y, &inst.xstart, &inst.ystart, &inst.xprevious, &inst.yprevious, &inst.direction,
                       &inst.speed, &inst.friction, &inst.gravity_direction, &inst.gravity, &inst.hspeed, &inst.vspeed};
    for (int i = 0; i < 13; ++i) *reals2[i] = 20.25f + i;
    inst.bbox_dirty = 0;
    inst.bbox_left = 105;
    inst.bbox_top = 106;
    inst.bbox_right = 107;
    inst.bbox_bottom = 108;
    inst.visible = 1;
    inst.solid = 0;
    inst.persistent = 1;
    inst.object_index = 109;
    for (int i = 0; i < 12; ++i) inst.alarm[i] = 200 + i;
    inst.marked_for_destruction = 0;
    inst.deactivated = 1;
    inst.path_index = 110;
    float* reals3[] = {&inst.path_position, &inst.path_positionprevious, &inst.path_speed, &inst.path_scale, &inst.path_orientation};
    for (int i = 0; i < 5; ++i) *reals3[i] = 0.125f * (i + 1);
    inst.path_endaction = 3;
    inst.path_xstart = 40.5f;
    inst.path_ystart = 41.5f;
    inst.timeline_index = 111;
    inst.timeline_position = 50.5f;
    inst.timeline_speed = 51.5f;
    inst.timeline_running = 1;
    inst.timeline_loop = 0;
    SetReal(inst.variables, 100003, 3.0);

    CStream e;
    // The expected bytes are written from literals instead of from the fields, so a change in the
    // order or width of a field breaks the comparison.
    e.WriteInt(101);
    e.WriteInt(102);
    for (int i = 0; i < 6; ++i) e.WriteDouble(1.5 + i);
    e.WriteInt(103);
    e.WriteInt(104);
    e.WriteDouble(-7.5);
    e.WriteBool(true);
    for (int i = 0; i < 13; ++i) e.WriteDouble(20.25 + i);
    for (int32_t v : {105, 107, 106, 108}) e.WriteInt(v);  // left, right, top, bottom
    e.WriteBool(true);
    e.WriteBool(false);
    e.WriteBool(true);
    e.WriteInt(109);
    for (int i = 0; i < 12; ++i) e.WriteInt(200 + i);
    e.WriteBool(false);
    e.WriteBool(true);
    e.WriteInt(110);
    for (int i = 0; i < 5; ++i) e.WriteDouble(0.125 * (i + 1));
    e.WriteInt(3);
    e.WriteDouble(40.5);
    e.WriteDouble(41.5);
    e.WriteInt(111);
    e.WriteDouble(50.5);
    e.WriteDouble(51.5);
    e.WriteBool(true);
    e.WriteBool(false);
    e.WriteString("");
    // The variables go through their own Save, so this test fixes where they stand in the form but
    // not how the list itself is laid out.
    inst.variables->Save(&e);
    std::vector<uint8_t> expected(e.GetBuffer(), e.GetBuffer() + e.GetPosition());
    EXPECT_EQ(Saved(&inst), expected);
}

}  // namespace

namespace {

TEST_F(InstanceTest, DeletingEveryListedInstanceLeavesTheCurrentRoomEmpty) {
    ASSERT_TRUE(LoadObjects({Obj("A")}));
    auto* room = new CRoom();
    Room_SetCurrent(room);
    room->CreateInstance(0, 0, 0);
    // Flagged before SyncActivation, the second instance ends up in the deactivated list, so the
    // deletion has to empty both lists.
    room->CreateInstance(0, 0, 0)->deactivated = 1;
    room->SyncActivation();
    InstanceTable_DeleteAll();
    EXPECT_EQ(room->active.head, nullptr);
    EXPECT_EQ(room->deactivated.count, 0);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 0);
    EXPECT_EQ(Instance_Find(100001), nullptr);
    Room_SetCurrent(nullptr);
    delete room;  // deletes nothing twice
}

}  // namespace
