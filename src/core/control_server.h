#pragma once
// The running copy's half of the control protocol: one request a connection
// on 127.0.0.1, "show_window" or "stop".

#include <netinet/in.h>
#include <sys/types.h>

#include <functional>
#include <optional>

namespace vantrel::control {

struct Handlers {
    std::function<void()> show_window;
    // Destroys the main window, then calls `reply` (which answers and closes
    // the server's sockets) before the program can end.
    std::function<void(const std::function<void()>& reply)> stop;
};

// Listens on 127.0.0.1:port and serves requests until "stop". Throws when it
// cannot listen. A bad request or a failed read or send only closes its
// connection; connections of other users are closed unread.
void serve(int port, const Handlers& handlers);

// The user owning the socket at the far end of a loopback TCP connection, as
// seen from our end (peer = its address, local = ours); nullopt when it cannot
// be told (the socket is gone or closing, or neither lookup works).
std::optional<uid_t> peer_owner(const sockaddr_in& peer, const sockaddr_in& local);
// The two lookups peer_owner tries in turn.
std::optional<uid_t> peer_owner_by_sock_diag(const sockaddr_in& peer, const sockaddr_in& local);
std::optional<uid_t> peer_owner_by_proc(const sockaddr_in& peer, const sockaddr_in& local);

}  // namespace vantrel::control
