// The multiplayer built-ins in the player program: with no transport, every one answers as with
// nothing connected, whatever its arguments, on both executors.
#include "tests/Play/PlaySupport.h"

using game::Ev;

namespace {

class MultiplayerPlay : public play::PlayTest {};

// All calls run in table order within one game, so an answer can depend on the calls before it;
// mplay_message_name() is asked again after mplay_end() for that reason.
TEST_F(MultiplayerPlay, EveryBuiltinAnswersAsWithNothingConnected) {
    // Each call with the answer it prints: r: for a real, s: for a text in brackets.
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"mplay_init_ipx()", "r:0"},
        {"mplay_init_tcpip(\"127.0.0.1\")", "r:0"},
        {"mplay_init_modem(\"ATZ\", \"5551234\")", "r:0"},
        {"mplay_init_serial(1, 9600, 0, 1, 0)", "r:0"},
        {"mplay_connect_status()", "r:0"},
        {"mplay_session_mode(1)", "r:0"},
        {"mplay_session_create(\"room\", 4, \"ann\")", "r:0"},
        {"mplay_session_find()", "r:0"},
        {"mplay_session_name(0)", "s:[]"},
        {"mplay_session_join(0, \"ann\")", "r:0"},
        {"mplay_session_status()", "r:0"},
        {"mplay_player_find()", "r:0"},
        {"mplay_player_name(0)", "s:[]"},
        {"mplay_player_id(0)", "r:0"},
        {"mplay_data_mode(1)", "r:0"},
        {"mplay_data_write(3, 42)", "r:0"},
        {"mplay_data_read(3)", "r:0"},  // nothing was stored
        {"mplay_message_send(0, 1, \"hi\")", "r:0"},
        {"mplay_message_send(\"bob\", 1, 2.5)", "r:0"},
        {"mplay_message_send_guaranteed(\"bob\", 2, \"x\")", "r:0"},
        {"mplay_message_receive(0)", "r:0"},
        {"mplay_message_receive(\"bob\")", "r:0"},
        {"mplay_message_id()", "r:0"},
        {"mplay_message_value()", "r:0"},
        {"mplay_message_player()", "r:0"},
        {"mplay_message_name()", "s:[(unknown)]"},
        {"mplay_message_count(0)", "r:0"},
        {"mplay_message_clear(0)", "r:0"},
        {"mplay_ipaddress()", "s:[]"},
        {"mplay_session_end()", "r:0"},
        {"mplay_end()", "r:0"},
        {"mplay_message_name()", "s:[(unknown)]"},
    };
    std::string code = "var v;";
    play::Lines expected;
    for (const auto& [call, answer] : calls) {
        // is_string() picks the form, so a text "0" can't pass for the real 0. The brackets keep
        // an empty text from ending the line in ':', which GameLines would take for a label and
        // join with the next line. The label stops before '(' because quotes in the arguments
        // would end the game's string literal early.
        code += "v = " + call + "; if (is_string(v)) show_debug_message(\"" + call.substr(0, call.find('(')) +
                " s:[\" + v + \"]\") else show_debug_message(\"" + call.substr(0, call.find('(')) + " r:\" + string(v));";
        // The row mplay_session_name(0) expects "mplay_session_name s:[]".
        expected.push_back(call.substr(0, call.find('(')) + " " + answer);
    }
    game::Game g;
    // game_end() comes last so that the player exits by itself once every answer is printed;
    // Finish kills a player still running at its limit and the test fails.
    g.Object("o", {Ev(0, 0, code + "game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    // Lines are compared joined and in order, so a missing, extra or swapped one fails.
    ExpectLinesOnBothExecutors(g.Write(dir.path), expected);
}

}  // namespace
