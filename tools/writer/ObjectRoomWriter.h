// The object (OBJT) and room (ROOM) chunks of the game file writer.
//
// Layouts follow the general chunk's version byte: from version 6 on, object records carry
// the physics block and room records the physics fields. Code is written the way the player
// reads it: an event's first action record holds both a code-entry index (offset 32) and a
// source-text offset (offset 60); room and instance creation code is one field that holds a
// code-entry index (-1 none) when the file has a code chunk, else a source-text offset (0 none).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "writer/GameWriter.h"

namespace tavw {

struct ObjectEventDesc {
    int32_t type = 0;
    int32_t number = 0;
    int32_t codeEntry = -1;  // games with a code chunk
    std::string source;      // games without one
};

struct ObjectDesc {
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool physics = false;
    bool sensor = false;
    int32_t shape = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    std::vector<std::pair<float, float>> points;
    std::vector<ObjectEventDesc> events;
    int parentLine = 0;  // a description's: the parent line (for messages)
    // Hostile fixtures: the event-type count written (12 when unset) and a point count
    // written in place of points.size().
    std::optional<int32_t> typeCountOverride;
    std::optional<int32_t> pointCountOverride;
};

class ObjectSection : public ChunkSection {
public:
    std::string Tag() const override { return "OBJT"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    // Answers the object index.
    int32_t Add(ObjectDesc object);
    int32_t AddGap();
    std::vector<std::optional<ObjectDesc>> objects;
};

struct RoomBackgroundDesc {
    int32_t visible = 0, foreground = 0, index = -1, x = 0, y = 0, htiled = 1, vtiled = 1, hspeed = 0, vspeed = 0, stretch = 0;
};
struct RoomViewDesc {
    int32_t visible = 0, xview = 0, yview = 0, wview = 640, hview = 480, xport = 0, yport = 0, wport = 640, hport = 480;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, object = -1;
};
struct RoomInstanceDesc {
    int32_t x = 0, y = 0, object = 0, id = 0;
    int32_t codeEntry = -1;
    std::string source;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float rotation = 0.0f;
};
struct RoomTileDesc {
    int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 16, height = 16, depth = 0, id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

struct RoomDesc {
    std::string name;
    std::string caption;
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    int32_t colour = 0xC0C0C0;
    bool showColour = true;
    int32_t codeEntry = -1;
    std::string source;
    bool viewsEnabled = false;
    std::vector<RoomBackgroundDesc> backgrounds = std::vector<RoomBackgroundDesc>(8);
    std::vector<RoomViewDesc> views = std::vector<RoomViewDesc>(8);
    std::vector<RoomInstanceDesc> instances;
    std::vector<int> instanceLines;  // a description's: the line of each instance (for messages)
    std::vector<RoomTileDesc> tiles;
    bool physics = false;
    float gravityX = 0.0f, gravityY = 10.0f, pixelsToMetres = 0.1f;
};

class RoomSection : public ChunkSection {
public:
    std::string Tag() const override { return "ROOM"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    // Instances created at run time take ids after the last id: it is raised to the highest
    // one the rooms store.
    void BeforeBuild(GameWriter& w) override;
    int32_t Add(RoomDesc room);
    int32_t AddGap();
    std::vector<std::optional<RoomDesc>> rooms;
    // Every instance and tile id of the rooms so far, with its description line (-1 for a room
    // made in code), so that an id given twice is found without a walk over the rooms.
    std::unordered_map<int32_t, int> instanceIdLines, tileIdLines;
};

// True when the file being written has a code chunk (so code fields hold entry indices).
bool WriterHasBytecode(GameWriter& w);

// An offset list of present.size() entries whose present entries get labels (gaps write 0).
std::vector<Label> WriterGappedList(GameWriter& w, ChunkBuilder& c, const std::vector<bool>& present);
// An action list of one action holding the code: the entry index at offset 32, the source
// text at offset 60.
void WriterActionList(GameWriter& w, ChunkBuilder& c, int32_t codeEntry, const std::string& source);

}  // namespace tavw

namespace tavw {
class DescriptionParser;
// Adds the description sections of objects and rooms:
//   [object NAME]   (NAME "-" leaves a gap at this object index) with key = value lines:
//       sprite, visible, solid, depth, persistent, parent, mask, physics, sensor, shape,
//       density, restitution, group, linear_damping, angular_damping,
//       point = X Y (repeated), event = TYPE NUMBER CODE (a [code CODE] written earlier),
//       event_source = TYPE NUMBER "source text" (a collision event's NUMBER is the object)
//   [room NAME]     (NAME "-" leaves a gap) with caption, width, height, speed, persistent,
//       colour, show_colour, views_enabled, code = CODE, source = "text", physics, gravity_x,
//       gravity_y, pixels_to_metres,
//       background = N visible foreground index x y htiled vtiled hspeed vspeed stretch,
//       view = N visible xview yview wview hview xport yport wport hport hborder vborder
//              hspeed vspeed object,
//       instance = X Y OBJECT ID [CODE | "source text"],
//       tile = X Y BACKGROUND LEFT TOP WIDTH HEIGHT DEPTH ID
// Objects and rooms take their indices in the order their sections appear. Lines that name a
// resource (sprite, mask, parent, a collision's object, the view's object, the background and
// tile backgrounds, the instance's object) take its name or its index (tools/writer/README.md).
void RegisterObjectRoomSections(DescriptionParser& p);
}  // namespace tavw
