// The ds_* built-ins and the six slot tables through which game code and other built-ins reach
// stacks, queues, lists, maps, priority queues and grids by index.
#pragma once
#include <cstdint>

#include "Files/Code/ScriptValue.h"
#include "Files/Support/Support_Data_Structures.h"

// Stores a structure in the first free slot of its table (a new empty one when none is given)
// and answers the index; -1 when no slot could be had (the structure is then deleted).
int32_t DsSlots_NewList(CDS_List* list = nullptr);
int32_t DsSlots_NewMap(CDS_Map* map = nullptr);
// The structure in a slot; null for a bad index or a free slot.
CDS_List* DsSlots_List(int32_t index);
CDS_Map* DsSlots_Map(int32_t index);

// One key/value triple of DsMap_CreateFromPairs: a string key (absent when null) and a string
// value when text is given, else the real.
struct DsMapPair {
    const char* key;
    double real;
    const char* text;
};
// A new map in a free map slot holding the pairs in order (a repeated key keeps its first
// value); answers the slot index.
int32_t DsMap_CreateFromPairs(int32_t count, const DsMapPair* pairs);
// What tells the map now in a slot from every other map stored there before or after (a new
// map may come at the address of a freed one); 0 for a free slot.
uint64_t DsSlots_MapStamp(int32_t index);
// Destroys the map of slot `index` only while that slot still holds the map stamped
// `published`: game code may destroy the map it was handed and a new map may then have taken
// the slot. True when freed.
bool DsMap_ReleasePublished(int32_t index, uint64_t published);

// Frees every structure in the six tables (shut-down) and restores the initial precision.
void DataStructures_FreeAll();

// Every ds_* built-in in registration order: X(name, routine, argument count).
#define TAV_DS_BUILTINS(X) \
    X("ds_set_precision", F_DsSetPrecision, 1) \
    X("ds_stack_create", F_DsStackCreate, 0) \
    X("ds_stack_destroy", F_DsStackDestroy, 1) \
    X("ds_stack_clear", F_DsStackClear, 1) \
    X("ds_stack_copy", F_DsStackCopy, 2) \
    X("ds_stack_size", F_DsStackSize, 1) \
    X("ds_stack_empty", F_DsStackEmpty, 1) \
    X("ds_stack_push", F_DsStackPush, 2) \
    X("ds_stack_pop", F_DsStackPop, 1) \
    X("ds_stack_top", F_DsStackTop, 1) \
    X("ds_stack_write", F_DsStackWrite, 1) \
    X("ds_stack_read", F_DsStackRead, 2) \
    X("ds_queue_create", F_DsQueueCreate, 0) \
    X("ds_queue_destroy", F_DsQueueDestroy, 1) \
    X("ds_queue_clear", F_DsQueueClear, 1) \
    X("ds_queue_copy", F_DsQueueCopy, 2) \
    X("ds_queue_size", F_DsQueueSize, 1) \
    X("ds_queue_empty", F_DsQueueEmpty, 1) \
    X("ds_queue_enqueue", F_DsQueueEnqueue, 2) \
    X("ds_queue_dequeue", F_DsQueueDequeue, 1) \
    X("ds_queue_head", F_DsQueueHead, 1) \
    X("ds_queue_tail", F_DsQueueTail, 1) \
    X("ds_queue_write", F_DsQueueWrite, 1) \
    X("ds_queue_read", F_DsQueueRead, 2) \
    X("ds_list_create", F_DsListCreate, 0) \
    X("ds_list_destroy", F_DsListDestroy, 1) \
    X("ds_list_clear", F_DsListClear, 1) \
    X("ds_list_copy", F_DsListCopy, 2) \
    X("ds_list_size", F_DsListSize, 1) \
    X("ds_list_empty", F_DsListEmpty, 1) \
    X("ds_list_add", F_DsListAdd, 2) \
    X("ds_list_insert", F_DsListInsert, 3) \
    X("ds_list_replace", F_DsListReplace, 3) \
    X("ds_list_delete", F_DsListDelete, 2) \
    X("ds_list_find_index", F_DsListFindIndex, 2) \
    X("ds_list_find_value", F_DsListFindValue, 2) \
    X("ds_list_sort", F_DsListSort, 2) \
    X("ds_list_shuffle", F_DsListShuffle, 1) \
    X("ds_list_write", F_DsListWrite, 1) \
    X("ds_list_read", F_DsListRead, 2) \
    X("ds_map_create", F_DsMapCreate, 0) \
    X("ds_map_destroy", F_DsMapDestroy, 1) \
    X("ds_map_clear", F_DsMapClear, 1) \
    X("ds_map_copy", F_DsMapCopy, 2) \
    X("ds_map_size", F_DsMapSize, 1) \
    X("ds_map_empty", F_DsMapEmpty, 1) \
    X("ds_map_add", F_DsMapAdd, 3) \
    X("ds_map_replace", F_DsMapReplace, 3) \
    X("ds_map_delete", F_DsMapDelete, 2) \
    X("ds_map_exists", F_DsMapExists, 2) \
    X("ds_map_find_value", F_DsMapFindValue, 2) \
    X("ds_map_find_previous", F_DsMapFindPrevious, 2) \
    X("ds_map_find_next", F_DsMapFindNext, 2) \
    X("ds_map_find_first", F_DsMapFindFirst, 1) \
    X("ds_map_find_last", F_DsMapFindLast, 1) \
    X("ds_map_write", F_DsMapWrite, 1) \
    X("ds_map_read", F_DsMapRead, 2) \
    X("ds_priority_create", F_DsPriorityCreate, 0) \
    X("ds_priority_destroy", F_DsPriorityDestroy, 1) \
    X("ds_priority_clear", F_DsPriorityClear, 1) \
    X("ds_priority_copy", F_DsPriorityCopy, 2) \
    X("ds_priority_size", F_DsPrioritySize, 1) \
    X("ds_priority_empty", F_DsPriorityEmpty, 1) \
    X("ds_priority_add", F_DsPriorityAdd, 3) \
    X("ds_priority_change_priority", F_DsPriorityChangePriority, 3) \
    X("ds_priority_find_priority", F_DsPriorityFindPriority, 2) \
    X("ds_priority_delete_value", F_DsPriorityDeleteValue, 2) \
    X("ds_priority_delete_min", F_DsPriorityDeleteMin, 1) \
    X("ds_priority_find_min", F_DsPriorityFindMin, 1) \
    X("ds_priority_delete_max", F_DsPriorityDeleteMax, 1) \
    X("ds_priority_find_max", F_DsPriorityFindMax, 1) \
    X("ds_priority_write", F_DsPriorityWrite, 1) \
    X("ds_priority_read", F_DsPriorityRead, 2) \
    X("ds_grid_create", F_DsGridCreate, 2) \
    X("ds_grid_destroy", F_DsGridDestroy, 1) \
    X("ds_grid_copy", F_DsGridCopy, 2) \
    X("ds_grid_resize", F_DsGridResize, 3) \
    X("ds_grid_width", F_DsGridWidth, 1) \
    X("ds_grid_height", F_DsGridHeight, 1) \
    X("ds_grid_clear", F_DsGridClear, 2) \
    X("ds_grid_set", F_DsGridSet, 4) \
    X("ds_grid_add", F_DsGridAdd, 4) \
    X("ds_grid_multiply", F_DsGridMultiply, 4) \
    X("ds_grid_set_region", F_DsGridSetRegion, 6) \
    X("ds_grid_add_region", F_DsGridAddRegion, 6) \
    X("ds_grid_multiply_region", F_DsGridMultiplyRegion, 6) \
    X("ds_grid_set_disk", F_DsGridSetDisk, 5) \
    X("ds_grid_add_disk", F_DsGridAddDisk, 5) \
    X("ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5) \
    X("ds_grid_set_grid_region", F_DsGridSetGridRegion, 8) \
    X("ds_grid_add_grid_region", F_DsGridAddGridRegion, 8) \
    X("ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8) \
    X("ds_grid_get", F_DsGridGet, 3) \
    X("ds_grid_get_sum", F_DsGridGetSum, 5) \
    X("ds_grid_get_max", F_DsGridGetMax, 5) \
    X("ds_grid_get_min", F_DsGridGetMin, 5) \
    X("ds_grid_get_mean", F_DsGridGetMean, 5) \
    X("ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4) \
    X("ds_grid_get_disk_max", F_DsGridGetDiskMax, 4) \
    X("ds_grid_get_disk_min", F_DsGridGetDiskMin, 4) \
    X("ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4) \
    X("ds_grid_value_exists", F_DsGridValueExists, 6) \
    X("ds_grid_value_x", F_DsGridValueX, 6) \
    X("ds_grid_value_y", F_DsGridValueY, 6) \
    X("ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5) \
    X("ds_grid_value_disk_x", F_DsGridValueDiskX, 5) \
    X("ds_grid_value_disk_y", F_DsGridValueDiskY, 5) \
    X("ds_grid_shuffle", F_DsGridShuffle, 1) \
    X("ds_grid_write", F_DsGridWrite, 1) \
    X("ds_grid_read", F_DsGridRead, 2)

// Every routine stays callable from C++ (the store built-ins call the list and map ones).
#define TAV_DS_DECLARE(name, routine, argc) \
    void routine(ScriptValue* result, CInstance* self, CInstance* other, int argc_, ScriptValue* args);
TAV_DS_BUILTINS(TAV_DS_DECLARE)
#undef TAV_DS_DECLARE
