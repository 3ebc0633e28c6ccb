#pragma once
// A listening socket on 127.0.0.1 that never accepts: every connection waits in the backlog and a
// client's handshake never completes, until its time-out.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace testing_support {

class BlackHole {
public:
    // Connections past the backlog are not even queued; a load of many waits asks for a deeper one.
    explicit BlackHole(int backlog = 64) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, backlog);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~BlackHole() { ::close(fd); }
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;

    std::string Url(const std::string& path = "/") const { return "https://127.0.0.1:" + std::to_string(port) + path; }
    int fd = -1;
    int port = 0;
};

}  // namespace testing_support
