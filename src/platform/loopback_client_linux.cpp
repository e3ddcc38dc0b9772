/*
 * Performs one request and reply with the local control port over a non-blocking socket.
 * Connecting, each stall while sending and each wait for the reply are bounded by wait_ms through
 * poll, and every failure surfaces as SocketError with its error number.
 */
#include "platform/loopback_client.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/fd.h"
#include "platform/socket_io.h"

namespace vantrel::platform {

namespace {

void wait_for(int fd, short events, int wait_ms) {
    pollfd p{fd, events, 0};
    int rc;
    // An interrupted poll restarts with the whole wait_ms again.
    do rc = ::poll(&p, 1, wait_ms);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) throw SocketError{errno};
    if (rc == 0) throw SocketError{ETIMEDOUT};
}

}  // namespace

std::string loopback_exchange(int port, std::string_view request, int wait_ms) {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valid()) throw SocketError{errno};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // A non-blocking connect normally returns EINPROGRESS; after POLLOUT, SO_ERROR holds the
        // connect's own result.
        if (errno != EINPROGRESS) throw SocketError{errno};
        wait_for(s.get(), POLLOUT, wait_ms);
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len);
        if (err) throw SocketError{err};
    }
    if (int err = send_all(s.get(), request, wait_ms)) throw SocketError{err};
    while (true) {
        wait_for(s.get(), POLLIN, wait_ms);
        ReadResult r = read_once(s.get(), 1024);
        // A zero-byte read comes back empty, meaning the far end closed; EAGAIN after POLLIN waits
        // again.
        if (r.error == 0) return r.bytes;
        if (r.error != EAGAIN) throw SocketError{r.error};
    }
}

}  // namespace vantrel::platform
