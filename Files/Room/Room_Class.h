// Rooms: the room resource read from the room chunk (settings, eight background layers, eight
// views, creation code, physics settings and the stored instances and tiles), the saved form of
// a room, and, for the runtime copy of a room, its live instances and tile table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/DataFile/FileView.h"
#include "Files/Object/Instance_List.h"
#include "Platform/MemoryManager.h"

class CCode;
class CInstance;
class CPhysicsWorld;
class CStream;

constexpr int32_t kRoomLayers = 8;
constexpr int32_t kRoomSaveVersion = 540;

struct RoomBackground {
    uint8_t visible = 0;
    uint8_t foreground = 0;
    int32_t index = -1;
    float x = 0.0f, y = 0.0f;
    uint8_t htiled = 1, vtiled = 1;
    float hspeed = 0.0f, vspeed = 0.0f;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

struct RoomView {
    uint8_t visible = 0;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0.0f;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t object = -1;
    int32_t surface_id = -1;
};

struct RoomTile {
    float x, y;
    int32_t background;
    int32_t left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    int32_t blend;
    float alpha;
    uint8_t visible;
};

// ---- The room chunk's records, parsed -----------------------------------------------------
struct RoomBackgroundRecord {
    int32_t visible, foreground, index, x, y, htiled, vtiled, hspeed, vspeed, stretch;
};
struct RoomViewRecord {
    int32_t visible, xview, yview, wview, hview, xport, yport, wport, hport, hborder, vborder, hspeed, vspeed, object;
};
struct RoomInstanceRecord {
    int32_t x, y, object, id;
    CCode* code;  // owned by the definition; null for none
    float xscale, yscale;
    uint32_t colour;  // low 24 bits blend, top byte alpha x 255
    float rotation;
};
struct RoomTileRecord {
    int32_t x, y, background, left, top, width, height, depth, id;
    float xscale, yscale;
    uint32_t colour;
};

// One room record of the chunk (or one made by room_add), shared by the room resource and all
// its runtime copies. Definitions live until Room_FreeAll (RoomDefinition_FreeAll).
struct RoomDefinition {
    std::string name;
    std::string caption;
    int32_t width = 640, height = 480, speed = 30, persistent = 0, colour = 0xC0C0C0, show_colour = 1;
    int32_t views_enabled = 0;
    bool has_creation_text = false;  // source games: the record named a source text
    std::string creation_code_text;
    CCode* creation_code = nullptr;  // owned
    int32_t physics = 0;
    float gravity_x = 0.0f, gravity_y = 0.0f, pixels_to_metres = 0.0f;
    std::vector<RoomBackgroundRecord> backgrounds;
    std::vector<RoomViewRecord> views;
    // Game code adds to both without bound (room_instance_add, room_tile_add): they are held
    // to the memory ceiling.
    MemoryManager::Vector<RoomInstanceRecord> instances;
    MemoryManager::Vector<RoomTileRecord> tiles;

    RoomDefinition() = default;
    RoomDefinition(const RoomDefinition&) = delete;
    RoomDefinition& operator=(const RoomDefinition&) = delete;
    ~RoomDefinition();
};

// A new definition kept by the store.
RoomDefinition* RoomDefinition_New();
void RoomDefinition_FreeAll();
// Parses the room record at rec of the chunk, making its code units. False for a record or
// list that does not fit the chunk, a background or view list of more than 8 records, or a
// text that does not end inside the file.
bool RoomDefinition_Parse(FileView& chunk, uint64_t rec, int32_t formatVersion, bool hasBytecode, RoomDefinition* out);

// The counter of tile ids (instance ids: g_NextInstanceId in Instance.h).
extern int32_t g_NextTileId;

class CRoom {
public:
    CRoom();
    virtual ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    void SetDefaults();
    void LoadDefinition(RoomDefinition* def, int32_t formatVersion, bool hasBytecode);
    // The scales of the layers whose record asks for the background stretched over the room:
    // room size over image size, for every image whose size is known by now (a game-file
    // background's size comes with the texture-page entries, which are read after the rooms).
    void StretchBackgrounds();
    void Save(CStream* stream);
    bool Load(CStream* stream);
    void InitDefinition();
    int32_t AddInstanceRecord(float x, float y, int32_t object);
    int32_t AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                          int32_t depth, float xscale, float yscale, int32_t blend);
    void SetCaption(const char* text);
    // The creation-code text becomes a copy of text.
    void SetCode(const char* text);
    RoomBackground* GetBackground(int32_t i) const { return (i >= 0 && i < kRoomLayers) ? backgrounds[i] : nullptr; }
    RoomView* GetView(int32_t i) const { return (i >= 0 && i < kRoomLayers) ? views[i] : nullptr; }

    // ---- Run-time contents ----
    CInstance* CreateInstance(float x, float y, int32_t object_index);
    void RemoveInstance(CInstance* instance);
    void RemoveDestroyed();
    void DeleteActiveInstances();
    void DeleteDeactivatedInstances();
    void SyncActivation();
    void CopyFrom(const CRoom* source, bool create_instances);

    int32_t AddTile(const RoomTile& tile);
    int32_t FindTileById(int32_t id);
    void DeleteTile(int32_t index);
    int32_t FindTileAt(int32_t x, int32_t y, bool foreground);
    int32_t DeleteTilesAt(int32_t x, int32_t y, bool foreground);
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    int32_t DeleteTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    int32_t FindTileInLayer(float depth, int32_t x, int32_t y);
    int32_t DeleteTileLayerAt(float depth, int32_t x, int32_t y);
    void SetTileLayerDepth(float depth, float new_depth);
    void ClearTiles();
    void SortTiles();
    void ScrollBackgrounds();

    int32_t tile_cache = -1;
    char* caption = nullptr;
    int32_t speed = 30;
    int32_t width = 640, height = 480;
    uint8_t persistent = 0;
    int32_t colour = 0xC0C0C0;
    uint8_t show_colour = 1;
    RoomBackground* backgrounds[kRoomLayers] = {};
    uint8_t views_enabled = 0;
    RoomView* views[kRoomLayers] = {};
    char* creation_code_text = nullptr;
    CCode* creation_code = nullptr;  // the definition's; not owned
    uint8_t physics_world_enabled = 0;
    int32_t gravity_x = 0, gravity_y = 0;
    float pixels_to_metres = 0.0f;
    InstanceList active;
    InstanceList deactivated;
    RoomDefinition* definition = nullptr;
    CPhysicsWorld* physics_world = nullptr;
    struct {
        int32_t count;
        int32_t capacity;
        RoomTile* items;
    } tiles = {0, 0, nullptr};
    char* name = nullptr;

private:
    bool SetTileCapacity(int32_t capacity);
    void DeleteList(InstanceList* list);
    template <typename Pred>
    int32_t RemoveTilesIf(Pred pred);
};

// ---- The game screen ----------------------------------------------------------------------
// The screen size a room wants, limited to the display.
void Room_WantedScreenSize(const CRoom* room, int32_t displayWidth, int32_t displayHeight, int32_t* w, int32_t* h);
// Sets the game screen to the current room's wanted size when it differs.
void Room_UpdateWindowSize();
// The size the projection's half-pixel correction centres on: 640 x 480 without a current
// room, else the room's size, or the first view's port when views are on and it is visible.
void Room_HalfPixelSize(int32_t* w, int32_t* h);
