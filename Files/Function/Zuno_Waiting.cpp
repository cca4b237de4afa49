// WAITING: stands in for the achievement queue, the URL and network hooks and the demonstration
// store until their module lands and replaces this file. The queue keeps nothing, no URL opens
// and no network is reported; the store is whole, as game code sees it.
#include "Files/Function/Zuno_Waiting.h"

#include <initializer_list>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Data_Structures.h"

namespace {
bool g_online = false;
}  // namespace

void AchievementQueue_Load() {}
void AchievementQueue_Save() {}
void AchievementQueue_Update() {}
void AchievementQueue_SetOnline(bool online) { g_online = online; }
bool AchievementQueue_IsOnline() { return g_online; }

int32_t OS_OpenURL(const char*) { return 0; }
bool OS_IsNetworkConnected() { return false; }
void OS_InitAchievements() { AchievementQueue_SetOnline(true); }

namespace {

using Args = ScriptValue*;

// The demonstration store's structures: slot indices, -1 until iap_activate.
constexpr int kStoreProductSlots = 16;
struct StoreState {
    int32_t statusMap = -1, fileListMap = -1, purchasesList = -1;
    int32_t products[kStoreProductSlots];
    StoreState() {
        for (int32_t& p : products) p = -1;
    }
};
StoreState g_store;

struct Product {
    const char *title, *description, *id, *price;
    int32_t status;  // 0 purchased, 1 available, else unavailable
};
constexpr Product kCatalogue[] = {
    {"Extra levels 1", "Additional levels for the demo game", "demo.store.item1", "$1.00", 0},
    {"Extra levels 1", "Additional levels (2) for the demo game", "demo.store.item2", "$1.00", 0},
    {"Extra levels 1", "Additional characters for the demo game", "demo.store.item3", "$1.00", 0},
};

// The arguments of one ds built-in call; texts are freed with it.
class DsCall {
public:
    DsCall(std::initializer_list<ScriptValue> values) : count_(static_cast<int>(values.size())) {
        int i = 0;
        for (const ScriptValue& v : values) args_[i++] = v;
    }
    ~DsCall() {
        for (int i = 0; i < count_; ++i) ScriptValue_Free(&args_[i]);
    }
    DsCall(const DsCall&) = delete;
    DsCall& operator=(const DsCall&) = delete;
    // The routine's real result (0 for a text).
    double Run(BuiltinRoutine routine) {
        ScriptValue result{};
        routine(&result, nullptr, nullptr, count_, args_);
        const double out = ScriptValue_IsString(&result) ? 0 : result.val;
        ScriptValue_Free(&result);
        return out;
    }

private:
    ScriptValue args_[3] = {};
    int count_;
};
ScriptValue Num(double d) {
    ScriptValue v{};
    ScriptValue_SetReal(&v, d);
    return v;
}
ScriptValue Str(const char* text) {
    ScriptValue v{};
    ScriptValue_SetString(&v, text);
    return v;
}
int32_t NewMap() { return Real_ToInt(DsCall({}).Run(F_DsMapCreate)); }
int32_t NewList() { return Real_ToInt(DsCall({}).Run(F_DsListCreate)); }
bool MapHas(int32_t map, const char* key) { return DsCall({Num(map), Str(key)}).Run(F_DsMapExists) != 0; }
void MapAddText(int32_t map, const char* key, const char* text) { DsCall({Num(map), Str(key), Str(text)}).Run(F_DsMapAdd); }
void MapAddReal(int32_t map, const char* key, double d) { DsCall({Num(map), Str(key), Num(d)}).Run(F_DsMapAdd); }

}  // namespace

void F_IapActivate(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) {
    g_store.statusMap = NewMap();
    g_store.purchasesList = NewList();
    for (int32_t& p : g_store.products) p = NewMap();
    g_store.fileListMap = NewMap();
    ScriptValue_SetReal(r, g_store.fileListMap);
}
void F_IapStatus(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) {
    if (g_store.statusMap < 0) {
        ScriptValue_SetReal(r, -1);
        return;
    }
    if (!MapHas(g_store.statusMap, "status")) {
        MapAddText(g_store.statusMap, "status", "App Store is available...");
        MapAddReal(g_store.statusMap, "purchases", g_store.purchasesList);
        DsCall({Num(g_store.purchasesList)}).Run(F_DsListClear);
        for (size_t i = 0; i < sizeof kCatalogue / sizeof kCatalogue[0]; ++i) {
            const Product& p = kCatalogue[i];
            const int32_t map = g_store.products[i];
            DsCall({Num(map)}).Run(F_DsMapClear);
            MapAddText(map, "title", p.title);
            MapAddText(map, "description", p.description);
            MapAddText(map, "price", p.price);
            MapAddText(map, "id", p.id);
            MapAddText(map, "status", p.status == 0 ? "Purchased" : p.status == 1 ? "Available" : "Unavailable");
            DsCall({Num(g_store.purchasesList), Num(map)}).Run(F_DsListAdd);
        }
    }
    ScriptValue_SetReal(r, g_store.statusMap);
}
void F_IapFilesPurchased(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) {
    // Before iap_activate (or after game code destroyed the map) the lookup raises the map
    // error; no list is made then, since no map could hold it.
    const bool has = MapHas(g_store.fileListMap, kCatalogue[0].id);
    if (!has && DsSlots_Map(g_store.fileListMap)) {
        const int32_t list = NewList();
        MapAddReal(g_store.fileListMap, kCatalogue[0].id, list);
        for (const char* file : {"ExtraLevels/Level0.dat", "ExtraLevels/Level1.dat", "ExtraLevels/Level2.dat",
                                 "ExtraLevels/Level3.dat"})
            DsCall({Num(list), Str(file)}).Run(F_DsListAdd);
    }
    ScriptValue_SetReal(r, g_store.fileListMap);
}

void F_IapAcquire(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, 0); }
void F_IapIsPurchased(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, 0); }
void F_IapRestoreAll(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, 0); }

void Store_Reset() { g_store = StoreState{}; }
