/*
 * Serialises object and room descriptions, collected in order through Add and AddGap, into their
 * two chunks. Each Write first puts out an offset list with one slot per index, then places the
 * record of each filled slot under the label the list gave it. Labels let an offset be written
 * before its target has a position, which is how the nested lists work. Both sections take the
 * version from the shared GameWriter; rooms also ask it about the code chunk and raise its id
 * counters in BeforeBuild.
 */
#include "writer/ObjectRoomWriter.h"

#include <algorithm>
#include <array>

namespace tavw {

namespace {
// With bytecode the entry index goes out and source is ignored. Otherwise entry is ignored, and an
// empty text becomes 0 rather than the offset of an empty string.
void CodeField(GameWriter& w, ChunkBuilder& c, bool bytecode, int32_t entry, const std::string& source) {
    if (bytecode) c.I32(entry);
    else if (source.empty()) c.U32(0);
    else c.StringOffset(w.String(source));
}
}  // namespace

bool WriterHasBytecode(GameWriter& w) { return w.CodeCount() > 0 || w.IsForced("CODE"); }

// For present = {true, false, true} this writes 3, an offset, 0, an offset and returns {label, -1,
// label}. The result stays parallel to the input, so callers must skip gaps before they place a
// label.
std::vector<Label> WriterGappedList(GameWriter& w, ChunkBuilder& c, const std::vector<bool>& present) {
    std::vector<Label> labels;
    c.U32(static_cast<uint32_t>(present.size()));
    for (bool p : present) {
        labels.push_back(p ? w.NewLabel() : -1);
        if (p) c.Offset(labels.back());
        else c.U32(0);
    }
    return labels;
}

// Fills both code fields whatever WriterHasBytecode answers, unlike CodeField. The offsets noted
// below count from the start of the action record: 32 bytes of head, 4 of index and 24 of zeros
// make 60.
void WriterActionList(GameWriter& w, ChunkBuilder& c, int32_t codeEntry, const std::string& source) {
    c.U32(1);
    Label action = w.NewLabel();
    c.Offset(action);
    c.Place(action);
    std::array<uint8_t, 32> head{};
    c.Raw(head.data(), head.size());
    c.I32(codeEntry);  // offset 32
    c.Zeros(24);       // 36 .. 59
    if (source.empty()) c.U32(0);
    else c.StringOffset(w.String(source));  // offset 60
}

int32_t ObjectSection::Add(ObjectDesc object) {
    objects.emplace_back(std::move(object));
    return static_cast<int32_t>(objects.size()) - 1;
}

// A gap uses up an index: Add, AddGap, Add answer 0, 1 and 2.
int32_t ObjectSection::AddGap() {
    objects.emplace_back(std::nullopt);
    return static_cast<int32_t>(objects.size()) - 1;
}

bool ObjectSection::Write(GameWriter& w, ChunkBuilder& c, std::string* error) {
    const bool physicsBlock = w.General().version >= 6;
    std::vector<bool> present;
    for (auto& o : objects) present.push_back(o.has_value());
    std::vector<Label> records = WriterGappedList(w, c, present);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]) continue;
        const ObjectDesc& o = *objects[i];
        for (const ObjectEventDesc& e : o.events) {
            // Earlier objects are already in the chunk at this point, so a false return leaves it
            // partly written.
            if (e.type < 0 || e.type >= 12) {
                if (error) *error = "object " + o.name + ": event type out of range";
                return false;
            }
        }
        c.Place(records[i]);
        c.StringOffset(w.String(o.name));
        c.I32(o.sprite);
        c.I32(o.visible);
        c.I32(o.solid);
        c.I32(o.depth);
        c.I32(o.persistent);
        c.I32(o.parent);
        c.I32(o.mask);
        if (physicsBlock) {
            c.I32(o.physics);
            c.I32(o.sensor);
            c.I32(o.shape);
            c.F32(o.density);
            c.F32(o.restitution);
            c.I32(o.group);
            c.F32(o.linearDamping);
            c.F32(o.angularDamping);
            // The override changes only this number: with 3 points and an override of 1000, the
            // record says 1000 and holds 3 pairs.
            c.I32(o.pointCountOverride.value_or(static_cast<int32_t>(o.points.size())));
            for (auto& p : o.points) {
                c.F32(p.first);
                c.F32(p.second);
            }
        }
        int32_t types = o.typeCountOverride.value_or(12);
        c.I32(types);
        std::vector<Label> typeLists;
        for (int32_t t = 0; t < types; ++t) {
            typeLists.push_back(w.NewLabel());
            c.Offset(typeLists.back());
        }
        // Events keep their description order within a type. A type without events still gets an
        // empty list, because its offset is already in the table. With a type count below 12,
        // events of the types cut off are not written.
        for (int32_t t = 0; t < types; ++t) {
            std::vector<const ObjectEventDesc*> mine;
            for (const ObjectEventDesc& e : o.events)
                if (e.type == t) mine.push_back(&e);
            c.Place(typeLists[static_cast<size_t>(t)]);
            std::vector<Label> entries = c.List(mine.size());
            for (size_t k = 0; k < mine.size(); ++k) {
                c.Place(entries[k]);
                c.I32(mine[k]->number);
                // The action list: one action, the event's code.
                WriterActionList(w, c, mine[k]->codeEntry, mine[k]->source);
            }
        }
    }
    return true;
}

int32_t RoomSection::Add(RoomDesc room) {
    // Must run before the move below empties room. emplace keeps an entry that is already there,
    // so an id known with its description line does not lose it to -1.
    for (const RoomInstanceDesc& i : room.instances) instanceIdLines.emplace(i.id, -1);
    for (const RoomTileDesc& t : room.tiles) tileIdLines.emplace(t.id, -1);
    rooms.emplace_back(std::move(room));
    return static_cast<int32_t>(rooms.size()) - 1;
}

int32_t RoomSection::AddGap() {
    rooms.emplace_back(std::nullopt);
    return static_cast<int32_t>(rooms.size()) - 1;
}

void RoomSection::BeforeBuild(GameWriter& w) {
    // Ids made at run time follow the counters, so they start above every id a room stores.
    GeneralInfo& g = w.General();
    // The counters only go up: from 100, stored ids 90 and 105 give 105. The flag exempts the
    // instance counter alone; tiles raise theirs regardless.
    for (const auto& r : rooms) {
        if (!r) continue;
        if (!g.lastInstanceIdAsGiven)
            for (const RoomInstanceDesc& i : r->instances) g.lastInstanceId = std::max(g.lastInstanceId, i.id);
        for (const RoomTileDesc& t : r->tiles) g.lastTileId = std::max(g.lastTileId, t.id);
    }
}

bool RoomSection::Write(GameWriter& w, ChunkBuilder& c, std::string* error) {
    const bool v6 = w.General().version >= 6;
    const bool bytecode = WriterHasBytecode(w);
    std::vector<bool> present;
    for (auto& r : rooms) present.push_back(r.has_value());
    std::vector<Label> records = WriterGappedList(w, c, present);
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (!rooms[i]) continue;
        const RoomDesc& r = *rooms[i];
        c.Place(records[i]);
        c.StringOffset(w.String(r.name));
        c.StringOffset(w.String(r.caption));
        c.I32(r.width);
        c.I32(r.height);
        c.I32(r.speed);
        c.I32(r.persistent);
        c.I32(r.colour);
        c.I32(r.showColour);
        CodeField(w, c, bytecode, r.codeEntry, r.source);
        c.I32(r.viewsEnabled);
        // Backgrounds, views, instances and tiles, in that order; the Place calls below must use
        // the same indices. The physics fields come between these offsets and the first list.
        Label lists[4];
        for (Label& l : lists) {
            l = w.NewLabel();
            c.Offset(l);
        }
        if (v6) {
            c.I32(r.physics);
            c.Zeros(16);
            c.F32(r.gravityX);
            c.F32(r.gravityY);
            c.F32(r.pixelsToMetres);
        }
        c.Place(lists[0]);
        std::vector<Label> bg = c.List(r.backgrounds.size());
        for (size_t k = 0; k < r.backgrounds.size(); ++k) {
            c.Place(bg[k]);
            const RoomBackgroundDesc& b = r.backgrounds[k];
            for (int32_t v : {b.visible, b.foreground, b.index, b.x, b.y, b.htiled, b.vtiled, b.hspeed, b.vspeed, b.stretch}) c.I32(v);
        }
        c.Place(lists[1]);
        std::vector<Label> vw = c.List(r.views.size());
        for (size_t k = 0; k < r.views.size(); ++k) {
            c.Place(vw[k]);
            const RoomViewDesc& v = r.views[k];
            for (int32_t f : {v.visible, v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder,
                              v.vborder, v.hspeed, v.vspeed, v.object})
                c.I32(f);
        }
        c.Place(lists[2]);
        std::vector<Label> in = c.List(r.instances.size());
        for (size_t k = 0; k < r.instances.size(); ++k) {
            c.Place(in[k]);
            const RoomInstanceDesc& s = r.instances[k];
            c.I32(s.x);
            c.I32(s.y);
            c.I32(s.object);
            c.I32(s.id);
            CodeField(w, c, bytecode, s.codeEntry, s.source);
            c.F32(s.xscale);
            c.F32(s.yscale);
            c.U32(s.colour);
            c.F32(s.rotation);
        }
        c.Place(lists[3]);
        std::vector<Label> tl = c.List(r.tiles.size());
        for (size_t k = 0; k < r.tiles.size(); ++k) {
            c.Place(tl[k]);
            const RoomTileDesc& t = r.tiles[k];
            for (int32_t f : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id}) c.I32(f);
            c.F32(t.xscale);
            c.F32(t.yscale);
            c.U32(t.colour);
        }
    }
    (void)error;
    // No room is refused here, so error is never set.
    return true;
}

}  // namespace tavw
