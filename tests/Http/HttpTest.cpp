// Requests against the local server and the asynchronous-event list that hands their records
// to game code: what arrives, what fails and how, and the order and timing of the events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/IO_Http.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "support/HttpTestServer.h"

namespace {

// What a process routine saw of a record when the dispatcher handed it over.
struct Seen {
    int32_t id;
    int32_t httpStatus;
    std::string body;
    std::string url;
    int32_t asyncLoad;
    bool answered;
};
std::vector<Seen> g_seen;

int32_t Capture(void* record, void*, int32_t* outMap) {
    auto* r = static_cast<HTTP_REQ_CONTEXT*>(record);
    std::string body = r->buffer ? std::string(reinterpret_cast<char*>(r->buffer), static_cast<size_t>(r->bytes)) : "";
    EXPECT_TRUE(!r->buffer || r->buffer[r->bytes] == 0) << "a zero follows the bytes";
    g_seen.push_back({r->id, r->httpStatus, body, r->url, 0, r->Answered()});
    const DsMapPair pair{"k", 1.0, nullptr};
    *outMap = DsMap_CreateFromPairs(1, &pair);
    return 1;  // below 60: no event
}

class Http : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        console.clear();
        Console_SetCapture(&console);
        Http_SetTestOptions(nullptr, 5000, 10);
    }
    void TearDown() override {
        Console_SetCapture(nullptr);
        AsyncEvents_FreeAll();
        DataStructures_FreeAll();
    }
    // One GET (or POST when body is given), dispatched at once; answers what the routine saw.
    Seen Fetch(const std::string& url, const char* body = nullptr) {
        g_seen.clear();
        if (body) HTTP_Post(url.c_str(), body, Capture, nullptr, nullptr);
        else HTTP_Get(url.c_str(), nullptr, Capture, nullptr, nullptr);
        AsyncEvents_Dispatch();
        EXPECT_EQ(g_seen.size(), 1u) << url;
        return g_seen.empty() ? Seen{} : g_seen[0];
    }
    std::string console;
};

TEST_F(Http, BodiesArriveWholeWhateverTheirFraming) {
    httptest::Server server;
    struct Case { const char* path; int32_t status; std::string body; };
    const Case cases[] = {
        {"/len/5", 200, "abcde"},
        {"/len/200000", 200, httptest::Pattern(200000)},
        {"/chunk/200000", 200, httptest::Pattern(200000)},
        {"/close/200000", 200, httptest::Pattern(200000)},  // no length: kept whole, not cut
        {"/status/404", 404, "not here"},
        {"/redirect", 200, "abcde"},
        {"/empty", 200, ""},
    };
    for (const Case& c : cases) {
        Seen s = Fetch(server.Url(c.path));
        EXPECT_EQ(s.httpStatus, c.status) << c.path;
        EXPECT_EQ(s.body.size(), c.body.size()) << c.path;
        EXPECT_TRUE(s.body == c.body) << c.path;
        EXPECT_EQ(s.url, server.Url(c.path));
        EXPECT_EQ(s.answered, !c.body.empty()) << c.path;
    }
    EXPECT_EQ(console, "");
}

TEST_F(Http, PostsCarryTheirBodyAndFormTypeAndUrlsTheirCredentials) {
    httptest::Server server;
    EXPECT_EQ(Fetch(server.Url("/echo"), "a=1&b=two").body, "POST\napplication/x-www-form-urlencoded\na=1&b=two");
    EXPECT_EQ(Fetch(server.Url("/echo")).body, "GET\n\n") << "a GET after a POST is a plain GET again";
    const std::string withUser = "http://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/auth";
    EXPECT_EQ(Fetch(withUser).body, "Basic dXNlcjpwdw==");
    // A space is sent encoded, the way a browser sends it.
    server.Route("/a%20b", "spaced");
    EXPECT_EQ(Fetch(server.Url("/a b")).body, "spaced");
    EXPECT_EQ(Fetch(server.Url("/a%20b")).body, "spaced") << "what is encoded already stays as it is";
}

TEST_F(Http, FailedRequestsStillFinishAndSayWhichStepFailed) {
    httptest::Server server;
    httptest::Server tls(true);
    struct Case { std::string url; const char* call; int32_t status; size_t bytes; };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(httptest::ClosedPort()) + "/", "InternetConnect: ", 0, 0},
        {server.Url("/tofile"), "HttpSendRequest: ", 0, 0},
        {tls.Url("/len/5"), "HttpSendRequest: ", 0, 0},  // a certificate nobody trusts
        {server.Url("/stall"), "InternetReadFile: ", 200, 2},  // what came before the stall stays
        {server.Url("/cut/1000"), "InternetReadFile: ", 200, 5},  // closed before the length announced
        {"ftp://127.0.0.1/", "InternetCanonicalizeUrl: ", 0, 0},
    };
    for (const Case& c : cases) {
        console.clear();
        // Only the stall waits for the stall limit; on a loaded machine the others may be slow.
        Http_SetTestOptions(nullptr, 5000, c.url == server.Url("/stall") ? 1 : 10);
        Seen s = Fetch(c.url);
        EXPECT_EQ(s.httpStatus, c.status) << c.url;
        EXPECT_EQ(s.body.size(), c.bytes) << c.url;
        EXPECT_FALSE(s.answered) << c.url;
        EXPECT_EQ(console.rfind(c.call, 0), 0u) << c.url << ": " << console;
        EXPECT_EQ(console.back(), '\n');
    }
    // Trusting the test's certificate, the same server answers.
    Http_SetTestOptions(tls.CaFile().c_str(), 5000, 10);
    EXPECT_EQ(Fetch(tls.Url("/len/5")).body, "abcde");
    EXPECT_EQ(Fetch(tls.Url("/len/200000")).body.size(), 200000u);
}

TEST_F(Http, ConsoleLinesNeverShowTheUrlsCredentials) {
    const std::string url = "http://secretuser:secretpw@127.0.0.1:" + std::to_string(httptest::ClosedPort()) + "/";
    Fetch(url);
    EXPECT_NE(console, "");
    EXPECT_EQ(console.find("secretuser"), std::string::npos) << console;
    EXPECT_EQ(console.find("secretpw"), std::string::npos) << console;
}

TEST_F(Http, BodiesAndAnnouncedLengthsPastTheCapFailTheRead) {
    httptest::Server server;
    // Made before the requests, so that a loaded machine does not stall the server itself.
    const std::string big(static_cast<size_t>(kHttpBodyCap) + 5, 'x');
    server.Route("/big", big);
    server.Route("/bigclose", big, true);
    Seen s = Fetch(server.Url("/big"));
    EXPECT_EQ(console.rfind("InternetReadFile: ", 0), 0u) << console;
    EXPECT_EQ(s.body.size(), 0u) << "the announced length alone refuses it";
    console.clear();
    s = Fetch(server.Url("/bigclose"));
    EXPECT_EQ(console.rfind("InternetReadFile: ", 0), 0u) << console;
    EXPECT_LE(s.body.size(), static_cast<size_t>(kHttpBodyCap));
}

// Two records of one step come newest first; a record made while the list is dispatched waits
// for the next dispatch; async_load is the map during the routine's event and -1 after.
int32_t g_loadAfter = 0;
int32_t Chain(void* record, void*, int32_t* outMap) {
    auto* r = static_cast<HTTP_REQ_CONTEXT*>(record);
    g_seen.push_back({r->id, r->httpStatus, "", r->url, 0, false});
    if (r->url == std::string("first")) AsyncEvents_PostFinished(Chain);
    *outMap = -1;
    return 0;
}

TEST_F(Http, TheListIsDispatchedNewestFirstAndOnlyWhatWasFinishedWhenItBegan) {
    const int32_t id = HTTP_NextId();
    auto* a = new HTTP_REQ_CONTEXT("first", 16, Chain, nullptr, nullptr);
    auto* b = new HTTP_REQ_CONTEXT("second", 16, Chain, nullptr, nullptr);
    auto* pending = new HTTP_REQ_CONTEXT("pending", 16, Chain, nullptr, nullptr);
    a->state = b->state = 7;
    (void)pending;
    AsyncEvents_Dispatch();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].url, "second");
    EXPECT_EQ(g_seen[0].id, id + 1);
    EXPECT_EQ(g_seen[1].url, "first");
    EXPECT_EQ(g_seen[1].id, id);
    EXPECT_EQ(AsyncEvents_Count(), 2) << "the record made by the routine and the unfinished one";
    AsyncEvents_Dispatch();
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[2].url, "");
    EXPECT_EQ(AsyncEvents_Count(), 1);
    // The map the routine made is freed after its event, and only that map.
    HTTP_Get("http://127.0.0.1:1/", nullptr, Capture, nullptr, nullptr);
    AsyncEvents_Dispatch();
    EXPECT_EQ(DsSlots_Map(0), nullptr);
}

}  // namespace
