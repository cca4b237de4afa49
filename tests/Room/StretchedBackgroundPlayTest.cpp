// A room layer whose record asks for its background stretched over the room, in a game packed
// by the writer (whose texture pages come after the rooms, as usual): game code reads the
// scales room size over image size, and the image covers the room to its far corner.
#include <string>
#include <vector>

#include "tests/Game/GameSupport.h"

namespace {

class StretchedBackgroundPlay : public game::SaveAreaTest {};

constexpr uint32_t kRed = 0xFFFF0000u;

TEST_F(StretchedBackgroundPlay, LayerTakesRoomOverImageScaleAndCoversTheRoom) {
    game::Game g;
    g.w.General().width = 640;
    g.w.General().height = 480;
    std::vector<uint32_t> px(64 * 32, kRed);
    g.w.Section<tavw::TexturePagesSection>().pages = {tavw::MakePng(64, 32, px.data())};
    const int32_t entry = g.w.Section<tavw::TexturePageItemsSection>().Add({0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0});
    game::AddBackgrounds(g, {"wall"}, entry);
    // Each corner's pixel, read in the second frame's draw event (the layers are drawn first).
    g.Object("reader", {game::Ev(0, 0, "frames = 0"),
                        game::Ev(8, 0,
                                 "frames += 1;"
                                 "if (frames == 2) {"
                                 "  show_debug_message(\"scale \" + string(background_xscale[0]) + \" \" + "
                                 "string(background_yscale[0]));"
                                 "  show_debug_message(\"near \" + string(draw_getpixel(2, 2)) + \" far \" + "
                                 "string(draw_getpixel(637, 477)) + \" \" + string(draw_getpixel(2, 477)) + \" \" + "
                                 "string(draw_getpixel(637, 2)));"
                                 "  game_end()"
                                 "}")});
    const int32_t room = g.Room("rm", {{0, 0, 0, ""}});
    tavw::RoomDesc& r = *g.w.Section<tavw::RoomSection>().rooms[size_t(room)];
    r.width = 640;
    r.height = 480;
    r.colour = 0;  // black where the layer does not reach
    r.backgrounds[0] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // visible, not tiled, stretched
    const game::Played played = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(played.ended) << played.trace;
    // Script red is 255 (0x0000FF).
    EXPECT_EQ(played.out, (std::vector<std::string>{"scale 10 15", "near 255 far 255 255 255"})) << played.trace;
}

}  // namespace
