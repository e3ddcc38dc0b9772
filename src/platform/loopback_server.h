#pragma once
// A TCP listener on 127.0.0.1, and the user owning the far end of each
// connection it accepts.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fd.h"

namespace vantrel::platform {

using UserId = uint32_t;
UserId this_user();

struct Address {
    uint32_t ip = 0;  // host byte order
    uint16_t port = 0;
    std::string ip_text() const;
};

// An accepted connection, not blocking, with both of its ends.
struct Connection {
    Fd fd;
    Address peer, local;
};

class LoopbackListener {
public:
    // Listens on 127.0.0.1:port; port 0 takes a free one. Throws std::system_error.
    explicit LoopbackListener(int port);
    int port() const { return port_; }
    int fd() const { return fd_.get(); }
    bool is_open() const { return fd_.valid(); }
    void close() { fd_.reset(); }

    // A waiting connection, or nullopt when none waits (connections that went
    // before they were taken are passed over). Throws OutOfDescriptors, or
    // std::system_error when the listener fails.
    std::optional<Connection> accept();

private:
    Fd fd_;
    int port_ = 0;
};

// No connection can be taken until descriptors are freed.
struct OutOfDescriptors {
    int error;
};

// Asks the kernel about the one socket at the far end of a connection: the
// answer does not grow with the number of sockets on the machine.
class PeerOwners {
public:
    PeerOwners();
    // nullopt when the owner cannot be known: the far socket is gone, or
    // already closed by its process (the kernel then keeps no owner for it).
    std::optional<UserId> of(const Connection& c);

private:
    Fd query_;
    uint32_t sent_ = 0;  // numbers the queries, so a late answer is not taken for another's
};

}  // namespace vantrel::platform
