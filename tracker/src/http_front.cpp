/*
 * Serves HTTP/1.0 and 1.1 over plain or TLS sockets with a pool of epoll workers and one reaper
 * thread. Start binds the listener, makes the event sets and launches the threads; Accept gives
 * each new connection to a set, and Work locks a ready connection and lets Serve carry it through
 * reading, parsing, the handler and the answer. Events are one-shot, so a connection must be armed
 * again before it can wake a worker. The reaper ends connections past their deadline and sends
 * delayed answers. Stop joins the threads before it closes what they use.
 */
#include "tracker/http_front.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace tracker::http {
namespace {

using Clock = std::chrono::steady_clock;

// Longer headers are answered with 431; ReadSome also uses this to bound the buffer while headers
// are due.
constexpr std::size_t kHeadLimit = 64 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;
// After an answer that closes the connection, what the client still sends is read and dropped for a while,
// so closing does not reset the connection before the client has read the answer.
constexpr std::size_t kDrainLimit = 2 << 20;
constexpr auto kDrainTime = std::chrono::seconds(2);
// How often the reaper looks, so a held answer or a missed deadline is acted on about one tick
// late at the earliest miss.
constexpr auto kTick = std::chrono::milliseconds(20);
constexpr int kWorkersPerSet = 4;
// Connection keys carry the descriptor in their low half. These two values would stand for
// descriptors -1 and -2, which no open socket has, so they cannot clash with a connection.
constexpr std::uint64_t kListenKey = ~std::uint64_t{0};
constexpr std::uint64_t kStopKey = ~std::uint64_t{0} - 1;

// TLS connections start at Handshake and plain ones at Head. A request goes through Head and Body,
// then back to Idle, or to Held while its answer is delayed. Draining leads to nothing but Close.
enum class Phase { Handshake, Idle, Head, Body, Held, Draining };

// Changes ASCII letters alone, so the result does not depend on the locale.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> ParseLength(std::string_view s) {
    // Eighteen digits stay below 10^18 and fit in 64 bits, so the sum below cannot overflow. Signs
    // and inner spaces are refused too: "+5" gives nothing.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    return value;
}

int Hex(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Leaves a broken escape as it stands: "%41%zz" becomes "A%zz". A plus sign is not turned into a
// space.
std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string Serialize(const Response& res, bool head, bool close) {
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + StatusText(res.status) + "\r\n";
    if (!res.contentType.empty()) out += "Content-Type: " + res.contentType + "\r\n";
    for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
    // Counts the body even when it is left out for HEAD, so the client learns the size a GET would
    // give.
    out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    if (close) out += "Connection: close\r\n";
    out += "\r\n";
    if (!head) out += res.body;
    return out;
}

}  // namespace

// Compares exactly, which works because ParseHead stores names in lower case. With repeated
// headers the first wins; the pointer lasts as long as the header list is unchanged.
const std::string* Request::Header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return &value;
    return nullptr;
}

const char* StatusText(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return status < 400 ? "OK" : "Error";
    }
}

// The state of one socket, shared by the shard map and whichever threads hold a pointer. Once it
// is in the map, its changing fields are touched under its mutex.
struct Connection {
    int fd = -1;
    int epoll = -1;  // the event set it belongs to
    SSL* ssl = nullptr;
    // Tells apart connections that were given the same descriptor number one after the other.
    std::uint32_t generation = 0;
    std::mutex mutex;  // held by whichever thread serves it; the reaper only tries it
    Phase phase = Phase::Handshake;
    // Its meaning follows the phase: the time by which headers, body or the next request must
    // come, when a held answer is due, or when draining ends.
    Clock::time_point deadline;
    bool closed = false;
    // May hold more than the current request, when a client sends the next one without waiting.
    std::string in;           // read and not yet taken
    std::size_t scanned = 0;  // how far `in` has been searched for the end of the headers
    Request request;          // the one being read
    std::size_t bodyLength = 0;
    bool keepAlive = true;
    bool head = false;  // a HEAD request: the answer has no body
    std::size_t drained = 0;
    std::string held;  // an answer waiting out its delay
    bool closeAfterHeld = false;
};

struct Front::Impl {
    // After Wait the connection is armed and after Closed it is gone; in both cases the caller
    // must return at once.
    enum class Read { Progress, Wait, Closed };

    Impl(FrontOptions o, SSL_CTX* t, Handler h, Refuser r)
        : options(std::move(o)), tls(t), handler(std::move(h)), refuser(std::move(r)) {}

    // Generation 3 on descriptor 7 gives 0x0000000300000007. An old event for a reused descriptor
    // then fails the comparison in Work.
    std::uint64_t Key(const Connection& c) const {
        return (static_cast<std::uint64_t>(c.generation) << 32) | static_cast<std::uint32_t>(c.fd);
    }

    // One-shot delivery switches the descriptor off after one event, so a connection that is left
    // unarmed is not woken again. Call this last: another worker may already be waiting for the
    // mutex.
    void Arm(Connection& c, std::uint32_t events) {
        epoll_event ev{};
        ev.events = events | EPOLLONESHOT;
        ev.data.u64 = Key(c);
        if (::epoll_ctl(c.epoll, EPOLL_CTL_MOD, c.fd, &ev) != 0) Close(c);
    }

    // The caller holds the mutex and its own shared pointer, because erasing the map entry may
    // drop the other reference while the mutex is still locked. A second call does nothing, so
    // open is decremented once.
    void Close(Connection& c) {
        if (c.closed) return;
        c.closed = true;
        ::epoll_ctl(c.epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        {
            // Taken out before the descriptor is closed, so a new connection given the same number is not.
            Shard& shard = ShardOf(c.fd);
            std::lock_guard lock(shard.mutex);
            auto it = shard.connections.find(c.fd);
            if (it != shard.connections.end() && it->second.get() == &c) shard.connections.erase(it);
        }
        // SSL_free does not close the socket that SSL_set_fd attached, so the descriptor is closed
        // separately below.
        if (c.ssl != nullptr) SSL_free(c.ssl);
        c.ssl = nullptr;
        ::close(c.fd);
        --open;
    }

    // The answer is out and the connection ends: say so, stop sending, and drop what still comes in a while.
    void CloseAfterAnswer(Connection& c) {
        // The TLS closing message has to go out before the sending side of the socket is shut,
        // since nothing can be written after that.
        if (c.ssl != nullptr) {
            ERR_clear_error();
            SSL_shutdown(c.ssl);
        }
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Phase::Draining;
        // Bytes already buffered count towards the drain limit.
        c.drained = c.in.size();
        c.in.clear();
        c.deadline = Clock::now() + kDrainTime;
        Drain(c);
    }

    // Reads the raw socket even under TLS, since the bytes are thrown away and need no decrypting.
    // Arming again leaves the deadline alone, so a client that keeps sending slowly is still cut
    // off by the reaper.
    void Drain(Connection& c) {
        char scratch[kReadChunk];
        for (;;) {
            const ssize_t n = ::recv(c.fd, scratch, sizeof scratch, 0);
            if (n > 0) {
                c.drained += static_cast<std::size_t>(n);
                if (c.drained > kDrainLimit) return Close(c);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Arm(c, EPOLLIN);
            return Close(c);
        }
    }

    // Blocks the calling thread until all of data is handed to the socket or the write deadline
    // passes. The deadline covers the whole answer, so slow progress does not extend it. After
    // false part of the data may be out, so the caller must close.
    bool WriteAll(Connection& c, std::string_view data) {
        const auto deadline = Clock::now() + options.writeDeadline;
        while (!data.empty()) {
            short wait = POLLOUT;
            const int size = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
            if (c.ssl != nullptr) {
                // SSL_get_error also looks at this thread's error queue, where an entry left by
                // another connection would be taken for a failure of this one.
                ERR_clear_error();
                const int n = SSL_write(c.ssl, data.data(), size);
                if (n > 0) {
                    data.remove_prefix(static_cast<std::size_t>(n));
                    continue;
                }
                const int e = SSL_get_error(c.ssl, n);
                // TLS may have to read protocol data before it can write. The next round repeats
                // SSL_write with the same pointer and size, as OpenSSL requires after such a
                // result.
                if (e == SSL_ERROR_WANT_READ) {
                    wait = POLLIN;
                } else if (e != SSL_ERROR_WANT_WRITE) {
                    return false;
                }
            } else {
                // MSG_NOSIGNAL makes a write to a vanished client fail with an error instead of
                // raising SIGPIPE.
                const ssize_t n = ::send(c.fd, data.data(), static_cast<std::size_t>(size), MSG_NOSIGNAL);
                if (n > 0) {
                    data.remove_prefix(static_cast<std::size_t>(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{c.fd, wait, 0};
            // After a timeout the loop tries one more write before the deadline check ends it; an
            // interrupted wait simply goes round again.
            if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
        }
        return true;
    }

    // Reads once, up to what the current phase needs; arms the connection when nothing has arrived.
    Read ReadSome(Connection& c) {
        // For headers, one byte more than the limit is wanted, because Serve recognises oversized
        // headers by seeing 65537 bytes. For a body, reading stops at its declared length, so this
        // call takes nothing of the next request.
        const std::size_t want = c.phase == Phase::Body ? c.bodyLength : kHeadLimit + 1;
        bool progress = false;
        while (!progress && c.in.size() < want) {
            const std::size_t old = c.in.size();
            const std::size_t chunk = std::min(kReadChunk, want - old);
            // The buffer is grown first so that the bytes land in place, then cut back to what
            // arrived. Each outcome has to undo the growth, or zero bytes would pass for input.
            c.in.resize(old + chunk);
            if (c.ssl != nullptr) {
                ERR_clear_error();
                const int n = SSL_read(c.ssl, c.in.data() + old, static_cast<int>(chunk));
                if (n > 0) {
                    c.in.resize(old + static_cast<std::size_t>(n));
                    progress = true;
                    continue;
                }
                c.in.resize(old);
                const int e = SSL_get_error(c.ssl, n);
                if (e == SSL_ERROR_WANT_READ) return progress ? Read::Progress : (Arm(c, EPOLLIN), Read::Wait);
                // A TLS read can need to send something first; waiting for input then could stall,
                // so the connection waits for room to write.
                if (e == SSL_ERROR_WANT_WRITE) return progress ? Read::Progress : (Arm(c, EPOLLOUT), Read::Wait);
                Close(c);
                return Read::Closed;
            }
            const ssize_t n = ::recv(c.fd, c.in.data() + old, chunk, 0);
            if (n > 0) {
                c.in.resize(old + static_cast<std::size_t>(n));
                progress = true;
                continue;
            }
            c.in.resize(old);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return progress ? Read::Progress : (Arm(c, EPOLLIN), Read::Wait);
            Close(c);
            return Read::Closed;
        }
        return Read::Progress;
    }

    // Answers a request refused from its headers and ends the connection.
    void Refuse(Connection& c, int status) {
        Response res = refuser(c.request, status);
        if (WriteAll(c, Serialize(res, c.head, true))) return CloseAfterAnswer(c);
        Close(c);
    }

    // Parses the headers ending at `end`; false when it refused the request.
    bool ParseHead(Connection& c, std::size_t end) {
        // A view into the input buffer, so c.in must stay unchanged while lines are being taken
        // from it; what the request keeps is copied. The view stops before the blank line that
        // ends the headers.
        std::string_view head(c.in.data(), end);
        c.request = Request{};
        c.bodyLength = 0;
        auto lineEnd = head.find("\r\n");
        std::string_view line = head.substr(0, lineEnd);
        head.remove_prefix(lineEnd == std::string_view::npos ? head.size() : lineEnd + 2);
        const auto sp1 = line.find(' ');
        // The method ends at the first space and the version starts after the last, so both are
        // found even when the target contains spaces. A line with fewer than two spaces, such as
        // "GET /", is refused.
        const auto sp2 = line.rfind(' ');
        if (sp1 == std::string_view::npos || sp2 == sp1) return Refuse(c, 400), false;
        c.request.method = std::string(line.substr(0, sp1));
        const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string_view version = line.substr(sp2 + 1);
        if (version != "HTTP/1.1" && version != "HTTP/1.0") return Refuse(c, 400), false;
        if (target.empty() || target.front() != '/') return Refuse(c, 400), false;
        const auto question = target.find('?');
        // With no question mark the position is npos and the whole target is the path. The query
        // stays undecoded, since a decoded "%26" could not be told from a separating "&".
        c.request.path = PercentDecode(target.substr(0, question));
        if (question != std::string_view::npos) c.request.query = std::string(target.substr(question + 1));
        c.head = c.request.method == "HEAD";
        // HTTP/1.1 keeps the connection by default and 1.0 ends it; a Connection header below can
        // change either.
        c.keepAlive = version == "HTTP/1.1";
        bool hasLength = false;
        while (!head.empty()) {
            lineEnd = head.find("\r\n");
            line = head.substr(0, lineEnd);
            head.remove_prefix(lineEnd == std::string_view::npos ? head.size() : lineEnd + 2);
            const auto colon = line.find(':');
            // Refuses an empty name, a line without a colon, and a line starting with a blank,
            // which would continue the previous header. An empty line has no colon, so front() is
            // not reached for it.
            if (colon == 0 || colon == std::string_view::npos || line.front() == ' ' || line.front() == '\t')
                return Refuse(c, 400), false;
            std::string name = Lower(line.substr(0, colon));
            // "Content-Length : 5" is refused and not trimmed, so the odd name cannot slip past
            // the comparisons below.
            if (name.find_first_of(" \t") != std::string::npos) return Refuse(c, 400), false;
            std::string value(Trim(line.substr(colon + 1)));
            if (name == "content-length") {
                auto length = ParseLength(value);
                // A repeated length is accepted if it is the same; 5 followed by 6 is refused,
                // because it would be unclear where the body ends.
                if (!length || (hasLength && *length != c.bodyLength)) return Refuse(c, 400), false;
                hasLength = true;
                // Over the limit it is refused below, before a byte of the body is read.
                c.bodyLength = *length > options.bodyLimit ? options.bodyLimit + 1 : static_cast<std::size_t>(*length);
            } else if (name == "connection") {
                const std::string lower = Lower(value);
                if (lower.find("close") != std::string::npos) c.keepAlive = false;
                if (lower.find("keep-alive") != std::string::npos) c.keepAlive = true;
            }
            c.request.headers.emplace_back(std::move(name), std::move(value));
        }
        // Bodies sent in chunks are not decoded, so their end could not be found; 411 asks the
        // client for a length.
        if (c.request.Header("transfer-encoding") != nullptr) return Refuse(c, 411), false;
        if (c.bodyLength > options.bodyLimit) return Refuse(c, 413), false;
        return true;
    }

    // Answers a complete request; true when the connection goes on to its next one.
    bool Dispatch(Connection& c) {
        Response res;
        try {
            // An exception leaving a worker thread would end the process, so it becomes a 500 and
            // the connection closes after it.
            res = handler(c.request);
        } catch (...) {
            res = refuser(c.request, 500);
            res.close = true;
        }
        // Once stopping is set, answers also close their connection, so clients are told not to
        // send more.
        const bool close = res.close || !c.keepAlive || stopping.load();
        std::string out = Serialize(res, c.head, close);
        c.request = Request{};
        if (res.delayMs > 0) {
            c.held = std::move(out);
            c.closeAfterHeld = close;
            // Returns without arming, so no socket event resumes the connection; the reaper sends
            // the answer at the deadline. Requests already in the buffer wait, which keeps answers
            // in order.
            c.phase = Phase::Held;
            c.deadline = Clock::now() + std::chrono::milliseconds(res.delayMs);
            return false;
        }
        if (!WriteAll(c, out)) return Close(c), false;
        if (close) return CloseAfterAnswer(c), false;
        c.phase = Phase::Idle;
        c.deadline = Clock::now() + options.keepAlive;
        return true;
    }

    // Moves the connection on as far as its bytes allow; returns with it closed, held, or armed to wait.
    void Serve(Connection& c) {
        if (c.closed) return;
        if (c.phase == Phase::Draining) return Drain(c);
        if (c.phase == Phase::Held) return;
        if (c.phase == Phase::Handshake) {
            ERR_clear_error();
            // Continues a handshake begun in an earlier call. When it needs more, the connection
            // is armed for the direction TLS asks for.
            const int r = SSL_accept(c.ssl);
            if (r != 1) {
                const int e = SSL_get_error(c.ssl, r);
                if (e == SSL_ERROR_WANT_READ) return Arm(c, EPOLLIN);
                if (e == SSL_ERROR_WANT_WRITE) return Arm(c, EPOLLOUT);
                return Close(c);
            }
            c.phase = Phase::Head;  // the first request's headers are due by the connection's deadline
        }
        for (;;) {
            // The header deadline starts with the first bytes of a new request, so idle time after
            // the previous answer does not count against it.
            if (c.phase == Phase::Idle && !c.in.empty()) {
                c.phase = Phase::Head;
                c.deadline = Clock::now() + options.headerDeadline;
            }
            if (c.phase == Phase::Head) {
                // Steps back three bytes because the four-byte end mark may be split between
                // reads. With 100 bytes searched, the next search starts at 97, which avoids
                // rescanning the whole buffer.
                const auto end = c.in.find("\r\n\r\n", c.scanned > 3 ? c.scanned - 3 : 0);
                if (end == std::string::npos) {
                    c.scanned = c.in.size();
                    if (c.in.size() > kHeadLimit) return Refuse(c, 431);
                } else {
                    c.scanned = 0;
                    if (!ParseHead(c, end)) return;
                    // Removes the headers and their blank line, so the body now starts at the
                    // front of the buffer.
                    c.in.erase(0, end + 4);
                    const std::string* expect = c.request.Header("expect");
                    // The interim answer is for a client that waits before sending its body. If
                    // part of the body is already here, it is not waiting and gets none.
                    if (expect != nullptr && Lower(*expect) == "100-continue" && c.bodyLength > 0 && c.in.empty() &&
                        !WriteAll(c, "HTTP/1.1 100 Continue\r\n\r\n"))
                        return Close(c);
                    c.phase = Phase::Body;
                    c.deadline = Clock::now() + options.bodyDeadline;
                }
            }
            // A length of zero passes at once, so requests without a body need no further read.
            if (c.phase == Phase::Body && c.in.size() >= c.bodyLength) {
                c.request.body = c.in.substr(0, c.bodyLength);
                // What remains after the body belongs to the next request and is handled by the
                // next round.
                c.in.erase(0, c.bodyLength);
                if (!Dispatch(c)) return;
                // Nothing buffered after an answer: wait without trying a read that would find nothing.
                if (c.in.empty() && (c.ssl == nullptr || SSL_has_pending(c.ssl) == 0)) return Arm(c, EPOLLIN);
                // Bytes already taken from the socket, in the buffer or inside the TLS library,
                // raise no new epoll event, so they must be handled now.
                continue;
            }
            if (ReadSome(c) != Read::Progress) return;
        }
    }

    void Accept() {
        // Takes up to 64 connections in one turn and then returns the worker to its set. The
        // listener is one-shot too, so a single worker accepts at a time.
        for (int i = 0; i < 64; ++i) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                break;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // answers are small: send them now
            auto c = std::make_shared<Connection>();
            c->fd = fd;
            c->epoll = sets[next++ % sets.size()];
            c->generation = ++generation;
            c->deadline = Clock::now() + options.headerDeadline;
            if (tls != nullptr) {
                c->ssl = SSL_new(tls);
                if (c->ssl == nullptr) {
                    ::close(fd);
                    continue;
                }
                SSL_set_fd(c->ssl, fd);
                SSL_set_accept_state(c->ssl);
            } else {
                c->phase = Phase::Head;
            }
            // fetch_add gives the count before this connection: with a limit of 100, the hundredth
            // sees 99 and stays, the next sees 100 and is dropped. It is not in the map yet, so it
            // is taken down by hand and not through Close.
            if (open.fetch_add(1) >= options.maxConnections) {
                --open;
                if (c->ssl != nullptr) SSL_free(c->ssl);
                ::close(fd);
                continue;
            }
            {
                // Entered in the map before epoll knows the descriptor; otherwise the first event
                // could find no connection and its one-shot arming would be used up.
                Shard& shard = ShardOf(fd);
                std::lock_guard lock(shard.mutex);
                shard.connections[fd] = c;
            }
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLONESHOT;
            ev.data.u64 = Key(*c);
            if (::epoll_ctl(c->epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
                // The reaper can already see the connection through the map, so closing it needs
                // the lock.
                std::lock_guard lock(c->mutex);
                Close(*c);
            }
        }
        // Arms the listener again. Clients still waiting in its queue make it ready at once, so
        // leaving after 64 loses none.
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLONESHOT;
        ev.data.u64 = kListenKey;
        ::epoll_ctl(sets.front(), EPOLL_CTL_MOD, listener, &ev);
    }

    void Work(int epoll) {
        for (;;) {
            epoll_event ev{};
            const int n = ::epoll_wait(epoll, &ev, 1, -1);
            if (n < 0 && errno == EINTR) continue;
            // The stop event is left unread, so it stays ready for the other workers as well.
            if (n <= 0 || ev.data.u64 == kStopKey) return;
            if (ev.data.u64 == kListenKey) {
                Accept();
                continue;
            }
            // The low half of the key is the descriptor. The returned pointer keeps the object
            // alive even if another thread closes it meanwhile.
            std::shared_ptr<Connection> c = Find(static_cast<int>(ev.data.u64 & 0xffffffffu));
            if (!c) continue;
            std::lock_guard lock(c->mutex);
            // Checked again under the lock: the connection may have been closed while this worker
            // waited, or the descriptor may now belong to a newer one.
            if (c->closed || Key(*c) != ev.data.u64) continue;
            Serve(*c);
        }
    }

    // Ends connections past their deadline and sends held answers when their delay is over.
    void Reap() {
        std::vector<std::shared_ptr<Connection>> all;
        std::unique_lock wait(reaperMutex);
        while (!stopping) {
            reaperWake.wait_for(wait, kTick, [&] { return stopping.load(); });
            if (stopping) break;
            All(all);
            const auto now = Clock::now();
            for (const auto& c : all) {
                // A locked connection is being served, so it is left for a later tick rather than
                // making the reaper wait.
                std::unique_lock lock(c->mutex, std::try_to_lock);
                if (!lock.owns_lock() || c->closed || now < c->deadline) continue;
                // Outside Held, a passed deadline ends the connection without an answer.
                if (c->phase != Phase::Held) {
                    Close(*c);
                    continue;
                }
                const std::string out = std::move(c->held);
                // A moved-from string has no guaranteed content, so it is cleared explicitly.
                c->held.clear();
                if (!WriteAll(*c, out)) {
                    Close(*c);
                } else if (c->closeAfterHeld) {
                    CloseAfterAnswer(*c);
                } else {
                    c->phase = Phase::Idle;
                    c->deadline = Clock::now() + options.keepAlive;
                    // Handles a request that arrived during the delay, and arms the connection if
                    // there is none.
                    Serve(*c);
                }
            }
        }
    }

    FrontOptions options;
    // Null means plain HTTP. Front's destructor frees the context, so its reference passes to
    // Front.
    SSL_CTX* tls;
    Handler handler;
    Refuser refuser;
    int listener = -1, stopEvent = -1;
    // A few workers share each event set: many threads on one set contend for it, and a worker busy with a
    // slow request leaves others on its set to serve the rest.
    std::vector<int> sets;
    std::atomic<std::size_t> next{0};  // the set the next connection joins
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<std::uint32_t> generation{0};
    // The open connections by descriptor, in shards so that workers looking theirs up rarely meet.
    struct Shard {
        std::mutex mutex;
        std::unordered_map<int, std::shared_ptr<Connection>> connections;
    };
    static constexpr std::size_t kShards = 32;
    // Descriptor 35 falls in shard 3. The same descriptor always gives the same shard, so Close
    // finds what Accept put in.
    Shard& ShardOf(int fd) { return shards[static_cast<std::size_t>(fd) % kShards]; }
    std::shared_ptr<Connection> Find(int fd) {
        Shard& shard = ShardOf(fd);
        std::lock_guard lock(shard.mutex);
        auto it = shard.connections.find(fd);
        return it == shard.connections.end() ? nullptr : it->second;
    }
    // Copies pointers so that callers can lock connections with no shard lock held. Close takes
    // the shard lock while holding a connection's mutex; locking in the opposite order could
    // deadlock. Shards are read one after another, so the list is not a single moment's picture.
    void All(std::vector<std::shared_ptr<Connection>>& out) {
        out.clear();
        for (Shard& shard : shards) {
            std::lock_guard lock(shard.mutex);
            for (const auto& [fd, c] : shard.connections) out.push_back(c);
        }
    }
    Shard shards[kShards];
    std::atomic<int> open{0};
    std::mutex reaperMutex;
    std::condition_variable reaperWake;
    std::vector<std::thread> threads;
    std::thread reaper;
};

Front::Front(FrontOptions options, SSL_CTX* tls, Handler handler, Refuser refuser)
    : _impl(std::make_unique<Impl>(std::move(options), tls, std::move(handler), std::move(refuser))) {}

Front::~Front() {
    // The threads must have ended and the connections closed before this object's members go away.
    Stop();
    if (_impl->tls != nullptr) SSL_CTX_free(_impl->tls);
}

// On failure, whatever was opened so far stays in the members, where Stop closes it. With port 0
// the system picks a free port and Port reports it afterwards.
bool Front::Start(std::string* error) {
    Impl& impl = *_impl;
    auto fail = [&](std::string message) {
        if (error != nullptr) *error = std::move(message);
        return false;
    };
    // A client that goes away mid-answer must not end the process: writes to it just fail.
    struct sigaction current {};
    // Needed besides MSG_NOSIGNAL because SSL_write has no such flag. A handler the program has
    // installed itself is left in place.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(impl.options.port);
    if (::getaddrinfo(impl.options.host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
        return fail("cannot resolve " + impl.options.host);
    int bindError = 0;
    // Tries the resolved addresses in order, IPv4 or IPv6, and keeps the first that binds and
    // listens. The last failure is the one reported.
    for (addrinfo* a = found; a != nullptr && impl.listener < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            impl.listener = fd;
        } else {
            bindError = errno;
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    const std::string where = impl.options.host + ":" + service;
    if (impl.listener < 0)
        return fail("cannot bind " + (impl.options.port == 0 ? impl.options.host : where) + ": " +
                    std::strerror(bindError));
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(impl.listener, reinterpret_cast<sockaddr*>(&bound), &length);
    impl.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                  : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

    impl.stopEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl.stopEvent < 0) return fail("cannot make the stop event");
    const int workers = std::max(1, impl.options.workers);
    // Ten workers give two sets; three would give none by division, so the count is raised to one.
    for (int i = 0; i < std::max(1, workers / kWorkersPerSet); ++i) {
        const int set = ::epoll_create1(EPOLL_CLOEXEC);
        if (set < 0) return fail("cannot make an event set");
        impl.sets.push_back(set);
        epoll_event ev{};
        ev.events = EPOLLIN;  // level-triggered: once set, it wakes every worker
        ev.data.u64 = kStopKey;
        ::epoll_ctl(set, EPOLL_CTL_ADD, impl.stopEvent, &ev);
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.u64 = kListenKey;
    ::epoll_ctl(impl.sets.front(), EPOLL_CTL_ADD, impl.listener, &ev);

    for (int i = 0; i < workers; ++i) {
        // Deals the workers out in turn: ten on two sets makes five each.
        const int set = impl.sets[static_cast<std::size_t>(i) % impl.sets.size()];
        impl.threads.emplace_back([&impl, set] { impl.Work(set); });
    }
    impl.reaper = std::thread([&impl] { impl.Reap(); });
    return true;
}

int Front::Port() const { return _impl->port; }

// Can be called again, or after a failed Start, because it empties what it closes. It must not run
// on a worker thread, such as from a handler, since it would then join itself.
void Front::Stop() {
    Impl& impl = *_impl;
    {
        // Set under the mutex the reaper waits with, so the change cannot fall between its check
        // and its sleep and leave the notification unheard.
        std::lock_guard lock(impl.reaperMutex);
        impl.stopping = true;
    }
    impl.reaperWake.notify_all();
    if (impl.stopEvent >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(impl.stopEvent, &one, sizeof one);
    }
    // Workers finish the request they are serving before they see the stop event, so this waits
    // for running handlers.
    for (auto& t : impl.threads) t.join();
    impl.threads.clear();
    if (impl.reaper.joinable()) impl.reaper.join();
    // Runs after the joins, when no thread can accept or serve any more, and before the event sets
    // close, since Close still removes each descriptor from its set.
    std::vector<std::shared_ptr<Connection>> all;
    impl.All(all);
    for (const auto& c : all) {
        std::lock_guard lock(c->mutex);
        impl.Close(*c);
    }
    for (int set : impl.sets) ::close(set);
    impl.sets.clear();
    for (int* fd : {&impl.listener, &impl.stopEvent}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

}  // namespace tracker::http
