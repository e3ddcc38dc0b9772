#pragma once
// The running copy's half of the control protocol: one request a connection
// on 127.0.0.1, "show_window" or "stop".

#include <functional>
#include <optional>

#include "platform/loopback_server.h"

namespace vantrel::control {

struct Handlers {
    std::function<void()> show_window;
    // Destroys the main window, then calls `reply` (which answers and closes
    // the server's sockets) before the program can end.
    std::function<void(const std::function<void()>& reply)> stop;
};

// The user owning the far end of a connection; nullopt when it cannot be known.
using OwnerLookup = std::function<std::optional<platform::UserId>(const platform::Connection&)>;

// Serves requests on listener until "stop". A bad request or a failed read or
// send only closes its connection. Connections known to be another user's are
// closed unread; "stop" is obeyed only from this user, while the harmless
// requests are also served to a peer whose owner cannot be known. An empty
// lookup asks the kernel.
void serve(platform::LoopbackListener& listener, const Handlers& handlers, OwnerLookup owner = {});

// Listens on 127.0.0.1:port and serves; throws when it cannot listen.
void serve(int port, const Handlers& handlers);

}  // namespace vantrel::control
