#pragma once
// A raw TCP client of a server on 127.0.0.1, for the control port's tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace vantrel::testing {

class LoopbackPeer {
public:
    // Connects to `server_port`; `error` holds the connect's errno, 0 once connected.
    explicit LoopbackPeer(int server_port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(server_port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            error = errno;
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    ~LoopbackPeer() { close(); }

    void send(const std::string& bytes) const { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Ends our side of the connection, as a client that sends nothing does.
    void end_sending() const { ::shutdown(fd, SHUT_WR); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Everything the server sends until it closes the connection.
    std::string drain() const {
        std::string got;
        char buffer[1024];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 10'000) == 1) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return got;
            got.append(buffer, static_cast<size_t>(n));
        }
        ADD_FAILURE() << "the server kept the connection open";
        return got;
    }

    int fd = -1;
    int error = 0;  // of the connect
    int port = 0;   // our end, as the server prints it
};

}  // namespace vantrel::testing
