/*
 * Turns the object and room sections of a description into records of the writer. Each handler
 * fills a local record line by line and adds it only when every line has passed, so a refused
 * section adds no record. Code given as source text is handed on with a callback that later writes
 * the entry index into the stored record, which it finds by indices taken before the record was
 * added. A separate check walks the parent links of the objects for rings, since a single section
 * cannot show one.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Game.h"
#include "writer/Description.h"
#include "writer/ObjectRoomWriter.h"

namespace tavw {

namespace {

// What each key takes, as its refusal says it (tools/writer/README.md has the same tables), and
// which keys are lists, given on many lines.
constexpr const char* kTakesNumber = "a whole number (32 bits)";
constexpr const char* kTakesResource = "a name or number of the description (-1 none)";
constexpr const char* kTakesCode = "a code entry written earlier";

// The first text is the key, the second what a refusal says it takes, and true marks a key that
// may stand on many lines. Each key here needs a branch in ObjectSectionHandler, or its lines end
// as an unknown key.
std::vector<DescriptionKey> ObjectKeys() {
    return {
        {"sprite", kTakesResource},
        {"mask", kTakesResource},
        {"parent", kTakesResource},
        {"visible", kTakesFlag},
        {"solid", kTakesFlag},
        {"persistent", kTakesFlag},
        {"depth", kTakesNumber},
        {"physics", kTakesFlag},
        {"sensor", kTakesFlag},
        {"shape", "a whole number (32 bits): 0 circle, 1 box, 2 the shape of the point lines"},
        {"density", kTakesReal},
        {"restitution", kTakesReal},
        {"linear_damping", kTakesReal},
        {"angular_damping", kTakesReal},
        {"group", kTakesNumber},
        {"point", "X Y (two real numbers)", true},
        {"event", "TYPE NUMBER ENTRY", true},
        {"event_source", "TYPE NUMBER \"source\"", true},
    };
}

// These keys have to match the branches of RoomSectionHandler in the same way. The order of the
// words in the list keys is the order in which the handler reads them by position, so text and
// handler change together.
std::vector<DescriptionKey> RoomKeys() {
    return {
        {"caption", "a text, bare or in double quotes"},
        {"width", "a number from 1 to 2147483647"},
        {"height", "a number from 1 to 2147483647"},
        {"speed", kTakesNumber},
        {"persistent", kTakesFlag},
        {"colour", "a colour 0xBBGGRR (32 bits)"},
        {"show_colour", kTakesFlag},
        {"views_enabled", kTakesFlag},
        {"code", kTakesCode},
        {"source", "\"source\" on one line"},
        {"physics", kTakesFlag},
        {"gravity_x", kTakesReal},
        {"gravity_y", kTakesReal},
        {"pixels_to_metres", kTakesReal},
        // One line per layer and per view: checked by their number.
        {"background", "N VISIBLE FOREGROUND BACKGROUND X Y HTILED VTILED HSPEED VSPEED STRETCH", true},
        {"view", "N VISIBLE XVIEW YVIEW WVIEW HVIEW XPORT YPORT WPORT HPORT HBORDER VBORDER HSPEED VSPEED OBJECT", true},
        {"instance", "X Y OBJECT ID [ENTRY | \"source\"]", true},
        {"tile", "X Y BACKGROUND LEFT TOP WIDTH HEIGHT DEPTH ID", true},
    };
}

// Numbers from 0 to 99999 are object indices and the negative ones all, noone, self, ... to the
// player: an instance id lies above them. Tile ids keep to the range of the tile counter.
constexpr int64_t kFirstInstanceId = 100000;
// The handlers test only these lower bounds. The upper bound 2147483647 comes from the ids being
// read as 32-bit numbers in the first place.
constexpr int64_t kFirstTileId = 10000001;

// Reads words[from .. from + count) as 32-bit numbers; *detail names the word that is not one.
bool IntWords(const std::vector<std::string>& words, size_t from, size_t count, int32_t* out, std::string* detail) {
    // Words before the failing one are already in out when this returns false, so callers use out
    // only on true. A count of 0 reads nothing and succeeds, which the view line relies on, as no
    // word follows its object.
    for (size_t i = 0; i < count; ++i) {
        // The length is tested first, so a line that is too short is reported by its number of
        // values and no word past the end is touched.
        if (from + i >= words.size() || !Description_Int32(words[from + i], &out[i])) {
            *detail = from + i >= words.size() ? "it has " + std::to_string(words.size()) + " values"
                                               : Description_NotANumber(words[from + i]);
            return false;
        }
    }
    return true;
}

// A line of count values: *detail says so when it has another number of them.
bool WordCount(const std::vector<std::string>& words, size_t count, std::string* detail) {
    // detail is written only on failure, so a call that succeeds leaves an earlier text as it was.
    if (words.size() == count) return true;
    *detail = "it has " + std::to_string(words.size()) + " value" + (words.size() == 1 ? "" : "s");
    return false;
}

// Reads a line's value into a field; on failure detail says what is wrong with it.
struct FieldReader {
    // Held by reference: the reader must not outlive the string. In both handlers the two live for
    // one pass of the line loop.
    const std::string& value;
    // Starts true, so that branches which do not use the reader pass the common test at the end of
    // the loop.
    bool ok = true;
    std::string detail;
    void Num(int32_t* field) {
        ok = Description_Int32(value, field);
        if (!ok) detail = Description_NotANumber(value);
    }
    // Any number but 0 sets the flag, so 2 counts as true; a word that is no number fails.
    void Flag(bool* field) {
        int32_t n = 0;
        ok = Description_Int32(value, &n);
        *field = n != 0;
        if (!ok) detail = Description_NotANumber(value);
    }
    void Real(float* field) {
        ok = Description_Float(value, field);
        if (!ok) detail = value + " is not a number";
    }
};

// The name is resolved at once against the entries written so far, so a code section must come
// before the section that uses it. On failure *out keeps its value.
bool CodeIndex(GameWriter& w, const std::string& name, int32_t* out) {
    const int32_t entry = w.FindCode(name);
    if (entry >= 0) *out = entry;
    return entry >= 0;
}

// The type and number of an event line; a collision's number is the other object.
bool EventTypeNumber(const DescriptionSection& s, const DescriptionLine& l, const std::string& key,
                     const std::vector<std::string>& words, ObjectEventDesc* e, std::string* error) {
    // Read as 64-bit values, so that a number too large for 32 bits reaches the refusal about its
    // range instead of being called no number.
    int64_t type = 0, number = 0;
    // This count also covers the callers: both kinds of event line use words[2] after this
    // function has returned true.
    if (words.size() != 3) {
        *error = Description_BadValue(s, l, key, "it has " + std::to_string(words.size()) + " values");
        return false;
    }
    if (!Description_Int(words[0], &type)) {
        *error = Description_BadValue(s, l, key, "TYPE is 0 to " + std::to_string(kEventTypeCount - 1) + ", and " +
                                                      Description_NotANumber(words[0]));
        return false;
    }
    // A type outside 32 bits is passed on as -1, because a plain cast could turn it into a valid
    // one: 4294967296 would become 0. The cast below is therefore reached only with a value that
    // fits.
    if (!Object_KeepsEvent(type < INT32_MIN || type > INT32_MAX ? -1 : static_cast<int32_t>(type), 0)) {
        *error = Description_LineError(l, "there is no event type " + words[0] + " (types are 0 to " +
                                              std::to_string(kEventTypeCount - 1) + ")");
        return false;
    }
    e->type = static_cast<int32_t>(type);
    // A failed read is no refusal yet, since the second word of a collision may be an object's
    // name.
    const bool read = Description_Int(words[1], &number);
    // A collision's number is the other object, by name or number; a number that names no object
    // is kept all the same, but no collision ever comes with it.
    const bool noObject = e->type == EVENT_COLLISION && read && number >= 0 && number <= INT32_MAX && s.names &&
                          !s.names->Exists(kResObject, static_cast<int32_t>(number));
    // A collision with a name, or with the number of an existing object, is settled here and skips
    // the checks and the warning below. Number 7 with no object 7 goes on instead, is stored as 7
    // and gets the warning.
    if (e->type == EVENT_COLLISION && !noObject)
        return Description_Resource(s, l, kResObject, words[1], false, &e->number, error);
    if (!read) {
        *error = Description_BadValue(s, l, key, "NUMBER is 0 to 2147483647, and " + Description_NotANumber(words[1]));
        return false;
    }
    // The range is tested on the 64-bit value before it is narrowed for the player's own test.
    if (number < 0 || number > INT32_MAX || !Object_KeepsEvent(e->type, static_cast<int32_t>(number))) {
        *error = Description_LineError(l, "there is no event " + words[0] + " " + words[1] +
                                              ": the player keeps event numbers 0 to 2147483647");
        return false;
    }
    // From here on the event is accepted: what follows can only warn, and the line still succeeds.
    e->number = static_cast<int32_t>(number);
    // Kept, and run by event_perform, but no event of the game ever comes with this number.
    if (!Event_IsDispatched(e->type, e->number) || noObject)
        Description_Warn(s, l,
                         "no event of the player sends event " + std::to_string(e->type) + " " +
                             std::to_string(e->number) +
                             (e->type > EVENT_KEYRELEASE
                                  ? ", and event_perform takes types 0 to " + std::to_string(EVENT_KEYRELEASE) +
                                        ": nothing runs this code"
                                  : ": only event_perform and event_perform_object run this code"));
    return true;
}

bool ObjectSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    ObjectSection& objects = w.Section<ObjectSection>();
    // A gap takes a place in the list without an object, which is why ParentRings tests a slot for
    // null before it reads it.
    if (s.argument == "-") {
        objects.AddGap();
        return true;
    }
    ObjectDesc o;
    o.name = s.argument;
    // The index this object will have once it is added at the end. It holds because nothing else
    // is added to the list while the lines are read.
    const size_t objectIndex = objects.objects.size();
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        if (!Description_KeyValueLine(s, l, &key, &value, error)) return false;
        std::vector<std::string> words = Description_Words(value);
        float f = 0;
        // A new reader for each line, so a result or detail of the line before cannot leak into
        // this one.
        FieldReader read{value};
        // An alias of the reader's result, so that a branch which reads its words itself can
        // report through the same test as the others.
        bool& ok = read.ok;
        // Resources by name or index; -1 for none.
        if (key == "sprite" || key == "mask" || key == "parent") {
            int32_t* field = key == "sprite" ? &o.sprite : key == "mask" ? &o.mask : &o.parent;
            // A parent is looked up among the objects, a sprite or mask among the sprites. Failure
            // returns at once, as the call has already filled *error.
            if (!Description_Resource(s, l, key == "parent" ? kResObject : kResSprite, value, true, field, error))
                return false;
            // Kept for ParentRings, which runs when the lines are gone and still has to name one.
            if (key == "parent") o.parentLine = l.number;
        } else if (key == "visible") read.Flag(&o.visible);
        else if (key == "solid") read.Flag(&o.solid);
        else if (key == "depth") read.Num(&o.depth);
        else if (key == "persistent") read.Flag(&o.persistent);
        else if (key == "physics") read.Flag(&o.physics);
        else if (key == "sensor") read.Flag(&o.sensor);
        else if (key == "shape") read.Num(&o.shape);
        else if (key == "density") read.Real(&o.density);
        else if (key == "restitution") read.Real(&o.restitution);
        else if (key == "group") read.Num(&o.group);
        else if (key == "linear_damping") read.Real(&o.linearDamping);
        else if (key == "angular_damping") read.Real(&o.angularDamping);
        else if (key == "point") {
            float y = 0;
            // Both words must be real numbers before a point is stored, so no half-read point gets
            // into the shape.
            ok = words.size() == 2 && Description_Float(words[0], &f) && Description_Float(words[1], &y);
            if (ok) o.points.push_back({f, y});
        } else if (key == "event" || key == "event_source") {
            ObjectEventDesc e;
            // The size test guards words[2]; a shorter line passes here and is refused by the
            // count in EventTypeNumber. The words keep their quotes, so the first character tells
            // source text from a bare word.
            if (key == "event_source" && words.size() >= 3 && words[2][0] != '"') {
                *error = Description_BadValue(s, l, key, "the source is written in double quotes");
                return false;
            }
            if (!EventTypeNumber(s, l, key, words, &e, error)) return false;
            // Built from the numbers read, not from the words as written: a collision given once
            // by the name of object 3 and once as 3 yields the same text. event and event_source
            // share it too, so one event cannot have both.
            const std::string event = std::to_string(e.type) + " " + std::to_string(e.number);
            // The player keeps one code per event: of two lines the last would count, silently.
            if (!Description_GivenOnce(s, l, "event " + event, error)) return false;
            if (key == "event") {
                if (!CodeIndex(w, words[2], &e.codeEntry)) {
                    *error = Description_LineError(l, "no code entry " + words[2] + " (code sections go first)");
                    return false;
                }
            } else {
                if (!Description_SourceValue(l, key, words[2], &e.source, error)) return false;
                // The place this event takes when it is pushed below; it must be read before the
                // push.
                const size_t eventIndex = o.events.size();
                // The callback holds indices and not a pointer, because o is a local and its event
                // list may move as it grows. For object hero and event 3 0 the label is "object
                // hero event 3 0" and the entry is named "hero_event_3_0". The entry name uses the
                // resolved numbers, so a collision named by object still gives a number there.
                Description_AddSource(s, e.source, l.number, "object " + o.name + " event " + words[0] + " " + words[1],
                                      o.name + "_event_" + std::to_string(e.type) + "_" + std::to_string(e.number),
                                      [objectIndex, eventIndex](GameWriter& gw, int32_t entry) {
                                          gw.Section<ObjectSection>().objects[objectIndex]->events[eventIndex].codeEntry = entry;
                                      });
            }
            o.events.push_back(e);
        } else {
            *error = Description_LineError(l, "unknown key " + key);
            return false;
        }
        // The common refusal for branches that only set ok. Those that fill *error themselves have
        // returned already, so their more exact message is kept.
        if (!ok) {
            *error = Description_BadValue(s, l, key, read.detail);
            return false;
        }
    }
    objects.Add(o);
    return true;
}

// A parent chain that comes back to where it started makes the player count an instance in
// its own family again (instance_number of the object counts it twice). Checked once every
// object is read, as a parent may be any object of the description; the line refused is the
// last one of the ring, the one that closes it.
bool ParentRings(GameWriter& w, std::string* error) {
    // A description without objects has no section, and so no ring.
    const ObjectSection* section = w.FindSection<ObjectSection>();
    if (!section) return true;
    const auto& objects = section->objects;
    const size_t n = objects.size();
    // Gives -1 for an object without a parent, for a gap on either end and for an index outside
    // the list, so that each of these simply ends the walk.
    auto parentOf = [&](size_t i) -> int64_t {
        const int32_t p = objects[i] ? objects[i]->parent : -1;
        return p >= 0 && static_cast<size_t>(p) < n && objects[static_cast<size_t>(p)] ? p : -1;
    };
    // 0 not walked, 1 on the walk under way, 2 walked and leading to no ring.
    std::vector<uint8_t> state(n, 0);
    std::vector<size_t> walk;
    // Every walk starts with no object in state 1: the one before either ended in state 2
    // throughout or found a ring and returned. A 1 met on the way therefore belongs to the present
    // walk.
    for (size_t start = 0; start < n; ++start) {
        walk.clear();
        int64_t at = static_cast<int64_t>(start);
        // Ends at an object without a parent, at one an earlier walk has cleared, or at one of
        // this walk. As only objects in state 0 are entered, each is walked once and the whole
        // check takes time in proportion to their number.
        while (at >= 0 && state[static_cast<size_t>(at)] == 0) {
            state[static_cast<size_t>(at)] = 1;
            walk.push_back(static_cast<size_t>(at));
            at = parentOf(static_cast<size_t>(at));
        }
        if (at >= 0 && state[static_cast<size_t>(at)] == 1) {
            // The ring is the walk from `at` on.
            size_t closing = static_cast<size_t>(at);
            for (size_t k = walk.size(); k-- > 0;) {
                if (objects[walk[k]]->parentLine > objects[closing]->parentLine) closing = walk[k];
                if (walk[k] == static_cast<size_t>(at)) break;
            }
            // Both objects exist: closing is on the ring, so parentOf has found its parent in
            // range and not null.
            const ObjectDesc& o = *objects[closing];
            const ObjectDesc& p = *objects[static_cast<size_t>(o.parent)];
            *error = "line " + std::to_string(o.parentLine) + ": parent " + p.name + " of object " + o.name +
                     " closes a ring of parents (" +
                     (&o == &p ? std::string("the object is its own parent")
                               : p.name + " descends from " + o.name) +
                     "): an object's parents end at an object without one";
            return false;
        }
        // Reached only when the walk met no ring, so everything on it is cleared for later walks
        // that run into it.
        for (size_t k : walk) state[k] = 2;
    }
    return true;
}

bool RoomSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    RoomSection& rooms = w.Section<RoomSection>();
    if (s.argument == "-") {
        rooms.AddGap();
        return true;
    }
    RoomDesc r;
    r.name = s.argument;
    // Taken before the room is added, for the callbacks below, as with objects.
    const size_t roomIndex = rooms.rooms.size();
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        if (!Description_KeyValueLine(s, l, &key, &value, error)) return false;
        std::vector<std::string> words = Description_Words(value);
        FieldReader read{value};
        bool& ok = read.ok;
        if (key == "caption") {
            if (!Description_TextValue(l, key, value, &r.caption, error)) return false;
        } else if (key == "width" || key == "height") {
            int64_t n = 0;
            // The range given here makes the cast to 32 bits exact and keeps zero and negative
            // sizes out of the room.
            if (!Description_Number(l, key, value, 1, INT32_MAX, &n, error)) return false;
            (key == "width" ? r.width : r.height) = static_cast<int32_t>(n);
        }
        else if (key == "speed") read.Num(&r.speed);
        else if (key == "persistent") read.Flag(&r.persistent);
        else if (key == "colour") read.Num(&r.colour);
        else if (key == "show_colour") read.Flag(&r.showColour);
        else if (key == "views_enabled") read.Flag(&r.viewsEnabled);
        else if (key == "code") {
            if (!CodeIndex(w, value, &r.codeEntry)) {
                *error = Description_LineError(l, "no code entry " + value + " (code sections go first)");
                return false;
            }
        }
        else if (key == "source") {
            if (!Description_SourceValue(l, key, value, &r.source, error)) return false;
            // The entry is named after the room: room start gives "start_creation". Its index is
            // filled in by the callback, after the room has been stored under roomIndex.
            Description_AddSource(s, r.source, l.number, "room " + r.name + " creation code", r.name + "_creation",
                                  [roomIndex](GameWriter& gw, int32_t entry) {
                                      gw.Section<RoomSection>().rooms[roomIndex]->codeEntry = entry;
                                  });
        }
        else if (key == "physics") read.Flag(&r.physics);
        else if (key == "gravity_x") read.Real(&r.gravityX);
        else if (key == "gravity_y") read.Real(&r.gravityY);
        else if (key == "pixels_to_metres") read.Real(&r.pixelsToMetres);
        else if (key == "background" || key == "view") {
            const bool bg = key == "background";
            // Both kinds of line are numbers but for one word, which names a resource: word 3 of
            // 11 for a background, word 14 of 15 for a view.
            const size_t count = bg ? 11 : 15, resource = bg ? 3 : 14;
            int32_t v[15];
            // The numbers on either side of the resource word are read to the same positions in v,
            // leaving v[resource] for the lookup below. A background reads words 0 to 2 and then
            // the 7 words 4 to 10; a view reads words 0 to 13 and then none.
            ok = WordCount(words, count, &read.detail) && IntWords(words, 0, resource, v, &read.detail) &&
                 IntWords(words, resource + 1, count - resource - 1, v + resource + 1, &read.detail);
            // N becomes an index into the room's layers or views, so it is held to 0 up to
            // kRoomLayers - 1 before it is used. The test of ok comes first, since v[0] is set
            // only when the words were read.
            if (ok && (v[0] < 0 || v[0] >= kRoomLayers)) {
                ok = false;
                read.detail = "N is 0 to " + std::to_string(kRoomLayers - 1) + ", not " + words[0];
            }
            if (ok) {
                // Looked up only after the numbers have passed, so a line with a wrong count never
                // reaches words[resource].
                if (!Description_Resource(s, l, bg ? kResBackground : kResObject, words[resource], true, &v[resource], error))
                    return false;
                // Each layer or view has one line: of two the last would count, silently.
                if (!Description_GivenOnce(s, l, key + " " + std::to_string(v[0]), error)) return false;
                const size_t n = static_cast<size_t>(v[0]);
                // Filled by position: the fields of both structs must stay in the order of the
                // words on the line. N itself is not stored, as it is the index.
                if (bg) r.backgrounds[n] = {v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]};
                else r.views[n] = {v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14]};
            }
        } else if (key == "instance") {
            int32_t v[4];
            // With 4 or 5 words the count is right and WordCount is not called. With any other
            // number it is called, always fails and leaves the text for the refusal. Word 2 is
            // skipped by the reads, as it may be an object's name.
            ok = (words.size() == 4 || words.size() == 5 || WordCount(words, 4, &read.detail)) &&
                 IntWords(words, 0, 2, v, &read.detail) && IntWords(words, 3, 1, v + 3, &read.detail);
            if (ok && !Description_Resource(s, l, kResObject, words[2], false, &v[2], error)) return false;
            if (ok && v[3] < kFirstInstanceId) {
                *error = Description_LineError(l, "instance id " + words[3] + ": instance ids are " +
                                                      std::to_string(kFirstInstanceId) +
                                                      " to 2147483647 (below, the player reads a number as an "
                                                      "object, or as self, other, all, noone, ...)");
                return false;
            }
            if (ok) {
                RoomInstanceDesc i;
                i.x = v[0];
                i.y = v[1];
                i.object = v[2];
                i.id = v[3];
                // The player makes one instance of an id: a second would be lost.
                const auto [first, fresh] = rooms.instanceIdLines.emplace(i.id, l.number);
                // emplace keeps the first line when the id is already there. The map belongs to
                // the room section and not to this room, so an id used in one room is refused in
                // every later one.
                if (!fresh) {
                    const std::string where =
                        first->second > 0 ? " (the first is at line " + std::to_string(first->second) + ")" : "";
                    *error = Description_LineError(l, "a second instance " + words[3] + where +
                                                          ": each instance has an id of its own");
                    return false;
                }
                // The fifth word is source text if it opens with a quote, else the name of a code
                // entry. Without a fifth word the instance keeps its default entry.
                if (words.size() == 5 && words[4][0] == '"') {
                    if (!Description_SourceValue(l, key, words[4], &i.source, error)) return false;
                    // The instance's place in the list, read before the push below, so the
                    // callback can find it in the stored room.
                    const size_t instanceIndex = r.instances.size();
                    Description_AddSource(s, i.source, l.number, "room " + r.name + " instance " + words[3],
                                          r.name + "_instance_" + words[3],
                                          [roomIndex, instanceIndex](GameWriter& gw, int32_t entry) {
                                              gw.Section<RoomSection>().rooms[roomIndex]->instances[instanceIndex].codeEntry = entry;
                                          });
                } else if (words.size() == 5 && !CodeIndex(w, words[4], &i.codeEntry)) {
                    *error = Description_LineError(l, "no code entry " + words[4] + " (code sections go first)");
                    return false;
                }
                // Both lists grow together, so that the same index gives an instance and the line
                // it came from.
                r.instances.push_back(i);
                r.instanceLines.push_back(l.number);
            }
        } else if (key == "tile") {
            int32_t v[9];
            // Words 0, 1 and 3 to 8 are numbers; word 2 is left for the background lookup. Each
            // value keeps the index of its word, so the id, the ninth word, is v[8].
            ok = WordCount(words, 9, &read.detail) && IntWords(words, 0, 2, v, &read.detail) &&
                 IntWords(words, 3, 6, v + 3, &read.detail);
            if (ok && !Description_Resource(s, l, kResBackground, words[2], false, &v[2], error)) return false;
            if (ok && v[8] < kFirstTileId) {
                *error = Description_LineError(l, "tile id " + words[8] + ": tile ids are " +
                                                      std::to_string(kFirstTileId) + " to 2147483647");
                return false;
            }
            if (ok) {
                // Tiles are found by id: a second tile of an id could not be reached.
                const auto [first, fresh] = rooms.tileIdLines.emplace(v[8], l.number);
                // As with instances, ids are compared across all the rooms. Tiles have a map of
                // their own, so a tile and an instance may share a number.
                if (!fresh) {
                    const std::string where =
                        first->second > 0 ? " (the first is at line " + std::to_string(first->second) + ")" : "";
                    *error = Description_LineError(l, "a second tile " + words[8] + where +
                                                          ": each tile has an id of its own");
                    return false;
                }
                RoomTileDesc t;
                t.x = v[0];
                t.y = v[1];
                t.background = v[2];
                t.left = v[3];
                t.top = v[4];
                t.width = v[5];
                t.height = v[6];
                t.depth = v[7];
                t.id = v[8];
                r.tiles.push_back(t);
            }
        } else {
            *error = Description_LineError(l, "unknown key " + key);
            return false;
        }
        if (!ok) {
            *error = Description_BadValue(s, l, key, read.detail);
            return false;
        }
    }
    // Reached only when every line was accepted; the callbacks handed on above count on the room
    // being stored at roomIndex.
    rooms.Add(r);
    return true;
}

}  // namespace

// Each handler is registered with its key table. ParentRings goes in as a check and not as part of
// the object handler, because a parent may be an object that comes later in the description.
void RegisterObjectRoomSections(DescriptionParser& p) {
    p.Register("object", ObjectSectionHandler, ObjectKeys());
    p.Register("room", RoomSectionHandler, RoomKeys());
    p.RegisterCheck(ParentRings);
}

}  // namespace tavw
