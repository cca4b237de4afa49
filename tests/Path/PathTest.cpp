// Paths: the computed polyline (straight and smoothed), positions along it, the edits, the
// stream record, and the path table with the game file's PATH chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/DataFile/FileView.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Support/Support_Stream.h"
#include "writer/GameWriter.h"
#include "writer/ResourceChunks.h"

namespace {

// Builds a path point by point; the defaults give a straight, open path with precision 4. The
// polyline is not asked for here, so the first query in a test sees the finished path.
CPath Make(std::vector<PathPoint> pts, int kind = 0, bool closed = false, int precision = 4) {
    CPath p;
    p.SetKind(kind);
    p.SetClosed(closed);
    p.SetPrecision(precision);
    for (const PathPoint& q : pts) p.AddPoint(q.x, q.y, q.speed);
    return p;
}

// Two legs of 100, right and then down, so the open path is 200 long.
const std::vector<PathPoint> kCorner = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}};

TEST(PathClass, ComputedPointsLengthsAndPositions) {
    struct Case {
        const char* what;
        CPath path;
        int computed;
        float length;
        float t, x, y;
    };
    // The position t is a fraction of the whole length: 0.75 of 200 is 150, which is 50 down the
    // second leg, and -1 gives the start. Closing adds the diagonal back to the start, about
    // 141.42, and a fourth computed point. With no length to divide by, the first point is the
    // answer, and with no points it is (0, 0).
    const Case cases[] = {
        {"straight open", Make(kCorner), 3, 200, 0.75f, 100, 50},
        {"straight closed returns to the start", Make(kCorner, 0, true), 4, float(200 + 100 * std::sqrt(2.0)), 1, 0, 0},
        {"before the start", Make(kCorner), 3, 200, -1, 0, 0},
        {"two points, smooth, stay a segment", Make({{0, 0, 100}, {10, 0, 100}}, 1), 2, 10, 0.5f, 5, 0},
        {"one point", Make({{7, 8, 100}}), 1, 0, 0.5f, 7, 8},
        {"no points", Make({}), 0, 0, 0.5f, 0, 0},
        {"zero length gives the first point", Make({{3, 4, 100}, {3, 4, 100}}), 2, 0, 0.9f, 3, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.path.GetComputedCount(), c.computed) << c.what;
        EXPECT_NEAR(c.path.GetLength(), c.length, 1e-3) << c.what;
        float x, y, s;
        c.path.GetPosition(c.t, &x, &y, &s);
        EXPECT_FLOAT_EQ(x, c.x) << c.what;
        EXPECT_FLOAT_EQ(y, c.y) << c.what;
        // Speed 100 is expected in each case, including the path without points, where it is the
        // default.
        EXPECT_FLOAT_EQ(s, 100) << c.what;
    }
    // Speed is interpolated along with the position.
    CPath fast = Make({{0, 0, 100}, {100, 0, 200}});
    EXPECT_FLOAT_EQ(fast.GetSpeed(0.25f), 125);
}

TEST(PathClass, SmoothingRoundsTheCornerAndStaysBounded) {
    CPath p = Make(kCorner, 1);
    const int n = p.GetComputedCount();
    ASSERT_GT(n, 3);
    EXPECT_FLOAT_EQ(p.GetComputed(0).x, 0);
    EXPECT_FLOAT_EQ(p.GetComputed(n - 1).y, 100);
    bool through = false;
    // The corner is a quadratic curve between the midpoints (50, 0) and (100, 50) of its legs,
    // with (100, 0) as control point. Its middle is x = 50/4 + 100/2 + 100/4 = 87.5 and y = 50/4 =
    // 12.5; both are exact in a float, so == is enough.
    for (int i = 0; i < n; ++i) through |= p.GetComputed(i).x == 87.5f && p.GetComputed(i).y == 12.5f;
    EXPECT_TRUE(through);
    EXPECT_LE(n, 2 + 15);  // at most 2^4 - 1 points for the one corner

    // Short legs give the corner one point.
    CPath tiny = Make({{0, 0, 100}, {4, 0, 100}, {4, 4, 100}}, 1);
    EXPECT_EQ(tiny.GetComputedCount(), 3);

    // A precision read from a file is kept as given but smoothing never goes deeper than 8,
    // nor loops for a negative depth.
    for (int precision : {40, -5, 8}) {
        std::vector<uint8_t> bytes;
        tavw::GameWriter w;
        tavw::PathInfo info;
        info.kind = 1;
        info.closed = true;
        info.precision = precision;
        // The corner is enlarged a hundred times so that short legs do not stop the subdivision
        // early and the depth limit is put to the test.
        for (const PathPoint& q : kCorner) info.points.push_back({q.x * 100, q.y * 100, q.speed});
        w.Section<tavw::PathSection>().paths.push_back(info);
        std::string err;
        ASSERT_TRUE(w.Build(&bytes, &err)) << err;
        FileView f(bytes.data(), bytes.size());
        ASSERT_TRUE(Path_Load(f.Window(uint64_t(w.ChunkDataOffset("PATH")), uint64_t(w.ChunkLength("PATH")))));
        EXPECT_EQ(Path_Get(0)->GetPrecision(), precision);
        // Depth 8 gives at most 2^8 - 1 = 255 points for each of the three corners, and closing
        // adds one.
        EXPECT_LE(Path_Get(0)->GetComputedCount(), 3 * 255 + 1) << precision;
    }
    Path_Clear();

    // Closed with precision 0: no corner points, nothing to close.
    EXPECT_EQ(Make(kCorner, 1, true, 0).GetComputedCount(), 0);
}

TEST(PathClass, EditsAndTheirLimits) {
    struct Case {
        const char* what;
        std::function<void(CPath&)> edit;
        std::vector<PathPoint> expect;
        int kind, precision;
    };
    const std::vector<PathPoint> five = {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, 5}};
    // The five points lie on y = 0 with their centre at (3, 0). Rotating by 90 sends (1, 0), two
    // left of it, to (3, 2) and (5, 0) to (3, -2), since y grows downwards. Scaling x by 2 sends 1
    // to -1 and 5 to 7, and the shift makes that 0 and 8. Mirroring moves the points but leaves
    // the speeds in order, while reversing takes the speeds along. The kind cases set 1 first,
    // because the path made here already has kind 0.
    const Case cases[] = {
        {"kind 5 is straight", [](CPath& p) { p.SetKind(1), p.SetKind(5); }, five, 0, 4},
        {"kind -1 is straight", [](CPath& p) { p.SetKind(1), p.SetKind(-1); }, five, 0, 4},
        {"precision 12 stores 8", [](CPath& p) { p.SetPrecision(12); }, five, 0, 8},
        {"precision -3 stores 0", [](CPath& p) { p.SetPrecision(-3); }, five, 0, 0},
        {"insert at count appends", [](CPath& p) { p.InsertPoint(5, 6, 0, 6); },
         {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, 5}, {6, 0, 6}}, 0, 4},
        {"insert past count does nothing", [](CPath& p) { p.InsertPoint(6, 9, 9, 9), p.InsertPoint(-1, 9, 9, 9); }, five, 0, 4},
        {"insert at 0", [](CPath& p) { p.InsertPoint(0, 0, 0, 0); },
         {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, 5}}, 0, 4},
        {"reverse of five keeps the middle", [](CPath& p) { p.Reverse(); },
         {{5, 0, 5}, {4, 0, 4}, {3, 0, 3}, {2, 0, 2}, {1, 0, 1}}, 0, 4},
        {"change and delete ignore bad indices",
         [](CPath& p) { p.ChangePoint(5, 0, 0, 0), p.DeletePoint(-1), p.DeletePoint(5), p.ChangePoint(0, 9, 9, 9), p.DeletePoint(4); },
         {{9, 9, 9}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}}, 0, 4},
        {"append to itself doubles", [](CPath& p) { p.Append(&p); },
         {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, 5}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, 5}}, 0, 4},
        {"mirror about the centre", [](CPath& p) { p.Mirror(); },
         {{5, 0, 1}, {4, 0, 2}, {3, 0, 3}, {2, 0, 4}, {1, 0, 5}}, 0, 4},
        {"rotate 90 turns up the screen", [](CPath& p) { p.Rotate(90); },
         {{3, 2, 1}, {3, 1, 2}, {3, 0, 3}, {3, -1, 4}, {3, -2, 5}}, 0, 4},
        {"scale about the centre, then shift", [](CPath& p) { p.Scale(2, 1), p.Shift(1, 1); },
         {{0, 1, 1}, {2, 1, 2}, {4, 1, 3}, {6, 1, 4}, {8, 1, 5}}, 0, 4},
    };
    for (const Case& c : cases) {
        CPath p = Make(five);
        c.edit(p);
        ASSERT_EQ(p.GetPointCount(), int(c.expect.size())) << c.what;
        for (size_t i = 0; i < c.expect.size(); ++i) {
            // Rotation goes through sine and cosine, so positions get a tolerance.
            EXPECT_NEAR(p.GetPoint(int(i)).x, c.expect[i].x, 1e-5) << c.what << " " << i;
            EXPECT_NEAR(p.GetPoint(int(i)).y, c.expect[i].y, 1e-5) << c.what << " " << i;
            EXPECT_FLOAT_EQ(p.GetPoint(int(i)).speed, c.expect[i].speed) << c.what << " " << i;
        }
        EXPECT_EQ(p.GetKind(), c.kind) << c.what;
        EXPECT_EQ(p.GetPrecision(), c.precision) << c.what;
    }
    // A bad point index gives (0, 0) with speed 1.
    CPath p = Make(five);
    EXPECT_FLOAT_EQ(p.GetPoint(9).speed, 1);
    // Clear keeps kind, closed and precision.
    CPath smooth = Make(kCorner, 1, true, 6);
    smooth.Clear();
    EXPECT_EQ(smooth.GetPointCount(), 0);
    EXPECT_EQ(smooth.GetLength(), 0);
    EXPECT_EQ(smooth.GetKind(), 1);
    EXPECT_TRUE(smooth.GetClosed());
    EXPECT_EQ(smooth.GetPrecision(), 6);
    // An edit after a query is seen by the next query.
    CPath grow = Make(kCorner);
    // The length is asked for first so that a polyline exists before the edit; the added leg from
    // (100, 100) to (0, 100) brings 100 more.
    EXPECT_FLOAT_EQ(grow.GetLength(), 200);
    grow.AddPoint(0, 100, 100);
    EXPECT_FLOAT_EQ(grow.GetLength(), 300);
}

TEST(PathClass, StreamRecordRoundTripsAndRefusesOthers) {
    CPath p = Make(kCorner, 1, false, 3);
    CStream s;
    p.WriteStream(&s);
    s.SetPosition(0);
    CPath q;
    ASSERT_TRUE(q.ReadStream(&s));
    EXPECT_EQ(q.GetKind(), 1);
    EXPECT_FALSE(q.GetClosed());
    EXPECT_EQ(q.GetPrecision(), 3);
    EXPECT_EQ(q.GetPointCount(), 3);
    EXPECT_FLOAT_EQ(q.GetLength(), p.GetLength());

    CStream wrong;
    wrong.WriteInt(529);
    wrong.SetPosition(0);
    EXPECT_FALSE(q.ReadStream(&wrong));
    // A point count beyond the stream reads nothing.
    CStream hostile;
    // The last word claims 100000000 points with no data behind it. The refusal must come before
    // the path is changed, which the three points left from the good read show.
    for (int32_t v : {530, 0, 0, 4, 100000000}) hostile.WriteInt(v);
    hostile.SetPosition(0);
    EXPECT_FALSE(q.ReadStream(&hostile));
    EXPECT_EQ(q.GetPointCount(), 3);
}

// ---- the table --------------------------------------------------------------------------------

class PathTable : public ::testing::Test {
protected:
    // The table and the last error text are global, so both are emptied for the next test.
    void TearDown() override {
        Path_Clear();
        Code_Error_SetLast("");
    }
    // Loads a PATH chunk built from the paths; false when the load refuses it.
    bool Load(const std::vector<tavw::PathInfo>& paths, std::function<void(std::vector<uint8_t>&, uint64_t)> spoil = {}) {
        tavw::GameWriter w;
        w.Section<tavw::PathSection>().paths = paths;
        std::string err;
        if (!w.Build(&bytes_, &err)) {
            ADD_FAILURE() << err;
            return false;
        }
        const uint64_t at = uint64_t(w.ChunkDataOffset("PATH"));
        // The callback gets the whole file and the offset where the chunk's data starts. It runs
        // after the build, so it changes the finished bytes and not what the writer is given.
        if (spoil) spoil(bytes_, at);
        FileView f(bytes_.data(), bytes_.size());
        return Path_Load(f.Window(at, uint64_t(w.ChunkLength("PATH"))));
    }
    static tavw::PathInfo Info(const char* name, int kind, bool closed, std::vector<tavw::PathPointInfo> pts) {
        tavw::PathInfo p;
        p.name = name;
        p.kind = kind;
        p.closed = closed;
        p.points = pts;
        return p;
    }
    // The file is kept in the fixture, so the buffer outlives Load for as long as a test uses the
    // table.
    std::vector<uint8_t> bytes_;
};

TEST_F(PathTable, LoadsEmptySlotsAndBothKinds) {
    // An absent entry still takes its index, so the path after it stays at 2, and its slot reports
    // the undefined name.
    tavw::PathInfo gap;
    gap.present = false;
    ASSERT_TRUE(Load({Info("pthLine", 0, false, {{0, 0, 100}, {100, 0, 50}}), gap,
                      Info("pthRound", 1, true, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}})}));
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_TRUE(Path_Exists(0));
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_STREQ(Path_GetName(2), "pthRound");
    EXPECT_FLOAT_EQ(Path_Get(0)->GetLength(), 100);
    EXPECT_FLOAT_EQ(Path_Get(0)->GetPoint(1).speed, 50);
    EXPECT_EQ(Path_Get(2)->GetKind(), 1);
    EXPECT_TRUE(Path_Get(2)->GetClosed());
    EXPECT_EQ(Path_FindByName("pthRound"), 2);
    EXPECT_EQ(Path_FindByName("PTHROUND"), -1);  // exact case only
}

TEST_F(PathTable, HostileRecordsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(tavw::PathInfo&)> info;
        std::function<void(std::vector<uint8_t>&, uint64_t)> spoil;
    };
    auto put = [](std::vector<uint8_t>& b, uint64_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    // The record has two points of 12 bytes. A claimed 3 runs past the chunk, and 12 * 0x20000000
    // = 0x180000000 keeps only 0x80000000 in 32 bits, so the size has to be worked out wider than
    // that. The chunk starts with the count of entries, followed by their offsets.
    const Case cases[] = {
        {"point count past the chunk", [](tavw::PathInfo& p) { p.pointCountWord = 3; }, {}},
        {"negative point count", [](tavw::PathInfo& p) { p.pointCountWord = -1; }, {}},
        {"12 x count overflows 32 bits", [](tavw::PathInfo& p) { p.pointCountWord = 0x20000000; }, {}},
        {"list longer than the chunk", {}, [put](std::vector<uint8_t>& b, uint64_t at) { put(b, at, 1000000); }},
        {"record offset outside the chunk", {}, [put](std::vector<uint8_t>& b, uint64_t at) { put(b, at + 4, 0x7FFFFFF0); }},
        {"name outside the file", {}, [put](std::vector<uint8_t>& b, uint64_t at) {
             // The entry's offset counts from the start of the file, not of the chunk, and the
             // record begins with the offset of its name.
             uint32_t rec;
             std::memcpy(&rec, &b[at + 4], 4);
             put(b, rec, 0xFFFFFFF0);
         }},
    };
    for (const Case& c : cases) {
        tavw::PathInfo p = Info("pth", 0, false, {{1, 2, 3}, {4, 5, 6}});
        if (c.info) c.info(p);
        EXPECT_FALSE(Load({p}, c.spoil)) << c.what;
    }
}

TEST_F(PathTable, AddDeleteDuplicateAndAssign) {
    ASSERT_TRUE(Load({Info("a", 0, false, {{0, 0, 100}, {10, 0, 100}}), Info("b", 0, false, {}), Info("c", 1, false, {})}));
    EXPECT_EQ(Path_Add(), 3);
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
    const CPath* fresh = Path_Get(3);
    EXPECT_EQ(fresh->GetKind(), 0);
    EXPECT_TRUE(fresh->GetClosed());
    EXPECT_EQ(fresh->GetPrecision(), 4);
    EXPECT_EQ(fresh->GetPointCount(), 0);

    EXPECT_TRUE(Path_Delete(1));
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_FALSE(Path_Delete(1));
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_EQ(Path_Add(), 4);  // the freed slot is not reused
    // A failed duplicate takes no slot, which is why the next one gets 5.
    EXPECT_EQ(Path_Duplicate(1), -1);
    EXPECT_EQ(Path_Duplicate(0), 5);
    EXPECT_STREQ(Path_GetName(5), "__newpath5");
    EXPECT_FLOAT_EQ(Path_Get(5)->GetLength(), 10);

    Code_Error_SetQuiet(true);
    // The errors' dialog would wait for a person: nobody answers it here.
    setenv("TAV_NO_DIALOGS", "1", 1);
    // The destination comes first. Assigning a path to itself is an error that leaves it as it
    // was, kind 1 included.
    EXPECT_FALSE(Path_Assign(2, 2));
    EXPECT_NE(std::string(Code_Error_Last()).find("ERROR: Can not assign a path to itself!"), std::string::npos);
    EXPECT_EQ(Path_Get(2)->GetKind(), 1);
    EXPECT_FALSE(Path_Assign(9, 0));
    EXPECT_FALSE(Path_Assign(0, 1));  // the source is free
    EXPECT_TRUE(Path_Assign(1, 0));   // into a freed slot: made again
    EXPECT_FLOAT_EQ(Path_Get(1)->GetLength(), 10);
    // The environment and the quiet flag outlive the test, so both are put back.
    unsetenv("TAV_NO_DIALOGS");
    Code_Error_SetQuiet(false);
}

TEST_F(PathTable, SavedSectionReadsBothVersionsAndRefusesHostileCounts) {
    CPath p = Make(kCorner);
    // Version 420 holds the slots in the open: a count, then for each slot a flag and, when it is
    // set, the name and the path record. Slot 0 is free here, so the path lands at 1.
    CStream inline420;
    inline420.WriteInt(420);
    inline420.WriteInt(2);
    inline420.WriteBool(false);
    inline420.WriteBool(true);
    inline420.WriteString("saved");
    p.WriteStream(&inline420);
    inline420.SetPosition(0);
    ASSERT_TRUE(Path_LoadGame(&inline420));
    EXPECT_EQ(Path_Count(), 2);
    EXPECT_FALSE(Path_Exists(0));
    EXPECT_EQ(Path_FindByName("saved"), 1);
    EXPECT_FLOAT_EQ(Path_Get(1)->GetLength(), 200);

    // Version 800 keeps version and count in the open and packs the slot into a compressed block.
    // Finding the path at 0 shows that loading replaces the table instead of adding to it.
    CStream compressed, slot;
    slot.WriteBool(true);
    slot.WriteString("packed");
    p.WriteStream(&slot);
    compressed.WriteInt(800);
    compressed.WriteInt(1);
    compressed.WriteCompressed(&slot);
    compressed.SetPosition(0);
    ASSERT_TRUE(Path_LoadGame(&compressed));
    EXPECT_EQ(Path_FindByName("packed"), 0);

    // The rows are an unknown version, a count that times 4 wraps to 0 in 32 bits, a negative
    // count, and one announced slot whose data ends before a path record.
    for (std::vector<int32_t> words : std::vector<std::vector<int32_t>>{{421, 0}, {420, 0x40000000}, {420, -1}, {420, 1, 1, 0}}) {
        CStream bad;
        for (int32_t v : words) bad.WriteInt(v);
        bad.SetPosition(0);
        EXPECT_FALSE(Path_LoadGame(&bad)) << words[0] << " " << words[1];
    }
}

}  // namespace
