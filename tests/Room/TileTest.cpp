/*
 * Exercises a room's tile array directly: adding, sorting, lookup by id or point, and edits by
 * index, point or depth layer. Tests build tiles through one helper and compare id snapshots,
 * because an id travels with its tile while its index changes on a sort or delete. Finders return
 * an index or -1, and the point and layer deletes return how many tiles remain.
 */
#include <gtest/gtest.h>

#include "support/ObjectRoomFixture.h"

using namespace fixture;

namespace {

class TileTest : public Tables {
protected:
    // A 16 x 8 tile at (x, y) scaled by 2 horizontally: it covers x .. x + 32, y .. y + 8.
    int32_t Add(float x, float y, float depth) {
        // The id is not set here; AddTile assigns it from g_NextTileId and returns the tile's
        // index.
        RoomTile t{};
        t.x = x;
        t.y = y;
        t.width = 16;
        t.height = 8;
        t.xscale = 2;
        t.yscale = 1;
        t.depth = depth;
        t.visible = 1;
        return room.AddTile(t);
    }
    std::vector<int32_t> Ids() {
        std::vector<int32_t> out;
        for (int32_t k = 0; k < room.tiles.count; ++k) out.push_back(room.tiles.items[k].id);
        return out;
    }
    CRoom room;
};

TEST_F(TileTest, AddedTilesTakeIdsFromTheCounterAndGrowByTen) {
    // The counter is raised before it is used, so the first tile gets 501 and the eleventh 511.
    g_NextTileId = 500;
    for (int i = 0; i < 11; ++i) EXPECT_EQ(Add(0, 0, 0), i);
    // The eleventh tile exceeds the first block of ten, hence 20.
    EXPECT_EQ(room.tiles.capacity, 20);
    EXPECT_EQ(room.tiles.items[0].id, 501);
    EXPECT_EQ(room.tiles.items[10].id, 511);
    // Adding leaves the cache on the newest tile, and a successful id lookup moves it.
    EXPECT_EQ(room.tile_cache, 10);
    EXPECT_EQ(room.FindTileById(505), 4);
    EXPECT_EQ(room.tile_cache, 4);
    room.DeleteTile(0);
    // The cache still says 4, which now holds another tile: the lookup checks it.
    EXPECT_EQ(room.FindTileById(505), 3);
    EXPECT_EQ(room.FindTileById(501), -1);
    // Indexes outside the array are ignored, so the ten remaining tiles stay.
    room.DeleteTile(99);
    room.DeleteTile(-1);
    EXPECT_EQ(room.tiles.count, 10);
    room.ClearTiles();
    EXPECT_EQ(room.tiles.capacity, 0);
    EXPECT_EQ(room.FindTileById(505), -1);
}

TEST_F(TileTest, SortingIsByDescendingDepthAndStable) {
    Add(0, 0, 0);     // a
    Add(0, 0, 1000);  // b
    Add(0, 0, 1000);  // c
    std::vector<int32_t> ids = Ids();
    room.SortTiles();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{ids[1], ids[2], ids[0]}));
    // Sorting a sorted list must not swap b and c, whose depths are equal.
    room.SortTiles();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{ids[1], ids[2], ids[0]}));
    Add(0, 0, -3);
    Add(0, 0, 5);
    Add(0, 0, 5);
    // Taken again after the adds: the depths now run 1000, 1000, 0, -3, 5, 5, so both fives move
    // ahead of the 0.
    ids = Ids();
    room.SortTiles();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{ids[0], ids[1], ids[4], ids[5], ids[2], ids[3]}));
}

TEST_F(TileTest, FindingExcludesTheFarEdgesAndDeletingIncludesThem) {
    Add(10, 20, 5);
    struct Row {
        int32_t x, y;
        bool found, deleted;
    } rows[] = {
        {10, 20, true, true},   // near corner
        {41, 27, true, true},   // inside
        {42, 20, false, true},  // right edge x + 16 * 2
        {10, 28, false, true},  // bottom edge
        {43, 20, false, false}, {9, 20, false, false}, {10, 19, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(room.FindTileAt(r.x, r.y, false) == 0, r.found) << r.x << "," << r.y;
        EXPECT_EQ(room.FindTileInLayer(5, r.x, r.y) == 0, r.found) << r.x << "," << r.y;
        // Deleting from a copy keeps the tile in place for the remaining rows.
        CRoom copy;
        copy.CopyFrom(&room, false);
        EXPECT_EQ(copy.DeleteTilesAt(r.x, r.y, false), r.deleted ? 0 : 1) << r.x << "," << r.y;
    }
    EXPECT_EQ(room.FindTileAt(41, 27, true), -1);  // depth 5 is not foreground
}

TEST_F(TileTest, DepthZeroIsBackgroundForFindingAndEitherForDeleting) {
    Add(0, 0, 0);
    EXPECT_EQ(room.FindTileAt(1, 1, true), -1);
    EXPECT_EQ(room.FindTileAt(1, 1, false), 0);
    Add(0, 0, -1);
    EXPECT_EQ(room.FindTileAt(1, 1, true), 1);
    EXPECT_EQ(room.tile_cache, 1);
    CRoom copy;
    copy.CopyFrom(&room, false);
    // With the foreground flag set, depths 0 and -1 both go; with it clear, only depth 0 goes and
    // the -1 tile stays.
    EXPECT_EQ(room.DeleteTilesAt(1, 1, true), 0);
    EXPECT_EQ(copy.DeleteTilesAt(1, 1, false), 1);
    EXPECT_FLOAT_EQ(copy.tiles.items[0].depth, -1.0f);
}

TEST_F(TileTest, LayerOperationsTouchOnlyTheirDepthAndKeepOrder) {
    Add(0, 0, 10);
    Add(100, 0, 20);
    Add(200, 0, 10);
    Add(300, 0, 10);
    std::vector<int32_t> ids = Ids();
    room.HideTileLayer(10);
    EXPECT_EQ(room.tiles.items[0].visible, 0);
    EXPECT_EQ(room.tiles.items[1].visible, 1);
    room.ShowTileLayer(10);
    EXPECT_EQ(room.tiles.items[3].visible, 1);
    room.ShiftTileLayer(10, 5, -5);
    EXPECT_FLOAT_EQ(room.tiles.items[2].x, 205.0f);
    EXPECT_FLOAT_EQ(room.tiles.items[1].x, 100.0f);
    // The shifted tile covers x 205 to 237 and y -5 to 3, so this point hits it.
    EXPECT_EQ(room.FindTileInLayer(10, 210, -3), 2);
    EXPECT_EQ(room.FindTileInLayer(20, 210, -3), -1);
    EXPECT_EQ(room.DeleteTileLayerAt(10, 210, -3), 3);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{ids[0], ids[1], ids[3]}));
    // Merges the two remaining depth 10 tiles into layer 20, so deleting that layer empties the
    // room.
    room.SetTileLayerDepth(10, 20);
    EXPECT_EQ(room.DeleteTileLayer(20), 0);
    EXPECT_EQ(room.tiles.count, 0);
}

}  // namespace
