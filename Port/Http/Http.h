// Blocking HTTP and HTTPS requests over one kept connection handle (its connections and
// cookies live for the run). Only http and https are spoken, redirects included; peers and
// host names are checked; a connection that cannot be made in time or a transfer that stalls
// ends the request.
#pragma once
#include <cstddef>
#include <cstdint>

// Where a request failed, named after the step that failed.
enum class HttpStep : int32_t { None, Open, Url, Connect, Send, Read };

// Receives the response while it arrives. Begin comes once, before the first body byte (or at
// the end for an empty body), with the status and the announced length (-1 when none); a false
// answer from either routine ends the transfer as a failed read.
class HttpSink {
public:
    virtual bool Begin(int32_t status, int64_t announced) = 0;
    virtual bool Write(const char* data, size_t size) = 0;

protected:
    ~HttpSink() = default;
};

struct HttpOutcome {
    HttpStep failed = HttpStep::None;
    int32_t status = 0;  // of the last response, 0 when none arrived
    char message[256] = {};  // why it failed; never holds the URL's user name or password
};

// GET when body is null, else a form-encoded POST of size bytes. Answers true on success.
bool Http_Request(const char* url, const char* body, size_t size, HttpSink* sink, HttpOutcome* out);

// Test seam: the certificate file to trust in place of the system's (null for the system's),
// the connect timeout and the stall limit (a transfer slower than one byte a second for that
// long ends). Zero keeps a default.
void Http_SetTestOptions(const char* caFile, int32_t connectTimeoutMs, int32_t stallSeconds);

// Closes the kept handle (shut-down); the next request opens a new one.
void Http_Close();
