// The ds_* built-ins as game code reaches them: the slot tables, index rounding, the one error
// and the helpers other modules use.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"

namespace {

struct Arg {
    ScriptValue v{VALUE_REAL, 0, nullptr, 0};
    Arg(double d) { v.val = d; }
    Arg(int i) { v.val = i; }
    Arg(const char* s) { ScriptValue_SetString(&v, s); }
};

// The result of one call as text: "r:<real>" or "s:<text>". The argument texts are freed here.
std::string Call(BuiltinRoutine f, std::initializer_list<Arg> args = {}) {
    ScriptValue argv[16] = {};
    int n = 0;
    for (const Arg& a : args) argv[n++] = a.v;
    ScriptValue result{VALUE_REAL, 0, nullptr, 0};
    f(&result, nullptr, nullptr, n, argv);
    for (int i = 0; i < n; ++i) ScriptValue_Free(&argv[i]);
    std::string out;
    if (result.kind == VALUE_STRING) {
        out = "s:" + std::string(ScriptValue_Text(&result));
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "r:%.17g", result.val);
        out = buf;
    }
    ScriptValue_Free(&result);
    return out;
}

class DsBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Error_Reset();
        Code_Error_SetOptions(false, false);
        Code_Error_SetQuiet(true);
    }
    void TearDown() override {
        DataStructures_FreeAll();
        Code_Error_Reset();
    }
    // True when the call raised the missing-structure error (and clears it).
    static bool Missing() {
        const bool raised = Code_Error_Occurred() &&
                            std::string(Code_Error_Last()).find("Data structure with index does not exist.") != std::string::npos;
        Code_Error_Reset();
        Code_Error_SetOptions(false, false);
        Code_Error_SetQuiet(true);
        return raised;
    }
};

TEST_F(DsBuiltins, SlotsAreReusedAndABadIndexIsReported) {
    EXPECT_EQ(Call(F_DsStackCreate), "r:0");
    EXPECT_EQ(Call(F_DsStackCreate), "r:1");
    EXPECT_EQ(Call(F_DsListCreate), "r:0");  // each kind has its own table
    Call(F_DsStackDestroy, {0});
    EXPECT_FALSE(Missing());
    EXPECT_EQ(Call(F_DsStackSize, {0}), "r:0");
    EXPECT_TRUE(Missing());
    EXPECT_EQ(Call(F_DsStackCreate), "r:0");
    for (double bad : {-1.0, 2.0, 1e30, std::nan("")}) {
        EXPECT_EQ(Call(F_DsStackPop, {bad}), "r:0");
        EXPECT_TRUE(Missing()) << bad;
    }
    Call(F_DsStackDestroy, {7});
    EXPECT_TRUE(Missing());
    // The list built-ins' own short road for numbers reports a bad list the same way.
    EXPECT_EQ(Call(F_DsListCreate), "r:1");
    for (double bad : {-1.0, 2.0, 2.5, 1e30, std::nan("")}) {
        Call(F_DsListAdd, {bad, 5});
        EXPECT_TRUE(Missing()) << bad;
        EXPECT_EQ(Call(F_DsListFindValue, {bad, 0}), "r:0");
        EXPECT_TRUE(Missing()) << bad;
    }
    EXPECT_EQ(Call(F_DsListSize, {0}), "r:0");
    EXPECT_EQ(Call(F_DsListSize, {1}), "r:0");
}

// The short road remembers the list a loop names; a list destroyed, or the tables torn down,
// must not be reached through it, and the index taken again names the new list.
TEST_F(DsBuiltins, ListShortRoadNeverReachesADestroyedList) {
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Call(F_DsListCreate), "r:0");
        EXPECT_EQ(Call(F_DsListCreate), "r:1");
        Call(F_DsListAdd, {0, 10});
        Call(F_DsListAdd, {1, 20});
        EXPECT_EQ(Call(F_DsListFindValue, {0, 0}), "r:10");
        EXPECT_EQ(Call(F_DsListFindValue, {-0.0, 0}), "r:10");  // other bits, same list
        EXPECT_EQ(Call(F_DsListFindValue, {1, 0}), "r:20");
        Call(F_DsListDestroy, {1});
        EXPECT_FALSE(Missing());
        EXPECT_EQ(Call(F_DsListFindValue, {1, 0}), "r:0");
        EXPECT_TRUE(Missing());
        Call(F_DsListAdd, {1, 5});
        EXPECT_TRUE(Missing());
        EXPECT_EQ(Call(F_DsListCreate), "r:1");
        EXPECT_EQ(Call(F_DsListFindValue, {1, 0}), "r:0");  // the new list is empty
        EXPECT_FALSE(Missing());
        Call(F_DsListAdd, {1, 30});
        EXPECT_EQ(Call(F_DsListFindValue, {1, 0}), "r:30");
        EXPECT_EQ(Call(F_DsListSize, {1}), "r:1");
        // The remembered list is the one torn down here; the next round starts afresh.
        DataStructures_FreeAll();
        EXPECT_EQ(Call(F_DsListFindValue, {1, 0}), "r:0");
        EXPECT_TRUE(Missing());
    }
}

TEST_F(DsBuiltins, IndicesRoundHalvesToEvenExceptFindIndexWhichTruncates) {
    for (int i = 0; i < 3; ++i) Call(F_DsStackCreate);
    Call(F_DsStackPush, {0.5, "zero"});
    Call(F_DsStackPush, {1.5, "two"});
    EXPECT_EQ(Call(F_DsStackTop, {0}), "s:zero");
    EXPECT_EQ(Call(F_DsStackTop, {2}), "s:two");
    EXPECT_EQ(Call(F_DsStackSize, {1}), "r:0");

    Call(F_DsListCreate);
    Call(F_DsListCreate);
    Call(F_DsListAdd, {1, "x"});
    Call(F_DsListAdd, {1, "x"});
    Call(F_DsListAdd, {0, "x"});
    EXPECT_EQ(Call(F_DsListSize, {0.7}), "r:2");       // list 1
    EXPECT_EQ(Call(F_DsListFindIndex, {1.7, "x"}), "r:0");
    Call(F_DsListInsert, {0, 0, "y"});
    EXPECT_EQ(Call(F_DsListFindIndex, {0.7, "x"}), "r:1");  // list 0
    EXPECT_EQ(Call(F_DsListFindValue, {0, 0.5}), "s:y");    // position 0
    EXPECT_EQ(Call(F_DsListFindValue, {0, 9}), "r:0");

    // A script's empty string, held without a block, is found again as the empty text.
    Arg blockless("");
    ScriptValue_Free(&blockless.v);
    Call(F_DsListAdd, {0, blockless});
    EXPECT_EQ(Call(F_DsListFindIndex, {0, ""}), "r:2");
    EXPECT_EQ(Call(F_DsListFindIndex, {0, blockless}), "r:2");
}

TEST_F(DsBuiltins, ListSortDirectionCopyAndText) {
    Call(F_DsListCreate);
    for (double v : {2.0, 3.0, 1.0}) Call(F_DsListAdd, {0, v});
    Call(F_DsListSort, {0, 0.49});
    EXPECT_EQ(Call(F_DsListFindValue, {0, 0}), "r:3");
    Call(F_DsListSort, {0, 0.5});
    EXPECT_EQ(Call(F_DsListFindValue, {0, 0}), "r:1");

    // A copy from a destroyed source raises the error and leaves the target as it was.
    Call(F_DsListCreate);
    Call(F_DsListAdd, {1, "keep"});
    Call(F_DsListDestroy, {0});
    Call(F_DsListCopy, {1, 0});
    EXPECT_TRUE(Missing());
    EXPECT_EQ(Call(F_DsListFindValue, {1, 0}), "s:keep");

    Call(F_DsListCreate);  // slot 0 again
    Call(F_DsListAdd, {0, 1.0});
    Call(F_DsListAdd, {0, "a"});
    const std::string text = Call(F_DsListWrite, {0});
    EXPECT_EQ(text, "s:2D0100000200000000000000000000000000F03F000000000100000000000000000000000100000061");
    Call(F_DsListRead, {1, text.substr(2).c_str()});
    EXPECT_EQ(Call(F_DsListSize, {1}), "r:2");
    Call(F_DsListRead, {1, "6500000000000000"});  // a stack's text: refused, nothing changes
    EXPECT_EQ(Call(F_DsListSize, {1}), "r:2");
    EXPECT_FALSE(Code_Error_Occurred());
}

TEST_F(DsBuiltins, MapsAnswerKeysValuesAndReadTheirText) {
    Call(F_DsMapCreate);
    EXPECT_EQ(Call(F_DsMapFindFirst, {0}), "r:0");
    for (const char* k : {"a", "b", "c"}) EXPECT_EQ(Call(F_DsMapAdd, {0, k, 1.0}), "r:1");
    EXPECT_EQ(Call(F_DsMapAdd, {0, "a", 2.0}), "r:0");
    EXPECT_EQ(Call(F_DsMapReplace, {0, "a", "A"}), "r:1");
    EXPECT_EQ(Call(F_DsMapReplace, {0, "d", 4.0}), "r:0");
    EXPECT_EQ(Call(F_DsMapFindValue, {0, "a"}), "s:A");
    EXPECT_EQ(Call(F_DsMapFindValue, {0, "zz"}), "r:0");
    EXPECT_EQ(Call(F_DsMapFindFirst, {0}), "s:b");
    EXPECT_EQ(Call(F_DsMapFindNext, {0, "b"}), "s:c");
    EXPECT_EQ(Call(F_DsMapFindPrevious, {0, "c"}), "s:b");
    EXPECT_EQ(Call(F_DsMapExists, {0, "d"}), "r:1");
    Call(F_DsMapDelete, {0, "d"});
    EXPECT_EQ(Call(F_DsMapExists, {0, "d"}), "r:0");
    EXPECT_EQ(Call(F_DsMapFindLast, {0}), "s:a");
    EXPECT_EQ(Call(F_DsMapWrite, {0}), "s:1:62:3FF0,1:63:3FF0,3:61:41");

    // A value marked as a nested structure comes out as a plain real.
    const DsValue key{VALUE_STRING, 0, const_cast<char*>("nested"), 0};
    const DsValue marked{static_cast<int32_t>(0x80000000u), 0, nullptr, 5};
    DsSlots_Map(0)->Add(&key, &marked);
    EXPECT_EQ(Call(F_DsMapFindValue, {0, "nested"}), "r:5");

    // Reading an argument without text empties the map.
    Call(F_DsMapRead, {0, 12.0});
    EXPECT_EQ(Call(F_DsMapSize, {0}), "r:0");
    Call(F_DsMapRead, {0, "1:61:3FF0"});
    EXPECT_EQ(Call(F_DsMapFindValue, {0, "a"}), "r:1");
}

// Arguments are used where they lie unless they are not what game code means by them: a real
// that still carries an old text block is the real alone, a string without a block is "".
TEST_F(DsBuiltins, ArgumentsCountAsTheValuesGameCodeMeans) {
    Call(F_DsListCreate);
    Call(F_DsMapCreate);
    ScriptValue argv[3] = {};
    ScriptValue result{VALUE_REAL, 0, nullptr, 0};
    auto run = [&](BuiltinRoutine f, int n) {
        ScriptValue_SetReal(&result, 0);
        f(&result, nullptr, nullptr, n, argv);
        return result.kind == VALUE_STRING ? "s:" + std::string(ScriptValue_Text(&result)) : "r:" + std::to_string(result.val);
    };
    // A real with a stale block, and a string whose block is absent.
    ScriptValue stale{VALUE_REAL, 0, nullptr, 7};
    stale.str = MemoryManager::StrDup("stale", __FILE__, __LINE__);
    const ScriptValue empty{VALUE_STRING, 0, nullptr, 0};
    argv[0] = ScriptValue{VALUE_REAL, 0, nullptr, 0};
    argv[1] = stale;
    run(F_DsListAdd, 2);
    argv[1] = empty;
    run(F_DsListAdd, 2);
    argv[1] = stale;
    argv[2] = empty;
    EXPECT_EQ(run(F_DsMapAdd, 3), "r:1.000000");
    argv[1] = empty;
    argv[2] = stale;
    EXPECT_EQ(run(F_DsMapAdd, 3), "r:1.000000");
    MEM_FREE(stale.str);  // a real's stale block, which freeing the value leaves
    ScriptValue_Free(&result);
    EXPECT_EQ(Call(F_DsListFindValue, {0, 0}), "r:7");
    EXPECT_EQ(Call(F_DsListFindValue, {0, 1}), "s:");
    EXPECT_EQ(Call(F_DsListFindIndex, {0, ""}), "r:1");
    EXPECT_EQ(Call(F_DsMapFindValue, {0, 7}), "s:");
    EXPECT_EQ(Call(F_DsMapFindValue, {0, ""}), "r:7");
    // The text forms hold a real and an empty text, nothing of the stale block.
    EXPECT_EQ(Call(F_DsMapWrite, {0}).find("7374616C65"), std::string::npos);
    EXPECT_EQ(Call(F_DsListWrite, {0}).find("7374616C65"), std::string::npos);
}

TEST_F(DsBuiltins, QueuesAndPriorityQueuesGiveOutCopies) {
    Call(F_DsQueueCreate);
    Call(F_DsQueueEnqueue, {0, "first"});
    Call(F_DsQueueEnqueue, {0, 2.0});
    EXPECT_EQ(Call(F_DsQueueHead, {0}) + Call(F_DsQueueTail, {0}), "s:firstr:2");
    EXPECT_EQ(Call(F_DsQueueDequeue, {0}), "s:first");
    EXPECT_EQ(Call(F_DsQueueDequeue, {0}), "r:2");
    EXPECT_EQ(Call(F_DsQueueDequeue, {0}), "r:0");
    EXPECT_EQ(Call(F_DsQueueEmpty, {0}), "r:1");

    Call(F_DsPriorityCreate);
    for (auto [v, p] : std::initializer_list<std::pair<const char*, double>>{{"a", 5}, {"b", 1}, {"c", 3}, {"d", 1}})
        Call(F_DsPriorityAdd, {0, v, p});
    EXPECT_EQ(Call(F_DsPriorityFindPriority, {0, "c"}), "r:3");
    EXPECT_EQ(Call(F_DsPriorityFindPriority, {0, "zz"}), "r:0");
    EXPECT_EQ(Call(F_DsPriorityDeleteMin, {0}), "s:b");
    EXPECT_EQ(Call(F_DsPriorityDeleteMin, {0}), "s:d");
    EXPECT_EQ(Call(F_DsPriorityFindMax, {0}), "s:a");
    Call(F_DsPriorityChangePriority, {0, "c", 10});
    EXPECT_EQ(Call(F_DsPriorityDeleteMax, {0}), "s:c");
    Call(F_DsPriorityDeleteValue, {0, "a"});
    EXPECT_EQ(Call(F_DsPriorityDeleteMin, {0}), "r:0");
}

TEST_F(DsBuiltins, GridsThatCannotBeMadeAreReported) {
    EXPECT_EQ(Call(F_DsGridCreate, {3, 2}), "r:0");
    Call(F_DsGridSet, {0, 1, 1, "x"});
    EXPECT_EQ(Call(F_DsGridGet, {0, 1, 1}), "s:x");
    EXPECT_EQ(Call(F_DsGridGet, {0, 5, 1}), "r:0");
    EXPECT_EQ(Call(F_DsGridCreate, {1e6, 1e6}), "r:-1");
    EXPECT_TRUE(Code_Error_Occurred());
    EXPECT_FALSE(Missing());  // its own message
    Call(F_DsGridResize, {0, 1e9, 1e9});
    EXPECT_TRUE(Code_Error_Occurred());
    EXPECT_FALSE(Missing());
    EXPECT_EQ(Call(F_DsGridWidth, {0}) + Call(F_DsGridHeight, {0}), "r:3r:2");
    EXPECT_EQ(Call(F_DsGridCreate, {-4, 2}), "r:1");
    EXPECT_EQ(Call(F_DsGridWidth, {1}), "r:0");

    Call(F_DsGridAddRegion, {0, 0, 0, 2, 1, 2});
    Call(F_DsGridMultiplyDisk, {0, 0, 0, 1, 3});
    // Adding a real to the string cell makes it that real; the disk then triples three cells.
    EXPECT_EQ(Call(F_DsGridGetSum, {0, 0, 0, 2, 1}), "r:24");
    Call(F_DsGridSetGridRegion, {1, 0, 0, 0, 2, 1, 0, 0});     // onto a grid of no cells: nothing
    Call(F_DsGridSetGridRegion, {0, 5, 0, 0, 2, 1, 0, 0});
    EXPECT_TRUE(Missing());
    EXPECT_EQ(Call(F_DsGridValueDiskExists, {0, 0, 0, 5, 6}), "r:1");
    EXPECT_EQ(Call(F_DsGridValueX, {0, 0, 0, 2, 1, 2}) + Call(F_DsGridValueY, {0, 0, 0, 2, 1, 2}), "r:1r:1");
}

TEST_F(DsBuiltins, HelpersForAsynchronousResults) {
    const DsMapPair pairs[] = {{"id", 5, nullptr}, {"id", 0, "x"}, {"status", 0, "ok"}};
    const int32_t m = DsMap_CreateFromPairs(3, pairs);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(Call(F_DsMapSize, {0}), "r:2");
    EXPECT_EQ(Call(F_DsMapFindValue, {0, "id"}), "r:5");

    // The event's map is freed after the event only while its slot still holds it, also when
    // the new map in the slot has the freed one's address, as it often has.
    const uint64_t published = DsSlots_MapStamp(m);
    EXPECT_NE(published, 0u);
    Call(F_DsMapDestroy, {0});
    EXPECT_EQ(DsSlots_MapStamp(0), 0u);
    EXPECT_EQ(Call(F_DsMapCreate), "r:0");
    EXPECT_FALSE(DsMap_ReleasePublished(m, published));
    EXPECT_NE(DsSlots_Map(0), nullptr);
    EXPECT_TRUE(DsMap_ReleasePublished(0, DsSlots_MapStamp(0)));
    EXPECT_EQ(DsSlots_Map(0), nullptr);

    EXPECT_EQ(DsSlots_NewList(), 0);
    auto* built = new CDS_List();
    EXPECT_EQ(DsSlots_NewList(built), 1);
    EXPECT_EQ(DsSlots_List(1), built);
    EXPECT_EQ(DsSlots_List(2), nullptr);

    // Shut-down frees every table; the next run starts again at index 0 and the initial precision.
    Call(F_DsSetPrecision, {-0.5});
    DataStructures_FreeAll();
    EXPECT_EQ(DsValue_GetPrecision(), 1e-08);
    EXPECT_EQ(Call(F_DsListCreate), "r:0");
}

TEST_F(DsBuiltins, AllAreRegisteredInOrder) {
    Code_Function_Free();
    InitDataStructureFunctions();
    const char* names[] = {"ds_set_precision", "ds_stack_create", "ds_stack_read", "ds_queue_create", "ds_queue_read",
                           "ds_list_create", "ds_list_read", "ds_map_create", "ds_map_read", "ds_priority_create",
                           "ds_priority_read", "ds_grid_create", "ds_grid_read"};
    int32_t previous = -1;
    for (const char* n : names) {
        int32_t index = -1;
        ASSERT_TRUE(Code_Function_Find(n, &index)) << n;
        EXPECT_GT(index, previous) << n;
        previous = index;
    }
    int32_t first = -1, last = -1;
    Code_Function_Find("ds_set_precision", &first);
    Code_Function_Find("ds_grid_read", &last);
    EXPECT_EQ(last - first, 109);  // all of them, one after the other
    for (auto [n, argc] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"ds_list_insert", 3}, {"ds_map_find_value", 2}, {"ds_grid_multiply_grid_region", 8}, {"ds_grid_set_disk", 5}}) {
        int32_t index = -1;
        ASSERT_TRUE(Code_Function_Find(n, &index)) << n;
        EXPECT_EQ(Code_Function_GetArgCount(index), argc) << n;
    }
    Code_Function_Free();
}

}  // namespace
