#pragma once
// The client end of the loopback control port: one request, one reply.

#include <string>
#include <string_view>

namespace vantrel::platform {

// A failed step, with the system's error number.
struct SocketError {
    int error;
};

// Connects to 127.0.0.1:port, sends request whole and returns the result of
// one read of at most 1024 bytes (empty when the far end closed without a
// reply). Each step waits at most wait_ms. Throws SocketError.
std::string loopback_exchange(int port, std::string_view request, int wait_ms);

}  // namespace vantrel::platform
