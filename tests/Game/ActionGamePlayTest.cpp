// Games made with the writer whose events call actions, played by the player's own start-up and
// frame loop on both executors: messages and questions answered through the dialog seams, a
// script that fails inside action_execute_script, action_inherited, and the sprite, gradient and
// text drawing actions read back from the screen.
#include "Files/Function/InputQuery.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "GameSupport.h"
#include "Port/Ui/Ui.h"

using game::Ev;
using Lines = std::vector<std::string>;

namespace {

class ActionGamePlay : public game::SaveAreaTest {};

TEST_F(ActionGamePlay, MessagesQuestionsScriptsAndInheritedEvents) {
    game::Game g;
    // The call below passes five arguments, argument0 to argument4. argument5 therefore reads as 0
    // here, and 4 * 2 + 0 gives the 8 expected below.
    g.Script("twice", "return argument0 * 2 + argument5");
    const int32_t parent = g.Object("parent", {Ev(7, 10, "show_debug_message(\"parent user 0\")")});
    // event_user(0) runs Ev(7, 10) of the child, whose action_inherited then runs the same event
    // of the parent; that puts the child's line before the parent's. game_end stands last, after
    // the whole chain has been started from this one event.
    g.Object("child", {Ev(7, 10, "show_debug_message(\"child user 0\"); action_inherited()"),
                       Ev(3, 0,
                          "shown = action_message(2.5); action_message(\"\"); action_message(\"a#b\");"
                          "show_debug_message(shown);"
                          "show_debug_message(action_if_question(\"sure?#really\"));"
                          "show_debug_message(action_if_question(\"again\"));"
                          "show_debug_message(action_execute_script(twice, 4, 0, 0, 0, 0));"
                          "event_user(0); game_end()")},
             parent);
    g.Room("r", {{0, 0, 1, ""}});
    const std::string file = g.Write(dir.path);
    std::vector<std::string> messages, questions;
    // Clears the lists as well as installing the responders: the lists must describe one run, and
    // the answer to a question depends on how many are already recorded.
    auto seams = [&] {
        messages.clear();
        questions.clear();
        Dialogs_SetResponder([&](const DialogRequest& q) {
            messages.push_back(q.text);
            return 0;
        });
        // Yes to the first question, No to the second.
        Ui_SetResponder([&](UiForm& form) {
            // A form without the question's text control is not a question and is cancelled.
            UiControl* text = form.Find(kUiQuestionText);
            if (!text) return kUiCancel;
            questions.push_back(text->text);
            return questions.size() == 1 ? kUiYes : kUiNo;
        });
    };
    game::Played p = game::PlayBoth(file, nullptr, seams);
    // The responder refers to locals of this test and must not outlast them.
    Ui_SetResponder(nullptr);
    EXPECT_TRUE(p.ended) << p.trace;
    // In order: the answer to action_message(2.5), Yes, No and the script's result, then the two
    // user events.
    game::ExpectInOrder(p, {"1", "1", "0", "8", "child user 0", "parent user 0"});
    // A number is shown as "%e" shows it on the other platform; an empty text shows nothing.
    EXPECT_EQ(messages, (std::vector<std::string>{"2.500000e+000", "a#b"}));
    // The # becomes a carriage return in a question, while the message above keeps it.
    EXPECT_EQ(questions, (std::vector<std::string>{"sure?\rreally", "again"}));
}

TEST_F(ActionGamePlay, SpritesGradientsAndTextDrawnByActions) {
    game::Game g;
    game::ColourBlocksPage(g);
    tavw::SpriteInfo s;
    s.name = "spr_rgb";
    s.width = s.height = 16;
    s.right = s.bottom = 15;
    s.precise = false;
    // Cuts the frames from 16-pixel blocks side by side on the page; the spots below expect them
    // red, green and blue in that order.
    for (int b = 0; b < 3; ++b) {
        tavw::PageItem e;
        e.x = int16_t(16 * b);
        e.width = e.height = e.cropWidth = e.cropHeight = e.fullWidth = e.fullHeight = 16;
        s.frames.push_back(g.w.Section<tavw::TexturePageItemsSection>().Add(e));
    }
    g.w.Section<tavw::SpriteSection>().sprites.push_back(s);
    // Self is at (100, 0) and draws relative for the last sprite only.
    g.Object("painter", {Ev(0, 0, "image_speed = 0; image_index = 1.6"),
                         Ev(8, 0,
                            "action_color(c_white); action_draw_sprite(spr_rgb, 10, 10, 2.7); action_draw_sprite(spr_rgb, 30, 10, -1);"
                            "action_draw_sprite(spr_rgb, 50, 10, 0);"
                            "action_draw_gradient_vert(10, 40, 30, 80, c_red, c_blue); action_draw_text(5, 60, 40);"
                            "action_draw_ellipse_gradient(60, 60, 100, 100, c_white, c_black);"
                            "action_set_relative(1); action_draw_sprite(spr_rgb, -30, 120, 0); action_draw_sprite(99, 0, 0, 0)")});
    const int32_t room = g.Room("r", {{100, 0, 0, ""}});
    g.Options().showErrors = false;  // the missing sprite's report goes to the console only
    // Black, the colour expected where nothing is drawn.
    g.w.Section<tavw::RoomSection>().rooms[size_t(room)]->colour = 0;
    const std::string file = g.Write(dir.path);
    struct Spot {
        const char* what;
        int x, y;
        uint32_t want;  // 0xRRGGBB
    };
    // Sprite spots lie 8 pixels inside the 16-pixel square: drawing at 10, 10 is read at 18, 18.
    // For -1, image_index 1.6 gives frame 1, green. With relative on, -30 is added to self's x of
    // 100, so the sprite starts at 70 and is read at 78.
    const Spot spots[] = {
        {"subimage 2.7 draws frame 2", 18, 18, 0x0000FF},
        {"subimage -1 draws self's frame, rounded down", 38, 18, 0x00FF00},
        {"subimage 0", 58, 18, 0xFF0000},
        {"vertical gradient: first colour on top", 20, 41, 0xFF0000},
        {"vertical gradient: second colour at the bottom", 20, 79, 0x0000FF},
        {"a number as the text draws nothing", 64, 46, 0},
        {"ellipse gradient: centre colour", 80, 80, 0xFFFFFF},
        {"relative to self's x", 78, 128, 0xFF0000},
    };
    for (const char* executor : {"", "-oldexec"}) {
        std::vector<uint32_t> got;
        std::vector<std::string> options;
        if (*executor) options.push_back(executor);
        game::Played p = game::Play(file, options, [&](int frame) {
            // Read from inside the frame loop, while the screen still holds the drawn frame;
            // clearing run_flag then ends the run.
            if (frame == 3) {
                for (const Spot& s : spots) got.push_back(GR_Screen_Get_Pixel(s.x, s.y));
                run_flag = 0;
            }
        }, 10);
        // If frame 3 never came the list is empty, and the loop below would compare nothing.
        ASSERT_EQ(got.size(), std::size(spots)) << executor << p.trace;
        for (size_t i = 0; i < got.size(); ++i) {
            const uint32_t rgb = game::ScreenRgb(got[i]);
            EXPECT_TRUE(game::NearColour(rgb, spots[i].want, 12)) << executor << " " << spots[i].what << ": " << std::hex << rgb;
        }
        // The missing sprite 99 has to be reported on both executors, and the drawing done before
        // it stands.
        EXPECT_NE(p.trace.find("Trying to draw a non-existing sprite."), std::string::npos) << executor;
    }
}

}  // namespace
