// Particles as a game shows them: a game made with the writer is played by the player on
// both executors, and the screen it draws is read back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Run/Run_Steps.h"
#include "tests/Game/GameSupport.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace {

// Registers a sprite of 16 x 16 frames, where block number b takes the square at x = 16 * b of the
// texture page, so block 3 starts at x = 48. The return value is the sprite's place in the list,
// which makes the order of calls part of the result: the scene script names its two-frame sprite
// by the literal 3.
int32_t Sprite(game::Game& g, const std::string& name, std::vector<int> blocks) {
    tavw::SpriteInfo s;
    s.name = name;
    s.width = s.height = 16;
    s.right = s.bottom = 15;
    s.precise = false;
    for (int b : blocks) {
        tavw::PageItem e;
        e.x = int16_t(16 * b);
        e.width = e.height = e.cropWidth = e.cropHeight = e.fullWidth = e.fullHeight = 16;
        s.frames.push_back(g.w.Section<tavw::TexturePageItemsSection>().Add(e));
    }
    auto& list = g.w.Section<tavw::SpriteSection>().sprites;
    list.push_back(s);
    return int32_t(list.size() - 1);
}

// A sprite of -1 gives an object that draws no sprite of its own, as the controller and the drawer
// need. The index returned is the one the room's instance list refers to.
int32_t Obj(game::Game& g, const std::string& name, int32_t sprite, int32_t depth,
            std::vector<tavw::ObjectEventDesc> events = {}) {
    tavw::ObjectDesc o;
    o.name = name;
    o.sprite = sprite;
    o.depth = depth;
    o.events = std::move(events);
    return g.w.Section<tavw::ObjectSection>().Add(o);
}

// Sprite 3 has a red and a green frame. Everything is made in the controller's create event; the effects come first, so their
// systems are 0 (below) and 1 (above), and they are frozen where they were made.
const char* kScene = R"(
effect_create_below(ef_star, 215, 158, 0, c_red);
effect_create_above(ef_star, 260, 158, 0, c_red);
part_system_automatic_update(0, 0);
part_system_automatic_update(1, 0);

disk = part_type_create(); part_type_shape(disk, pt_shape_disk); part_type_size(disk, 0.5, 0.5, 0, 0);
part_type_scale(disk, 2, 1);
sq = part_type_create(); part_type_shape(sq, pt_shape_square); part_type_size(sq, 0.25, 0.25, 0, 0);
add = part_type_create(); part_type_shape(add, pt_shape_square); part_type_size(add, 0.25, 0.25, 0, 0);
part_type_blend(add, 1);
still = part_type_create(); part_type_sprite(still, 3, 0, 0, 0);
anim = part_type_create(); part_type_sprite(anim, 3, 1, 0, 0);
gone = part_type_create(); part_type_shape(gone, pt_shape_square); part_type_size(gone, 0.25, 0.25, 0, 0);
part_type_sprite(gone, 99, 0, 0, 0);

a = part_system_create();
part_particles_create(a, 60, 40, disk, 1);
part_particles_create_color(a, 150, 40, sq, c_red, 1); part_particles_create_color(a, 150, 40, sq, c_blue, 1);
newest_below = part_system_create(); part_system_draw_order(newest_below, 0);
part_particles_create_color(newest_below, 190, 40, sq, c_red, 1);
part_particles_create_color(newest_below, 190, 40, sq, c_blue, 1);
part_particles_create_color(a, 240, 40, add, 128, 2);
part_particles_create_color(a, 280, 40, sq, 128, 2);
part_particles_create(a, 40, 100, still, 1);
part_particles_create(a, 120, 108, gone, 1);
manual = part_system_create(); part_system_automatic_update(manual, 0);
part_particles_create(manual, 80, 100, anim, 1);
part_system_update(manual);

mid = part_system_create();
part_particles_create_color(mid, 48, 158, sq, c_lime, 1);
never = part_system_create(); part_system_depth(never, -100000000);
part_particles_create_color(never, 120, 158, sq, c_yellow, 1);
global.deep = part_system_create(); part_system_depth(global.deep, -100000000);
part_particles_create(global.deep, 160, 158, sq, 1);
)";

// The label is also the key under which the pixel is stored, so two spots must not share one.
struct Spot {
    const char* what;
    int x, y;
    uint32_t want;  // 0xRRGGBB
};
// Squares are 64 pixels at size 1, so size 0.25 covers 16: the lime one around (48, 158) spans x
// 40 to 56 and overlaps the instances at 30 and 50. Script colours hold red in the low byte, so
// 128 is 0x800000 here; two such particles add up to 256 and saturate at 0xFF0000, while normal
// blending leaves 0x800000.
const Spot kSpots[] = {
    // The disk of size 0.5 and scale (2, 1) spans 64 x 32 pixels around (60, 40).
    {"disk centre", 60, 40, 0xFFFFFF},
    {"disk left end", 30, 40, 0xFFFFFF},
    {"disk right end", 89, 40, 0xFFFFFF},
    {"disk top", 60, 26, 0xFFFFFF},
    {"disk bottom", 60, 53, 0xFFFFFF},
    {"left of disk", 25, 40, 0},
    {"right of disk", 95, 40, 0},
    {"above disk", 60, 21, 0},
    {"below disk", 60, 59, 0},
    {"oldest first: newest on top", 150, 40, 0x0000FF},
    {"newest below", 190, 40, 0xFF0000},
    {"additive", 240, 40, 0xFF0000},
    {"normal blending", 280, 40, 0x800000},
    {"sprite frame 0", 48, 108, 0xFF0000},
    {"sprite frame 1 after one update", 88, 108, 0x00FF00},
    {"missing sprite draws the shape", 120, 108, 0xFFFFFF},
    {"system over the deeper instance", 43, 158, 0x00FF00},
    {"instance over the system", 53, 158, 0x0000FF},
    {"depth -1e8 not drawn by the room", 120, 158, 0},
    {"depth -1e8 drawn by part_system_drawit", 160, 158, 0xFFFFFF},
    {"effect below the instance", 215, 158, 0xFFFFFF},
    {"effect above the instance", 260, 158, 0xFF0000},
};

TEST(ParticlePicture, ShapesOrderBlendingSpritesDepthAndEffectsOnBothExecutors) {
    game::TempDir dir;
    game::Game g;
    game::ColourBlocksPage(g);
    // These three must come first and take 0, 1 and 2, so that the sprite made next is the 3 of
    // the script.
    int32_t red = Sprite(g, "spr_red", {0}), blue = Sprite(g, "spr_blue", {2}), white = Sprite(g, "spr_white", {3});
    Sprite(g, "spr_two", {0, 1});
    int32_t controller = Obj(g, "controller", -1, 0, {game::Ev(0, 0, kScene), game::Ev(8, 0, "")});
    int32_t deeper = Obj(g, "deeper", red, 10), nearer = Obj(g, "nearer", blue, -10);
    int32_t drawer = Obj(g, "drawer", -1, 0, {game::Ev(8, 0, "part_system_drawit(global.deep)")});
    int32_t plain = Obj(g, "plain", white, 0);
    // The white instances cover x 207 to 222 and 252 to 267, so each effect centre lies on one of
    // them and the pixel tells which of the two was drawn last. Depth 10 puts the red instance
    // behind the lime particle and -10 puts the blue one in front.
    int32_t room = g.Room("r", {{0, 0, controller, ""}, {30, 150, deeper, ""}, {50, 150, nearer, ""},
                                {0, 0, drawer, ""}, {207, 150, plain, ""}, {252, 150, plain, ""}});
    // A black background is what the spots that want 0 compare against.
    g.w.Section<tavw::RoomSection>().rooms[size_t(room)]->colour = 0;
    const std::string file = g.Write(dir.path);
    for (const char* executor : {"", "-oldexec"}) {
        std::map<std::string, uint32_t> got;
        std::vector<std::string> options;
        if (*executor) options.push_back(executor);
        game::Played p = game::Play(file, options, [&](int frame) {
            // The pixels are read inside the callback, and clearing run_flag then ends the game. A
            // few updates do not disturb the scene: its particles stand still and live 100 steps
            // by default.
            if (frame == 3) {
                for (const Spot& s : kSpots) got[s.what] = GR_Screen_Get_Pixel(s.x, s.y);
                run_flag = 0;
            }
        }, 10);
        // A game that ended before frame 3 leaves the map empty, and this stops the test with the
        // player's trace before the lookups below would insert zeros for labels that were not
        // read.
        ASSERT_EQ(got.size(), std::size(kSpots)) << executor << p.trace;
        for (const Spot& s : kSpots) {
            uint32_t rgb = game::ScreenRgb(got[s.what]);
            EXPECT_TRUE(game::NearColour(rgb, s.want, 3)) << executor << " " << s.what << ": got " << std::hex << rgb << " want "
                                            << s.want;
        }
    }
}

}  // namespace
