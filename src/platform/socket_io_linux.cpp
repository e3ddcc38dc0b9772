/*
 * Wraps recv, send and poll without blocking. read_once never waits, and send_all polls only when
 * the socket has no room. wait_readable reports readiness for each descriptor. Failures come back
 * as error numbers; only a failing poll in wait_readable throws.
 */
#include "platform/socket_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace vantrel::platform {

std::vector<bool> wait_readable(const std::vector<int>& fds, int timeout_ms) {
    std::vector<pollfd> polled;
    polled.reserve(fds.size());
    for (int fd : fds) polled.push_back({fd, POLLIN, 0});
    std::vector<bool> ready(fds.size());
    int rc = ::poll(polled.data(), polled.size(), timeout_ms);
    if (rc < 0) {
        if (errno == EINTR) return ready;
        throw std::system_error(errno, std::generic_category(), "poll");
    }
    // Any event counts, POLLHUP and POLLERR included, so an end or error shows as ready and the
    // next read reports it.
    for (size_t i = 0; i < polled.size(); ++i) ready[i] = polled[i].revents != 0;
    return ready;
}

ReadResult read_once(int fd, size_t limit) {
    ReadResult r;
    r.bytes.resize(limit);
    ssize_t n;
    do n = ::recv(fd, r.bytes.data(), limit, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        // EWOULDBLOCK is folded into EAGAIN, so callers test one value.
        r.error = errno == EWOULDBLOCK ? EAGAIN : errno;
        r.bytes.clear();
        return r;
    }
    r.bytes.resize(static_cast<size_t>(n));
    return r;
}

int send_all(int fd, std::string_view bytes, int wait_ms) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns writing to a closed peer into EPIPE instead of SIGPIPE; a partial
        // send drops what went and loops.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        pollfd p{fd, POLLOUT, 0};
        int rc;
        do rc = ::poll(&p, 1, wait_ms);
        while (rc < 0 && errno == EINTR);
        if (rc < 0) return errno;
        // No room within wait_ms is reported as ETIMEDOUT.
        if (rc == 0) return ETIMEDOUT;
    }
    return 0;
}

}  // namespace vantrel::platform
