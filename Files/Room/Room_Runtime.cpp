// The contents of a runtime room: its live instances, the copy that room entry makes from a
// room resource, the tile table and the background scrolling.
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Services.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Variable/Variable_Class.h"
#include "Platform/MemoryManager.h"

namespace {

bool Covers(const RoomTile& t, float px, float py, bool inclusiveFar) {
    float right = t.x + static_cast<float>(t.width) * t.xscale;
    float bottom = t.y + static_cast<float>(t.height) * t.yscale;
    if (px < t.x || py < t.y) return false;
    return inclusiveFar ? (px <= right && py <= bottom) : (px < right && py < bottom);
}
}  // namespace

// ---- Instances ----------------------------------------------------------------------------

namespace {
// Game code makes instances without bound (instance_create, and room_instance_add for the rooms
// it enters): the record and its variable list count against the memory ceiling, and one
// past it is refused (reported) with null.
// Both come from the heap, counted at what it takes for them.
const int64_t kInstanceBytes = MemoryManager::HeapCost(int64_t(sizeof(CInstance))) +
                               MemoryManager::HeapCost(int64_t(sizeof(CVariableList)));
CInstance* NewCountedInstance(float x, float y, int32_t id, int32_t objectIndex) {
    if (!MemoryManager::Charge(kInstanceBytes)) return nullptr;
    auto* inst = new CInstance(x, y, id, objectIndex, true);
    inst->counted = kInstanceBytes;
    return inst;
}
}  // namespace

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
    const int32_t id = Int_WrapAdd(g_NextInstanceId, 1);
    auto* inst = NewCountedInstance(x, y, id, objectIndex);
    if (!inst) return nullptr;
    g_NextInstanceId = id;
    inst->CreatePhysicsFixture(this);
    InstanceList_InsertByDepth(&active, inst);
    InstanceTable_Add(inst);
    return inst;
}

void CRoom::RemoveInstance(CInstance* inst) {
    if (!inst) return;
    InstanceTable_Remove(inst);
    InstanceList_Remove(inst->deactivated ? &deactivated : &active, inst);
    delete inst;
}

void CRoom::RemoveDestroyed() {
    for (CInstance* inst = active.head; inst;) {
        CInstance* next = inst->next;
        if (inst->marked_for_destruction) RemoveInstance(inst);
        inst = next;
    }
}

void CRoom::DeleteList(InstanceList* list) {
    for (CInstance* inst = list->head; inst;) {
        CInstance* next = inst->next;
        InstanceTable_Remove(inst);
        delete inst;
        inst = next;
    }
    *list = InstanceList();
}

void CRoom::DeleteActiveInstances() { DeleteList(&active); }
void CRoom::DeleteDeactivatedInstances() { DeleteList(&deactivated); }

void CRoom::SyncActivation() {
    for (CInstance* inst = deactivated.head; inst;) {
        CInstance* next = inst->next;
        if (!inst->deactivated) {
            InstanceList_Remove(&deactivated, inst);
            InstanceList_InsertByDepth(&active, inst);
            inst->JoinObjectLists();
        }
        inst = next;
    }
    for (CInstance* inst = active.head; inst;) {
        CInstance* next = inst->next;
        if (inst->deactivated) {
            InstanceList_Remove(&active, inst);
            InstanceList_Append(&deactivated, inst);
            inst->LeaveObjectLists();
        }
        inst = next;
    }
}

void CRoom::CopyFrom(const CRoom* src, bool createInstances) {
    SetDefaults();
    if (!src) return;
    MEM_FREE(caption);
    caption = src->caption ? MEM_STRDUP(src->caption) : nullptr;
    width = src->width;
    height = src->height;
    speed = src->speed;
    persistent = src->persistent;
    colour = src->colour;
    show_colour = src->show_colour;
    MEM_FREE(creation_code_text);
    creation_code_text = src->creation_code_text ? MEM_STRDUP(src->creation_code_text) : nullptr;
    creation_code = src->creation_code;
    physics_world_enabled = src->physics_world_enabled;
    gravity_x = src->gravity_x;
    gravity_y = src->gravity_y;
    pixels_to_metres = src->pixels_to_metres;
    for (int i = 0; i < kRoomLayers; ++i) {
        *backgrounds[i] = *src->backgrounds[i];
        int32_t surface = views[i]->surface_id;
        *views[i] = *src->views[i];
        views[i]->surface_id = surface;
    }
    views_enabled = src->views_enabled;
    if (src->physics_world) {
        Physics_DeleteWorld(physics_world);
        physics_world = Physics_CopyWorld(src->physics_world);
    }
    definition = src->definition;

    if (createInstances && definition) {
        for (const RoomInstanceRecord& r : definition->instances) {
            auto* inst = NewCountedInstance(static_cast<float>(r.x), static_cast<float>(r.y), r.id, r.object);
            if (!inst) break;  // past the memory ceiling
            inst->creation_code = r.code;
            inst->SetImageXScale(r.xscale);
            inst->SetImageYScale(r.yscale);
            inst->image_blend = static_cast<int32_t>(r.colour & 0xFFFFFFu);
            inst->image_alpha = static_cast<float>(r.colour >> 24) / 255.0f;
            inst->SetImageAngle(r.rotation);
            inst->CreatePhysicsFixture(this);
            InstanceList_InsertByDepth(&active, inst);
            InstanceTable_Add(inst);
        }
        int32_t n = static_cast<int32_t>(definition->tiles.size());
        if (SetTileCapacity(n)) {
            for (int32_t k = 0; k < n; ++k) {
                const RoomTileRecord& r = definition->tiles[static_cast<size_t>(k)];
                RoomTile& t = tiles.items[k];
                t.x = static_cast<float>(r.x);
                t.y = static_cast<float>(r.y);
                t.depth = static_cast<float>(r.depth);
                t.background = r.background;
                t.left = r.left;
                t.top = r.top;
                t.width = r.width;
                t.height = r.height;
                t.id = r.id;
                t.xscale = r.xscale;
                t.yscale = r.yscale;
                t.blend = static_cast<int32_t>(r.colour & 0xFFFFFFu);
                t.alpha = static_cast<float>(r.colour >> 24) / 255.0f;
                t.visible = 1;
            }
            tiles.count = n;
        }
    } else if (src->tiles.count > 0 && SetTileCapacity(src->tiles.count)) {
        std::memcpy(tiles.items, src->tiles.items, sizeof(RoomTile) * static_cast<size_t>(src->tiles.count));
        tiles.count = src->tiles.count;
    }

    for (CInstance* s = src->active.head; s; s = s->next) {
        auto* inst = new CInstance(0.0f, 0.0f, 0, 0, false);
        inst->CopyFrom(s, true);
        InstanceList_InsertByDepth(&active, inst);
        InstanceTable_Add(inst);
    }
    for (CInstance* s = src->deactivated.head; s; s = s->next) {
        auto* inst = new CInstance(0.0f, 0.0f, 0, 0, false);
        inst->CopyFrom(s, false);
        InstanceList_Append(&deactivated, inst);
        InstanceTable_Add(inst);
    }
}

// ---- Tiles --------------------------------------------------------------------------------

bool CRoom::SetTileCapacity(int32_t capacity) {
    if (capacity < 0) return false;
    if (capacity == 0) {
        MEM_FREE(tiles.items);
        tiles = {0, 0, nullptr};
        return true;
    }
    void* p = MEM_REALLOC(tiles.items, static_cast<int64_t>(capacity) * static_cast<int64_t>(sizeof(RoomTile)));
    if (!p) return false;
    tiles.items = static_cast<RoomTile*>(p);
    tiles.capacity = capacity;
    if (tiles.count > capacity) tiles.count = capacity;
    return true;
}

int32_t CRoom::AddTile(const RoomTile& tile) {
    if (tiles.count >= tiles.capacity) {
        if (tiles.capacity > 0x7FFFFFFF - 10 || !SetTileCapacity(tiles.capacity + 10)) return -1;
    }
    int32_t index = tiles.count++;
    tiles.items[index] = tile;
    g_NextTileId = Int_WrapAdd(g_NextTileId, 1);
    tiles.items[index].id = g_NextTileId;
    tile_cache = index;
    return index;
}

int32_t CRoom::FindTileById(int32_t id) {
    if (tile_cache >= 0 && tile_cache < tiles.count && tiles.items[tile_cache].id == id) return tile_cache;
    for (int32_t k = 0; k < tiles.count; ++k) {
        if (tiles.items[k].id == id) {
            tile_cache = k;
            return k;
        }
    }
    return -1;
}

void CRoom::DeleteTile(int32_t index) {
    if (index < 0 || index >= tiles.count) return;
    std::memmove(&tiles.items[index], &tiles.items[index + 1], sizeof(RoomTile) * static_cast<size_t>(tiles.count - index - 1));
    --tiles.count;
}

template <typename Pred>
int32_t CRoom::RemoveTilesIf(Pred pred) {
    int32_t kept = 0;
    for (int32_t k = 0; k < tiles.count; ++k) {
        if (pred(tiles.items[k])) continue;
        if (kept != k) tiles.items[kept] = tiles.items[k];
        ++kept;
    }
    tiles.count = kept;
    return kept;
}

int32_t CRoom::FindTileAt(int32_t x, int32_t y, bool foreground) {
    float px = static_cast<float>(x), py = static_cast<float>(y);
    for (int32_t k = 0; k < tiles.count; ++k) {
        const RoomTile& t = tiles.items[k];
        bool fits = foreground ? t.depth < 0.0f : t.depth >= 0.0f;
        if (fits && Covers(t, px, py, false)) {
            tile_cache = k;
            return k;
        }
    }
    return -1;
}

int32_t CRoom::DeleteTilesAt(int32_t x, int32_t y, bool foreground) {
    float px = static_cast<float>(x), py = static_cast<float>(y);
    return RemoveTilesIf([&](const RoomTile& t) {
        bool fits = foreground ? t.depth <= 0.0f : t.depth >= 0.0f;
        return fits && Covers(t, px, py, true);
    });
}

void CRoom::HideTileLayer(float depth) {
    for (int32_t k = 0; k < tiles.count; ++k)
        if (tiles.items[k].depth == depth) tiles.items[k].visible = 0;
}

void CRoom::ShowTileLayer(float depth) {
    for (int32_t k = 0; k < tiles.count; ++k)
        if (tiles.items[k].depth == depth) tiles.items[k].visible = 1;
}

int32_t CRoom::DeleteTileLayer(float depth) {
    return RemoveTilesIf([&](const RoomTile& t) { return t.depth == depth; });
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
    for (int32_t k = 0; k < tiles.count; ++k) {
        if (tiles.items[k].depth != depth) continue;
        tiles.items[k].x += dx;
        tiles.items[k].y += dy;
    }
}

int32_t CRoom::FindTileInLayer(float depth, int32_t x, int32_t y) {
    float px = static_cast<float>(x), py = static_cast<float>(y);
    for (int32_t k = 0; k < tiles.count; ++k) {
        if (tiles.items[k].depth == depth && Covers(tiles.items[k], px, py, false)) {
            tile_cache = k;
            return k;
        }
    }
    return -1;
}

int32_t CRoom::DeleteTileLayerAt(float depth, int32_t x, int32_t y) {
    float px = static_cast<float>(x), py = static_cast<float>(y);
    return RemoveTilesIf([&](const RoomTile& t) { return t.depth == depth && Covers(t, px, py, false); });
}

void CRoom::SetTileLayerDepth(float depth, float newDepth) {
    for (int32_t k = 0; k < tiles.count; ++k)
        if (tiles.items[k].depth == depth) tiles.items[k].depth = newDepth;
}

void CRoom::ClearTiles() { SetTileCapacity(0); }

void CRoom::SortTiles() {
    bool sorted = true;
    for (int32_t k = 1; k < tiles.count && sorted; ++k)
        if (tiles.items[k].depth > tiles.items[k - 1].depth) sorted = false;
    if (sorted) return;
    for (int32_t k = 1; k < tiles.count; ++k) {
        RoomTile t = tiles.items[k];
        int32_t j = k;
        while (j > 0 && t.depth > tiles.items[j - 1].depth) {
            tiles.items[j] = tiles.items[j - 1];
            --j;
        }
        tiles.items[j] = t;
    }
}

void CRoom::ScrollBackgrounds() {
    for (RoomBackground* b : backgrounds) {
        b->x += b->hspeed;
        b->y += b->vspeed;
    }
}

// ---- The game screen ----------------------------------------------------------------------

void Room_WantedScreenSize(const CRoom* room, int32_t displayWidth, int32_t displayHeight, int32_t* w, int32_t* h) {
    int32_t ww = 0, hh = 0;
    if (room && room->views_enabled) {
        ww = hh = 8;
        for (const RoomView* v : room->views) {
            if (!v->visible) continue;
            int64_t r = static_cast<int64_t>(v->xport) + v->wport;
            int64_t b = static_cast<int64_t>(v->yport) + v->hport;
            if (r > ww) ww = r > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(r);
            if (b > hh) hh = b > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(b);
        }
    } else if (room) {
        ww = room->width;
        hh = room->height;
    }
    if (ww > displayWidth) ww = displayWidth;
    if (hh > displayHeight) hh = displayHeight;
    *w = ww;
    *h = hh;
}

void Room_UpdateWindowSize() {
    CRoom* room = Room_Current();
    if (!room) return;
    int32_t w = 0, h = 0, cw = -1, ch = -1;
    Room_WantedScreenSize(room, Graphics::GetDisplayWidth(), Graphics::GetDisplayHeight(), &w, &h);
    GR_D3D_Get_Screen_Size(&cw, &ch);
    if (w == cw && h == ch) return;
    GR_D3D_Set_Screen_Size(w, h);
}

void Room_HalfPixelSize(int32_t* w, int32_t* h) {
    *w = 640;
    *h = 480;
    const CRoom* room = Room_Current();
    if (!room || !room->views[0]) return;
    *w = room->width;
    *h = room->height;
    if (room->views_enabled && room->views[0]->visible) {
        *w = room->views[0]->wport;
        *h = room->views[0]->hport;
    }
}
