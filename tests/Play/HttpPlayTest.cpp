// A game packed by tavpack talks to the local test server on both executors: it fetches JSON,
// decodes it in its asynchronous event, prints fields, and posts a json_encode'd map back.
#include <fstream>

#include "support/HttpTestServer.h"
#include "tests/Play/PlaySupport.h"

namespace {

// Checks a game's HTTP calls end to end through the lines it prints. Each test starts a server,
// writes the server's URLs into a game description, has tavpack turn that into a game file, and
// runs the file once per executor. The game reports from its asynchronous event with
// show_debug_message, and the test compares those lines in order. The server has to exist before
// the description is built and stay alive until the last run ends, because both runs use the same
// packed URLs.
class HttpPlay : public play::PlayTest {};

// One on_answer script serves every request and tells them apart by id. global.post starts at -2,
// which is neither an id (they count from 0) nor a refusal (-1), so earlier answers skip the
// branch that ends the game. The event of global.first reads global.keep, which the event of
// global.third creates, so the script relies on newer requests being answered first.
std::string Game(const httptest::Server& server) {
    const std::string base = server.Url("");
    const std::string closed = "http://127.0.0.1:" + std::to_string(httptest::ClosedPort()) + "/";
    // The G delimiter is needed because the text itself contains a parenthesis followed by a
    // quote, as in "start_requests()", which would end a plain raw string.
    return R"G([general]
name = TavelorinHttp
display_name = "Tavelorin Http"
config_name = Default
game_id = 4245
width = 64
height = 64
window_flags = 0x20
last_instance_id = 100001
room_order = 0

[script start_requests]
global.first = http_get(")G" + base + R"G(/data.json");
global.second = http_get(")G" + base + R"G(/len/200000");
global.third = http_get(")G" + base + R"G(/empty");
global.closed = http_get(")G" + closed + R"G(");
show_debug_message("ids " + string(global.first) + " " + string(global.second) + " " + string(global.third));
show_debug_message("refused " + string(http_get("ftp://127.0.0.1/")) + " " + string(http_get("HTTP://127.0.0.1/")));
global.post = -2;
global.steps = 0;

[script on_answer]
var m, rid, d, l;
m = async_load;
rid = ds_map_find_value(m, "id");
if (rid == global.third || rid == global.closed) {
    show_debug_message("nothing " + string(ds_map_find_value(m, "http_status")) + " " + string(ds_map_find_value(m, "status")) + " [" + ds_map_find_value(m, "result") + "]");
}
if (rid == global.third) {
    ds_map_destroy(m);
    global.keep = ds_map_create();
    ds_map_add(global.keep, "k", 5);
    show_debug_message("same slot " + string(global.keep == m));
}
if (rid == global.second) {
    show_debug_message("second " + string(ds_map_find_value(m, "http_status")) + " " + string(string_length(ds_map_find_value(m, "result"))));
}
if (rid == global.first) {
    show_debug_message("first " + string(ds_map_find_value(m, "http_status")) + " status " + string(ds_map_find_value(m, "status")) + " " + ds_map_find_value(m, "url"));
    d = json_decode(ds_map_find_value(m, "result"));
    show_debug_message("name " + ds_map_find_value(d, "name"));
    show_debug_message("score " + string(ds_map_find_value(d, "score")));
    l = ds_map_find_value(d, "items");
    show_debug_message("items " + string(ds_list_size(l)) + " " + ds_list_find_value(l, 1) + " " + string(ds_list_find_value(l, 2)));
    show_debug_message("missing " + string(ds_map_exists(d, "gone")));
    show_debug_message("kept " + string(ds_map_find_value(global.keep, "k")));
    ds_map_add(d, "seen", 1);
    global.post = http_post_string(")G" + base + R"G(/echo", json_encode(d));
    global.steps = 0;
}
if (rid == global.post) {
    show_debug_message("posted after " + string(global.steps) + " step " + string(ds_map_find_value(m, "http_status")));
    show_debug_message(ds_map_find_value(m, "result"));
    game_end();
}

[object client]
event_source = 0 0 "start_requests()"
event_source = 3 0 "global.steps += 1; if (async_load != -1) show_debug_message(\"async_load \" + string(async_load))"
event_source = 7 62 "on_answer()"

[room http_room]
speed = 30
instance = 16 16 0 100001
)G";
}

TEST_F(HttpPlay, AGameFetchesDecodesAndPostsJsonBack) {
    httptest::Server server;
    // The two nulls are decoded differently: as a list item null reads back as 0, giving "items 3
    // two 0", while the key "gone" does not exist in the map, giving "missing 0".
    server.Route("/data.json", R"({"name": "ann", "score": 42.5, "items": [1, "two", null], "gone": null, "nested": {"deep": true}})");
    const std::string description = dir.path + "/http.txt", game = dir.path + "/http.win";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before tavpack reads it.
    std::ofstream(description) << Game(server);
    std::string out;
    ASSERT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", description, "-o", game}, &out), 0) << out;
    // The step event prints a line whenever async_load is not -1, so this list also requires that
    // the variable is reset outside the asynchronous event.
    const play::Lines head = {
        "ids 0 1 2", "refused -1 -1",
        // the newest request's event comes first; a failed one still has its event
        "nothing 0 -1 []", "nothing 200 -1 []",
        // a map made in the slot of the event's map it destroyed outlives the event
        "same slot 1", "second 200 200000",
        "first 200 status 0 " + server.Url("/data.json"),
        "name ann", "score 42.50", "items 3 two 0", "missing 0", "kept 5",
        // made in an event, the post is handed over at the next step's dispatch
        "posted after 1 step 200"};
    // Filled by the first pass and compared in the second, so the run without options must stay
    // first in the list below.
    play::Lines vmLines;
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        const char* name = options.empty() ? "VM" : "-oldexec";
        play::Player p;
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
        // game_end() is reached only in the event that answers the post, so the game ends by
        // itself only after the whole chain of requests.
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Errors();
        play::Lines lines = p.GameLines();
        // The refused connection is told on the console, as the request is made.
        ASSERT_GE(lines.size(), head.size() + 2) << name << "\n" << p.Output();
        EXPECT_EQ(lines[0].rfind("InternetConnect: ", 0), 0u) << lines[0];
        // With this line dropped, the game's own lines start at index 0 and line up with head. The
        // size check above leaves at least one line after head for the echo.
        lines.erase(lines.begin());
        EXPECT_EQ(play::Joined(play::Lines(lines.begin(), lines.begin() + head.size())), play::Joined(head)) << name;
        // The echoed answer is printed by one call but contains line breaks, so its lines are
        // joined again before searching.
        const std::string echoed = play::Joined(play::Lines(lines.begin() + head.size(), lines.end()));
        EXPECT_EQ(echoed.rfind("POST\napplication/x-www-form-urlencoded\n{ ", 0), 0u) << name << "\n" << echoed;
        // The map's entries are looked for one by one, so their order in the encoded text does not
        // matter. "seen" was added after decoding, which shows that the changed map was sent.
        EXPECT_NE(echoed.find("\"seen\": 1.000000"), std::string::npos) << echoed;
        EXPECT_NE(echoed.find("\"nested\": { \"deep\": 1.000000 }"), std::string::npos) << echoed;
        EXPECT_NE(echoed.find("[ 1.000000, \"two\", 0.000000 ]"), std::string::npos) << echoed;
        // The VM and the tree executor print the same lines.
        if (options.empty()) vmLines = lines;
        else EXPECT_EQ(play::Joined(lines), play::Joined(vmLines));
    }
}

// An answer that ends before the length it announced is a failed request: the event says
// status -1, with the status code and the bytes that did arrive; a whole answer of the same
// bytes says 0.
TEST_F(HttpPlay, AnAnswerCutShortIsAFailedRequest) {
    httptest::Server server;
    const std::string description = dir.path + "/cut.txt", game = dir.path + "/cut.win";
    // Here the calls sit inside a quoted event_source value, so their quotes carry a backslash
    // that the raw string passes on to tavpack. The game ends after its second answer, whichever
    // request that belongs to.
    std::ofstream(description) << R"G([general]
name = TavelorinHttpCut
display_name = "Tavelorin Http Cut"
config_name = Default
game_id = 4246
width = 64
height = 64
window_flags = 0x20
last_instance_id = 100001
room_order = 0

[script on_answer]
var m;
m = async_load;
show_debug_message(ds_map_find_value(m, "url") + " status " + string(ds_map_find_value(m, "status")) + " http " + string(ds_map_find_value(m, "http_status")) + " [" + ds_map_find_value(m, "result") + "]");
global.answers += 1;
if (global.answers == 2) game_end();

[object client]
event_source = 0 0 "global.answers = 0; http_get(\")G" + server.Url("/cut/1000") + R"G(\"); http_get(\")G" + server.Url("/len/5") + R"G(\");"
event_source = 7 62 "on_answer()"

[room http_room]
speed = 30
instance = 16 16 0 100001
)G";
    std::string out;
    ASSERT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", description, "-o", game}, &out), 0) << out;
    // The cut answer announces 1000 bytes and delivers 5, hence 995 remaining. That message comes
    // before both events, and /len/5 is reported first although it was requested second, because
    // the newest request's event runs first.
    const play::Lines expected = {"InternetReadFile: transfer closed with 995 bytes remaining to read",
                                  server.Url("/len/5") + " status 0 http 200 [abcde]",
                                  server.Url("/cut/1000") + " status -1 http 200 [abcde]"};
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        play::Player p;
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Errors();
        EXPECT_EQ(play::Joined(p.GameLines()), play::Joined(expected)) << (options.empty() ? "VM" : "-oldexec");
    }
}

}  // namespace
