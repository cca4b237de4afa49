// HTTP requests and the asynchronous-event list. Every job whose result reaches game code as
// an asynchronous event (an HTTP request, a sprite loaded from a URL, the login dialog) is a
// record here. Requests block the step that makes them, so a record is finished when its
// built-in returns; the game step hands it to game code at its next dispatch.
#pragma once
#include <cstdint>

#include "Files/IO/IO_Main.h"
#include "Port/Http/Http.h"

// Bodies and announced lengths above this many bytes fail the read.
constexpr int64_t kHttpBodyCap = int64_t(64) << 20;

class HTTP_REQ_CONTEXT : public HttpSink {
public:
    using FreeRoutine = void (*)(HTTP_REQ_CONTEXT* record);

    // Takes the counter's value as its id and goes to the head of the list at once.
    HTTP_REQ_CONTEXT(const char* url, int64_t bufferSize, IO_AsyncProcess process, FreeRoutine freeRoutine,
                     void* userData);
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    bool Begin(int32_t status, int64_t announced) override;
    bool Write(const char* data, size_t size) override;

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t active = 1;
    int32_t state = 1;  // 1 made, 5 request sent, 7 finished
    IO_AsyncProcess process;
    FreeRoutine freeRoutine;
    void* userData;
    char* url;
    int32_t id;
    int32_t httpStatus = 200;
    uint8_t* buffer = nullptr;  // the received bytes and a zero after them
    int64_t bufferSize = 0;
    int64_t bytes = 0;
    bool failed = false;  // the request failed, possibly after part of its answer arrived

    // Whether the whole answer arrived: some bytes, and a transfer that did not end early (an
    // answer cut short keeps its status code and what came of it, but is no success).
    bool Answered() const { return bytes > 0 && !failed; }

private:
    // Replaces the buffer by one of size bytes (0xFF), keeping what was received.
    bool Grow(int64_t size);
};

// GET (body null) or form-encoded POST of the URL; the record is finished when this returns,
// with no bytes and status 0 when no response came.
void HTTP_Get(const char* url, const char* unused, IO_AsyncProcess process, HTTP_REQ_CONTEXT::FreeRoutine freeRoutine,
              void* userData);
void HTTP_Post(const char* url, const char* body, IO_AsyncProcess process, HTTP_REQ_CONTEXT::FreeRoutine freeRoutine,
               void* userData);
// The console line of a failed step: "<call>: <why>".
void HTTP_ReportError(const char* message, const char* call);
// The id the next record will get.
int32_t HTTP_NextId();

// A record made finished (the login dialog's result): empty url, no buffer.
void AsyncEvents_PostFinished(IO_AsyncProcess process);
// Hands every record finished when the call began to game code: its process routine builds
// the result map, the event runs with it as async_load, then map and record go.
void AsyncEvents_Dispatch();
// Records still listed (shut-down frees them without events).
int32_t AsyncEvents_Count();
// True while a finished record with that process routine waits for its dispatch.
bool AsyncEvents_Waiting(IO_AsyncProcess process);
void AsyncEvents_FreeAll();
