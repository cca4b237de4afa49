// A game of many texture pages played on both executors: its PNG pages decode on a pool of
// threads while the window and the device start, and each sprite still draws its own page's
// colours, whatever kind of page it is and whichever decoder took it.
#include <cstdio>
#include <string>

#include "tests/Game/GameSupport.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace {

class TexturePagesPlay : public game::SaveAreaTest {};

constexpr int kPages = 12;
constexpr int kRaw = 6, kBrokenChecksum = 3, kCutShort = 9, kHalfAlpha = 11;

// The colour page p is filled with (0xAARRGGBB).
uint32_t PageColour(int p) {
    const uint32_t alpha = p == kHalfAlpha ? 0x80u : 0xFFu;
    return alpha << 24 | uint32_t((p * 37 + 20) & 0xFF) << 16 | uint32_t((p * 91 + 7) & 0xFF) << 8 | uint32_t(250 - p * 13);
}

// More pages than decoding threads, RGBA and RGB PNG among a raw one, one whose checksum is
// broken (neither decoder checks it), one cut short (no decoder takes it: its sprite draws
// untextured, plain white) and one half transparent (its alpha must stay the alpha byte).
TEST_F(TexturePagesPlay, PagesDecodedWhileTheGameStartsDrawTheirOwnColours) {
    game::Game g;
    g.w.General().width = 64;
    g.w.General().height = 48;
    auto& pages = g.w.Section<tavw::TexturePagesSection>().pages;
    auto& items = g.w.Section<tavw::TexturePageItemsSection>();
    for (int p = 0; p < kPages; ++p) {
        // Large enough that decoding is still under way when the window opens.
        constexpr int kSide = 256;
        std::vector<uint32_t> px(size_t(kSide) * kSide, PageColour(p));
        pages.push_back(p == kRaw ? tavw::MakeRawBlock(kSide, kSide, 0, px.data()) : tavw::MakePng(kSide, kSide, px.data(), p % 4 == 1));
        tavw::SpriteInfo s;
        s.name = "spr" + std::to_string(p);
        s.width = s.height = 8;
        s.right = s.bottom = 7;
        s.precise = false;
        s.frames = {items.Add({0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(p)})};
        g.w.Section<tavw::SpriteSection>().sprites.push_back(s);
    }
    tavw::BreakPngChecksum(pages[kBrokenChecksum]);
    pages[kCutShort].resize(pages[kCutShort].size() / 2);
    g.Object("painter", {game::Ev(0, 0, "frames = 0"),
                         game::Ev(8, 0,
                                  "for (i = 0; i < 12; i += 1) draw_sprite(i, 0, (i mod 6) * 10, (i div 6) * 10);"
                                  "frames += 1;"
                                  "if (frames == 2) {"
                                  "  for (i = 0; i < 12; i += 1) {"
                                  "    c = draw_getpixel((i mod 6) * 10 + 4, (i div 6) * 10 + 4);"
                                  "    show_debug_message(string(c & 255) + \" \" + string((c >> 8) & 255) + \" \" + string((c >> 16) & 255))"
                                  "  }"
                                  "  game_end()"
                                  "}")});
    int32_t room = g.Room("rm", {{0, 0, 0, ""}});
    auto& r = *g.w.Section<tavw::RoomSection>().rooms[size_t(room)];
    r.width = 64;
    r.height = 48;
    r.colour = 0;
    game::Played played = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(played.ended) << played.trace;
    ASSERT_EQ(played.out.size(), size_t(kPages)) << played.trace;
    for (int p = 0; p < kPages; ++p) {
        SCOPED_TRACE(p);
        const uint32_t c = PageColour(p), a = c >> 24;
        uint32_t want = 0xFFFFFF;  // no page taken: no texture
        if (p != kCutShort) {
            want = 0;
            for (int s = 0; s < 24; s += 8) want |= (((c >> s) & 0xFF) * a / 255) << s;
        }
        const std::string line = std::to_string(want >> 16) + " " + std::to_string((want >> 8) & 0xFF) + " " + std::to_string(want & 0xFF);
        int r = -1, gr = -1, b = -1;
        ASSERT_EQ(std::sscanf(played.out[size_t(p)].c_str(), "%d %d %d", &r, &gr, &b), 3) << played.out[size_t(p)];
        EXPECT_TRUE(game::NearColour(uint32_t(r) << 16 | uint32_t(gr) << 8 | uint32_t(b), want, 2))
            << played.out[size_t(p)] << " want " << line;
    }
}

}  // namespace
