/*
 * Builds game files in memory, loads their object chunk, and checks what the object and event
 * functions then report and run. Objects are addressed by their position in the written list, so
 * parents and collision partners are plain indexes into that list. Tests that run code load first,
 * then call Object_Prepare, then perform events on a CInstance and read Runs(), where each
 * executed handler leaves its name, self, other and event context. Room, pending room change, run
 * action and time line lookup are shared state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Base/Console.h"
#include "support/ObjectRoomFixture.h"

using namespace fixture;

namespace {

class ObjectTest : public Tables {};

// ---- The object chunk ---------------------------------------------------------------------

struct VersionCase {
    int version;
    // Whether the loaded object is expected to carry the physics fields at this version; the
    // written description asks for physics in each case.
    bool physics;
};

class ObjectChunkVersions : public Tables, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ObjectChunkVersions, LoadsRecordsGapsAndEventsAtTheVersionsOffsets) {
    const VersionCase c = GetParam();
    tavw::GameWriter w;
    w.General().version = static_cast<uint8_t>(c.version);
    auto& s = w.Section<tavw::ObjectSection>();
    // Alarm 11 is the only event of type 2, so slots 0 to 10 of that list must be filled with
    // something that does not count as an event.
    tavw::ObjectDesc a = Obj("objWall", -1, {Ev(3, 0), Ev(2, 11), Ev(7, 61)});
    a.sprite = 5;
    a.solid = true;
    a.visible = false;
    a.persistent = true;
    a.depth = -10;
    a.mask = 2;
    a.physics = true;
    a.sensor = true;
    a.shape = 2;
    a.group = 7;
    a.points = {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}};
    s.Add(a);
    // The gap uses up index 1, so the nameless object after it becomes index 2, and its parent 0
    // still means objWall.
    s.AddGap();
    s.Add(Obj("", 0, {Ev(4, 0)}));
    Built b = Build(w);
    ASSERT_TRUE(Object_Load(b.Chunk("OBJT"), c.version, false));

    // The count covers the gap too: two records and one hole give 3.
    EXPECT_EQ(Object_GetCount(), 3);
    EXPECT_FALSE(Object_Exists(1));
    // A missing object answers with a placeholder, while an existing object with an empty name
    // answers with the empty string.
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_STREQ(Object_GetName(2), "");
    CObject* o = Object_Lookup(0);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, "objWall");
    EXPECT_EQ(o->sprite_index, 5);
    EXPECT_EQ(o->depth, -10);
    EXPECT_EQ(o->mask_index, 2);
    // Compared as a whole, so this also shows that the visible flag stayed off.
    EXPECT_EQ(o->flags, OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT);
    EXPECT_EQ(o->physics, c.physics ? 1 : 0);
    EXPECT_EQ(o->physics_point_count, c.physics ? 3 : 0);
    if (c.physics) {
        EXPECT_EQ(o->physics_sensor, 1);
        EXPECT_EQ(o->physics_shape, 2);
        EXPECT_EQ(o->physics_group, 7);
        EXPECT_FLOAT_EQ(o->physics_points[2].y, 6.0f);
    }
    // The events sit after the physics block only in version 6 and later.
    ASSERT_NE(o->GetEvent(3, 0), nullptr);
    EXPECT_NE(o->GetEvent(2, 11), nullptr);
    // The slot list reaches up to the highest number, so alarm 11 needs 11 + 1 = 12 slots.
    EXPECT_EQ(o->events[2].count, 12);
    EXPECT_EQ(o->GetEvent(2, 10), nullptr);  // a gap filler is not an event
    EXPECT_NE(o->GetEvent(7, 61), nullptr);
    EXPECT_STREQ(o->GetEvent(3, 0)->source, kRecordRun);
    EXPECT_EQ(Object_Lookup(2)->parent, o);
    EXPECT_EQ(Object_FindByName("objWall"), 0);
    EXPECT_EQ(Object_FindByName("objwall"), -1);
}

// 5 and 6 lie on either side of the layout change; 8 shows that the newer layout still holds later
// on.
INSTANTIATE_TEST_SUITE_P(Versions, ObjectChunkVersions,
                         ::testing::Values(VersionCase{5, false}, VersionCase{6, true}, VersionCase{8, true}));

// Both events have type 3 and number 0 but name different code entries, 4 and 9. The second must
// replace the first, so both the bound code and the recorded run are entry9.
TEST_F(ObjectTest, BytecodeGamesBindEventsToCodeEntriesAndSameNumberLoadsLast) {
    tavw::ObjectEventDesc e1;
    e1.type = 3;
    e1.number = 0;
    e1.codeEntry = 4;
    tavw::ObjectEventDesc e2 = e1;
    e2.codeEntry = 9;
    ASSERT_TRUE(LoadObjects({Obj("a", -1, {e1, e2})}, 8, true));
    CEvent* ev = Object_Lookup(0)->GetEvent(3, 0);
    ASSERT_NE(ev, nullptr);
    // In this mode the event has no source text; what it runs comes only from its code pointer.
    EXPECT_STREQ(ev->source, "");
    ASSERT_NE(ev->code, nullptr);
    EXPECT_STREQ(ev->code->Name(), "entry9");
    EXPECT_TRUE(Object_Prepare(true));
    auto* inst = new CInstance(0, 0, 1, 0, true);
    EXPECT_TRUE(Event_Perform(inst, inst, 3, 0));
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].name, "entry9");
    delete inst;
}

// Hostile object chunks: each mutation of a valid file must be refused, sanitizers silent.
struct Hostile {
    const char* what;
    // Changes the description before it is written; null leaves it valid, for cases that patch the
    // written bytes instead.
    void (*mutate)(tavw::ObjectDesc&);
    int32_t patchRecordWord;  // >= 0: overwrite this word of the record after writing
    uint32_t patchValue;
};

class HostileObjects : public Tables, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileObjects, AreRefused) {
    const Hostile h = GetParam();
    tavw::GameWriter w;
    auto& s = w.Section<tavw::ObjectSection>();
    tavw::ObjectDesc o = Obj("a", -1, {Ev(3, 0)});
    o.points = {{1, 1}};
    if (h.mutate) h.mutate(o);
    s.Add(o);
    // A sound second object, there to show that one bad record makes the whole load fail and
    // leaves neither object behind.
    s.Add(Obj("b"));
    Built b = Build(w);
    if (h.patchRecordWord >= 0) {
        FileView chunk = b.Chunk("OBJT");
        // The chunk data starts with the object count, so the first record's offset is the word 4
        // bytes in. That offset counts from the start of the file, which is why it is added to the
        // file's data pointer below.
        uint32_t rec = chunk.U32(chunk.lo() + 4);
        uint32_t v = h.patchValue;
        // Word n of the record lies 4 * n bytes after its start, so word 16 is overwritten at rec
        // + 64.
        std::memcpy(b.file->data() + rec + 4u * static_cast<uint32_t>(h.patchRecordWord), &v, 4);
    }
    EXPECT_FALSE(Object_Load(b.Chunk("OBJT"), 8, false)) << h.what;
    EXPECT_FALSE(Object_Exists(0));
    EXPECT_FALSE(Object_Exists(1));
}

// The first five cases damage the description, the last three a written word. The huge point count
// is chosen for its size: 0x10000000 points of two floats each make 2^31 bytes, one more than a
// signed 32-bit size can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileObjects,
    ::testing::Values(
        Hostile{"13 event types", [](tavw::ObjectDesc& o) { o.typeCountOverride = 13; }, -1, 0},
        Hostile{"negative event types", [](tavw::ObjectDesc& o) { o.typeCountOverride = -1; }, -1, 0},
        Hostile{"huge point count", [](tavw::ObjectDesc& o) { o.pointCountOverride = 0x10000000; }, -1, 0},
        Hostile{"negative point count", [](tavw::ObjectDesc& o) { o.pointCountOverride = -2; }, -1, 0},
        Hostile{"negative event number", [](tavw::ObjectDesc& o) { o.events.push_back(Ev(5, -1)); }, -1, 0},
        Hostile{"name outside the file", nullptr, 0, 0xFFFFFF00u},
        Hostile{"point count word", nullptr, 16, 0x7FFFFFFFu},
        Hostile{"event list offset outside", nullptr, 20, 0xFFFFFFF0u}));

// Numbers no dispatcher reaches are loaded all the same, without a slot as long as the number.
TEST_F(ObjectTest, EventsPastTheSlotsAreKeptWithoutGrowingThem) {
    ASSERT_TRUE(LoadObjects({Obj("a", -1, {Ev(5, 256), Ev(6, 0x7FFFFFFF), Ev(4, 2), Ev(4, 100000), Ev(4, 1),
                                           Ev(6, 0x7FFFFFFF)}),
                             Obj("b")}));
    CObject* o = Object_Lookup(0);
    ASSERT_NE(o, nullptr);
    for (auto [type, number] : {std::pair{5, 256}, {6, 0x7FFFFFFF}, {4, 2}, {4, 100000}, {4, 1}})
        EXPECT_NE(o->GetEvent(type, number), nullptr) << type << " " << number;
    // One below a stored number must find nothing, so far events are matched exactly and not by
    // nearest number.
    EXPECT_EQ(o->GetEvent(6, 0x7FFFFFFE), nullptr);
    EXPECT_EQ(o->events[5].count, 0);
    EXPECT_EQ(o->events[6].count, 0);
    // Numbers 1 and 2 set the length to 2 + 1 = 3; 100000 has the same type but goes to
    // far_events.
    EXPECT_EQ(o->events[4].count, 3);  // a small number costs no more than a slot that long
    // They are 256 of type 5, 100000 of type 4 and 0x7FFFFFFF of type 6.
    EXPECT_EQ(o->far_events.size(), 3u);  // the same number twice loads into one event
    EXPECT_TRUE(Object_Prepare(false));
    EXPECT_TRUE(Object_ClearEvent(o, 6, 0x7FFFFFFF));
    EXPECT_EQ(o->GetEvent(6, 0x7FFFFFFF), nullptr);

    // Many of them, in falling order, each found; of one number given twice the later counts.
    std::vector<tavw::ObjectEventDesc> many;
    // The numbers run from 1000000 down to 1000000 - 7 * 2999 = 979007. Steps of 7 leave holes, so
    // the loop below can also ask for a neighbour that must be absent.
    for (int32_t n = 0; n < 3000; ++n) many.push_back(Ev(7, 1000000 - 7 * n, "a = " + std::to_string(n)));
    // Repeats the number of n = 0. That makes 3001 descriptions but 3000 events, and the loop
    // below starts at 1 because entry 0 now holds this text.
    many.push_back(Ev(7, 1000000, "a = -1"));
    ASSERT_TRUE(LoadObjects({Obj("many", -1, many)}));
    o = Object_Lookup(0);
    ASSERT_EQ(o->far_events.size(), 3000u);
    for (int32_t n = 1; n < 3000; ++n) {
        const CEvent* ev = o->GetEvent(7, 1000000 - 7 * n);
        ASSERT_NE(ev, nullptr) << n;
        EXPECT_EQ(ev->source, "a = " + std::to_string(n));
        EXPECT_EQ(o->GetEvent(7, 1000000 - 7 * n + 1), nullptr);
    }
    EXPECT_STREQ(o->GetEvent(7, 1000000)->source, "a = -1");
}

TEST_F(ObjectTest, HugeObjectCountAndRecordOutsideTheChunkAreRefused) {
    tavw::GameWriter w;
    w.Section<tavw::ObjectSection>().Add(Obj("a"));
    Built b = Build(w);
    FileView chunk = b.Chunk("OBJT");
    uint8_t* base = b.file->data() + chunk.lo();
    uint32_t saved;
    std::memcpy(&saved, base, 4);
    // With 4 bytes per offset this count needs 2^32 bytes, which wraps to 0 in 32-bit arithmetic,
    // so a bounds check done that way would let it through.
    uint32_t huge = 0x40000000u;
    std::memcpy(base, &huge, 4);
    EXPECT_FALSE(Object_Load(b.Chunk("OBJT"), 8, false));
    // The true count goes back first, so that the second refusal can only come from the record
    // offset.
    std::memcpy(base, &saved, 4);
    // The record starts inside the chunk but has just 8 bytes before its end, far fewer than a
    // record takes.
    uint32_t outside = static_cast<uint32_t>(chunk.hi() - 8);
    std::memcpy(base + 4, &outside, 4);
    EXPECT_FALSE(Object_Load(b.Chunk("OBJT"), 8, false));
}

// ---- Inheritance --------------------------------------------------------------------------

// A (0) <- B (1) <- C (2); X (3) <- Y (4); P (5) collides with Q (6); R (7) is a Q.
void LoadFamily(bool pHasR) {
    // P always has a collision event for Q; pHasR adds one for R itself, so that a direct match
    // competes with one through R's parent. ASSERT_TRUE needs a function returning void, and on
    // failure it leaves this helper, not the calling test.
    std::vector<tavw::ObjectEventDesc> p = {Ev(4, 6)};
    if (pHasR) p.push_back(Ev(4, 7));
    ASSERT_TRUE(LoadObjects({Obj("A", -1, {Ev(3, 0), Ev(8, 0), Ev(2, 3)}), Obj("B", 0, {Ev(0, 0), Ev(4, 3)}),
                             Obj("C", 1, {Ev(8, 0)}), Obj("X"), Obj("Y", 3), Obj("P", -1, p), Obj("Q"), Obj("R", 6)}));
}

TEST_F(ObjectTest, HandlersAreFoundNearestFirstOverThreeLevels) {
    LoadFamily(false);
    struct Row {
        // The last field is the index of the object that owns the expected handler, or -1 when
        // there must be none.
        int32_t object, type, subtype, found;
    } rows[] = {
        {2, 3, 0, 0},   // C's step comes from A
        {2, 8, 0, 2},   // C's own draw hides A's
        {2, 0, 0, 1},   // create from B
        {1, 8, 0, 0},   // B's draw from A
        {2, 2, 3, 0},   // alarm 3 from A
        {2, 2, 4, -1},  // nobody has alarm 4
        {0, 0, 0, -1},  // parents do not inherit from children
        {2, 4, 4, 1},   // C vs Y: B's event for Y's parent X
        {2, 4, 3, 1},   // C vs X directly
        {5, 4, 7, 5},   // P vs R: P's event for Q
        {5, 4, 99, -1}, // a collision with no such object
    };
    for (const Row& r : rows) {
        int32_t found = -1;
        CEvent* ev = Event_FindHandler(r.object, r.type, r.subtype, &found);
        EXPECT_EQ(ev != nullptr, r.found >= 0) << r.object << " " << r.type << "," << r.subtype;
        if (ev) {
            EXPECT_EQ(found, r.found) << r.object << " " << r.type << "," << r.subtype;
        }
        // The member lookup has to agree with Event_FindHandler on each row, including those
        // without a handler.
        EXPECT_EQ(Object_Lookup(r.object)->FindEvent(r.type, r.subtype), ev);
    }
    CObject* c = Object_Lookup(2);
    EXPECT_TRUE(c->HasEvent(3, 0));
    // HasEvent follows the parents, while GetEvent looks only at the object's own events, and C
    // has no step of its own.
    EXPECT_EQ(c->GetEvent(3, 0), nullptr);
    EXPECT_TRUE(c->IsDescendantOf(0));
    EXPECT_TRUE(c->IsDescendantOf(1));
    // An object does not count as its own descendant.
    EXPECT_FALSE(c->IsDescendantOf(2));
    EXPECT_FALSE(Object_Lookup(0)->IsDescendantOf(2));
}

TEST_F(ObjectTest, AnOwnCollisionEventForTheChildWinsOverTheParentsOne) {
    LoadFamily(true);
    int32_t found = -1;
    CEvent* ev = Event_FindHandler(5, 4, 7, &found);
    // The event pointers are compared because P owns both candidates: found would be 5 whichever
    // one was picked.
    EXPECT_EQ(ev, Object_Lookup(5)->GetEvent(4, 7));
}

TEST_F(ObjectTest, ParentCyclesEndEveryWalk) {
    // A and B are each other's parent and C is its own. A also names B before B's record comes, so
    // a parent may have a higher index than its child.
    ASSERT_TRUE(LoadObjects({Obj("A", 1, {Ev(0, 0)}), Obj("B", 0), Obj("C", 2)}));
    CObject* a = Object_Lookup(0);
    CObject* b = Object_Lookup(1);
    EXPECT_EQ(a->parent, b);
    EXPECT_EQ(b->parent, a);
    EXPECT_TRUE(b->HasEvent(0, 0));
    // Only a search that fails goes all the way round the cycle; the one above ends as soon as it
    // reaches A.
    EXPECT_FALSE(b->HasEvent(3, 0));
    // A collision lookup also climbs the other object's parents, so here both sides are cycles.
    EXPECT_EQ(b->FindEvent(4, 2), nullptr);
    EXPECT_FALSE(Object_Lookup(2)->HasEvent(3, 0));  // its own parent
    EXPECT_FALSE(b->IsDescendantOf(7));
    // Joining and leaving walk the same bounded chain, so nothing is left behind.
    auto* inst = new CInstance(0, 0, 1, 1, true);
    // No exact number is asked for, since a bounded walk round a cycle may meet A more than once.
    // What counts is that leaving takes back whatever joining added.
    EXPECT_GT(a->family_instances.count, 0);
    delete inst;
    EXPECT_EQ(a->family_instances.count, 0);
    EXPECT_EQ(b->family_instances.count, 0);
    EXPECT_EQ(b->instances.count, 0);
}

// ---- Adding and deleting ------------------------------------------------------------------

TEST_F(ObjectTest, AddedObjectsTakeTheNextIndexAndDeletingAMissingOneChangesNothing) {
    std::vector<tavw::ObjectDesc> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(Obj("o" + std::to_string(i)));
    ASSERT_TRUE(LoadObjects(ten));
    EXPECT_EQ(Object_Add(), 10);
    EXPECT_EQ(Object_Add(), 11);
    EXPECT_STREQ(Object_GetName(10), "__newobject10");
    EXPECT_STREQ(Object_GetName(11), "__newobject11");
    CObject* added = Object_Lookup(11);
    EXPECT_EQ(added->physics, 0);
    EXPECT_EQ(added->flags, OBJECT_FLAG_VISIBLE);
    // Deleting an index that holds no object still reports success.
    EXPECT_TRUE(Object_Delete(42));
    EXPECT_EQ(Object_GetCount(), 12);
    EXPECT_TRUE(Object_Delete(10));
    EXPECT_FALSE(Object_Exists(10));
    // The count is the length of the index range, holes included, so index 11 stays valid after 10
    // is gone.
    EXPECT_EQ(Object_GetCount(), 12);
}

TEST_F(ObjectTest, DeletingAnObjectDetachesItsLiveInstances) {
    ASSERT_TRUE(LoadObjects({Obj("A"), Obj("B", 0), Obj("C", 1)}));
    auto* ofB = new CInstance(0, 0, 1, 1, true);
    auto* ofC = new CInstance(0, 0, 2, 2, true);
    CObject* a = Object_Lookup(0);
    CObject* c = Object_Lookup(2);
    // Instances of B and of its child C both belong to A's family, although A has none of its own.
    EXPECT_EQ(a->family_instances.count, 2);
    ASSERT_TRUE(Object_Delete(1));
    EXPECT_EQ(ofB->object, nullptr);
    // The instance keeps its object number after losing the pointer, so the number alone does not
    // prove that the object still exists.
    EXPECT_EQ(ofB->object_index, 1);
    // C reached A only through B. Deleting B clears C's parent, so the instance of C must leave
    // A's family along with that of B.
    EXPECT_EQ(a->family_instances.count, 0);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(c->family_instances.count, 1);
    // Without an object there is nowhere to look for a handler, so performing reports false.
    EXPECT_FALSE(Event_Perform(ofB, ofB, 0, 0));
    delete ofB;  // touches no freed record
    delete ofC;
    EXPECT_EQ(c->family_instances.count, 0);
    EXPECT_EQ(c->instances.count, 0);
}

// ---- Preparing ----------------------------------------------------------------------------

TEST_F(ObjectTest, PrepareCompilesEventsUnderTheirNamesAndStopsAtTheFirstFailure) {
    ASSERT_TRUE(LoadObjects({Obj("objA", -1, {Ev(3, 1), Ev(9, 13)})}));
    std::string out;
    Console_SetCapture(&out);
    EXPECT_TRUE(Object_Prepare(false));
    // The capture points at the local string, so it has to be switched off before that string goes
    // out of scope.
    Console_SetCapture(nullptr);
    EXPECT_NE(out.find("Preparing 1 objects:\n\tObjects 0: objA\n"), std::string::npos);
    // The code name is built from the object's name and the event's short name, which makes a
    // failing script traceable to its event.
    EXPECT_STREQ(Object_Lookup(0)->GetEvent(3, 1)->code->Name(), "Object.objA.BeginStep.0");
    // The compiler keeps the name with its spaces made underscores.
    EXPECT_STREQ(Object_Lookup(0)->GetEvent(9, 13)->code->Name(), "Object.objA.press_<Enter>.0");

    ResetAll();
    // A doubled equals sign does not compile; the failure must show up in the return value, the
    // aborting flag and the error text alike.
    ASSERT_TRUE(LoadObjects({Obj("objB", -1, {Ev(0, 0, "a = = ;")})}));
    EXPECT_FALSE(Object_Prepare(false));
    EXPECT_TRUE(Code_Error_Aborting());
    EXPECT_NE(std::string(Code_Error_Last()).find("COMPILATION ERROR in code action\n"), std::string::npos);
}

// ---- Performing ---------------------------------------------------------------------------

TEST_F(ObjectTest, PerformRunsTheInheritedHandlerWithItsContextAndRestoresIt) {
    LoadFamily(false);
    ASSERT_TRUE(Object_Prepare(false));
    auto* c = new CInstance(0, 0, 100001, 2, true);
    auto* y = new CInstance(0, 0, 100002, 4, true);
    // None of these values occurs in the events performed below, so a context that was not put
    // back would be noticed.
    Event_Context() = EventContext{42, 43, 44, 0};
    EXPECT_TRUE(Event_Perform(c, c, 3, 0));
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].name, "Object.A.Step.0");
    // The context names the object that owns the handler, A, while the instance itself stays an
    // object of type C, as checked below.
    EXPECT_EQ(Runs()[0].eventObject, 0);
    EXPECT_EQ(Runs()[0].eventType, 3);
    EXPECT_EQ(Runs()[0].self, c);
    EXPECT_EQ(c->object_index, 2);
    EXPECT_EQ(Event_Context().object, 42);
    EXPECT_EQ(Event_Context().type, 43);
    EXPECT_EQ(Event_Context().number, 44);

    EXPECT_TRUE(Event_Perform(c, y, 4, 4));
    // Collision code is named after the partner in the event, X, and not after Y, the object
    // actually met.
    EXPECT_EQ(Runs().back().name, "Object.B.X.0");
    EXPECT_EQ(Runs().back().other, y);
    EXPECT_FALSE(Event_Perform(c, c, 2, 4));
    EXPECT_FALSE(Event_Perform(nullptr, c, 3, 0));
    delete c;
    delete y;
}

TEST_F(ObjectTest, NestedPerformsSeeTheirOwnContextAndARoomChangeStopsTheRest) {
    LoadFamily(false);
    ASSERT_TRUE(Object_Prepare(false));
    CRoom room;
    Room_SetCurrent(&room);
    CInstance* first = room.CreateInstance(0, 0, 2);
    CInstance* second = room.CreateInstance(0, 0, 2);
    CInstance* marked = room.CreateInstance(0, 0, 2);
    marked->marked_for_destruction = 1;
    // The create event (on B) performs the draw event (on C) from inside.
    RunAction() = [](const Ran& r) {
        // The action is called for the inner draw event as well; without this test on the type it
        // would perform draw events without end.
        if (r.eventType == 0) {
            Event_Perform(r.self, r.self, 8, 0);
            // Once the inner call returns, the context must be that of the create event again,
            // which B owns.
            EXPECT_EQ(Event_Context().object, 1);
            EXPECT_EQ(Event_Context().type, 0);
        }
    };
    Event_PerformAll(0, 0);
    // Two instances with a create and a nested draw each make 4 runs; the one marked for
    // destruction adds none.
    ASSERT_EQ(Runs().size(), 4u);
    EXPECT_EQ(Runs()[0].self, first);
    EXPECT_EQ(Runs()[1].eventObject, 2);
    EXPECT_EQ(Runs()[1].eventType, 8);
    EXPECT_EQ(Runs()[2].self, second);

    Runs().clear();
    // The first step handler requests another room, so the second instance must not get its step.
    RunAction() = [](const Ran&) { room_change_request = 3; };
    Event_PerformAll(3, 0);
    EXPECT_EQ(Runs().size(), 1u);
    // While the request is pending, a direct perform is refused too, even though A offers a step
    // handler.
    EXPECT_FALSE(Event_Perform(first, first, 3, 0));
    room_change_request = kRoomChangeNone;
    // The room lives on this test's stack, so it must stop being the current one before the
    // function ends.
    Room_SetCurrent(nullptr);
}

// Lets the lookup lambda below, which captures nothing, reach the event of the loaded object.
CEvent* g_moment = nullptr;

TEST_F(ObjectTest, MomentsRunWithTheTimeLineContext) {
    ASSERT_TRUE(LoadObjects({Obj("A", -1, {Ev(0, 0)})}));
    ASSERT_TRUE(Object_Prepare(false));
    g_moment = Object_Lookup(0)->GetEvent(0, 0);
    Event_SetTimeLineLookup([](int32_t tl, int32_t m, CEvent** ev, int32_t* time) {
        if (tl != 2 || m != 0) return false;
        *ev = g_moment;
        *time = 30;
        return true;
    });
    auto* inst = new CInstance(0, 0, 1, 0, true);
    EXPECT_FALSE(Event_PerformMoment(inst, inst, 2, 1));
    EXPECT_TRUE(Event_PerformMoment(inst, inst, 2, 0));
    ASSERT_EQ(Runs().size(), 1u);
    // For a moment, the context holds the time line's index as object and the moment's time as
    // number: 30 here, not its position 0.
    EXPECT_EQ(Runs()[0].eventObject, 2);
    EXPECT_EQ(Runs()[0].eventType, 100000);
    EXPECT_EQ(Runs()[0].eventNumber, 30);
    Event_SetTimeLineLookup(nullptr);
    delete inst;
}

TEST_F(ObjectTest, LibraryInitCodeRunsEachTextAndReportsCompileFailures) {
    EXPECT_FALSE(RunLibraryInitCode());
    Event_AddLibraryInitCode(kRecordRun);
    // The empty text is accepted but leaves no run, so Runs() holds just the one from the text
    // before it.
    Event_AddLibraryInitCode("");
    EXPECT_TRUE(RunLibraryInitCode());
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].eventObject, -1);  // outside any event
    Event_AddLibraryInitCode("a = = 2");
    // The result tells whether there was any text to run, not whether all of it compiled; the
    // failure appears only in the last error.
    EXPECT_TRUE(RunLibraryInitCode());
    EXPECT_NE(std::string(Code_Error_Last()).find("COMPILATION ERROR in library initialization code\n"), std::string::npos);
    FreeLibraryInitCode();
    EXPECT_FALSE(RunLibraryInitCode());
}

// ---- Names --------------------------------------------------------------------------------

TEST_F(ObjectTest, EventNames) {
    // Index 0 must hold an object because the number of a collision event is an object index: 0
    // gives objBall, and 9, which does not exist, gives the placeholder.
    ASSERT_TRUE(LoadObjects({Obj("objBall")}));
    struct Row {
        int32_t type, number;
        const char* name;
        const char* longName;
    } rows[] = {
        {0, 0, "Create", "Create Event"},
        {1, 0, "Destroy", "Destroy Event"},
        {2, 5, "Alarm 5", "Alarm Event for alarm 5"},
        {3, 1, "BeginStep", " Step Event1"},
        {3, 0, "Step", " Step Event0"},
        {4, 0, "objBall", " Step EventobjBall"},
        {4, 9, "<undefined>", " Step Event<undefined>"},
        {5, 65, "A-key", "Keyboard Event for A-key Key"},
        {5, 100, "Keypad-4", "Keyboard Event for Keypad-4 Key"},
        {5, 123, "F12", "Keyboard Event for F12 Key"},
        {5, 200, "<unknown>", "Keyboard Event for <unknown> Key"},
        {6, 28, "Joystick 1 Button 8", "Mouse Event for Joystick 1 Button 8"},
        {6, 36, "Joystick 2 Button 1", "Mouse Event for Joystick 2 Button 1"},
        {6, 12, "<unknown>", "Mouse Event for <unknown>"},
        {7, 25, "User Defined 15", "Other Event: User Defined 15"},
        {7, 57, "Boundary View 7", "Other Event: Boundary View 7"},
        {7, 61, "Sound Loaded", "Web Event: Sound Loaded"},
        {7, 62, "<unknown>", "Web Event: <unknown>"},
        {8, 0, "Draw", "Draw Event"},
        {9, 13, "press <Enter>", "Key Press Event for <Enter> Key"},
        {10, 48, "release 0-key", "Key Release Event for 0-key Key"},
        {12, 0, "<Unknown Event>", "<Unknown Event>"},
    };
    // Strings are compared exactly, so the leading space and the missing space before the number
    // in " Step Event1" are part of what is expected.
    for (const Row& r : rows) {
        EXPECT_STREQ(Event_GetName(r.type, r.number), r.name) << r.type << "," << r.number;
        EXPECT_STREQ(Event_GetLongName(r.type, r.number), r.longName) << r.type << "," << r.number;
    }
}

}  // namespace
