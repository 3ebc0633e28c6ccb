#pragma once
// A small HTTP/1.1 server over OpenSSL (or plain TCP behind a proxy on loopback) that bounds what a slow or
// hostile client can take: connections are read without blocking by a few worker threads on one epoll set,
// a request's headers must arrive within a deadline and its body within another, and a body announced over
// the limit is refused with 413 before a byte of it is read. A request is handed to its route only once it
// is complete, so a worker never waits on a client, and idle keep-alive connections hold no thread.
#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tracker::http {

struct Request {
    std::string method;
    std::string path;                                          // percent-decoded, without the query
    std::string query;                                         // after '?', as sent
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    const std::string* Header(std::string_view lowerName) const;
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool close = false;  // close the connection once it is written
    int delayMs = 0;     // written after this long (without holding a worker), or dropped if the server stops
};

struct FrontOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    int workers = 8;
    int maxConnections = 4096;  // past it a new connection is closed at once
    std::size_t bodyLimit = 1 << 20;
    std::chrono::milliseconds headerDeadline{10'000};  // from a request's first byte (or the connection's start)
    std::chrono::milliseconds bodyDeadline{30'000};    // from the end of its headers
    std::chrono::milliseconds keepAlive{5'000};        // an idle connection is closed after this
    std::chrono::milliseconds writeDeadline{10'000};
};

class Front {
public:
    using Handler = std::function<Response(const Request&)>;
    // For a request refused before its body is read (the body over the limit): the answer to send.
    using Refuser = std::function<Response(const Request&, int status)>;

    // `tls` is taken (freed with the front); null for plain HTTP.
    Front(FrontOptions options, SSL_CTX* tls, Handler handler, Refuser refuser);
    ~Front();
    Front(const Front&) = delete;
    Front& operator=(const Front&) = delete;

    bool Start(std::string* error);
    int Port() const;
    // Drops held answers, closes every connection and joins the threads.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

const char* StatusText(int status);

}  // namespace tracker::http
