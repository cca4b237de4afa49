/*
 * Checks how rooms are read from a game file, turned into running copies, saved, ordered and
 * prepared. Most tests describe rooms with the writer, build a file in memory and give its ROOM
 * chunk to Room_Load, which fills a global room table; CopyFrom then builds instances and tiles
 * from a room's stored definition. Others start from an empty CRoom and push it through a stream
 * and back. Damaged files and saves must be refused. Rooms, objects, instances and the id counters
 * are global, so a test that makes a stack room current has to unset it before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"

#include "Files/Physics/Physics.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "Files/Variable/Variable_Class.h"
#include "support/ObjectRoomFixture.h"
#include "writer/Description.h"

using namespace fixture;

namespace {

class RoomTest : public Tables {};

// An empty optional writes a gap, which takes up a room number without a room. The version put in
// the header does not bind the loader, which is told its version separately.
Built WriteRooms(tavw::GameWriter& w, std::vector<std::optional<tavw::RoomDesc>> rooms, int version, bool bytecode) {
    w.General().version = static_cast<uint8_t>(version);
    if (bytecode) w.ForceChunk("CODE");
    auto& s = w.Section<tavw::RoomSection>();
    for (auto& r : rooms) {
        if (r) s.Add(*r);
        else s.AddGap();
    }
    return Build(w);
}

// Loads with the same version and code mode the file was written with; tests that want them to
// differ call WriteRooms and Room_Load themselves.
bool LoadRooms(std::vector<std::optional<tavw::RoomDesc>> rooms, int version = 8, bool bytecode = false) {
    tavw::GameWriter w;
    Built b = WriteRooms(w, std::move(rooms), version, bytecode);
    return Room_Load(b.Chunk("ROOM"), version, bytecode);
}

tavw::RoomDesc Room(const std::string& name) {
    tavw::RoomDesc r;
    r.name = name;
    return r;
}

// A source text becomes the instance's creation code; with an empty one the loaded record has no
// code.
tavw::RoomInstanceDesc Placed(int32_t x, int32_t y, int32_t object, int32_t id, const std::string& source = "") {
    tavw::RoomInstanceDesc i;
    i.x = x;
    i.y = y;
    i.object = object;
    i.id = id;
    i.source = source;
    return i;
}

tavw::RoomTileDesc TileRec(int32_t id, int32_t depth) {
    tavw::RoomTileDesc t;
    t.id = id;
    t.depth = depth;
    return t;
}

// A background table with background 3 of 64 x 32, nothing else.
void MakeBackgrounds() {
    // Background numbers are positions in the table, so slots 0 to 2 are created to reach number 3
    // and then deleted again.
    Background_FreeAll();
    for (int i = 0; i < 4; ++i) Background_CreateEmpty();
    Background_Get(3)->CreateColor(64, 32, 0, false);
    for (int i = 0; i < 3; ++i) Background_Delete(i);
}

// Must run before the rooms are loaded, because a stretched background layer takes its scale from
// the size of the background it names.
void InstallWorldHooks() {
    MakeBackgrounds();
}

// ---- The room chunk -----------------------------------------------------------------------

class RoomChunkVersions : public Tables, public ::testing::WithParamInterface<int> {};

// One room with every kind of record, a gap and a second room, read as version 5, 6 and 8. Just
// the physics part differs between them.
TEST_P(RoomChunkVersions, LoadsEveryRecordKindWithGaps) {
    const int version = GetParam();
    InstallWorldHooks();
    tavw::RoomDesc r = Room("rmMain");
    r.caption = "Level 1";
    r.width = 640;
    r.height = 480;
    r.speed = 60;
    r.persistent = true;
    r.colour = 0x123456;
    r.showColour = false;
    r.source = "b = 2";
    r.viewsEnabled = true;
    // The last 1 asks for stretching to the room. Background 3 is 64 x 32 and the room 640 x 480,
    // so the scales become 640 / 64 = 10 and 480 / 32 = 15.
    r.backgrounds[0] = {1, 0, 3, 5, 6, 1, 0, 2, -1, 1};
    r.backgrounds[1] = {1, 1, 9, 0, 0, 1, 1, 0, 0, 1};  // stretched, but no such background
    // Visible, view rectangle, port rectangle, borders, speeds and followed object, with different
    // values so that swapped fields would show.
    r.views[2] = {1, 10, 20, 300, 200, 5, 6, 600, 400, 16, 8, 4, 3, 0};
    r.instances = {Placed(32, 48, 0, 100001, "c = 3"), Placed(1, 2, 0, 100002)};
    r.instances[1].colour = 0x80FF0000u;
    r.tiles = {TileRec(10000001, 100), TileRec(10000002, -5)};
    r.physics = true;
    // The loaded room keeps gravity as whole numbers, cut toward zero: 1.9 becomes 1 and -9.7
    // becomes -9.
    r.gravityX = 1.9f;
    r.gravityY = -9.7f;
    r.pixelsToMetres = 0.25f;
    ASSERT_TRUE(LoadRooms({r, std::nullopt, Room("rmEnd")}, version));

    // The gap counts as a room number, so "rmEnd" is room 2, and asking for room 1 gives null and
    // a placeholder name.
    EXPECT_EQ(Room_GetCount(), 3);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_EQ(Room_Get(1), nullptr);
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(2), "rmEnd");
    EXPECT_EQ(Room_FindByName("rmEnd"), 2);
    // Names are compared with their case.
    EXPECT_EQ(Room_FindByName("rmend"), -1);
    CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->name, "rmMain");
    EXPECT_STREQ(room->caption, "Level 1");
    EXPECT_EQ(room->speed, 60);
    EXPECT_EQ(room->persistent, 1);
    EXPECT_EQ(room->colour, 0x123456);
    EXPECT_EQ(room->show_colour, 0);
    EXPECT_EQ(room->views_enabled, 1);
    EXPECT_STREQ(room->creation_code_text, "b = 2");
    ASSERT_NE(room->creation_code, nullptr);
    // A loaded room holds its tiles as records in the definition; the tile table is filled when a
    // running copy is made.
    EXPECT_EQ(room->tiles.count, 0);
    RoomBackground* b0 = room->backgrounds[0];
    EXPECT_EQ(b0->visible, 1);
    EXPECT_EQ(b0->index, 3);
    EXPECT_FLOAT_EQ(b0->x, 5.0f);
    EXPECT_EQ(b0->vtiled, 0);
    EXPECT_FLOAT_EQ(b0->hspeed, 2.0f);
    EXPECT_FLOAT_EQ(b0->vspeed, -1.0f);
    EXPECT_FLOAT_EQ(b0->xscale, 10.0f);
    EXPECT_FLOAT_EQ(b0->yscale, 15.0f);
    // Background 9 does not exist, so there is no size to stretch from and the scale stays 1.
    EXPECT_FLOAT_EQ(room->backgrounds[1]->xscale, 1.0f);
    EXPECT_EQ(room->backgrounds[1]->foreground, 1);
    RoomView* v = room->views[2];
    EXPECT_EQ(v->visible, 1);
    EXPECT_EQ(v->wview, 300);
    EXPECT_EQ(v->hport, 400);
    EXPECT_EQ(v->vborder, 8);
    EXPECT_EQ(v->object, 0);
    // The file has no surface for a view, so it starts as -1, none.
    EXPECT_EQ(v->surface_id, -1);
    // A view the description left alone keeps the default width.
    EXPECT_EQ(room->views[3]->wview, 640);
    ASSERT_NE(room->definition, nullptr);
    ASSERT_EQ(room->definition->instances.size(), 2u);
    EXPECT_NE(room->definition->instances[0].code, nullptr);
    EXPECT_EQ(room->definition->instances[1].code, nullptr);
    EXPECT_EQ(room->definition->instances[1].colour, 0x80FF0000u);
    ASSERT_EQ(room->definition->tiles.size(), 2u);
    EXPECT_EQ(room->definition->tiles[1].depth, -5);
    // Physics fields are read from version 6 on; in version 5 the same description must give a
    // room without a physics world.
    if (version >= 6) {
        EXPECT_EQ(room->physics_world_enabled, 1);
        EXPECT_EQ(room->gravity_x, 1);
        EXPECT_EQ(room->gravity_y, -9);
        EXPECT_FLOAT_EQ(room->pixels_to_metres, 0.25f);
        ASSERT_NE(room->physics_world, nullptr);
        EXPECT_FLOAT_EQ(room->physics_world->scale, 0.25f);
        // The world is stepped at the room's speed, and below it gets the gravity already cut to
        // whole numbers.
        EXPECT_EQ(room->physics_world->updateSpeed, 60);
        EXPECT_FLOAT_EQ(room->physics_world->world->GetGravity().x, 1.0f);
        EXPECT_FLOAT_EQ(room->physics_world->world->GetGravity().y, -9.0f);
    } else {
        EXPECT_EQ(room->physics_world_enabled, 0);
        EXPECT_EQ(room->physics_world, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, RoomChunkVersions, ::testing::Values(5, 6, 8));

// With bytecode a room or instance stores an entry number in place of source text. The code object
// is named after it, so the names show which entry was bound.
TEST_F(RoomTest, BytecodeRoomsBindCreationCodeToEntries) {
    tavw::RoomDesc r = Room("rm");
    r.codeEntry = 3;
    r.instances = {Placed(0, 0, 0, 1), Placed(0, 0, 0, 2)};
    r.instances[0].codeEntry = 5;
    tavw::RoomDesc none = Room("rmNone");
    ASSERT_TRUE(LoadRooms({r, none}, 8, true));
    CRoom* room = Room_Get(0);
    EXPECT_STREQ(room->creation_code_text, "");
    ASSERT_NE(room->creation_code, nullptr);
    EXPECT_STREQ(room->creation_code->Name(), "entry3");
    EXPECT_STREQ(room->definition->instances[0].code->Name(), "entry5");
    EXPECT_EQ(room->definition->instances[1].code, nullptr);
    // A room or instance that names no entry gets a null code pointer, not an empty code object.
    EXPECT_EQ(Room_Get(1)->creation_code, nullptr);
    EXPECT_TRUE(Room_Prepare(true));
}

struct HostileRoom {
    const char* what;
    // Patches the file given the room record's offset and the chunk window.
    void (*patch)(uint8_t* file, const FileView& chunk, uint32_t rec);
};

// Copies the bytes, as an offset into the file need not be aligned for a 32-bit access.
void Put(uint8_t* file, uint64_t at, uint32_t v) { std::memcpy(file + at, &v, 4); }
uint32_t Get(const uint8_t* file, uint64_t at) {
    uint32_t v;
    std::memcpy(&v, file + at, 4);
    return v;
}

class HostileRooms : public Tables, public ::testing::WithParamInterface<HostileRoom> {};

// Each case damages one word of a valid file, so the refusal can be put down to that word.
TEST_P(HostileRooms, AreRefused) {
    tavw::RoomDesc r = Room("rm");
    r.instances = {Placed(0, 0, 0, 1)};
    r.tiles = {TileRec(1, 0)};
    tavw::GameWriter w;
    Built b = WriteRooms(w, {r}, 8, false);
    FileView chunk = b.Chunk("ROOM");
    // The chunk starts with the room count, followed by the file offset of each record; this reads
    // the first offset.
    uint32_t rec = chunk.U32(chunk.lo() + 4);
    GetParam().patch(b.file->data(), chunk, rec);
    EXPECT_FALSE(Room_Load(b.Chunk("ROOM"), 8, false)) << GetParam().what;
    // A refused chunk must leave an empty table, not the rooms read before the damage was met.
    EXPECT_EQ(Room_GetCount(), 0);
}

// In the record, offset 4 points at the caption, and 40, 44, 48 and 52 point at the lists of
// backgrounds, views, instances and tiles. A list starts with its count, so writing to Get(rec +
// 40) changes how many backgrounds there seem to be, while writing 4 bytes further replaces the
// first record's offset.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRooms,
    ::testing::Values(
        HostileRoom{"nine backgrounds", [](uint8_t* f, const FileView&, uint32_t rec) { Put(f, Get(f, rec + 40), 9); }},
        HostileRoom{"nine views", [](uint8_t* f, const FileView&, uint32_t rec) { Put(f, Get(f, rec + 44), 9); }},
        HostileRoom{"huge instance count", [](uint8_t* f, const FileView&, uint32_t rec) { Put(f, Get(f, rec + 48), 0x20000000u); }},
        HostileRoom{"tile record outside the chunk",
                    [](uint8_t* f, const FileView& c, uint32_t rec) { Put(f, Get(f, rec + 52) + 4, static_cast<uint32_t>(c.hi() - 8)); }},
        HostileRoom{"caption outside the file", [](uint8_t* f, const FileView&, uint32_t rec) { Put(f, rec + 4, 0xFFFFFFF0u); }},
        HostileRoom{"instance source outside the file",
                    [](uint8_t* f, const FileView&, uint32_t rec) { Put(f, Get(f, Get(f, rec + 48) + 4) + 16, 0xFFFFFFF0u); }},
        HostileRoom{"record at the chunk's end",
                    [](uint8_t* f, const FileView& c, uint32_t) { Put(f, c.lo() + 4, static_cast<uint32_t>(c.hi() - 20)); }},
        HostileRoom{"room count past the chunk",
                    [](uint8_t* f, const FileView& c, uint32_t) { Put(f, c.lo(), 0x7FFFFFFFu); }}));

// ---- Runtime copies -----------------------------------------------------------------------

void LoadPlayObjects() {
    // The two depths differ so that the order in a room's active list can be told apart from the
    // order of creation.
    tavw::ObjectDesc a = Obj("objA");
    a.depth = 5;
    tavw::ObjectDesc b = Obj("objB");
    b.depth = -5;
    ASSERT_TRUE(LoadObjects({a, b}));
}

// Walks from the head, so comparing the result checks the order of the list as well as its
// members.
std::vector<int32_t> Ids(const InstanceList& list) {
    std::vector<int32_t> out;
    for (CInstance* i = list.head; i; i = i->next) out.push_back(i->id);
    return out;
}

// The lower depth comes first in the active list: objB at -5 leads although it was placed second,
// and the two objA instances at 5 keep the order they were placed in.
TEST_F(RoomTest, ARuntimeCopyBuildsInstancesAndTilesFromTheStoredRecords) {
    LoadPlayObjects();
    tavw::RoomDesc r = Room("rm");
    r.instances = {Placed(10, 20, 0, 100001), Placed(30, 40, 1, 100002), Placed(50, 60, 0, 100003)};
    // The top byte is the alpha and the rest the blend colour: 0x80 is 128, giving 128 / 255, and
    // 0xFF0000 is left. The tile below splits the same way, with 0x40 giving 64 / 255.
    r.instances[1].colour = 0x80FF0000u;
    r.instances[1].xscale = 2.0f;
    r.instances[1].rotation = 90.0f;
    r.tiles = {TileRec(7, 0), TileRec(8, 1000)};
    r.tiles[1].colour = 0x40123456u;
    ASSERT_TRUE(LoadRooms({r}));
    CRoom* res = Room_Get(0);
    // A surface id set on the loaded room must not reach the running copy, which starts at -1.
    res->views[0]->surface_id = 12;

    CRoom run;
    run.CopyFrom(res, true);
    EXPECT_EQ(Ids(run.active), (std::vector<int32_t>{100002, 100001, 100003}));
    CInstance* b = Instance_Find(100002);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->image_blend, 0xFF0000);
    EXPECT_FLOAT_EQ(b->image_alpha, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(b->image_xscale, 2.0f);
    EXPECT_FLOAT_EQ(b->image_angle, 90.0f);
    EXPECT_FLOAT_EQ(b->x, 30.0f);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 2);
    EXPECT_EQ(run.tiles.count, 2);
    // The table is made exactly as large as the number of stored tiles.
    EXPECT_EQ(run.tiles.capacity, 2);
    EXPECT_EQ(run.tiles.items[1].id, 8);
    EXPECT_EQ(run.tiles.items[1].blend, 0x123456);
    EXPECT_FLOAT_EQ(run.tiles.items[1].alpha, 64.0f / 255.0f);
    EXPECT_EQ(run.tiles.items[1].visible, 1);
    EXPECT_EQ(run.views[0]->surface_id, -1);
    // The definition is shared between the two rooms, not copied, so a record appended through one
    // is seen by the other.
    EXPECT_EQ(run.definition, res->definition);

    // A copy without instance creation takes the live instances and the tile table.
    Instance_Find(100003)->deactivated = 1;
    // Setting the flag moves nothing by itself; this call moves the flagged instance to the
    // deactivated list.
    run.SyncActivation();
    CRoom dup;
    // With false the instances are copied from the live lists and not built from the records, so
    // the deactivated one stays deactivated.
    dup.CopyFrom(&run, false);
    EXPECT_EQ(Ids(dup.active), (std::vector<int32_t>{100002, 100001}));
    EXPECT_EQ(Ids(dup.deactivated), (std::vector<int32_t>{100003}));
    EXPECT_EQ(dup.tiles.count, 2);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 2);  // run's 100001 and dup's 100001
    // Three from each room: deactivated instances remain in the table, and the copies are entered
    // beside the originals although they have the same ids.
    EXPECT_EQ(InstanceTable()->Count(), 6);
}

// Three instances of equal depth, so their order can come only from when each entered the list.
TEST_F(RoomTest, DeactivationKeepsTheIdAndReactivationGoesAfterEquals) {
    LoadPlayObjects();
    CRoom room;
    CInstance* a = room.CreateInstance(0, 0, 0);
    CInstance* b = room.CreateInstance(0, 0, 0);
    CInstance* c = room.CreateInstance(0, 0, 0);
    a->deactivated = 1;
    room.SyncActivation();
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->id, c->id}));
    EXPECT_EQ(Ids(room.deactivated), (std::vector<int32_t>{a->id}));
    // A deactivated instance can still be found by id, but its object no longer counts it.
    EXPECT_EQ(Instance_Find(a->id), a);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 2);
    a->deactivated = 0;
    room.SyncActivation();
    // Back in the list, a goes behind b and c, which have the same depth, and not to its old first
    // place.
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->id, c->id, a->id}));
    EXPECT_EQ(Object_Lookup(0)->family_instances.count, 3);

    // RemoveDestroyed deletes b, so its id has to be kept beforehand for the lookup.
    const int32_t bId = b->id;
    b->marked_for_destruction = 1;
    c->deactivated = 1;
    room.SyncActivation();
    // Takes out the marked b from the active list; c was moved away by the call before and is not
    // touched.
    room.RemoveDestroyed();
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{a->id}));
    EXPECT_EQ(Instance_Find(bId), nullptr);
    room.RemoveInstance(c);  // from the deactivated list
    EXPECT_EQ(room.deactivated.count, 0);
    EXPECT_EQ(InstanceTable()->Count(), 1);
    // The room's two lists are now a alone, so this empties the instance table and the object's
    // list as well.
    room.DeleteActiveInstances();
    EXPECT_EQ(InstanceTable()->Count(), 0);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 0);
}

// ---- Saved form ---------------------------------------------------------------------------

std::vector<uint8_t> SavedRoom(CRoom* room) {
    CStream st;
    room->Save(&st);
    // The stream's position after Save is the number of bytes written, so only those are copied,
    // not the whole buffer.
    return std::vector<uint8_t>(st.GetBuffer(), st.GetBuffer() + st.GetPosition());
}

// Fills each part of the saved form with something, loads it into a second room, and saves that
// one again. Equal bytes then cover fields that have no check of their own.
TEST_F(RoomTest, SavedFormKeepsOrderAndRoundTripsByteForByte) {
    LoadPlayObjects();
    CRoom room;
    room.SetCaption("Saved");
    room.width = 320;
    room.backgrounds[4]->hspeed = 1.5f;
    room.views[7]->angle = 45.0f;
    room.views_enabled = 1;
    CInstance* a = room.CreateInstance(1, 1, 0);
    room.CreateInstance(2, 2, 1);
    CInstance* c = room.CreateInstance(3, 3, 0);
    ScriptValue v{};
    ScriptValue_SetString(&v, "hello");
    // A string variable makes the saved instance carry data of varying length, which the loader
    // has to step over exactly to find the next instance.
    a->variables->SetValue(100000, 0, &v);
    ScriptValue_Free(&v);
    c->deactivated = 1;
    room.SyncActivation();
    RoomTile t{};
    t.depth = 3;
    t.xscale = t.yscale = 1;
    room.AddTile(t);
    t.depth = 7;
    room.AddTile(t);
    std::vector<uint8_t> first = SavedRoom(&room);
    int32_t version;
    std::memcpy(&version, first.data(), 4);
    // The first word is the format number, and Load refuses another one.
    EXPECT_EQ(version, 540);

    CStream in;
    in.Write(first.data(), static_cast<int64_t>(first.size()));
    // Writing leaves the position at the end, so it is set back before Load reads.
    in.SetPosition(0);
    CRoom back;
    ASSERT_TRUE(back.Load(&in));
    EXPECT_STREQ(back.caption, "Saved");
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(Ids(back.active), Ids(room.active));
    EXPECT_EQ(Ids(back.deactivated), Ids(room.deactivated));
    EXPECT_EQ(back.tiles.count, 2);
    EXPECT_EQ(back.tiles.capacity, 2);
    EXPECT_FLOAT_EQ(back.tiles.items[1].depth, 7.0f);
    // Still the three of the first room: Load fills the new room's lists without entering the
    // instances in the global table, where their ids are taken already.
    EXPECT_EQ(InstanceTable()->Count(), 3);  // the loaded ones are not listed
    EXPECT_EQ(SavedRoom(&back), first);
}

// One way to damage a saved room: overwrite a single word, or cut the data short.
struct BadSave {
    const char* what;
    size_t wordAt;  // byte offset of an int32 to replace; SIZE_MAX: truncate instead
    int32_t value;
};

class BadSavedRooms : public Tables, public ::testing::WithParamInterface<BadSave> {};

// The words of a fresh room before the backgrounds have fixed places, as its caption and code text
// take 4 bytes each. The background count is the tenth word, at 9 x 4 = 36.
TEST_P(BadSavedRooms, AreRefused) {
    CRoom room;
    room.CreateInstance(0, 0, 0);
    std::vector<uint8_t> bytes = SavedRoom(&room);
    // Layout: 540, caption (4), width, height, speed, persistent, colour, show, text (4), 8.
    const BadSave& bad = GetParam();
    size_t size = bytes.size();
    // Half the bytes end in the middle of the room's data, so the loader runs out while it still
    // expects more.
    if (bad.wordAt == SIZE_MAX) size = bytes.size() / 2;
    else std::memcpy(bytes.data() + bad.wordAt, &bad.value, 4);
    CStream in;
    in.Write(bytes.data(), static_cast<int64_t>(size));
    in.SetPosition(0);
    CRoom back;
    EXPECT_FALSE(back.Load(&in)) << bad.what;
}

// The number of backgrounds has to be exactly eight: seven is refused as well as nine. The huge
// caption length must be refused before it is used to read or allocate.
INSTANTIATE_TEST_SUITE_P(Cases, BadSavedRooms,
                         ::testing::Values(BadSave{"version 541", 0, 541}, BadSave{"seven backgrounds", 36, 7},
                                           BadSave{"nine backgrounds", 36, 9}, BadSave{"caption too long", 4, 0x7FFFFFF0},
                                           BadSave{"truncated", SIZE_MAX, 0}));

TEST_F(RoomTest, SavedViewAndInstanceCountsAreChecked) {
    CRoom room;
    std::vector<uint8_t> bytes = SavedRoom(&room);
    // After the eight backgrounds (8 x 80 bytes) come views_enabled and the view count.
    const size_t viewCount = 40 + 8 * 80 + 4;
    int32_t word;
    std::memcpy(&word, bytes.data() + viewCount, 4);
    // Checks the computed offset against the untouched data, so a change of layout fails here and
    // does not leave the cases below damaging some other word.
    ASSERT_EQ(word, 8);
    // A view takes 64 bytes: 4 for visible, eight integers, an angle of 8 and five more integers.
    // That puts the count of active instances at 684 + 4 + 512 = 1200.
    const size_t activeCount = viewCount + 4 + 8 * 64;
    std::memcpy(&word, bytes.data() + activeCount, 4);
    ASSERT_EQ(word, 0);
    // The place 8 bytes on is the tile count, behind the counts of active and deactivated
    // instances, which are both zero here. A negative count has to be refused like a huge one.
    for (auto [at, value] : {std::pair<size_t, int32_t>{viewCount, 16}, {activeCount, 0x40000000}, {activeCount, -1},
                             {activeCount + 8, 0x10000000}}) {
        // Each case starts from the good bytes, so damage does not add up.
        std::vector<uint8_t> bad = bytes;
        std::memcpy(bad.data() + at, &value, 4);
        CStream in;
        in.Write(bad.data(), static_cast<int64_t>(bad.size()));
        in.SetPosition(0);
        CRoom back;
        EXPECT_FALSE(back.Load(&in)) << at << " " << value;
    }
}

// ---- The room table -----------------------------------------------------------------------

TEST_F(RoomTest, RoomOrderQueries) {
    ASSERT_TRUE(LoadRooms({Room("r0"), Room("r1"), Room("r2"), Room("r3")}));
    // Room 0 is left out and the others are out of number order, so an answer taken from the room
    // numbers would be wrong.
    const int32_t order[] = {3, 1, 2};
    ASSERT_TRUE(Room_SetOrder(order, 3));
    EXPECT_TRUE(Room_CheckOrder());
    EXPECT_EQ(Room_GetFirst(), 3);
    EXPECT_EQ(Room_GetLast(), 2);
    EXPECT_EQ(Room_GetNext(3), 1);
    EXPECT_EQ(Room_GetPrevious(2), 1);
    // The ends of the order answer -1, as does a room that is not in it at all, such as 7.
    EXPECT_EQ(Room_GetPrevious(3), -1);
    EXPECT_EQ(Room_GetNext(2), -1);
    EXPECT_EQ(Room_GetNext(7), -1);
    const int32_t one[] = {1};
    ASSERT_TRUE(Room_SetOrder(one, 1));
    EXPECT_EQ(Room_GetNext(1), -1);
    EXPECT_EQ(Room_GetPrevious(1), -1);
    // Room 0 stands at positions 0 and 2. The next room is looked up from position 2 and gives 2;
    // the previous one also from position 2 and gives room 1.
    const int32_t repeated[] = {0, 1, 0, 2};
    ASSERT_TRUE(Room_SetOrder(repeated, 4));
    EXPECT_EQ(Room_GetNext(0), 2);      // after the last occurrence
    EXPECT_EQ(Room_GetPrevious(0), 1);  // before the first one past position 0
    const int32_t bad[] = {0, 9};
    // SetOrder takes any numbers; CheckOrder is what finds that room 9 does not exist. A negative
    // count is refused outright.
    ASSERT_TRUE(Room_SetOrder(bad, 2));
    EXPECT_FALSE(Room_CheckOrder());
    EXPECT_FALSE(Room_SetOrder(bad, -1));
    // An empty order is allowed and has neither a first nor a last room.
    ASSERT_TRUE(Room_SetOrder(nullptr, 0));
    EXPECT_EQ(Room_GetFirst(), -1);
    EXPECT_EQ(Room_GetLast(), -1);
}

// Room 4 is the one with content. It is duplicated into a new room and then assigned over an
// existing one, and the two differ in what they build.
TEST_F(RoomTest, AddingDuplicatingAndAssigningRooms) {
    LoadPlayObjects();
    tavw::RoomDesc r = Room("rmSrc");
    r.instances = {Placed(0, 0, 0, 100050)};
    r.tiles = {TileRec(5, 0)};
    ASSERT_TRUE(LoadRooms({Room("a"), Room("b"), Room("c"), Room("d"), r}));
    const int32_t order[] = {0, 1};
    Room_SetOrder(order, 2);
    // The new room takes the next free number at the end, 5, and that number goes into its name.
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    // The definition has a name of its own, which is not the one the room table answers with.
    EXPECT_STREQ(Room_Get(5)->definition->name.c_str(), "NewRoom");
    EXPECT_EQ(Room_Get(5)->definition->views.size(), 8u);
    // A new room is not put into the room order; game code reaches it by number.
    EXPECT_EQ(Room_GetLast(), 1);
    // A source that does not exist gives -1 and must not leave an empty room behind, hence the
    // count check.
    EXPECT_EQ(Room_Duplicate(17), -1);
    EXPECT_EQ(Room_GetCount(), 6);
    EXPECT_EQ(Room_Duplicate(4), 6);
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    // A duplicate shares the stored records of its source and has no live instances.
    EXPECT_EQ(Room_Get(6)->definition, Room_Get(4)->definition);
    EXPECT_EQ(Room_Get(6)->active.count, 0);
    EXPECT_FALSE(Room_Assign(0, 17));
    // Assigning also shares the records but builds the instances and tiles at once. The target
    // keeps its own name.
    EXPECT_TRUE(Room_Assign(0, 4));
    CRoom* assigned = Room_Get(0);
    EXPECT_EQ(assigned->definition, Room_Get(4)->definition);
    EXPECT_EQ(Ids(assigned->active), (std::vector<int32_t>{100050}));
    EXPECT_EQ(assigned->tiles.count, 1);
    EXPECT_STREQ(Room_GetName(0), "a");
}

// Records added while the game runs go behind those from the file and take their ids from the same
// counters as live instances.
TEST_F(RoomTest, StoredRecordsAppendWithIdsFromTheCounters) {
    tavw::RoomDesc r = Room("rm");
    r.instances = {Placed(1, 1, 0, 100001)};
    tavw::GameWriter w;
    Built b = WriteRooms(w, {r}, 8, false);
    ASSERT_TRUE(Room_Load(b.Chunk("ROOM"), 8, false));
    // A copy of the file, to show further down that adding records does not write into the loaded
    // data.
    std::vector<uint8_t> before = *b.file;
    // The counters hold the last id given out, so the next instance gets 100011 and the next tile
    // 10000021.
    Room_SetLastInstanceId(100010);
    Room_SetLastTileId(10000020);
    CRoom* room = Room_Get(0);
    // Stored positions are whole numbers, cut toward zero: 7.9 becomes 7 and -2.5 becomes -2.
    EXPECT_EQ(room->AddInstanceRecord(7.9f, -2.5f, 3), 100011);
    EXPECT_EQ(Room_GetLastInstanceId(), 100011);
    EXPECT_EQ(room->AddTileRecord(2, 0, 0, 16, 16, 5, 6, 100, 1, 1, 0xFFFFFF), 10000021);
    EXPECT_EQ(Room_GetLastTileId(), 10000021);
    ASSERT_EQ(room->definition->instances.size(), 2u);
    EXPECT_EQ(room->definition->instances[0].id, 100001);
    const RoomInstanceRecord& added = room->definition->instances[1];
    EXPECT_EQ(added.x, 7);
    EXPECT_EQ(added.y, -2);
    // A record added this way has no tint: white with full alpha.
    EXPECT_EQ(added.colour, 0xFFFFFFFFu);
    EXPECT_EQ(added.code, nullptr);
    EXPECT_EQ(room->definition->tiles[0].depth, 100);
    EXPECT_EQ(*b.file, before);
    CInstance* made = room->CreateInstance(0, 0, 0);
    // The record took 100011, so the live instance gets 100012 from the same counter.
    EXPECT_EQ(made->id, 100012);
}

// A failure in instance code gives up the rest of that room but goes on to the next one. A failure
// in a room's own creation code, the second half of the test, stops before the next room.
TEST_F(RoomTest, PrepareCompilesCreationCodeAndAnswersFalseWhenAnyFailed) {
    tavw::RoomDesc bad = Room("rmBad");
    bad.instances = {Placed(0, 0, 0, 1, "x = = 1"), Placed(0, 0, 0, 2, "y = 2")};
    tavw::RoomDesc good = Room("rmGood");
    good.source = "z = 3";
    good.instances = {Placed(0, 0, 0, 3, "w = 4")};
    ASSERT_TRUE(LoadRooms({bad, good}));
    EXPECT_FALSE(Room_Prepare(false));
    EXPECT_NE(std::string(Code_Error_Last()).find("COMPILATION ERROR in room script\n"), std::string::npos);
    // A compile error here is reported through the return value and the message, without putting
    // the game into its aborting state.
    EXPECT_FALSE(Code_Error_Aborting());
    // The failing room's later instance code was skipped, the next room was still prepared.
    EXPECT_FALSE(Room_Get(0)->definition->instances[1].code->IsCompiled());
    // Code is named after its room, and instance code also after its position in the room. These
    // names are how an error message tells where it came from.
    EXPECT_STREQ(Room_Get(1)->creation_code->Name(), "Room.rmGood");
    EXPECT_STREQ(Room_Get(1)->definition->instances[0].code->Name(), "Instance.rmGood.0");

    // Clears the first pair of rooms and the recorded error before the second case loads its own.
    ResetAll();
    tavw::RoomDesc badRoom = Room("rmX");
    badRoom.source = "q = = 1";
    ASSERT_TRUE(LoadRooms({badRoom, good}));
    EXPECT_FALSE(Room_Prepare(false));
    EXPECT_FALSE(Room_Get(1)->creation_code->IsCompiled());
}

// ---- The game screen and scrolling --------------------------------------------------------

TEST_F(RoomTest, ScreenSizeFollowsVisibleViewsOrTheRoom) {
    CRoom room;
    int32_t w = 0, h = 0;
    // With views off the room's own size is wanted, and a new room is 640 x 480.
    Room_WantedScreenSize(&room, 1920, 1080, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    room.views_enabled = 1;
    room.views[1]->visible = 1;
    // A 4 x 4 port is smaller than the least screen size, so both sides are raised to 8.
    room.views[1]->wport = 4;
    room.views[1]->hport = 4;
    Room_WantedScreenSize(&room, 1920, 1080, &w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    room.views[2]->visible = 1;
    // The right edge of this port is 1000 + 2000 = 3000, which is limited to the 1920 of the
    // display. The bottom edge is 100 + 300 = 400 and fits.
    room.views[2]->xport = 1000;
    room.views[2]->wport = 2000;
    room.views[2]->yport = 100;
    room.views[2]->hport = 300;
    Room_WantedScreenSize(&room, 1920, 1080, &w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 400);

    // Entering the room sets the game screen to its wanted size, limited to the display.
    int32_t dw = Graphics::GetDisplayWidth(), dh = Graphics::GetDisplayHeight();
    Room_SetCurrent(&room);
    // The answer is a pointer to the room's own field, so writing through it changes the speed of
    // the current room.
    EXPECT_EQ(Room_CurrentSpeedField(), &room.speed);
    room.views[2]->visible = 0;
    Room_UpdateWindowSize();
    int32_t sw = 0, sh = 0;
    GR_D3D_Get_Screen_Size(&sw, &sh);
    EXPECT_EQ(sw, 8);
    EXPECT_EQ(sh, 8);
    room.views[2]->visible = 1;
    Room_UpdateWindowSize();
    GR_D3D_Get_Screen_Size(&sw, &sh);
    // The limit is now the real display, whose size depends on the machine, so the expected value
    // is worked out from it.
    EXPECT_EQ(sw, std::min(dw, 3000));
    EXPECT_EQ(sh, std::min(dh, 400));
    // The half-pixel size: the first view's port while views are on and it is visible, else
    // the room's size; 640 x 480 without a room.
    room.width = 300;
    room.height = 200;
    room.views[0]->visible = 1;
    room.views[0]->wport = 100;
    room.views[0]->hport = 50;
    Room_HalfPixelSize(&sw, &sh);
    // Both sizes are packed into one number to check them together: 100 x 50 gives 100 * 1000 + 50
    // = 100050.
    EXPECT_EQ(sw * 1000 + sh, 100050);
    room.views_enabled = 0;
    Room_HalfPixelSize(&sw, &sh);
    EXPECT_EQ(sw * 1000 + sh, 300200);
    // Tests the answer without a room, and also unsets the stack room before it goes out of scope.
    Room_SetCurrent(nullptr);
    Room_HalfPixelSize(&sw, &sh);
    EXPECT_EQ(sw * 1000 + sh, 640480);
    // The screen size is global, so it is set to 640 x 480 again for the tests that follow.
    GR_D3D_Set_Screen_Size(640, 480);
}

// Each call adds the speeds once: two calls move x by 2 + 2 = 4 and y by -0.5 - 0.5 = -1.
TEST_F(RoomTest, BackgroundsScrollWhetherVisibleOrNot) {
    CRoom room;
    room.backgrounds[0]->hspeed = 2;
    room.backgrounds[7]->vspeed = -0.5f;
    room.ScrollBackgrounds();
    room.ScrollBackgrounds();
    EXPECT_FLOAT_EQ(room.backgrounds[0]->x, 4.0f);
    EXPECT_FLOAT_EQ(room.backgrounds[7]->y, -1.0f);
}

}  // namespace

namespace {

// Takes a text description through the parser, the writer and both loaders. A name of "-" makes a
// gap that still uses a number, so objKid is object 2 and rmStart is room 1, and the parent, view
// and instance lines refer to those numbers.
TEST_F(RoomTest, ADescribedGameLoadsItsObjectsAndRooms) {
    const char* text = R"(
[general]
room_order = 1
[code obj_step]
exit
[object objBase]
depth = 4
event = 3 0 obj_step
[object -]
[object objKid]
parent = 0
point = 1.5 2
event_source = 7 10 "a = 1"
[room -]
[room rmStart]
caption = "Start"
speed = 45
background = 2 1 0 3 0 0 1 1 0 0 1
view = 1 1 0 0 320 240 0 0 640 480 32 32 -1 -1 2
instance = 16 32 2 100001 obj_step
instance = 48 32 0 100002
tile = 0 0 3 0 0 16 16 1000 10000001
[entries]
0 0 1 1 0 0 1 1 1 1 0
[background bg0]
entry = 0
[background bg1]
entry = 0
[background bg2]
entry = 0
[background bg3]
entry = 0
)";
    tavw::GameWriter w;
    tavw::DescriptionParser parser;
    // The parser knows the object and room sections only after this, so it comes before Parse.
    tavw::RegisterObjectRoomSections(parser);
    std::string error;
    ASSERT_TRUE(parser.Parse(text, "game.txt", w, &error)) << error;
    Built b = Build(w);
    ASSERT_TRUE(Object_Load(b.Chunk("OBJT"), 8, true));
    ASSERT_TRUE(Room_Load(b.Chunk("ROOM"), 8, true));
    EXPECT_EQ(Object_GetCount(), 3);
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_EQ(Object_Lookup(2)->parent, Object_Lookup(0));
    EXPECT_FLOAT_EQ(Object_Lookup(2)->physics_points[0].x, 1.5f);
    EXPECT_NE(Object_Lookup(2)->GetEvent(7, 10), nullptr);
    ASSERT_NE(Object_Lookup(0)->GetEvent(3, 0), nullptr);
    // obj_step is the first code in the text, so its name in the description becomes entry 0.
    EXPECT_STREQ(Object_Lookup(0)->GetEvent(3, 0)->code->Name(), "entry0");
    EXPECT_FALSE(Room_Exists(0));
    CRoom* room = Room_Get(1);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->caption, "Start");
    EXPECT_EQ(room->speed, 45);
    EXPECT_EQ(room->backgrounds[2]->index, 3);
    EXPECT_EQ(room->views[1]->wview, 320);
    // The last number of the view line is the followed object, objKid.
    EXPECT_EQ(room->views[1]->object, 2);
    ASSERT_EQ(room->definition->instances.size(), 2u);
    EXPECT_NE(room->definition->instances[0].code, nullptr);
    EXPECT_EQ(room->definition->tiles[0].depth, 1000);

    std::string bad;
    tavw::GameWriter w2;
    // An event that names unknown code is an error. The message has to start with the file name
    // and the line, here the second, so that a mistake in a description can be found.
    EXPECT_FALSE(parser.Parse("[object a]\nevent = 3 0 nothing\n", "x.txt", w2, &bad));
    EXPECT_NE(bad.find("x.txt:2:"), std::string::npos);
    // A room has eight views, numbered 0 to 7, so view 9 is refused.
    EXPECT_FALSE(parser.Parse("[room r]\nview = 9 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "x.txt", w2, &bad));
}

}  // namespace

namespace {

// Writes the expected bytes by hand, field by field, and compares them with Save. The round trip
// test would not notice a change made in both Save and Load; this one does.
TEST_F(RoomTest, SavedFormFollowsTheDocumentedLayout) {
    CRoom room;
    room.SetCaption("cap");
    room.width = 11;
    room.height = 12;
    room.speed = 13;
    room.persistent = 1;
    room.colour = 14;
    room.show_colour = 0;
    room.creation_code_text = MEM_STRDUP("code");
    for (int i = 0; i < 8; ++i) {
        RoomBackground& b = *room.backgrounds[i];
        // The values all differ, which shows any swapped pair. In memory the speeds 3.5 and 4.5
        // come before the scales 5.5 and 6.5, while the saved form has the scales first.
        b = RoomBackground{1, 0, 100 + i, 1.5f, 2.5f, 0, 1, 3.5f, 4.5f, 5.5f, 6.5f, 200 + i, 0.5f};
        RoomView& v = *room.views[i];
        // The last value, 99, has no counterpart in the expected bytes: it must not be saved.
        v = RoomView{1, 1 + i, 2, 3, 4, 5, 6, 7, 8, 9.5f, 10, 11, 12, 13, 14, 99};
    }
    room.views_enabled = 1;
    RoomTile t{1.5f, 2.5f, 3, 4, 5, 6, 7, 8.5f, 0, 9.5f, 10.5f, 11, 0.25f, 1};
    room.AddTile(t);
    // AddTile gives the tile an id of its own in place of the 0 above, so the expected bytes have
    // to use the one it was given.
    const int32_t tileId = room.tiles.items[0].id;

    CStream e;
    e.WriteInt(540);
    e.WriteString("cap");
    e.WriteInt(11);
    e.WriteInt(12);
    e.WriteInt(13);
    e.WriteBool(true);
    e.WriteInt(14);
    e.WriteBool(false);
    e.WriteString("code");
    e.WriteInt(8);
    for (int i = 0; i < 8; ++i) {
        e.WriteBool(true);
        e.WriteBool(false);
        e.WriteInt(100 + i);
        e.WriteDouble(1.5);   // x
        e.WriteDouble(2.5);   // y
        e.WriteBool(false);   // htiled
        e.WriteBool(true);    // vtiled
        e.WriteDouble(5.5);   // xscale
        e.WriteDouble(6.5);   // yscale
        e.WriteDouble(3.5);   // hspeed
        e.WriteDouble(4.5);   // vspeed
        e.WriteInt(200 + i);  // blend
        e.WriteDouble(0.5);   // alpha
    }
    e.WriteBool(true);
    e.WriteInt(8);
    for (int i = 0; i < 8; ++i) {
        e.WriteBool(true);
        // The view and port rectangles, with the angle after them and then the borders, the speeds
        // and the followed object.
        for (int32_t v : {1 + i, 2, 3, 4, 5, 6, 7, 8}) e.WriteInt(v);
        e.WriteDouble(9.5);
        for (int32_t v : {10, 11, 12, 13, 14}) e.WriteInt(v);
    }
    // No active and no deactivated instances, then one tile.
    e.WriteInt(0);
    e.WriteInt(0);
    e.WriteInt(1);
    e.WriteDouble(1.5);
    e.WriteDouble(2.5);
    for (int32_t v : {3, 4, 5, 6, 7}) e.WriteInt(v);
    e.WriteDouble(8.5);
    e.WriteInt(tileId);
    e.WriteDouble(9.5);
    e.WriteDouble(10.5);
    e.WriteInt(11);
    e.WriteDouble(0.25);
    e.WriteBool(true);
    std::vector<uint8_t> expected(e.GetBuffer(), e.GetBuffer() + e.GetPosition());
    EXPECT_EQ(SavedRoom(&room), expected);
}

}  // namespace

namespace {

// The file is written as version 8 with physics on but loaded as version 5, so the physics words
// are there and must be ignored. The version given to the loader decides, not the contents.
TEST_F(RoomTest, VersionFiveIgnoresWhateverFollowsOffset56) {
    InstallWorldHooks();
    tavw::RoomDesc r = Room("rm");
    r.physics = true;
    tavw::GameWriter w;
    Built b = WriteRooms(w, {r}, 8, false);  // the record carries physics words
    ASSERT_TRUE(Room_Load(b.Chunk("ROOM"), 5, false));
    EXPECT_EQ(Room_Get(0)->physics_world_enabled, 0);
    EXPECT_EQ(Room_Get(0)->physics_world, nullptr);
}

}  // namespace

namespace {

// Damaged files: every flipped word of the object and room chunks is either read or refused,
// never read outside the file (the sanitizers watch).
TEST_F(RoomTest, DamagedChunksNeverReadOutsideTheFile) {
    tavw::GameWriter w;
    auto& objects = w.Section<tavw::ObjectSection>();
    // Events, physics and points are all present, so the damage can fall on each kind of data an
    // object record holds.
    tavw::ObjectDesc o = Obj("objA", -1, {Ev(3, 0), Ev(4, 1)});
    o.physics = true;
    o.points = {{1, 2}, {3, 4}};
    objects.Add(o);
    objects.Add(Obj("objB", 0, {Ev(8, 0)}));
    tavw::RoomDesc r = Room("rm");
    r.source = "q = 1";
    r.instances = {Placed(1, 2, 0, 100001, "z = 2")};
    r.tiles = {TileRec(1, 0)};
    w.Section<tavw::RoomSection>().Add(r);
    Built b = Build(w);
    const std::vector<uint8_t> pristine = *b.file;
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    uint32_t state = 12345;
    // A linear congruential step whose multiplication wraps at 32 bits, which is well defined for
    // unsigned numbers.
    auto next = [&state]() { return state = state * 1103515245u + 12345u; };
    for (const char* tag : {"OBJT", "ROOM"}) {
        const uint64_t lo = static_cast<uint64_t>(w.ChunkDataOffset(tag));
        const uint64_t len = static_cast<uint64_t>(w.ChunkLength(tag));
        for (int round = 0; round < 400; ++round) {
            *b.file = pristine;
            // Picks one of the len / 4 words of the chunk, so the write stays inside it and falls
            // on a word counted from its start.
            uint64_t at = lo + (next() % (len / 4)) * 4;
            // Values likely to upset counts and offsets: zero, all bits set, the largest signed
            // number, a random one, the last word of the chunk and a small offset near the file's
            // start.
            uint32_t values[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, next(), static_cast<uint32_t>(lo + len - 4), 12};
            uint32_t v = values[next() % 6];
            std::memcpy(b.file->data() + at, &v, 4);
            if (tag[0] == 'O') {
                // Objects that still load are also prepared, so that code text reached through a
                // damaged offset gets compiled too. Whether loading succeeds is not checked;
                // either answer is fine.
                if (Object_Load(b.Chunk(tag), 8, false)) Object_Prepare(false);
            } else {
                Room_Load(b.Chunk(tag), 8, false);
            }
            // Both tables are emptied after each round, so nothing loaded from damaged data is
            // left for the next.
            Object_Init();
            Room_Init();
        }
    }
    // Compiling damaged text may have recorded an error, which must not be seen by a later test.
    Code_Error_Reset();
}

}  // namespace
