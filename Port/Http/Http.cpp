/*
 * Makes one blocking HTTP request at a time through a libcurl handle that is kept between calls.
 * Http_Request gets the handle from Handle, which loads and starts the library when needed, sets
 * what belongs to this request, and lets curl call OnBody as the body arrives. OnBody and the end
 * of Http_Request share BeginOnce, so the sink hears the status before its data, and also when
 * there is no body. A failure is sorted into a step by StepOf and its text is cleared of the URL's
 * credentials by SetMessage. The handle and its settings are globals without a lock, so calls must
 * not overlap.
 */
#include "Port/Http/Http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

constexpr long kMaxRedirects = 10;
constexpr int32_t kDefaultConnectMs = 10000;
constexpr int32_t kDefaultStallSeconds = 30;

// libcurl is loaded on the first request, not linked: a program that never makes a request
// never maps it and the many libraries it brings (which also upsets the leak checker's thread
// walk in the test programs).
struct CurlApi {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    // A variadic call does not convert its argument to the type the option expects, hence the 1L
    // constants and the casts to long and curl_off_t in the calls below.
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easy_perform)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*url_cleanup)(CURLU*);
    const char* (*url_strerror)(CURLUcode);
    void (*free)(void*);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};
CurlApi g_curl;

bool LoadCurl() {
    static int loaded = 0;  // 1 loaded, -1 failed
    if (loaded) return loaded > 0;
    // Marked as failed before trying, so each early return below leaves the failure remembered and
    // later requests do not try to load again.
    loaded = -1;
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        // One missing symbol fails the whole load; since loaded stays -1, the partly filled table
        // is not used for requests.
        ok = ok && fn;
    };
    bind(g_curl.global_init, "curl_global_init");
    bind(g_curl.easy_init, "curl_easy_init");
    bind(g_curl.easy_cleanup, "curl_easy_cleanup");
    bind(g_curl.easy_setopt, "curl_easy_setopt");
    bind(g_curl.easy_getinfo, "curl_easy_getinfo");
    bind(g_curl.easy_perform, "curl_easy_perform");
    bind(g_curl.easy_strerror, "curl_easy_strerror");
    bind(g_curl.url, "curl_url");
    bind(g_curl.url_set, "curl_url_set");
    bind(g_curl.url_get, "curl_url_get");
    bind(g_curl.url_cleanup, "curl_url_cleanup");
    bind(g_curl.url_strerror, "curl_url_strerror");
    bind(g_curl.free, "curl_free");
    bind(g_curl.slist_append, "curl_slist_append");
    bind(g_curl.slist_free_all, "curl_slist_free_all");
    if (!ok) return false;
    loaded = 1;
    return true;
}

struct HttpState {
    CURL* easy = nullptr;
    // Outlives the handle: after Http_Close a new handle is made without starting the library a
    // second time.
    bool globalDone = false;
    std::string caFile;
    int32_t connectMs = kDefaultConnectMs;
    int32_t stallSeconds = kDefaultStallSeconds;
};
HttpState g_http;

// Lives on the stack of Http_Request and reaches OnBody as its user pointer, so it is valid only
// during that call.
struct Transfer {
    CURL* easy;
    HttpSink* sink;
    bool begun = false;
    bool refused = false;  // the sink said no
};

bool BeginOnce(Transfer* t) {
    if (t->begun) return true;
    // Set before the sink is asked, so a Begin that refuses is not called again.
    t->begun = true;
    long code = 0;
    g_curl.easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t length = -1;
    // An unknown length is reported by curl as -1 too, so the sink sees one value for both cases.
    if (g_curl.easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (!t->sink->Begin(static_cast<int32_t>(code), static_cast<int64_t>(length))) {
        t->refused = true;
        return false;
    }
    return true;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * n;
    // Any result other than the byte count makes curl stop with CURLE_WRITE_ERROR, which is how a
    // sink's refusal ends the transfer.
    if (!BeginOnce(t)) return CURL_WRITEFUNC_ERROR;
    if (bytes && !t->sink->Write(data, bytes)) {
        t->refused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// Settings every request shares, made once with the handle (which keeps its connections and
// its cookies, in memory only).
void Configure(CURL* e) {
    g_curl.easy_setopt(e, CURLOPT_USERAGENT, "Tavelorin HTTP");
    g_curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    g_curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    g_curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    g_curl.easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    g_curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    g_curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would not suit a program with several
    // threads.
    g_curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // In bytes per second; it takes effect together with the LOW_SPEED_TIME that Http_Request sets
    // for each request.
    g_curl.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    g_curl.easy_setopt(e, CURLOPT_COOKIEFILE, "");
    g_curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
}

CURL* Handle() {
    if (g_http.easy) return g_http.easy;
    if (!LoadCurl()) return nullptr;
    if (!g_http.globalDone) {
        if (g_curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        g_http.globalDone = true;
    }
    g_http.easy = g_curl.easy_init();
    if (g_http.easy) Configure(g_http.easy);
    return g_http.easy;
}

// The step a curl failure belongs to, in the order a request goes through them.
HttpStep StepOf(CURLcode code, bool responded, bool redirected) {
    // The order of the tests matters: a response outranks the curl code. An unsupported scheme in
    // the first URL gives Url, but the same code after a redirect gives Send.
    if (responded) return HttpStep::Read;
    if (redirected) return HttpStep::Send;
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpStep::Url;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpStep::Connect;
        default:
            return HttpStep::Send;
    }
}

// Replaces every occurrence of secret in text by "***".
void Scrub(std::string* text, const char* secret) {
    if (!secret || !*secret) return;
    const size_t n = std::strlen(secret);
    // The search resumes after the three stars, so a secret such as "*" is not found again in its
    // own replacement, which would loop forever.
    for (size_t at = text->find(secret); at != std::string::npos; at = text->find(secret, at + 3))
        text->replace(at, n, "***");
}

void SetMessage(HttpOutcome* out, const char* detail, CURLU* parts) {
    std::string text = detail;
    char* user = nullptr;
    char* password = nullptr;
    if (parts) {
        g_curl.url_get(parts, CURLUPART_USER, &user, 0);
        g_curl.url_get(parts, CURLUPART_PASSWORD, &password, 0);
        // Longer first, so that a user name inside the password cannot leave part of it.
        if (password && user && std::strlen(user) > std::strlen(password)) std::swap(user, password);
        // With user "anna" and password "anna1", clearing the user first would turn the password
        // into "***1".
        Scrub(&text, password);
        Scrub(&text, user);
    }
    // Either pointer is still null when the URL has no such part, and curl_free accepts null.
    g_curl.free(user);
    g_curl.free(password);
    // Cut to 255 characters only after the scrubbing; cutting first could leave the start of a
    // secret that no longer matches.
    std::snprintf(out->message, sizeof out->message, "%s", text.c_str());
}

}  // namespace

bool Http_Request(const char* url, const char* body, size_t size, HttpSink* sink, HttpOutcome* out) {
    *out = HttpOutcome();
    CURL* e = Handle();
    if (!e) {
        out->failed = HttpStep::Open;
        std::snprintf(out->message, sizeof out->message, "%s", "The HTTP library could not be loaded or started");
        return false;
    }
    // Canonical form: unsafe characters are percent-encoded the way a browser sends them.
    CURLU* parts = g_curl.url();
    // A null url is parsed as an empty one and a failed allocation becomes an error code, so both
    // leave through the branch below.
    CURLUcode uc = parts ? g_curl.url_set(parts, CURLUPART_URL, url ? url : "", CURLU_URLENCODE) : CURLUE_OUT_OF_MEMORY;
    if (uc != CURLUE_OK) {
        out->failed = HttpStep::Url;
        std::snprintf(out->message, sizeof out->message, "%s", g_curl.url_strerror(uc));
        g_curl.url_cleanup(parts);
        return false;
    }
    // Set for each request, because Http_SetTestOptions may change the limits while the handle is
    // kept.
    g_curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(g_http.connectMs));
    g_curl.easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(g_http.stallSeconds));
    if (!g_http.caFile.empty()) g_curl.easy_setopt(e, CURLOPT_CAINFO, g_http.caFile.c_str());
    g_curl.easy_setopt(e, CURLOPT_CURLU, parts);
    Transfer t{e, sink};
    g_curl.easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_slist* headers = nullptr;
    if (body) {
        headers = g_curl.slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        headers = g_curl.slist_append(headers, "Expect:");  // no wait for a go-ahead on large bodies
        g_curl.easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        g_curl.easy_setopt(e, CURLOPT_POST, 1L);
        g_curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        // curl does not copy the body, so the caller's buffer must stay valid until the transfer
        // ends.
        g_curl.easy_setopt(e, CURLOPT_POSTFIELDS, body);
    } else {
        // The kept handle remembers its last method, so this is needed to return to GET after a
        // POST.
        g_curl.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    char error[CURL_ERROR_SIZE] = {};
    g_curl.easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    CURLcode rc = g_curl.easy_perform(e);
    long code = 0;
    g_curl.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    out->status = static_cast<int32_t>(code);
    if (rc == CURLE_OK && !BeginOnce(&t)) rc = CURLE_WRITE_ERROR;  // an empty body the sink refused
    if (rc != CURLE_OK) {
        // A refused redirect or too many of them fail the sending, whatever status came first.
        const bool redirecting = rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_TOO_MANY_REDIRECTS;
        // For example, a connection lost after a 200 header gives Read even before any body, while
        // an eleventh redirect, with code 302, gives Send.
        out->failed = StepOf(rc, t.begun || (code != 0 && !redirecting), code != 0);
        // The buffer stays empty when curl has no details to add; the general text for the code is
        // used then.
        SetMessage(out, error[0] ? error : g_curl.easy_strerror(rc), parts);
    }
    // The handle must not point at what is freed here.
    g_curl.easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
    g_curl.easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    g_curl.easy_setopt(e, CURLOPT_CURLU, nullptr);
    g_curl.easy_setopt(e, CURLOPT_POSTFIELDS, nullptr);
    g_curl.slist_free_all(headers);
    g_curl.url_cleanup(parts);
    return rc == CURLE_OK;
}

void Http_SetTestOptions(const char* caFile, int32_t connectTimeoutMs, int32_t stallSeconds) {
    // A handle keeps the trusted certificates it was given: a new set needs a new handle.
    if (g_http.caFile != (caFile ? caFile : "")) Http_Close();
    g_http.caFile = caFile ? caFile : "";
    // Negative values fall back like zero: -5 gives 10000 ms here and 30 seconds below.
    g_http.connectMs = connectTimeoutMs > 0 ? connectTimeoutMs : kDefaultConnectMs;
    g_http.stallSeconds = stallSeconds > 0 ? stallSeconds : kDefaultStallSeconds;
}

void Http_Close() {
    // Drops the connections and cookies with the handle. The test also matters before the first
    // request, when the function pointers are still null.
    if (g_http.easy) g_curl.easy_cleanup(g_http.easy);
    g_http.easy = nullptr;
}
