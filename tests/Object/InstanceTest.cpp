#include <gtest/gtest.h>

#include <cstring>

#include "Files/Support/Support_Stream.h"
#include "Files/Variable/Variable_Class.h"
#include "support/ObjectRoomFixture.h"

using namespace fixture;

namespace {

class InstanceTest : public Tables {};

int32_t ThreeFrames(int32_t sprite) { return sprite == 5 ? 3 : (sprite == 6 ? 1 : 0); }
bool SpriteExists(int32_t sprite) { return sprite == 5 || sprite == 6; }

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
    RuntimeServiceHooks h{};
    h.spriteFrameCount = ThreeFrames;
    h.spriteExists = SpriteExists;
    Runtime_SetServiceHooks(h);
}

TEST_F(InstanceTest, NewInstancesTakeTheObjectsDefaultsAndTheirOwn) {
    LoadBallObjects();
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
    for (const Row& r : rows) {
        CInstance inst(0, 0, 1, 0, true);
        inst.image_index = r.image;
        inst.SetObject(r.object, true);
        EXPECT_FLOAT_EQ(inst.image_index, r.expect) << r.object << " " << r.image;
    }
    CInstance inst(0, 0, 1, 1, true);
    EXPECT_EQ(Object_Lookup(0)->family_instances.count, 1);
    inst.SetObject(0, true);
    EXPECT_EQ(Object_Lookup(1)->instances.count, 0);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1);
    EXPECT_EQ(Object_Lookup(0)->family_instances.count, 1);
}

TEST_F(InstanceTest, ObjectChangeWithEventsRunsDestroyThenCreateAndRestamps) {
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
    CInstance copy(0, 0, 0, 0, false);
    copy.creation_stamp = 8;
    copy.CopyFrom(&src, true);
    EXPECT_EQ(copy.id, 100005);
    EXPECT_EQ(copy.object_index, 1);
    EXPECT_EQ(copy.alarm[3], 40);
    EXPECT_FLOAT_EQ(copy.path_xstart, 11.0f);
    EXPECT_FLOAT_EQ(copy.path_ystart, 12.0f);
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
    EXPECT_EQ(Saved(&back), first);

    // A saved object index of -1 comes back as an instance of object 0.
    inst.SetObject(-1, false);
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
    auto* inst = new CInstance(0, 0, 1, 2, true);
    CObject* a = Object_Lookup(0);
    CObject* b = Object_Lookup(1);
    CObject* c = Object_Lookup(2);
    EXPECT_EQ(c->instances.count, 1);
    EXPECT_EQ(b->instances.count, 0);
    EXPECT_EQ(a->instances.count, 0);
    for (CObject* o : {a, b, c}) EXPECT_EQ(o->family_instances.count, 1);
    CInstance orphan(0, 0, 2, 55, true);
    Object_RemoveInstance(c, &orphan);
    EXPECT_EQ(c->instances.count, 1);
    delete inst;
    for (CObject* o : {a, b, c}) EXPECT_EQ(o->family_instances.count, 0);
}

TEST_F(InstanceTest, TheIdTableRemovesTheInstanceItWasGiven) {
    CInstance first(0, 0, 100007, 0, false), second(0, 0, 100007, 0, false), other(0, 0, 100007 + 512, 0, false);
    InstanceTable_Add(&first);
    InstanceTable_Add(&other);
    InstanceTable_Add(&second);
    EXPECT_EQ(Instance_Find(100007), &first);
    EXPECT_TRUE(InstanceTable_Remove(&second));
    EXPECT_EQ(Instance_Find(100007), &first);
    EXPECT_FALSE(InstanceTable_Remove(&second));
    EXPECT_TRUE(InstanceTable_Remove(&first));
    EXPECT_EQ(Instance_Find(100007), nullptr);
    EXPECT_EQ(Instance_Find(100007 + 512), &other);
    first.SetId(5, false);
    EXPECT_EQ(first.id, 5);
    other.SetId(6, true);
    EXPECT_EQ(Instance_Find(6), &other);
    EXPECT_EQ(Instance_Find(100007 + 512), nullptr);
    InstanceTable_Remove(&other);
}

TEST_F(InstanceTest, InstanceCountAndIdsReadTheCurrentRoom) {
    CRoom room;
    Room_SetCurrent(&room);
    CInstance* a = room.CreateInstance(0, 0, 0);
    CInstance* b = room.CreateInstance(0, 0, 0);
    b->depth = -1;
    InstanceList_Remove(&room.active, b);
    InstanceList_InsertByDepth(&room.active, b);
    EXPECT_EQ(Instance_Count(), 2);
    EXPECT_EQ(Instance_IdAt(0), b->id);
    EXPECT_EQ(Instance_IdAt(1), a->id);
    EXPECT_EQ(Instance_IdAt(2), -4);
    EXPECT_EQ(Instance_IdAt(-1), -4);
    EXPECT_EQ(a->id, 100001);
    EXPECT_EQ(b->id, 100002);
    Room_SetCurrent(nullptr);
}

// ---- Physics fixtures ---------------------------------------------------------------------

std::vector<PhysicsFixtureDesc> g_fixtures;
CPhysicsWorld* const kWorld = reinterpret_cast<CPhysicsWorld*>(uintptr_t{0x1000});

TEST_F(InstanceTest, PhysicsFixturesFollowTheObjectsShape) {
    auto withShape = [](const char* name, int32_t shape, std::vector<std::pair<float, float>> points) {
        tavw::ObjectDesc o = Obj(name);
        o.sprite = 5;
        o.physics = true;
        o.shape = shape;
        o.points = std::move(points);
        o.group = 0x12345;
        return o;
    };
    tavw::ObjectDesc plain = Obj("plain");
    plain.sprite = 5;
    ASSERT_TRUE(LoadObjects({withShape("objDot", 0, {{9, 9}}), withShape("objRing", 0, {{0, 0}, {8, 0}}),
                             withShape("objBox", 1, {{0, 0}, {2, 0}, {2, 4}}), plain, withShape("objOdd", 7, {})}));
    RuntimeServiceHooks h{};
    h.spriteExists = SpriteExists;
    h.worldScale = [](const CPhysicsWorld*) { return 0.5f; };
    h.worldBindFixture = [](CPhysicsWorld* w, CInstance*, const PhysicsFixtureDesc& f) {
        EXPECT_EQ(w, kWorld);
        g_fixtures.push_back(f);
    };
    Runtime_SetServiceHooks(h);
    g_fixtures.clear();
    CRoom room;
    room.CreateInstance(0, 0, 0);  // no world: nothing
    EXPECT_TRUE(g_fixtures.empty());
    room.physics_world = kWorld;
    for (int32_t o = 0; o < 5; ++o) room.CreateInstance(0, 0, o);
    room.physics_world = nullptr;
    ASSERT_EQ(g_fixtures.size(), 4u);
    EXPECT_EQ(g_fixtures[0].shape, PhysicsFixtureDesc::kCircle);
    EXPECT_FLOAT_EQ(g_fixtures[0].radius, 0.0f);
    EXPECT_NE(std::string(Code_Error_Last()).find("Corrupt shape data for objDot\n"), std::string::npos);
    EXPECT_FALSE(Code_Error_Aborting());
    EXPECT_FLOAT_EQ(g_fixtures[1].radius, 4.0f);
    EXPECT_EQ(g_fixtures[2].shape, PhysicsFixtureDesc::kPolygon);
    EXPECT_EQ(g_fixtures[2].points, (std::vector<float>{0, 0, 1, 0, 1, 2}));
    EXPECT_EQ(g_fixtures[2].group, 0x2345);
    EXPECT_EQ(g_fixtures[3].shape, PhysicsFixtureDesc::kNone);
}

}  // namespace
