/*
 * Serves a fixed catalogue to game code as nested ds structures. Activation creates the maps and
 * the list, the status call fills them on demand, and the files call adds a list of level files to
 * a second map. The shared g_store keeps only the indices of these structures, so activation has
 * to come before the calls that use them. Access goes through the ds built-ins by way of the small
 * Ds wrappers, which also free the values passed in.
 */
#include "Files/Function/Win32/Function_Store.h"

#include <initializer_list>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Data_Structures.h"

namespace {

// This must not be less than the number of catalogue entries, since the status call uses the
// entry's position as its index into products.
constexpr int kProductSlots = 16;

struct Product {
    const char* title;
    const char* description;
    const char* id;
    const char* price;
    int status;  // 0 purchased, 1 available, anything else unavailable
};
constexpr Product kCatalogue[] = {
    {"Extra levels 1", "Additional levels for the demo game", "demo.store.item1", "$1.00", 0},
    {"Extra levels 1", "Additional levels (2) for the demo game", "demo.store.item2", "$1.00", 0},
    {"Extra levels 1", "Additional characters for the demo game", "demo.store.item3", "$1.00", 0},
};

// Indices of ds structures, with -1 for one not created yet. The store holds no contents itself,
// so the game can read or change everything it lists.
struct Store {
    int32_t statusMap = -1;
    int32_t fileMap = -1;
    int32_t purchases = -1;
    int32_t products[kProductSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
Store g_store;

ScriptValue Real(double d) {
    ScriptValue v{};
    ScriptValue_SetReal(&v, d);
    return v;
}
ScriptValue Text(const char* text) {
    ScriptValue v{};
    ScriptValue_SetString(&v, text);
    v.kind = VALUE_STRING;
    return v;
}

// Calls a ds built-in with the arguments (freed afterwards); answers its result.
ScriptValue Ds(BuiltinRoutine routine, std::initializer_list<ScriptValue> arguments) {
    // Room for four arguments, with no check; the largest call here, F_DsMapAdd, passes three.
    ScriptValue args[4]{};
    int n = 0;
    for (const ScriptValue& a : arguments) args[n++] = a;
    ScriptValue result{};
    routine(&result, nullptr, nullptr, n, args);
    // The arguments belong to this call and are freed once it returns, so Real(...) and Text(...)
    // can be written inline by callers.
    for (int i = 0; i < n; ++i) ScriptValue_Free(&args[i]);
    return result;
}

int32_t DsIndex(BuiltinRoutine routine, std::initializer_list<ScriptValue> arguments) {
    ScriptValue r = Ds(routine, arguments);
    // The index is taken out before the result is freed.
    const int32_t index = Real_ToInt(r.val);
    ScriptValue_Free(&r);
    return index;
}

void DsDo(BuiltinRoutine routine, std::initializer_list<ScriptValue> arguments) {
    ScriptValue r = Ds(routine, arguments);
    ScriptValue_Free(&r);
}

bool MapHas(int32_t map, const char* key) { return DsIndex(F_DsMapExists, {Real(map), Text(key)}) != 0; }

const char* StatusText(int status) { return status == 0 ? "Purchased" : status == 1 ? "Available" : "Unavailable"; }

}  // namespace

void F_IapActivate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    g_store.statusMap = DsIndex(F_DsMapCreate, {});
    g_store.purchases = DsIndex(F_DsListCreate, {});
    // All 16 product maps are created although the catalogue has three entries; the remaining 13
    // stay empty.
    for (int32_t& product : g_store.products) product = DsIndex(F_DsMapCreate, {});
    g_store.fileMap = DsIndex(F_DsMapCreate, {});
    ScriptValue_SetReal(result, g_store.fileMap);
}

void F_IapStatus(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    // No status map means the store was not activated since the last reset, and the answer is -1.
    if (g_store.statusMap < 0) {
        ScriptValue_SetReal(result, -1.0);
        return;
    }
    // The "status" key marks the map as filled, so later calls answer the same map unchanged. If
    // the game clears the map, the next call fills it again.
    if (!MapHas(g_store.statusMap, "status")) {
        DsDo(F_DsMapAdd, {Real(g_store.statusMap), Text("status"), Text("App Store is available...")});
        DsDo(F_DsMapAdd, {Real(g_store.statusMap), Text("purchases"), Real(g_store.purchases)});
        // The list and each product map are emptied first, so a refill leaves no duplicates.
        DsDo(F_DsListClear, {Real(g_store.purchases)});
        for (size_t i = 0; i < std::size(kCatalogue); ++i) {
            const Product& p = kCatalogue[i];
            const int32_t map = g_store.products[i];
            DsDo(F_DsMapClear, {Real(map)});
            DsDo(F_DsMapAdd, {Real(map), Text("title"), Text(p.title)});
            DsDo(F_DsMapAdd, {Real(map), Text("description"), Text(p.description)});
            DsDo(F_DsMapAdd, {Real(map), Text("price"), Text(p.price)});
            DsDo(F_DsMapAdd, {Real(map), Text("id"), Text(p.id)});
            DsDo(F_DsMapAdd, {Real(map), Text("status"), Text(StatusText(p.status))});
            // The list holds map indices as plain numbers. A price is reached from the status map
            // through "purchases" to the list, from an element to a product map, and there under
            // "price".
            DsDo(F_DsListAdd, {Real(g_store.purchases), Real(map)});
        }
    }
    ScriptValue_SetReal(result, g_store.statusMap);
}

void F_IapAcquire(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) { ScriptValue_SetReal(result, 0.0); }
void F_IapIsPurchased(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) { ScriptValue_SetReal(result, 0.0); }
void F_IapRestoreAll(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) { ScriptValue_SetReal(result, 0.0); }

void F_IapFilesPurchased(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    const char* id = kCatalogue[0].id;
    // The first product's id is the key. Once it is present no second list is made, so repeated
    // calls do not add the four files again.
    if (!MapHas(g_store.fileMap, id)) {
        const int32_t list = DsIndex(F_DsListCreate, {});
        DsDo(F_DsMapAdd, {Real(g_store.fileMap), Text(id), Real(list)});
        for (const char* file : {"ExtraLevels/Level0.dat", "ExtraLevels/Level1.dat", "ExtraLevels/Level2.dat",
                                 "ExtraLevels/Level3.dat"})
            DsDo(F_DsListAdd, {Real(list), Text(file)});
    }
    ScriptValue_SetReal(result, g_store.fileMap);
}

// Only the indices are dropped; the ds structures themselves are not destroyed here. Until the
// next activation the status call answers -1.
void Store_Reset() { g_store = Store{}; }
