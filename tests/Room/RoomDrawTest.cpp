// Room drawing: rooms from the writer with texture pages, backgrounds, tiles, objects and
// views, drawn through the whole drawing layer and read back; the depth merge and the view
// following through recorders.
#include <cmath>
#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Code/Code_Function.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Graphics/GraphicsFixture.h"
#include "support/ObjectRoomFixture.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

using namespace fixture;

namespace {

// Written as 0xRRGGBB, the form Px is compared with. Grey and magenta read the same with red and
// blue swapped, so they can also be given as the room colour and the window colour whatever
// channel order those take.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0x404040, kMagenta = 0xFF00FF;

// Page entries of the 16 x 16 page: the four 8 x 8 quarters, then the whole page.
enum { kEntryRed, kEntryGreen, kEntryBlue, kEntryWhite, kEntryPage };
// Backgrounds: the whole page (tiles come from it), plain blue, plain green.
enum { kBgPage, kBgBlue, kBgGreen };
// Sprites: red and white 8 x 8.
enum { kSprRed, kSprWhite };

// Crop and full size equal the source size, so the entry has no trimmed border and a sprite pixel
// (x, y) is page pixel (e.x + x, e.y + y).
tavw::PageItem Entry(int16_t x, int16_t y, int16_t w, int16_t h) {
    tavw::PageItem e;
    e.x = x;
    e.y = y;
    e.width = e.cropWidth = e.fullWidth = w;
    e.height = e.cropHeight = e.fullHeight = h;
    return e;
}

// An 8 x 8 piece of the quarters page, so left and top pick its colour: (0, 0) red, (8, 0) green,
// (0, 8) blue, (8, 8) white.
tavw::RoomTileDesc Tile(int32_t x, int32_t y, int32_t left, int32_t top, int32_t depth, int32_t id) {
    tavw::RoomTileDesc t;
    t.x = x;
    t.y = y;
    t.background = kBgPage;
    t.left = left;
    t.top = top;
    t.width = t.height = 8;
    t.depth = depth;
    t.id = id;
    return t;
}

// The object number is the position in the list given to Play. The id is fixed by the test so that
// Instance_Find can fetch the live instance afterwards.
tavw::RoomInstanceDesc Placed(int32_t x, int32_t y, int32_t object, int32_t id) {
    tavw::RoomInstanceDesc i;
    i.x = x;
    i.y = y;
    i.object = object;
    i.id = id;
    return i;
}

// Tiling is switched off so that a layer covers just the 8 x 8 pixels at (x, y) and the room
// colour stays visible beside it.
tavw::RoomBackgroundDesc Layer(int32_t index, int32_t x, int32_t y, bool foreground) {
    tavw::RoomBackgroundDesc b;
    b.visible = 1;
    b.foreground = foreground ? 1 : 0;
    b.index = index;
    b.x = x;
    b.y = y;
    b.htiled = b.vtiled = 0;
    return b;
}

// Event type 8 number 0 is the draw event and number 64 the GUI one. An entry of -1 adds no event;
// an object without a draw event has its sprite drawn for it, which the pixel tests rely on.
tavw::ObjectDesc Object(const std::string& name, int32_t sprite, int32_t depth, int32_t drawEntry = -1,
                        int32_t guiEntry = -1) {
    tavw::ObjectDesc o;
    o.name = name;
    o.sprite = sprite;
    o.depth = depth;
    for (auto [number, entry] : {std::pair{0, drawEntry}, std::pair{64, guiEntry}}) {
        if (entry < 0) continue;
        tavw::ObjectEventDesc e;
        e.type = 8;
        e.number = number;
        e.codeEntry = entry;
        o.events.push_back(e);
    }
    return o;
}

// The recorders are lambdas without captures, so the list they write to has to be reachable
// without one. SetUp empties it, as it outlives a single test.
std::vector<std::string>& Order() {
    static std::vector<std::string> order;
    return order;
}

// Each test describes a room, hands it to Play, changes the live copy in run_ if it needs to,
// calls DrawFrame and then reads screen pixels or the recorded order.
class RoomDrawTest : public GraphicsTest {
protected:
    void SetUp() override {
        ResetAll();
        Code_SetBytecodeMode(true);
        Open(64, 48);
        BuiltinImages_SetTable();
        // Without interpolation a scaled 8 x 8 quarter keeps hard edges, so a probe one pixel
        // inside or outside an edge reads a pure colour.
        GR_Texture_Set_Interpolation(false);
        Sprite_Clear();
        Background_Clear();
        g_SpriteDrawState = SpriteDrawState{};
        Order().clear();
    }
    void TearDown() override {
        // The current room is run_, so it is unset before the delete; otherwise the global would
        // point at freed memory.
        Room_SetCurrent(nullptr);
        delete run_;
        run_ = nullptr;
        // A test may have replaced DrawPartTPE by a recorder; left in place, it would keep later
        // tests from drawing tiles.
        SpriteGraphics::ResetHooks();
        ResetAll();
        Object_FreeAll();
        InstanceTable_DeleteAll();
        Background_FreeAll();
        Sprite_FreeAll();
        GraphicsTest::TearDown();
    }

    // A bytecode game with the quarters page, the sprites and backgrounds above, the objects
    // and the room; the room's runtime copy becomes the current room.
    void Play(std::vector<tavw::ObjectDesc> objects, const tavw::RoomDesc& room) {
        // The sections are filled in the order of the enums above, because a page entry, sprite or
        // background is known by its position alone.
        tavw::GameWriter w;
        w.General().version = 8;
        // Code is bound by entry number here, matching the bytecode flag given to Object_Load and
        // Room_Load below.
        w.ForceChunk("CODE");
        std::vector<uint32_t> px(256);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px[size_t(y * 16 + x)] = y < 8 ? (x < 8 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 8 ? 0xFF0000FFu : 0xFFFFFFFFu);
        // Pixels are ARGB with full alpha: rows 0 to 7 hold red then green, rows 8 to 15 blue then
        // white.
        w.Section<tavw::TexturePagesSection>().pages = {tavw::MakePng(16, 16, px.data())};
        auto& pages = w.Section<tavw::TexturePageItemsSection>();
        for (tavw::PageItem e : {Entry(0, 0, 8, 8), Entry(8, 0, 8, 8), Entry(0, 8, 8, 8), Entry(8, 8, 8, 8), Entry(0, 0, 16, 16)})
            pages.Add(e);
        tavw::SpriteInfo red;
        red.name = "spr_red";
        red.width = red.height = 8;
        red.frames = {kEntryRed};
        tavw::SpriteInfo white = red;
        white.name = "spr_white";
        white.frames = {kEntryWhite};
        w.Section<tavw::SpriteSection>().sprites = {red, white};
        tavw::BackgroundInfo page, blue, green;
        page.name = "bg_page";
        page.entry = kEntryPage;
        blue.name = "bg_blue";
        blue.entry = kEntryBlue;
        green.name = "bg_green";
        green.entry = kEntryGreen;
        w.Section<tavw::BackgroundSection>().backgrounds = {page, blue, green};
        auto& os = w.Section<tavw::ObjectSection>();
        for (auto& o : objects) os.Add(o);
        w.Section<tavw::RoomSection>().Add(room);
        Built b = Build(w);
        FileView whole = b.Whole();
        // The ASSERT macros return from the function they stand in, which is why Play and
        // DrawFrame return void.
        ASSERT_TRUE(GR_TXTR_Load(whole, uint64_t(w.ChunkDataOffset("TXTR")), uint64_t(w.ChunkLength("TXTR"))));
        ASSERT_TRUE(Sprite_Load(b.Chunk("SPRT")));
        ASSERT_TRUE(Background_Load(b.Chunk("BGND")));
        ASSERT_TRUE(GR_TPAG_Load(whole, uint64_t(w.ChunkDataOffset("TPAG")), uint64_t(w.ChunkLength("TPAG"))));
        // Runs once the pages, their entries, the sprites and the backgrounds have been read,
        // since it ties them together.
        ASSERT_TRUE(Resources_Finish_Texture_Pages());
        ASSERT_TRUE(Object_Load(b.Chunk("OBJT"), 8, true));
        Object_LinkParents();
        ASSERT_TRUE(Room_Load(b.Chunk("ROOM"), 8, true));
        // Tests draw and alter this copy, so the loaded room stays as the file described it. The
        // flag true builds instances and tiles from the stored records.
        run_ = new CRoom();
        run_->CopyFrom(Room_Get(0), true);
        Room_SetCurrent(run_);
    }

    // The frame is finished before anything is probed; Room_Draw needs a started frame around it.
    void DrawFrame() {
        ASSERT_TRUE(GR_D3D_Start_Frame());
        Room_Draw();
        ASSERT_TRUE(GR_D3D_Finish_Frame(true));
    }

    struct Probe {
        int x, y;
        uint32_t want;
        const char* what;
    };
    // Uses EXPECT, so one wrong pixel does not hide the others of the same picture.
    void Expect(const std::vector<Probe>& probes) {
        for (const Probe& p : probes) EXPECT_EQ(Px(p.x, p.y), p.want) << p.what << " at " << p.x << "," << p.y;
    }

    CRoom* run_ = nullptr;
};

// Room and screen are both 64 x 48, so room coordinates are pixel coordinates. The order checked
// is room colour, background layers, tiles and instances from high depth to low, then foreground
// layers.
TEST_F(RoomDrawTest, RoomWithoutViewsDrawsColourLayersTilesAndInstancesByDepth) {
    tavw::RoomDesc r;
    r.name = "rm";
    r.width = 64;
    r.height = 48;
    r.colour = int32_t(kGrey);
    r.backgrounds[0] = Layer(kBgBlue, 0, 0, false);
    r.backgrounds[1] = Layer(kBgGreen, 56, 40, true);
    r.backgrounds[2] = Layer(7, 30, 30, false);  // names no background: skipped
    r.tiles = {Tile(16, 0, 8, 0, 100, 1),        // green, under the instance
               Tile(24, 8, 8, 8, 0, 2),          // white, same depth as the instance: over it
               Tile(0, 40, 0, 8, 10, 3),         // blue, stretched twice as wide
               Tile(32, 0, 0, 0, 10, 4)};        // red, made invisible below
    // Twice 8 pixels makes the blue tile cover x 0 to 15, hence the probes at 15 and 16.
    r.tiles[2].xscale = 2.0f;
    // The instance at (52, 36) has depth -1000 and overlaps the foreground layer at (56, 40). At
    // (53, 37) it shows, at (57, 41) the layer covers it even so.
    r.instances = {Placed(20, 4, 0, 100001), Placed(52, 36, 1, 100002), Placed(40, 20, 2, 100003),
                   Placed(40, 30, 0, 100004)};
    Play({Object("red", kSprRed, 0), Object("front", kSprRed, -1000), Object("white", kSprWhite, 0)}, r);
    // These flags belong to live instances and tiles, so they can be set only after Play has built
    // them.
    Instance_Find(100003)->visible = 0;
    Instance_Find(100004)->marked_for_destruction = 1;
    // FindTileById answers an index into tiles.items, not a pointer.
    run_->tiles.items[run_->FindTileById(4)].visible = 0;
    DrawFrame();
    Expect({{3, 3, kBlue, "background layer"},
            {10, 3, kGrey, "room colour"},
            {17, 1, kGreen, "deep tile"},
            {21, 5, kRed, "instance over the deeper tile"},
            {25, 9, kWhite, "tile of equal depth over the instance"},
            {21, 9, kRed, "instance"},
            {15, 44, kBlue, "stretched tile"},
            {16, 44, kGrey, "past the stretched tile"},
            {34, 2, kGrey, "invisible tile"},
            {44, 24, kGrey, "invisible instance"},
            {42, 32, kGrey, "instance marked for destruction"},
            {53, 37, kRed, "instance in front"},
            {57, 41, kGreen, "foreground over every instance"}});
}

// A 128 x 96 room on a 64 x 48 screen is halved: the instance at (64, 48) lands at (32, 24) and
// its 8 pixels become 4, so it ends at (35, 27).
TEST_F(RoomDrawTest, RoomWithoutViewsIsShownWholeOnTheScreen) {
    tavw::RoomDesc r;
    r.name = "rm";
    r.width = 128;
    r.height = 96;
    r.colour = int32_t(kGrey);
    r.instances = {Placed(64, 48, 0, 100001)};
    Play({Object("red", kSprRed, 0)}, r);
    DrawFrame();
    Expect({{33, 25, kRed, "instance at (64, 48) of a room twice the screen"},
            {35, 27, kRed, "its far corner at half size"},
            {36, 28, kGrey, "past its half size"},
            {31, 23, kGrey, "before it"}});
}

// The ports together span 32 x 24, so the 64 x 48 screen doubles them. View 1 has its port at (16,
// 12), on screen (32, 24), and the instance at (80, 60) lands at 80 - 64 + 32 = 48 and 60 - 48 +
// 24 = 36.
TEST_F(RoomDrawTest, ViewsDrawIntoTheirPortsScaledToTheScreenOverTheWindowColour) {
    tavw::RoomDesc r;
    r.name = "rm";
    r.width = 128;
    r.height = 96;
    r.colour = int32_t(kGrey);
    r.viewsEnabled = true;
    r.backgrounds[0] = Layer(kBgBlue, 0, 0, false);
    r.backgrounds[1] = Layer(kBgBlue, 64, 48, false);
    // Ports of half the view size whose union is half the screen: both scale back to 1:1.
    r.views[0] = {1, 0, 0, 32, 24, 0, 0, 16, 12, 32, 32, -1, -1, -1};
    // The fields are visible, the view rectangle, the port rectangle, the two borders, the two
    // speeds and the followed object, where -1 is none.
    r.views[1] = {1, 64, 48, 32, 24, 16, 12, 16, 12, 32, 32, -1, -1, -1};
    r.tiles = {Tile(12, 4, 8, 0, 0, 1)};
    r.instances = {Placed(80, 60, 0, 100001)};
    Play({Object("red", kSprRed, 0)}, r);
    GR_Window_Set_Color(kMagenta);
    // A view of the last frame that is not drawn now leaves the view map.
    GR_View_Map_Set(5, 0, 0, 10, 10, 0, 0, 10, 10, 0, 1);
    DrawFrame();
    // The window colour is global state, so it is put back before the checks.
    GR_Window_Set_Color(0);
    EXPECT_FLOAT_EQ(Room_GetPortScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(Room_GetPortScaleY(), 2.0f);
    // Two, not three: the slot 5 set by hand above has to be gone.
    EXPECT_EQ(GR_View_Map_Active_Count(), 2);
    EXPECT_TRUE(GR_View_Map_Get(0)->active && GR_View_Map_Get(1)->active);
    // The map keeps the port as the room gives it, 16, and not the 32 it has on the screen after
    // scaling.
    EXPECT_EQ(GR_View_Map_Get(1)->portX, 16.0f);
    EXPECT_EQ(GR_View_Map_Get(1)->viewW, 32.0f);
    // The current view goes back to 0 once the last view is drawn, though view 1 was drawn last.
    EXPECT_EQ(Room_GetViewCurrent(), 0);
    Expect({{1, 1, kBlue, "view 0: layer at the room's origin"},
            {13, 5, kGreen, "view 0: tile"},
            {20, 20, kGrey, "view 0: room colour"},
            {40, 10, kMagenta, "outside every port"},
            {10, 30, kMagenta, "outside every port"},
            {33, 25, kBlue, "view 1: layer at (64, 48)"},
            {49, 37, kRed, "view 1: instance at (80, 60)"},
            {60, 45, kGrey, "view 1: room colour"}});
}

// View 0 fills the screen and view 1 shows the same corner of the room, so one instance at (4, 4)
// can be looked for both on the screen and in the surface.
TEST_F(RoomDrawTest, ViewsWithSurfacesPushOnlyTargetsTheyCanUse) {
    tavw::RoomDesc r;
    r.name = "rm";
    r.width = 64;
    r.height = 48;
    r.colour = int32_t(kGrey);
    r.viewsEnabled = true;
    r.views[0] = {1, 0, 0, 64, 48, 0, 0, 64, 48, 32, 32, -1, -1, -1};
    r.views[1] = {1, 0, 0, 16, 16, 0, 0, 16, 16, 32, 32, -1, -1, -1};
    r.instances = {Placed(4, 4, 0, 100001)};
    Play({Object("red", kSprRed, 0)}, r);
    const int32_t id = GR_Surface_Create(16, 16);
    ASSERT_GE(id, 0);
    Texture* surface = GR_Surface_Get_D3D(id);
    ASSERT_NE(surface, nullptr);

    // A view into an existing surface draws there and leaves the screen target in place.
    run_->views[1]->surface_id = id;
    DrawFrame();
    // A depth of 0 shows that the target pushed for view 1 was popped again.
    EXPECT_EQ(Graphics::RenderTargetDepth(), 0);
    // The pixels come back in a newly allocated block, which the test frees with MEM_FREE. The
    // masks below drop the alpha byte.
    uint32_t* px = Graphics::ReadTexture(surface, 0, 0, 16, 16);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[5 * 16 + 5] & 0xFFFFFFu, 0xFF0000u);  // red instance (ARGB)
    EXPECT_EQ(px[1 * 16 + 1] & 0xFFFFFFu, 0x404040u);  // room colour
    MEM_FREE(px);
    // View 0 has no surface, so it still reaches the screen.
    EXPECT_EQ(Px(5, 5), kRed);

    // A missing surface, and the surface game code already draws into, push nothing, so the
    // target game code pushed is still there after the room is drawn.
    for (int32_t view : {id + 9, id}) {
        // First an id that names no surface, then the one that is the target already.
        run_->views[1]->surface_id = view;
        ASSERT_TRUE(GR_D3D_Start_Frame());
        ASSERT_TRUE(GR_Surface_Set_Target(id));
        // Taken after game code's own push, so the check after Room_Draw notices both a leftover
        // push and a pop too many.
        const int32_t depth = Graphics::RenderTargetDepth();
        Room_Draw();
        EXPECT_EQ(Graphics::RenderTargetDepth(), depth) << "surface " << view;
        EXPECT_TRUE(GR_Surface_Reset_Target());
        ASSERT_TRUE(GR_D3D_Finish_Frame(true));
    }
    GR_Surface_Free(id);
}

// No pixels are read here. Hooks note each draw event, GUI event and tile, and the order of the
// notes is the result.
TEST_F(RoomDrawTest, DepthMergeOrdersTilesAndInstancesWithTheirTieBreaks) {
    tavw::RoomDesc r;
    r.name = "rm";
    r.width = 64;
    r.height = 48;
    // Tiles: depth 50 at x 50, depth 0 at x 0, and at depth -50 one wholly left of the room
    // (never drawn) and one touching its left edge.
    r.tiles = {Tile(50, 0, 0, 0, 50, 1), Tile(0, 0, 0, 0, 0, 2), Tile(-20, 0, 0, 0, -50, 3), Tile(-8, 0, 0, 0, -50, 4)};
    r.instances = {Placed(0, 0, 0, 100001), Placed(0, 0, 1, 100002), Placed(0, 0, 2, 100003), Placed(0, 0, 0, 100004),
                   Placed(0, 0, 0, 100005)};
    // Objects d0 and dm10 also draw on the GUI layer.
    Play({Object("d0", -1, 0, 1, 2), Object("d100", -1, 100, 1), Object("dm10", -1, -10, 1, 2)}, r);
    // Neither of these two may appear in the list, with a draw event or with a GUI event.
    Instance_Find(100004)->visible = 0;
    Instance_Find(100005)->marked_for_destruction = 1;
    RunAction() = [](const Ran& ran) {
        EXPECT_EQ(ran.self, ran.other);
        Order().push_back((ran.eventNumber == 64 ? "G" : "I") + std::to_string(ran.self->id));
    };
    SpriteGraphics::DrawPartTPE = [](TexturePageEntry*, float, float, float, float, float x, float, float, float,
                                     float, int32_t, float) { Order().push_back("T" + std::to_string(int(x))); };
    // Particle systems among them are drawn by the particle module itself; its picture tests
    // read their place back from the screen.
    DrawFrame();
    // By depth: 100, 50, 0, 0, -10, -50. At depth 0 the instance comes before the tile. The tile
    // at -8 ends exactly at the room's edge and is still drawn, while the one at -20 ends at -12
    // and is not. GUI events follow after the whole room.
    EXPECT_EQ(Order(), (std::vector<std::string>{"I100002", "T50", "I100001", "T0", "I100003", "T-8", "G100001",
                                                 "G100003"}));
}

// The GUI layer is drawn over the whole screen in the size display_set_gui_size gave it, and in
// the screen's size until then.
TEST_F(RoomDrawTest, GuiLayerTakesTheSizeGameCodeGaveIt) {
    // The object has a GUI event and no sprite, so any red pixel comes from the hook below.
    tavw::RoomDesc r;
    r.name = "rm";
    r.width = 64;
    r.height = 48;
    r.colour = int32_t(kGrey);
    r.instances = {Placed(0, 0, 0, 100001)};
    Play({Object("gui", -1, 0, -1, 1)}, r);
    RunAction() = [](const Ran& ran) {
        if (ran.eventNumber == 64) Sprite_Get(kSprRed)->Draw(0, 32, 24);
    };
    DrawFrame();
    Expect({{33, 25, kRed, "at (32, 24) of a GUI of the screen's size"}, {40, 25, kGrey, "past its 8 pixels"}});

    int32_t index = -1;
    // The builtin functions are registered only if an earlier test has not done so already.
    if (!Code_Function_Find("display_set_gui_size", &index)) InitZunoFunctions();
    ASSERT_TRUE(Code_Function_Find("display_set_gui_size", &index));
    // Calls the builtin as a script would, with two real arguments, but without a self or other
    // instance.
    auto setGuiSize = [index](double w, double h) {
        BuiltinRoutine routine = Code_Function_Get(index)->routine;
        ScriptValue args[2] = {{VALUE_REAL, 0, nullptr, w}, {VALUE_REAL, 0, nullptr, h}};
        ScriptValue result{};
        routine(&result, nullptr, nullptr, 2, args);
    };
    // A 128 x 96 GUI on the 64 x 48 screen is halved: (32, 24) moves to (16, 12) and 8 pixels
    // become 4, so x 20 is past the sprite.
    setGuiSize(128, 96);
    DrawFrame();
    // The GUI size outlives the frame, so it is put back before the probes, which read what has
    // been drawn already.
    setGuiSize(-1, -1);
    Expect({{17, 13, kRed, "at (32, 24) of a GUI twice the screen"},
            {20, 13, kGrey, "past its half size"},
            {33, 25, kGrey, "where the screen-sized GUI drew it"}});
}

// View following: one view of the room follows object 0's instance.
struct FollowCase {
    const char* what;
    // An hspeed of -1 sets no limit; otherwise it is the furthest the view moves in one update. x
    // is where the followed instance stands.
    int32_t roomWidth, wview, xview, hborder, hspeed, x;
    // The view's object field takes either an object number or an instance id; this picks the id.
    bool byId;
    int32_t want;
};

class RoomViewFollowTest : public Tables, public ::testing::WithParamInterface<FollowCase> {};

// Past the right border the view moves to 700 + 32 - 640 = 92, past the left one to 100 - 32 = 68.
// The room limits come last: 10 - 32 is raised to 0, and a 640 wide view in a 500 wide room ends
// at 500 - 640 = -140.
TEST_P(RoomViewFollowTest, ViewMovesToKeepTheInstanceInsideItsBorder) {
    const FollowCase& c = GetParam();
    ASSERT_TRUE(LoadObjects({Obj("target")}, 8, true));
    CRoom room;
    room.width = c.roomWidth;
    room.height = 1000;
    room.views_enabled = 1;
    // At y 300 the instance is well inside a 480 high view, so yview has no reason to move.
    CInstance* inst = room.CreateInstance(float(c.x), 300.0f, 0);
    ASSERT_NE(inst, nullptr);
    RoomView* v = room.views[0];
    v->visible = 1;
    v->wview = c.wview;
    v->hview = 480;
    v->xview = c.xview;
    v->yview = 0;
    v->hborder = c.hborder;
    v->hspeed = c.hspeed;
    v->object = c.byId ? inst->id : 0;
    Room_SetCurrent(&room);
    Room_UpdateViews();
    EXPECT_EQ(v->xview, c.want) << c.what;
    EXPECT_EQ(v->yview, 0) << c.what;
    // The room lives on the stack, so it must stop being the current room before it goes out of
    // scope.
    Room_SetCurrent(nullptr);
    room.DeleteActiveInstances();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomViewFollowTest,
    ::testing::Values(FollowCase{"past the right border", 1000, 640, 0, 32, -1, 700, false, 92},
                      FollowCase{"limited by the speed", 1000, 640, 0, 32, 10, 700, false, 10},
                      FollowCase{"followed by instance id", 1000, 640, 0, 32, -1, 700, true, 92},
                      FollowCase{"past the left border", 1000, 640, 200, 32, -1, 100, false, 68},
                      FollowCase{"inside the borders", 1000, 640, 50, 32, -1, 300, false, 50},
                      FollowCase{"borders of half the view centre it", 1000, 40, 0, 20, -1, 100, false, 80},
                      FollowCase{"clamped at the room's left", 1000, 640, 100, 32, -1, 10, false, 0},
                      FollowCase{"wider than the room", 500, 640, 0, 32, -1, 100, false, -140}));

// The port scale is the screen size over the span of the visible ports, so a span of zero needs an
// answer of its own, which is 1.
TEST_F(Tables, RoomWithViewsOnAndNoneVisibleKeepsAPortScaleOfOne) {
    CRoom room;
    room.views_enabled = 1;
    room.views[0]->visible = 1;
    room.views[0]->wport = 0;  // a visible port of no size scales nothing either
    Room_SetCurrent(&room);
    // The first pass has one visible view with a port of no width, the second has no visible view
    // at all.
    for (int pass = 0; pass < 2; ++pass) {
        Room_UpdateViews();
        EXPECT_FLOAT_EQ(Room_GetPortScaleX(), 1.0f);
        EXPECT_FLOAT_EQ(Room_GetPortScaleY(), 1.0f);
        room.views[0]->visible = 0;
    }
    Room_SetCurrent(nullptr);
}

}  // namespace
