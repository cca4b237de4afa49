/*
 * Runs web requests and hands their results to game events at a later step. HTTP_Get and HTTP_Post
 * finish the whole transfer before they return, leaving a record in state 7 on one global list;
 * AsyncEvents_PostFinished queues a record that is finished from the start. AsyncEvents_Dispatch
 * takes the finished records off the list, lets each one's process callback build a map, fires the
 * event and frees both. AsyncEvents_FreeAll drops whatever is left without any event.
 */
#include "Files/IO/IO_Http.h"

#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Run/Run_Game.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int64_t kFirstBufferSize = 0x20000;

// Linked through next, newest record first.
HTTP_REQ_CONTEXT* g_head = nullptr;
int32_t g_nextId = 0;

const char* CallName(HttpStep step) {
    switch (step) {
        case HttpStep::Open: return "InternetOpen";
        case HttpStep::Url: return "InternetCanonicalizeUrl";
        case HttpStep::Connect: return "InternetConnect";
        case HttpStep::Send: return "HttpSendRequest";
        default: return "InternetReadFile";
    }
}

// A failure while reading keeps the status and the bytes that did arrive; an earlier one clears
// both. State 7 is set last, since Dispatch picks records by it.
void Request(const char* url, const char* body, IO_AsyncProcess process, HTTP_REQ_CONTEXT::FreeRoutine freeRoutine,
             void* userData) {
    auto* r = new HTTP_REQ_CONTEXT(url, kFirstBufferSize, process, freeRoutine, userData);
    r->state = 5;
    HttpOutcome out;
    if (!Http_Request(url, body, body ? std::strlen(body) : 0, r, &out)) {
        r->failed = true;
        HTTP_ReportError(out.message, CallName(out.failed));
        // Without a response the game still hears back, with nothing received.
        if (out.failed != HttpStep::Read) {
            r->httpStatus = 0;
            r->bytes = 0;
        }
    }
    // Begin and Write keep one byte spare beyond the body, so this terminator stays inside the
    // buffer.
    if (r->buffer) r->buffer[r->bytes] = 0;
    r->state = 7;
}

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* u, int64_t size, IO_AsyncProcess p, FreeRoutine f, void* data)
    : process(p), freeRoutine(f), userData(data), url(MEM_STRDUP(u ? u : "")), id(g_nextId++) {
    // A size of 0 leaves the record without a buffer. If the allocation fails the buffer also
    // stays null, and Write tries again.
    if (size > 0) Grow(size);
    next = g_head;
    g_head = this;
}

// Does not unlink the record, so it has to be off the list before it is deleted. The buffer comes
// from malloc and the url from the memory manager, hence the two ways of freeing.
HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    std::free(buffer);
    MEM_FREE(url);
}

// The size must not be below bytes, which are copied across. On failure the old buffer stays as it
// was.
bool HTTP_REQ_CONTEXT::Grow(int64_t size) {
    auto* b = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!b) return false;
    std::memset(b, 0xFF, static_cast<size_t>(size));
    if (buffer) std::memcpy(b, buffer, static_cast<size_t>(bytes));
    std::free(buffer);
    buffer = b;
    bufferSize = size;
    return true;
}

bool HTTP_REQ_CONTEXT::Begin(int32_t status, int64_t announced) {
    httpStatus = status;
    if (announced > kHttpBodyCap) return false;
    // Strictly less, to leave room for the terminator: 131072 announced bytes do not fit the first
    // buffer of 131072, so it grows to 131073. A negative length passes without growing.
    return announced < bufferSize || Grow(announced + 1);
}

bool HTTP_REQ_CONTEXT::Write(const char* data, size_t size) {
    const int64_t n = static_cast<int64_t>(size);
    // Written as a subtraction so that a huge n cannot overflow the sum.
    if (n > kHttpBodyCap - bytes) return false;
    if (bytes + n + 1 > bufferSize) {
        // Doubling keeps a long body without a length from copying itself over and over.
        int64_t want = bufferSize > 0 ? bufferSize : kFirstBufferSize;
        while (want < bytes + n + 1) want *= 2;
        // The extra byte is the terminator's. The clamped size still suffices, since the body was
        // checked against the cap above.
        if (want > kHttpBodyCap + 1) want = kHttpBodyCap + 1;
        if (!Grow(want)) return false;
    }
    std::memcpy(buffer + bytes, data, size);
    bytes += n;
    return true;
}

void HTTP_Get(const char* url, const char*, IO_AsyncProcess process, HTTP_REQ_CONTEXT::FreeRoutine freeRoutine,
              void* userData) {
    Request(url, nullptr, process, freeRoutine, userData);
}

void HTTP_Post(const char* url, const char* body, IO_AsyncProcess process, HTTP_REQ_CONTEXT::FreeRoutine freeRoutine,
               void* userData) {
    // A null body becomes an empty one, because null is what HTTP_Get passes.
    Request(url, body ? body : "", process, freeRoutine, userData);
}

void HTTP_ReportError(const char* message, const char* call) { g_pConsole->Output("%s: %s\n", call, message); }

// Peeks at the next id without using it up.
int32_t HTTP_NextId() { return g_nextId; }

void AsyncEvents_PostFinished(IO_AsyncProcess process) {
    auto* r = new HTTP_REQ_CONTEXT("", 0, process, nullptr, nullptr);
    r->state = 7;
}

void AsyncEvents_Dispatch() {
    // Take the finished records first: one made by an event waits for the next step instead
    // of being handed out in this one.
    HTTP_REQ_CONTEXT* batch = nullptr;
    // Appending at the tail keeps the list's order, newest first.
    HTTP_REQ_CONTEXT** tail = &batch;
    for (HTTP_REQ_CONTEXT** at = &g_head; *at;) {
        HTTP_REQ_CONTEXT* r = *at;
        if (r->active && r->state == 7) {
            *at = r->next;
            r->next = nullptr;
            *tail = r;
            tail = &r->next;
        } else {
            at = &r->next;
        }
    }
    while (HTTP_REQ_CONTEXT* r = batch) {
        // Moved on before the callbacks run, because r is deleted at the end of the round.
        batch = r->next;
        int32_t map = -1;
        Variable_SetAsyncLoad(-1);
        // Without a process callback the subtype is 0, and below 60 no event is fired.
        const int32_t subtype = r->process ? r->process(r, r->userData, &map) : 0;
        // Game code may destroy the map in its event and a new one take the slot: only the
        // map handed out is freed.
        const uint64_t published = map >= 0 ? DsSlots_MapStamp(map) : 0;
        Variable_SetAsyncLoad(map);
        if (subtype >= 60) DispatchOtherEvent(subtype);
        if (map >= 0) DsMap_ReleasePublished(map, published);
        Variable_SetAsyncLoad(-1);
        // Runs while the record is still whole, so the routine can read its fields.
        if (r->freeRoutine) r->freeRoutine(r);
        delete r;
    }
}

// Counts finished and unfinished records alike, but not those Dispatch has already taken off.
int32_t AsyncEvents_Count() {
    int32_t n = 0;
    for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->next) ++n;
    return n;
}

bool AsyncEvents_Waiting(IO_AsyncProcess process) {
    for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->next)
        if (r->process == process && r->state == 7) return true;
    return false;
}

void AsyncEvents_FreeAll() {
    // The head is read afresh each round, so a record added by a free routine is freed too.
    while (HTTP_REQ_CONTEXT* r = g_head) {
        g_head = r->next;
        if (r->freeRoutine) r->freeRoutine(r);
        delete r;
    }
    Http_Close();
}
