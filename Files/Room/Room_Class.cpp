/*
 * Reads room records from a game file into definitions, sets up runtime rooms from them, and saves
 * rooms to and loads them from a stream. RoomDefinition_Parse fills a definition;
 * CRoom::LoadDefinition then copies its settings into a room, which keeps bare pointers to the
 * definition and its creation code. The stored instances and tiles stay in the definition at that
 * point, and AddInstanceRecord and AddTileRecord append to it rather than to the live lists.
 * SetDefaults is the common base: construction, destruction, LoadDefinition and Load run it to
 * drop old contents. Save and Load must agree on one field order.
 */
#include "Files/Physics/Physics.h"
#include "Files/Room/Room_Class.h"

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"

#include <cstring>
#include <memory>

#include "Files/Base/Common.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object_Code.h"
#include "Files/Object/Object_Services.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

// Holds the id handed out last, not the next free one: AddTileRecord raises it first and then uses
// the new value, so a counter at 41 gives id 42.
int32_t g_NextTileId = 0;

namespace {
// Owns the definitions through unique_ptr, so growing the vector moves only the pointers and a
// RoomDefinition* handed out earlier stays valid. The vector itself is allocated once and not
// destroyed at exit; RoomDefinition_FreeAll empties it.
std::vector<std::unique_ptr<RoomDefinition>>& DefinitionStore() {
    static auto* store = new std::vector<std::unique_ptr<RoomDefinition>>();
    return *store;
}

// Keeps null apart from the empty string, so a room can tell no text from an empty one.
char* DupOrNull(const char* text) { return text ? MEM_STRDUP(text) : nullptr; }

// A list of records (u32 count, count u32 offsets) inside the chunk; each record of size bytes.
bool ReadList(FileView& chunk, uint32_t at, uint64_t size, uint32_t maxCount, std::vector<uint32_t>* out) {
    // The list is emptied first, so one vector can serve several calls. After a failure it may
    // hold the offsets read so far, and callers must drop it.
    out->clear();
    // Offset 0 stands for no list, which counts as a valid empty one.
    if (at == 0) return true;
    uint32_t n = chunk.U32(at);
    // The whole offset table is checked before the loop, which ties n to bytes really present. The
    // sums are done in 64 bits so that a large offset cannot wrap round to a small one. With at =
    // 100 and n = 3, the offsets sit at 104, 108 and 112 and the 12 bytes from 104 must fit.
    if (!chunk.ok() || n > maxCount || !chunk.Has(static_cast<uint64_t>(at) + 4, static_cast<uint64_t>(n) * 4u)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t rec = chunk.U32(static_cast<uint64_t>(at) + 4 + 4ull * i);
        // Each record is checked for its full size here, so callers read its fields without
        // further range checks.
        if (rec == 0 || !chunk.Has(rec, size)) return false;
        out->push_back(rec);
    }
    return chunk.ok();
}

// Creation code: a code-entry index (-1 none) with compiled code, else a source-text offset.
CCode* MakeCreationCode(FileView& chunk, uint64_t field, bool hasBytecode, bool* ok, std::string* text, bool* hasText) {
    // With compiled code the text outputs and ok are left untouched. In the source case ok is only
    // ever cleared, so a caller can set it to true once and carry it through several calls.
    if (hasBytecode) {
        int32_t entry = chunk.I32(field);
        return entry == -1 ? nullptr : ObjectCode_FromIndex(entry);
    }
    uint32_t at = chunk.U32(field);
    if (at == 0) return nullptr;
    const char* src = chunk.Text(at);
    // A text that cannot be read is an error, unlike offset 0 above, which means the room or
    // instance has no code.
    if (!src) {
        *ok = false;
        return nullptr;
    }
    if (text) *text = src;
    if (hasText) *hasText = true;
    // The unit keeps a pointer to its source: the game file's block lives for the run.
    return ObjectCode_FromSource(src);
}
}  // namespace

// Frees the room's own code unit and one per instance record. CRoom::creation_code points at the
// same unit without owning it, so no room may use that pointer after its definition is gone.
RoomDefinition::~RoomDefinition() {
    ObjectCode_Delete(creation_code);
    for (RoomInstanceRecord& r : instances) ObjectCode_Delete(r.code);
}

RoomDefinition* RoomDefinition_New() {
    DefinitionStore().push_back(std::make_unique<RoomDefinition>());
    return DefinitionStore().back().get();
}

// Every definition pointer handed out earlier dangles after this, CRoom::definition included.
void RoomDefinition_FreeAll() {
    DefinitionStore().clear();
    // clear() keeps the vector's buffer, and the store is not destroyed at exit, so the buffer is
    // released here.
    DefinitionStore().shrink_to_fit();
}

// Expects a fresh definition: lists are appended to and creation_code is overwritten without a
// delete. On false, d may be half filled; the code units stored in it so far are still freed by
// its destructor.
bool RoomDefinition_Parse(FileView& chunk, uint64_t rec, int32_t formatVersion, bool hasBytecode, RoomDefinition* d) {
    // The older layout ends with the tile list offset at 52, hence 56 bytes. From version 6 the
    // last field read is the scale at 84, hence 88.
    if (!chunk.Has(rec, formatVersion >= 6 ? 88 : 56)) return false;
    const char* name = chunk.TextOrNull(chunk.U32(rec));
    const char* caption = chunk.TextOrNull(chunk.U32(rec + 4));
    if (!chunk.ok()) return false;
    d->name = name ? name : "";
    d->caption = caption ? caption : "";
    d->width = chunk.I32(rec + 8);
    d->height = chunk.I32(rec + 12);
    d->speed = chunk.I32(rec + 16);
    d->persistent = chunk.I32(rec + 20);
    d->colour = chunk.I32(rec + 24);
    d->show_colour = chunk.I32(rec + 28);
    bool ok = true;
    d->creation_code = MakeCreationCode(chunk, rec + 32, hasBytecode, &ok, &d->creation_code_text, &d->has_creation_text);
    d->views_enabled = chunk.I32(rec + 36);
    if (formatVersion >= 6) {
        d->physics = chunk.I32(rec + 56);
        d->gravity_x = chunk.F32(rec + 76);
        d->gravity_y = chunk.F32(rec + 80);
        d->pixels_to_metres = chunk.F32(rec + 84);
    }
    std::vector<uint32_t> recs;
    // The creation code's result is tested here, before any list is read.
    if (!ok || !ReadList(chunk, chunk.U32(rec + 40), 40, kRoomLayers, &recs)) return false;
    for (uint32_t r : recs) {
        RoomBackgroundRecord b;
        // Fills the record as a run of ten int32 values starting at visible, 10 x 4 = 40 bytes,
        // the size given to ReadList. The members of RoomBackgroundRecord must therefore keep the
        // file's order and type; moving one would silently shift the values.
        int32_t* f = &b.visible;
        for (int i = 0; i < 10; ++i) f[i] = chunk.I32(r + 4u * i);
        d->backgrounds.push_back(b);
    }
    if (!ReadList(chunk, chunk.U32(rec + 44), 56, kRoomLayers, &recs)) return false;
    for (uint32_t r : recs) {
        RoomViewRecord v;
        // The same scheme with fourteen values, 14 x 4 = 56 bytes, so RoomViewRecord is tied to
        // the file's order too.
        int32_t* f = &v.visible;
        for (int i = 0; i < 14; ++i) f[i] = chunk.I32(r + 4u * i);
        d->views.push_back(v);
    }
    // The maximum sets no practical limit here; what bounds the count is that its offset table
    // must fit the chunk.
    if (!ReadList(chunk, chunk.U32(rec + 48), 36, 0x7FFFFFFF, &recs)) return false;
    // Room for all records is reserved under the memory guard, so the push_back calls below need
    // no allocation that could fail outside it.
    if (!MemoryManager::Guarded([&] { d->instances.reserve(recs.size()); })) return false;
    for (uint32_t r : recs) {
        RoomInstanceRecord s{};
        s.x = chunk.I32(r);
        s.y = chunk.I32(r + 4);
        s.object = chunk.I32(r + 8);
        s.id = chunk.I32(r + 12);
        s.xscale = chunk.F32(r + 20);
        s.yscale = chunk.F32(r + 24);
        s.colour = chunk.U32(r + 28);
        s.rotation = chunk.F32(r + 32);
        // The code field lies at offset 16, between id and xscale, which is why the reads above
        // jump from 12 to 20. Instance code keeps no copy of its text.
        s.code = MakeCreationCode(chunk, r + 16, hasBytecode, &ok, nullptr, nullptr);
        d->instances.push_back(s);
        if (!ok) return false;
    }
    if (!ReadList(chunk, chunk.U32(rec + 52), 48, 0x7FFFFFFF, &recs)) return false;
    if (!MemoryManager::Guarded([&] { d->tiles.reserve(recs.size()); })) return false;
    for (uint32_t r : recs) {
        RoomTileRecord t{};
        // Nine int32 values run from x to id and fill bytes 0 to 35; the two scales and the colour
        // follow at 36, 40 and 44, which makes 48. The first nine members of RoomTileRecord must
        // keep this order.
        int32_t* f = &t.x;
        for (int i = 0; i < 9; ++i) f[i] = chunk.I32(r + 4u * i);
        t.xscale = chunk.F32(r + 36);
        t.yscale = chunk.F32(r + 40);
        t.colour = chunk.U32(r + 44);
        d->tiles.push_back(t);
    }
    return chunk.ok();
}

// ---- CRoom --------------------------------------------------------------------------------

CRoom::CRoom() {
    // The layers are allocated once and live as long as the room. SetDefaults resets them in
    // place, so pointers from GetBackground and GetView stay valid across a reload.
    for (int i = 0; i < kRoomLayers; ++i) {
        backgrounds[i] = new RoomBackground();
        views[i] = new RoomView();
    }
    SetDefaults();
}

CRoom::~CRoom() {
    Physics_DeleteWorld(physics_world);
    physics_world = nullptr;
    MEM_FREE(caption);
    // Cleared because SetDefaults below frees caption again; a stale pointer would be freed twice.
    caption = nullptr;
    MEM_FREE(creation_code_text);
    creation_code_text = nullptr;
    // Runs while the lists and layers still exist, to delete the instances of both lists. The code
    // unit is left alone, since it belongs to the definition.
    SetDefaults();
    for (int i = 0; i < kRoomLayers; ++i) {
        delete backgrounds[i];
        delete views[i];
        backgrounds[i] = nullptr;
        views[i] = nullptr;
    }
    MEM_FREE(tiles.items);
    tiles.items = nullptr;
    MEM_FREE(name);
}

// Puts the settings, layers, instances and tiles back to those of an empty 640 x 480 room. The
// name, the creation code with its text and the physics fields are not touched; LoadDefinition and
// the destructor deal with those.
void CRoom::SetDefaults() {
    definition = nullptr;
    MEM_FREE(caption);
    caption = nullptr;
    speed = 30;
    width = 640;
    height = 480;
    persistent = 0;
    colour = 0xC0C0C0;
    show_colour = 1;
    views_enabled = 0;
    for (int i = 0; i < kRoomLayers; ++i) {
        if (backgrounds[i]) *backgrounds[i] = RoomBackground();
        if (views[i]) {
            // The surface assigned to a view survives the reset. Neither a definition nor a saved
            // room carries one, so it could not be restored from them.
            int32_t surface = views[i]->surface_id;
            *views[i] = RoomView();
            views[i]->surface_id = surface;
        }
    }
    DeleteActiveInstances();
    DeleteDeactivatedInstances();
    MEM_FREE(tiles.items);
    tiles = {0, 0, nullptr};
    tile_cache = -1;
}

// Makes the room a runtime copy of d. Strings and settings are copied, but the definition and its
// code unit are shared and must outlive their use here. A null d leaves a default room without a
// definition.
void CRoom::LoadDefinition(RoomDefinition* d, int32_t formatVersion, bool hasBytecode) {
    SetDefaults();
    if (!d) return;
    definition = d;
    MEM_FREE(name);
    name = MEM_STRDUP(d->name.c_str());
    caption = MEM_STRDUP(d->caption.c_str());
    width = d->width;
    height = d->height;
    speed = d->speed;
    persistent = d->persistent != 0;
    colour = d->colour;
    show_colour = d->show_colour != 0;
    MEM_FREE(creation_code_text);
    // Three results are possible: an empty text with compiled code, a copy of the source when the
    // record named one, and null when it named none. The flag is needed because an empty source
    // text and a missing one look the same in the std::string.
    creation_code_text = MEM_STRDUP(hasBytecode ? "" : d->creation_code_text.c_str());
    if (!hasBytecode && !d->has_creation_text) {
        MEM_FREE(creation_code_text);
        creation_code_text = nullptr;
    }
    creation_code = d->creation_code;
    views_enabled = d->views_enabled != 0;
    if (formatVersion >= 6) {
        physics_world_enabled = d->physics != 0;
        // The room holds gravity as whole numbers, so 9.8 in the definition becomes 9, and the
        // world below is given 9.0.
        gravity_x = Real_Truncate(d->gravity_x);
        gravity_y = Real_Truncate(d->gravity_y);
        pixels_to_metres = d->pixels_to_metres;
        if (physics_world_enabled) {
            // SetDefaults does not delete the world, so one left from an earlier load goes before
            // its pointer is overwritten.
            Physics_DeleteWorld(physics_world);
            physics_world = Physics_CreateWorld(pixels_to_metres, speed);
            Physics_SetWorldGravity(physics_world, static_cast<float>(gravity_x), static_cast<float>(gravity_y));
        }
    }
    // The second bound keeps the index inside the eight layers whatever the definition holds.
    // Layers past the end of a shorter list keep the values SetDefaults gave them.
    for (size_t i = 0; i < d->backgrounds.size() && i < static_cast<size_t>(kRoomLayers); ++i) {
        const RoomBackgroundRecord& r = d->backgrounds[i];
        RoomBackground& b = *backgrounds[i];
        b.visible = r.visible != 0;
        b.foreground = r.foreground != 0;
        b.index = r.index;
        b.x = static_cast<float>(r.x);
        b.y = static_cast<float>(r.y);
        b.htiled = r.htiled != 0;
        b.vtiled = r.vtiled != 0;
        b.hspeed = static_cast<float>(r.hspeed);
        b.vspeed = static_cast<float>(r.vspeed);
        b.blend = 0xFFFFFF;
        b.alpha = 1.0f;
    }
    // Needs definition, width and height, all set above. Scales it does not change stay at the 1.0
    // from SetDefaults.
    StretchBackgrounds();
    for (size_t i = 0; i < d->views.size() && i < static_cast<size_t>(kRoomLayers); ++i) {
        const RoomViewRecord& r = d->views[i];
        RoomView& v = *views[i];
        v.visible = r.visible != 0;
        v.xview = r.xview;
        v.yview = r.yview;
        v.wview = r.wview;
        v.hview = r.hview;
        v.xport = r.xport;
        v.yport = r.yport;
        v.wport = r.wport;
        v.hport = r.hport;
        v.angle = 0.0f;
        v.hborder = r.hborder;
        v.vborder = r.vborder;
        v.hspeed = r.hspeed;
        v.vspeed = r.vspeed;
        v.object = r.object;
    }
}

void CRoom::StretchBackgrounds() {
    if (!definition) return;
    for (size_t i = 0; i < definition->backgrounds.size() && i < static_cast<size_t>(kRoomLayers); ++i) {
        const RoomBackgroundRecord& r = definition->backgrounds[i];
        // Takes the image named by the record, not the one the live layer may show by now.
        const CBackground* image = r.stretch && Background_Exists(r.index) ? Background_Get(r.index) : nullptr;
        if (!image) continue;
        RoomBackground& b = *backgrounds[i];
        const int32_t bw = image->GetWidth(), bh = image->GetHeight();
        // A size of 0 would divide by zero, so that axis keeps its scale. In a 640 x 480 room, a
        // 320 x 120 image gets scales 2 and 4.
        if (bw > 0) b.xscale = static_cast<float>(width) / static_cast<float>(bw);
        if (bh > 0) b.yscale = static_cast<float>(height) / static_cast<float>(bh);
    }
}

// Load reads these fields back in exactly this order, so a change here needs the same change there
// and a new kRoomSaveVersion. The name, definition, physics fields and view surfaces are not
// written. Floats go out as doubles, which loses nothing on the way back.
void CRoom::Save(CStream* st) {
    st->WriteInt(kRoomSaveVersion);
    st->WriteString(caption);
    st->WriteInt(width);
    st->WriteInt(height);
    st->WriteInt(speed);
    st->WriteBool(persistent != 0);
    st->WriteInt(colour);
    st->WriteBool(show_colour != 0);
    st->WriteString(creation_code_text);
    st->WriteInt(kRoomLayers);
    for (RoomBackground* b : backgrounds) {
        st->WriteBool(b->visible != 0);
        st->WriteBool(b->foreground != 0);
        st->WriteInt(b->index);
        st->WriteDouble(b->x);
        st->WriteDouble(b->y);
        st->WriteBool(b->htiled != 0);
        st->WriteBool(b->vtiled != 0);
        st->WriteDouble(b->xscale);
        st->WriteDouble(b->yscale);
        st->WriteDouble(b->hspeed);
        st->WriteDouble(b->vspeed);
        st->WriteInt(b->blend);
        st->WriteDouble(b->alpha);
    }
    st->WriteBool(views_enabled != 0);
    st->WriteInt(kRoomLayers);
    for (RoomView* v : views) {
        st->WriteBool(v->visible != 0);
        const int32_t ints[] = {v->xview, v->yview, v->wview, v->hview, v->xport, v->yport, v->wport, v->hport};
        for (int32_t i : ints) st->WriteInt(i);
        st->WriteDouble(v->angle);
        st->WriteInt(v->hborder);
        st->WriteInt(v->vborder);
        st->WriteInt(v->hspeed);
        st->WriteInt(v->vspeed);
        st->WriteInt(v->object);
    }
    // Load reads exactly this many instances, so the count must equal the number of linked nodes,
    // or every later field is read from the wrong place.
    st->WriteInt(active.count);
    for (CInstance* i = active.head; i; i = i->next) i->Save(st);
    st->WriteInt(deactivated.count);
    for (CInstance* i = deactivated.head; i; i = i->next) i->Save(st);
    st->WriteInt(tiles.count);
    for (int32_t k = 0; k < tiles.count; ++k) {
        const RoomTile& t = tiles.items[k];
        st->WriteDouble(t.x);
        st->WriteDouble(t.y);
        st->WriteInt(t.background);
        st->WriteInt(t.left);
        st->WriteInt(t.top);
        st->WriteInt(t.width);
        st->WriteInt(t.height);
        st->WriteDouble(t.depth);
        st->WriteInt(t.id);
        st->WriteDouble(t.xscale);
        st->WriteDouble(t.yscale);
        st->WriteInt(t.blend);
        st->WriteDouble(t.alpha);
        st->WriteBool(t.visible != 0);
    }
}

namespace {
// The least space one saved tile takes: six doubles and seven ints make 48 + 28 = 76 bytes, which
// leaves 4 for the visible flag.
constexpr int64_t kSavedTileBytes = 80;

// A count read from the stream, plausible against the bytes that remain.
bool CountFits(CStream* st, int32_t n, int64_t minBytes) {
    // Turns down a count before anything is allocated for it: 1000 tiles of 80 bytes need 80000
    // bytes still ahead. The product is 64-bit, so a huge count cannot wrap and pass.
    if (n < 0) return false;
    int64_t remain = st->GetSize() - st->GetPosition();
    return remain >= 0 && static_cast<int64_t>(n) * minBytes <= remain;
}
}  // namespace

// Replaces the contents with a saved room. On false the room is left partly filled. The definition
// stays null after a load, so StretchBackgrounds does nothing and the saved layer scales stand.
bool CRoom::Load(CStream* st) {
    SetDefaults();
    if (st->ReadInt() != kRoomSaveVersion) return false;
    char* text = nullptr;
    if (!st->ReadString(&text)) return false;
    MEM_FREE(caption);
    caption = text;
    width = st->ReadInt();
    height = st->ReadInt();
    speed = st->ReadInt();
    persistent = st->ReadBool();
    colour = st->ReadInt();
    show_colour = st->ReadBool();
    // The first string now belongs to caption, so the pointer is cleared before it is used for the
    // second.
    text = nullptr;
    if (!st->ReadString(&text)) return false;
    MEM_FREE(creation_code_text);
    creation_code_text = text;
    // The room has exactly eight layers of each kind; any other count is not a saved room.
    if (st->ReadInt() != kRoomLayers) return false;
    for (RoomBackground* b : backgrounds) {
        b->visible = st->ReadBool();
        b->foreground = st->ReadBool();
        b->index = st->ReadInt();
        b->x = static_cast<float>(st->ReadDouble());
        b->y = static_cast<float>(st->ReadDouble());
        b->htiled = st->ReadBool();
        b->vtiled = st->ReadBool();
        b->xscale = static_cast<float>(st->ReadDouble());
        b->yscale = static_cast<float>(st->ReadDouble());
        b->hspeed = static_cast<float>(st->ReadDouble());
        b->vspeed = static_cast<float>(st->ReadDouble());
        b->blend = st->ReadInt();
        b->alpha = static_cast<float>(st->ReadDouble());
    }
    views_enabled = st->ReadBool();
    if (st->ReadInt() != kRoomLayers) return false;
    for (RoomView* v : views) {
        v->visible = st->ReadBool();
        int32_t* ints[] = {&v->xview, &v->yview, &v->wview, &v->hview, &v->xport, &v->yport, &v->wport, &v->hport};
        for (int32_t* i : ints) *i = st->ReadInt();
        v->angle = static_cast<float>(st->ReadDouble());
        v->hborder = st->ReadInt();
        v->vborder = st->ReadInt();
        v->hspeed = st->ReadInt();
        v->vspeed = st->ReadInt();
        v->object = st->ReadInt();
    }
    // The first pass reads the active instances and the second the deactivated ones, in the order
    // Save wrote them.
    for (int pass = 0; pass < 2; ++pass) {
        int32_t n = st->ReadInt();
        if (!CountFits(st, n, 4)) return false;
        for (int32_t k = 0; k < n; ++k) {
            auto* inst = new CInstance(0.0f, 0.0f, 0, 0, false);
            bool ok = inst->Load(st);
            // The list an instance is saved in decides whether it is active: a flag that said
            // otherwise would make its removal unlink it from the wrong list.
            inst->deactivated = pass == 1 ? 1 : 0;
            // The depth must already be loaded, since it decides the place in the active list.
            // Deactivated instances keep their saved order.
            if (pass == 0) InstanceList_InsertByDepth(&active, inst);
            else InstanceList_Append(&deactivated, inst);
            // Tested only after the instance is in a list, so one that failed to load is still
            // held by the room and goes with its other instances.
            if (!ok) return false;
        }
    }
    int32_t n = st->ReadInt();
    if (!CountFits(st, n, kSavedTileBytes) || !SetTileCapacity(n)) return false;
    for (int32_t k = 0; k < n; ++k) {
        RoomTile& t = tiles.items[k];
        t.x = static_cast<float>(st->ReadDouble());
        t.y = static_cast<float>(st->ReadDouble());
        t.background = st->ReadInt();
        t.left = st->ReadInt();
        t.top = st->ReadInt();
        t.width = st->ReadInt();
        t.height = st->ReadInt();
        t.depth = static_cast<float>(st->ReadDouble());
        t.id = st->ReadInt();
        t.xscale = static_cast<float>(st->ReadDouble());
        t.yscale = static_cast<float>(st->ReadDouble());
        t.blend = st->ReadInt();
        t.alpha = static_cast<float>(st->ReadDouble());
        t.visible = st->ReadBool();
        // Raised tile by tile, so the count never covers an entry that has not been filled.
        tiles.count = k + 1;
    }
    return st->GetPosition() <= st->GetSize();
}

// Gives the room a definition of its own, with eight background and eight view records. They are
// zeroed, so all start hidden.
void CRoom::InitDefinition() {
    RoomDefinition* d = RoomDefinition_New();
    d->name = "NewRoom";
    d->caption = "";
    d->speed = 30;
    d->backgrounds.assign(kRoomLayers, RoomBackgroundRecord{});
    d->views.assign(kRoomLayers, RoomViewRecord{});
    definition = d;
}

// Adds to the shared definition, not to this room's live instances. Positions are cut to whole
// numbers, so 10.9 is stored as 10. Returns the new id, or -1 when memory runs out, in which case
// the id is used up all the same.
int32_t CRoom::AddInstanceRecord(float x, float y, int32_t object) {
    if (!definition) InitDefinition();
    int32_t id = g_NextInstanceId = Int_WrapAdd(g_NextInstanceId, 1);
    RoomInstanceRecord r{};
    r.x = Real_Truncate(x);
    r.y = Real_Truncate(y);
    r.object = object;
    r.id = id;
    r.code = nullptr;
    r.xscale = 1.0f;
    r.yscale = 1.0f;
    // White blend in the low 24 bits and 255 in the top byte, so fully opaque.
    r.colour = 0xFFFFFFFFu;
    r.rotation = 0.0f;
    if (!MemoryManager::Guarded([&] { definition->instances.push_back(r); })) return -1;  // past the ceiling
    return id;
}

// Works like AddInstanceRecord, but takes its ids from the separate tile counter.
int32_t CRoom::AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t w, int32_t h, float x, float y,
                             int32_t depth, float xscale, float yscale, int32_t blend) {
    if (!definition) InitDefinition();
    int32_t id = g_NextTileId = Int_WrapAdd(g_NextTileId, 1);
    RoomTileRecord t{};
    t.x = Real_Truncate(x);
    t.y = Real_Truncate(y);
    t.background = background;
    t.left = left;
    t.top = top;
    t.width = w;
    t.height = h;
    t.depth = depth;
    t.id = id;
    t.xscale = xscale;
    t.yscale = yscale;
    t.colour = static_cast<uint32_t>(blend);
    if (!MemoryManager::Guarded([&] { definition->tiles.push_back(t); })) return -1;  // past the ceiling
    return id;
}

// The old caption is freed before the copy is made, so text must not point into it.
void CRoom::SetCaption(const char* text) {
    MEM_FREE(caption);
    caption = DupOrNull(text);
}

// Changes only the text; the code unit in creation_code stays as it was. As with SetCaption, text
// must not be the string being replaced.
void CRoom::SetCode(const char* text) {
    MEM_FREE(creation_code_text);
    creation_code_text = DupOrNull(text);
}
