// HTTP responses: the input is what a server on this machine answers, status line, headers and
// body, read by the player's request and handed to json_decode as a game would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Files/IO/IO_Http.h"
#include "FuzzSupport.h"

namespace {

// One listening socket on the loopback address; each request gets the current response.
struct Server {
    int fd = -1;
    int port = 0;
    std::string response;
    std::atomic<bool> ready{false};

    bool Open() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) return false;
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        return true;
    }
    // Answers one connection: reads the request head, writes the response, closes.
    void AnswerOne() {
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            ssize_t got = recv(c, buf, sizeof buf, 0);
            if (got <= 0) break;
            head.append(buf, static_cast<size_t>(got));
        }
        size_t sent = 0;
        while (sent < response.size()) {
            ssize_t put = send(c, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) break;
            sent += static_cast<size_t>(put);
        }
        close(c);
    }
};

BuiltinRoutine g_decode = nullptr;

// What a game does with the result: decode the body as JSON.
int32_t DecodeBody(void* record, void*, int32_t* outMap) {
    auto* r = static_cast<HTTP_REQ_CONTEXT*>(record);
    if (outMap) *outMap = -1;
    if (!g_decode || !r->buffer) return 0;
    ScriptValue text{}, map{};
    ScriptValue_SetString(&text, reinterpret_cast<const char*>(r->buffer));
    g_decode(&map, nullptr, nullptr, 1, &text);
    ScriptValue_Free(&text);
    ScriptValue_Free(&map);
    return 0;  // no event: there is no room to hand it to
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server server;
    static const bool opened = [] {
        Http_AddFunctions();
        int32_t index = -1, argc = 0;
        const char* name = nullptr;
        if (Code_Function_Find("json_decode", &index)) Code_Function_GetInfo(index, &name, &g_decode, &argc);
        // Short limits: an input that stalls ends its request quickly.
        Http_SetTestOptions(nullptr, 1000, 1);
        return server.Open();
    }();
    if (!opened) return 0;
    server.response.assign(reinterpret_cast<const char*>(data), size);
    std::thread answer([] { server.AnswerOne(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/fuzz";
    HTTP_Get(url.c_str(), nullptr, DecodeBody, nullptr, nullptr);
    answer.join();
    // The finished record's process runs as the game step would hand it out.
    AsyncEvents_Dispatch();
    AsyncEvents_FreeAll();
    DataStructures_FreeAll();
    return 0;
}
