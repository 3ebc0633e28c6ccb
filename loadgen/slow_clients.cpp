#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "loadgen.hpp"

namespace loadgen {
namespace {

struct Slow {
    int fd = -1;
    SSL* ssl = nullptr;
    std::size_t sent = 0;
};

}  // namespace

int RunSlowClients(const std::string& tracker, int count, const std::atomic<bool>& stop) {
    const auto start = tracker.find("://") + 3;
    const auto colon = tracker.rfind(':');
    const std::string host = tracker.substr(start, colon - start);
    const int port = std::stoi(tracker.substr(colon + 1));
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // Headers that never end: a byte a second, as a client on a bad line or an attacker sends them.
    const std::string headers = "POST /tracker/initialize HTTP/1.1\r\nHost: " + host +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "X-Padding: " +
                                std::string(4096, 'x');
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address.sin_addr);
    int opened = 0;
    auto drop = [](Slow& s) {
        if (s.ssl != nullptr) SSL_free(s.ssl);
        if (s.fd >= 0) ::close(s.fd);
        s = Slow{};
    };
    auto open = [&](Slow& s) {
        s.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s.fd < 0) return;
        if (::connect(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return drop(s);
        s.ssl = SSL_new(ctx);
        SSL_set_fd(s.ssl, s.fd);
        if (SSL_connect(s.ssl) != 1) return drop(s);
        ++opened;
    };
    // A server that closes a slow connection gets another in its place: `count` stay open all the time.
    std::vector<Slow> slots(static_cast<std::size_t>(count));
    for (auto& s : slots) {
        if (stop) break;
        open(s);
    }
    while (!stop) {
        for (auto& s : slots) {
            if (stop) break;
            pollfd p{s.fd, POLLIN, 0};
            if (s.ssl != nullptr && ::poll(&p, 1, 0) > 0) drop(s);  // answered or closed by the server
            if (s.ssl == nullptr) open(s);
            if (s.ssl == nullptr) continue;
            const char byte = headers[s.sent % headers.size()];
            if (SSL_write(s.ssl, &byte, 1) != 1) {
                drop(s);
                continue;
            }
            ++s.sent;
        }
        for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (auto& s : slots) drop(s);
    SSL_CTX_free(ctx);
    return opened;
}

}  // namespace loadgen
