// A small HTTP/1.1 server on 127.0.0.1 for the request tests: real sockets, one connection at a
// time, each answered and closed. With TLS it serves a certificate made when it starts, whose
// file a client can trust. Paths:
//   /len/N     N bytes with a Content-Length      /chunk/N   N bytes in chunks
//   /close/N   N bytes ended by closing            /status/N  status N with a body
//   /redirect  302 to /len/5                        /tofile    302 to a file: URL
//   /echo      the method, content type and body   /auth      the Authorization header
//   /stall     two of ten announced bytes, then nothing for a long while
//   /cut/N     N bytes announced, five sent before closing
//   /empty     200 with no body                     /image     a 4 x 3 PNG
// and any path given a fixed body with Route. Bodies of N bytes are 'a' to 'z' over and over.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <mutex>
#include <string>
#include <thread>

namespace httptest {

// Answers HTTP requests on a background thread, so that a test can run a real client against
// bodies it knows in advance. Constructing Server opens the port and starts Loop, which accepts a
// connection, does the TLS handshake if there is a context, and hands a Conn to Serve; Serve reads
// one request and sends the reply, then Loop closes the socket. The routes and the last POST body
// are shared by the test's thread and the server's under one mutex. Port, context and certificate
// path are set before the thread starts and stay unchanged while it runs, so they need no lock.
inline std::string Pattern(size_t n) {
    std::string s(n, 'a');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// A loopback port that nothing listens on.
inline int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is 0, so the kernel picks a free one and getsockname reads it back.
    // Without a listen call, connections to it are refused unless another process takes the
    // number.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class Server {
public:
    // tls: serve https with a new self-signed certificate for 127.0.0.1; its PEM file is caFile.
    explicit Server(bool tls = false, std::string image = {}) : image_(std::move(image)) {
        // Must come before the thread starts: Loop and Url choose TLS by whether ctx_ is set.
        if (tls) MakeTls();
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // If any of these steps fails, port_ stays 0. The backlog lets clients queue while another
        // one is being served.
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listen_, 16) == 0 &&
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        // Started last because Loop uses listen_ and ctx_ at once. The socket already listens, so
        // a client may connect as soon as the constructor returns.
        thread_ = std::thread([this] { Loop(); });
    }
    ~Server() {
        // The thread must have ended before the socket and context it uses are released. The join
        // waits for a connection in progress to finish.
        stop_ = true;
        thread_.join();
        close(listen_);
        if (ctx_) SSL_CTX_free(ctx_);
        if (!caFile_.empty()) std::remove(caFile_.c_str());
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int Port() const { return port_; }
    const std::string& CaFile() const { return caFile_; }
    std::string Url(const std::string& path) const {
        return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    // A fixed body for a path, sent with its length or, unframed, ended by closing.
    void Route(const std::string& path, const std::string& body, bool unframed = false) {
        // May be called while the server runs. A second call for a path replaces the first, and
        // routes are looked up before the built-in paths, so they can override them.
        std::lock_guard<std::mutex> l(mutex_);
        routes_[path] = {body, unframed};
    }
    // The body of the last POST.
    std::string LastPost() {
        std::lock_guard<std::mutex> l(mutex_);
        return lastPost_;
    }
    // Counts requests whose head and body arrived in full, whatever the answer. The count rises
    // before the reply is sent, so a client holding its reply is already included.
    int Requests() const { return requests_; }

private:
    // One accepted connection; ssl is null for plain HTTP. Loop owns both handles and releases
    // them.
    struct Conn {
        int fd;
        SSL* ssl;
        bool Send(const std::string& s) {
            size_t done = 0;
            while (done < s.size()) {
                // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
                // closed plain socket into an error return instead of a SIGPIPE that would end the
                // test process.
                int n = ssl ? SSL_write(ssl, s.data() + done, static_cast<int>(s.size() - done))
                            : static_cast<int>(::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL));
                if (n <= 0) return false;
                done += static_cast<size_t>(n);
            }
            return true;
        }
        int Recv(char* buf, int size) {
            pollfd p{fd, POLLIN, 0};
            // Bytes already decrypted inside the SSL object are invisible to poll, so they are
            // checked first; otherwise this would wait for data it already has. Five seconds of
            // silence gives -1.
            if (!(ssl && SSL_pending(ssl)) && poll(&p, 1, 5000) <= 0) return -1;
            return ssl ? SSL_read(ssl, buf, size) : static_cast<int>(::recv(fd, buf, static_cast<size_t>(size), 0));
        }
    };

    void MakeTls() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer equal to subject makes the certificate self-signed. The name is copied, so its
        // entry must be added first.
        X509_set_issuer_name(cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        // Clients match the address in the URL against the IP entry, and CA:TRUE lets the
        // certificate act as its own trust root. Each string is split at its first '=' into
        // extension name and value.
        for (const char* ext : {"subjectAltName=IP:127.0.0.1,DNS:localhost", "basicConstraints=critical,CA:TRUE"}) {
            const std::string e(ext);
            const size_t eq = e.find('=');
            X509_EXTENSION* x = X509V3_EXT_conf(nullptr, &v3, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str());
            X509_add_ext(cert, x, -1);
            X509_EXTENSION_free(x);
        }
        // The signature covers the dates, key, names and extensions, so it comes after all of
        // them.
        X509_sign(cert, key, EVP_sha256());
        char path[] = "/tmp/tav-test-ca-XXXXXX";
        // mkstemp replaces the X's in path with a unique ending, so servers running side by side
        // get separate files.
        int fd = mkstemp(path);
        FILE* f = fdopen(fd, "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        caFile_ = path;
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        // The context holds its own references to both, so these can go.
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    void Loop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            // The 50 ms limit lets an idle loop notice stop_.
            if (poll(&p, 1, 50) <= 0) continue;
            int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            Conn c{fd, nullptr};
            if (ctx_) {
                c.ssl = SSL_new(ctx_);
                SSL_set_fd(c.ssl, fd);
                // A failed handshake, such as a client rejecting the certificate, ends this
                // connection only. The thread's error queue is emptied so that nothing carries
                // over to the next.
                if (SSL_accept(c.ssl) <= 0) {
                    SSL_free(c.ssl);
                    ERR_clear_error();
                    close(fd);
                    continue;
                }
            }
            Serve(c);
            if (c.ssl) {
                // Sends the TLS closing alert, by which a client can tell a body ended by closing
                // from a broken connection.
                SSL_shutdown(c.ssl);
                SSL_free(c.ssl);
            }
            close(fd);
        }
    }

    // The name must be given in lower case. The lowered copy has the same length as head, so
    // positions found in it fit the original, whose value keeps its case. A missing header gives
    // an empty string.
    static std::string Header(const std::string& head, const std::string& name) {
        std::string lower = head;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const size_t at = lower.find("\r\n" + name + ":");
        if (at == std::string::npos) return {};
        // The 3 covers the CRLF before the name and the colon after it.
        size_t from = at + name.size() + 3;
        while (from < head.size() && head[from] == ' ') ++from;
        return head.substr(from, head.find("\r\n", from) - from);
    }

    // Each line in extra must end with its own CRLF, since the blank line that ends the head
    // follows directly.
    static std::string Reply(int status, const std::string& body, const std::string& extra = {}) {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
    }

    void Serve(Conn& c) {
        std::string in;
        char buf[16384];
        size_t end;
        while ((end = in.find("\r\n\r\n")) == std::string::npos) {
            int n = c.Recv(buf, sizeof buf);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
        // Keeps the last header's CRLF, which Header needs to find where that value ends. Bytes
        // read past the blank line are the start of the body.
        const std::string head = in.substr(0, end + 2);
        std::string body = in.substr(end + 4);
        // Without a Content-Length this is 0 and no body is awaited.
        const size_t want = static_cast<size_t>(std::atoll(Header(head, "content-length").c_str()));
        while (body.size() < want) {
            int n = c.Recv(buf, sizeof buf);
            if (n <= 0) return;
            body.append(buf, static_cast<size_t>(n));
        }
        ++requests_;
        const std::string method = head.substr(0, head.find(' '));
        // For "GET /len/5 HTTP/1.1", p0 is 4 and the next space is at 10, giving the six
        // characters "/len/5".
        const size_t p0 = head.find(' ') + 1;
        const std::string path = head.substr(p0, head.find(' ', p0) - p0);
        auto number = [&](const char* prefix) { return static_cast<size_t>(std::atoll(path.c_str() + std::strlen(prefix))); };
        {
            // The lock ends with this block, so a slow built-in path such as /stall does not hold
            // up Route or LastPost.
            std::lock_guard<std::mutex> l(mutex_);
            // Stored before any reply goes out, so a client that has its answer can rely on
            // LastPost.
            if (method == "POST") lastPost_ = body;
            auto r = routes_.find(path);
            if (r != routes_.end()) {
                c.Send(r->second.second ? "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + r->second.first
                                        : Reply(200, r->second.first, "Content-Type: application/json\r\n"));
                return;
            }
        }
        if (path.rfind("/len/", 0) == 0) {
            c.Send(Reply(200, Pattern(number("/len/"))));
        } else if (path.rfind("/chunk/", 0) == 0) {
            const std::string all = Pattern(number("/chunk/"));
            std::string out = "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n";
            // /chunk/15000 gives pieces of 7000, 7000 and 1000 bytes, with the hex sizes 1b58,
            // 1b58 and 3e8. /chunk/0 sends just the closing zero chunk.
            for (size_t at = 0; at < all.size(); at += 7000) {
                const std::string piece = all.substr(at, 7000);
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                out += size + piece + "\r\n";
            }
            c.Send(out + "0\r\n\r\n");
        } else if (path.rfind("/close/", 0) == 0) {
            c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Pattern(number("/close/")));
        } else if (path.rfind("/cut/", 0) == 0) {
            c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(number("/cut/")) +
                   "\r\n\r\n" + Pattern(5));
        } else if (path.rfind("/status/", 0) == 0) {
            c.Send(Reply(static_cast<int>(number("/status/")), "not here"));
        } else if (path == "/redirect") {
            // The relative target keeps the client on this server's scheme and port.
            c.Send(Reply(302, "", "Location: /len/5\r\n"));
        } else if (path == "/tofile") {
            c.Send(Reply(302, "", "Location: file:///etc/hostname\r\n"));
        } else if (path == "/echo") {
            c.Send(Reply(200, method + "\n" + Header(head, "content-type") + "\n" + body));
        } else if (path == "/auth") {
            c.Send(Reply(200, Header(head, "authorization")));
        } else if (path == "/stall") {
            c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 10\r\n\r\nab");
            // Holds the connection open for about 3 seconds (60 x 50 ms), but leaves early on
            // stop_ so that the destructor need not wait it out.
            for (int i = 0; i < 60 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else if (path == "/empty") {
            c.Send(Reply(200, ""));
        } else if (path == "/image") {
            c.Send(Reply(200, image_, "Content-Type: image/png\r\n"));
        } else {
            c.Send(Reply(404, "no such path"));
        }
    }

    std::string image_;
    int listen_ = -1;
    int port_ = 0;
    SSL_CTX* ctx_ = nullptr;
    std::string caFile_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    // Path to body and unframed flag; guarded by mutex_, as is lastPost_.
    std::map<std::string, std::pair<std::string, bool>> routes_;
    std::string lastPost_;
    std::thread thread_;
};

}  // namespace httptest
