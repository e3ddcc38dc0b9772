#include "core/handoff_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "support/utf8.h"
#include "tk/message_box.h"

namespace vantrel {

namespace {

// A running copy answers at once; a few seconds cover a busy machine.
constexpr int kWaitMs = 3000;

struct SocketError {
    int error;
};

struct Socket {
    int fd;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

void wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    int rc;
    do rc = ::poll(&p, 1, kWaitMs);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) throw SocketError{errno};
    if (rc == 0) throw SocketError{ETIMEDOUT};
}

std::string exchange(const std::string& request) {
    Socket s{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (s.fd < 0) throw SocketError{errno};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kControlPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) throw SocketError{errno};
        wait_for(s.fd, POLLOUT);
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err) throw SocketError{err};
    }
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(s.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                wait_for(s.fd, POLLOUT);
                continue;
            }
            throw SocketError{errno};
        }
        sent += static_cast<size_t>(n);
    }
    char buffer[1024];
    while (true) {
        wait_for(s.fd, POLLIN);
        ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
        if (n >= 0) return std::string(buffer, static_cast<size_t>(n));
        if (errno != EAGAIN && errno != EINTR) throw SocketError{errno};
    }
}

}  // namespace

void run_handoff_client() {
    std::string reply;
    try {
        reply = exchange("show_window");
    } catch (const SocketError& e) {
        std::string text = "[Errno " + std::to_string(e.error) + "] " + std::strerror(e.error);
        tk::show_error("錯誤", "啟動Vantrel失敗，因為已有Vantrel的背景程式在執行。嘗試打開視窗失敗 " + text);
        return;
    }
    if (!is_valid_utf8(reply)) throw std::runtime_error("the running instance's reply is not valid UTF-8");
    std::cout << "來自Quorvin的回應: " << reply << std::endl;
}

}  // namespace vantrel
