#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "writer/Description.h"
#include "writer/ObjectRoomWriter.h"

namespace tavw {

namespace {

bool Ints(const std::vector<std::string>& words, size_t from, size_t count, int32_t* out) {
    if (words.size() < from + count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!Description_Int32(words[from + i], &out[i])) return false;
    return true;
}

// Reads a line's value into a field; ok tells whether it read.
struct FieldReader {
    const std::string& value;
    bool ok = true;
    void Num(int32_t* field) { ok = Description_Int32(value, field); }
    void Flag(bool* field) {
        int32_t n = 0;
        ok = Description_Int32(value, &n);
        *field = n != 0;
    }
    void Real(float* field) { ok = Description_Float(value, field); }
};

constexpr int32_t kCollisionEvent = 4;
constexpr int32_t kEventTypes = 12;

// The numbers each event type takes (a collision's is an object, read as a resource). The
// player keeps every event slot a number past the last one given, and its event lists hold
// numbers 0 to 255.
struct EventNumbers {
    int32_t last;
    const char* what;
    int32_t also = 0;  // one number past `last` that the type takes too (0 when none)
};
constexpr EventNumbers kEventNumbers[kEventTypes] = {
    {0, "a create event's number is 0"},      {0, "a destroy event's number is 0"},
    {11, "alarms are 0 to 11"},               {2, "step events are 0 (step), 1 (begin) and 2 (end)"},
    {0, ""},                                  {255, "key codes are 0 to 255"},
    {255, "mouse events are 0 to 255"},       {255, "other events are 0 to 255"},
    {0, "a draw event's number is 0 (draw) or 64 (draw GUI)", 64},        {255, "key codes are 0 to 255"},
    {255, "key codes are 0 to 255"},          {255, "event numbers are 0 to 255"},
};

bool CodeIndex(GameWriter& w, const std::string& name, int32_t* out) {
    for (int32_t i = 0; i < w.CodeCount(); ++i) {
        if (w.Code(i).name == name) {
            *out = i;
            return true;
        }
    }
    return false;
}

bool ObjectSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    ObjectSection& objects = w.Section<ObjectSection>();
    if (s.argument == "-") {
        objects.AddGap();
        return true;
    }
    ObjectDesc o;
    o.name = s.argument;
    const size_t objectIndex = objects.objects.size();
    std::vector<int> eventLines;  // per event of o, its line
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        if (!Description_KeyValueLine(l, &key, &value, error)) return false;
        std::vector<std::string> words = Description_Words(value);
        float f = 0;
        FieldReader read{value};
        bool& ok = read.ok;
        // Resources by name or index; -1 for none.
        if (key == "sprite" || key == "mask" || key == "parent") {
            int32_t* field = key == "sprite" ? &o.sprite : key == "mask" ? &o.mask : &o.parent;
            if (!Description_Resource(s, l, key == "parent" ? kResObject : kResSprite, value, true, field, error))
                return false;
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
            ok = words.size() == 2 && Description_Float(words[0], &f) && Description_Float(words[1], &y);
            if (ok) o.points.push_back({f, y});
        } else if (key == "event" || key == "event_source") {
            ObjectEventDesc e;
            int32_t tn[2];
            ok = words.size() == 3 && Ints(words, 0, 1, tn);
            if (ok && (tn[0] < 0 || tn[0] >= kEventTypes)) {
                *error = Description_LineError(l, "there is no event type " + words[0] + " (types are 0 to 11)");
                return false;
            }
            // A collision event's number is the other object.
            if (ok && tn[0] == kCollisionEvent) {
                if (!Description_Resource(s, l, kResObject, words[1], false, &tn[1], error)) return false;
            } else if (ok) {
                ok = Ints(words, 1, 1, &tn[1]);
                const EventNumbers& allowed = kEventNumbers[tn[0]];
                if (ok && (tn[1] < 0 || tn[1] > allowed.last) && tn[1] != allowed.also) {
                    *error = Description_LineError(l, "there is no event " + words[0] + " " + words[1] + ": " +
                                                          allowed.what);
                    return false;
                }
            }
            if (ok) {
                e.type = tn[0];
                e.number = tn[1];
                // A second line for one event would replace the first, silently.
                for (size_t k = 0; k < o.events.size(); ++k)
                    if (o.events[k].type == e.type && o.events[k].number == e.number) {
                        *error = Description_LineError(l, "a second line for event " + words[0] + " " + words[1] +
                                                              " (the first is at line " +
                                                              std::to_string(eventLines[k]) +
                                                              "): each event has one code");
                        return false;
                    }
                if (key == "event") {
                    ok = CodeIndex(w, words[2], &e.codeEntry);
                    if (!ok) {
                        *error = Description_LineError(l, "no code entry " + words[2] + " (code sections go first)");
                        return false;
                    }
                } else {
                    if (!Description_SourceValue(l, key, words[2], &e.source, error)) return false;
                    const size_t eventIndex = o.events.size();
                    Description_AddSource(s, e.source, l.number, "object " + o.name + " event " + words[0] + " " + words[1],
                                          o.name + "_event_" + std::to_string(e.type) + "_" + std::to_string(e.number),
                                          [objectIndex, eventIndex](GameWriter& gw, int32_t entry) {
                                              gw.Section<ObjectSection>().objects[objectIndex]->events[eventIndex].codeEntry = entry;
                                          });
                }
            }
            if (ok) {
                o.events.push_back(e);
                eventLines.push_back(l.number);
            }
        } else {
            *error = Description_LineError(l, "unknown key " + key);
            return false;
        }
        if (!ok) {
            *error = Description_LineError(l, "bad value for " + key);
            return false;
        }
    }
    objects.Add(o);
    return true;
}

// The line of the instance with that id in the rooms written so far or in r: 0 when there is
// none, -1 when it has no line (a room made in code).
int InstanceIdLine(const RoomSection& rooms, const RoomDesc& r, int32_t id) {
    auto in = [id](const RoomDesc& room) {
        for (size_t k = 0; k < room.instances.size(); ++k)
            if (room.instances[k].id == id) return k < room.instanceLines.size() ? room.instanceLines[k] : -1;
        return 0;
    };
    for (const auto& room : rooms.rooms)
        if (room)
            if (const int line = in(*room)) return line;
    return in(r);
}

bool RoomSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    RoomSection& rooms = w.Section<RoomSection>();
    if (s.argument == "-") {
        rooms.AddGap();
        return true;
    }
    RoomDesc r;
    r.name = s.argument;
    const size_t roomIndex = rooms.rooms.size();
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        if (!Description_KeyValueLine(l, &key, &value, error)) return false;
        std::vector<std::string> words = Description_Words(value);
        FieldReader read{value};
        bool& ok = read.ok;
        if (key == "caption") {
            if (!Description_Text(value, &r.caption)) {
                *error = Description_LineError(l, "bad value for caption: a quoted text ends with its \" and knows the "
                                                  "escapes \\\" \\\\ \\n \\t only");
                return false;
            }
            if (!Description_IsUtf8(r.caption)) {
                *error = Description_LineError(l, "the caption is not UTF-8 text");
                return false;
            }
        } else if (key == "width" || key == "height") {
            int64_t n = 0;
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
            Description_AddSource(s, r.source, l.number, "room " + r.name + " creation code", r.name + "_creation",
                                  [roomIndex](GameWriter& gw, int32_t entry) {
                                      gw.Section<RoomSection>().rooms[roomIndex]->codeEntry = entry;
                                  });
        }
        else if (key == "physics") read.Flag(&r.physics);
        else if (key == "gravity_x") read.Real(&r.gravityX);
        else if (key == "gravity_y") read.Real(&r.gravityY);
        else if (key == "pixels_to_metres") read.Real(&r.pixelsToMetres);
        else if (key == "background") {
            int32_t v[11];
            ok = words.size() == 11 && Ints(words, 0, 3, v) && Ints(words, 4, 7, v + 4) && v[0] >= 0 && v[0] < 8;
            if (ok && !Description_Resource(s, l, kResBackground, words[3], true, &v[3], error)) return false;
            if (ok) r.backgrounds[static_cast<size_t>(v[0])] = {v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]};
        } else if (key == "view") {
            int32_t v[15];
            ok = words.size() == 15 && Ints(words, 0, 14, v) && v[0] >= 0 && v[0] < 8;
            // The object the view follows.
            if (ok && !Description_Resource(s, l, kResObject, words[14], true, &v[14], error)) return false;
            if (ok)
                r.views[static_cast<size_t>(v[0])] = {v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14]};
        } else if (key == "instance") {
            int32_t v[4];
            ok = (words.size() == 4 || words.size() == 5) && Ints(words, 0, 2, v) && Ints(words, 3, 1, v + 3);
            if (ok && !Description_Resource(s, l, kResObject, words[2], false, &v[2], error)) return false;
            RoomInstanceDesc i;
            if (ok) {
                i.x = v[0];
                i.y = v[1];
                i.object = v[2];
                i.id = v[3];
                // The player makes one instance of an id: a second would be lost.
                if (const int first = InstanceIdLine(rooms, r, i.id); first != 0) {
                    const std::string where = first > 0 ? " (the first is at line " + std::to_string(first) + ")" : "";
                    *error = Description_LineError(l, "a second instance " + words[3] + where +
                                                          ": each instance has an id of its own");
                    return false;
                }
                if (words.size() == 5 && words[4][0] == '"') {
                    if (!Description_SourceValue(l, key, words[4], &i.source, error)) return false;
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
            }
            if (ok) {
                r.instances.push_back(i);
                r.instanceLines.push_back(l.number);
            }
        } else if (key == "tile") {
            int32_t v[9];
            ok = words.size() == 9 && Ints(words, 0, 2, v) && Ints(words, 3, 6, v + 3);
            if (ok && !Description_Resource(s, l, kResBackground, words[2], false, &v[2], error)) return false;
            if (ok) {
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
            *error = Description_LineError(l, "bad value for " + key);
            return false;
        }
    }
    rooms.Add(r);
    return true;
}

}  // namespace

void RegisterObjectRoomSections(DescriptionParser& p) {
    p.Register("object", ObjectSectionHandler);
    p.Register("room", RoomSectionHandler);
}

}  // namespace tavw
