#pragma once
// Reading and writing a connected socket, shared by both ends of the loopback
// control port. Failures come back as the system's error number.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// Waits at most timeout_ms (-1: without limit) until one of fds has data or
// its end; the result tells which ones. An interrupted wait tells none.
// Throws std::system_error when the wait itself fails.
std::vector<bool> wait_readable(const std::vector<int>& fds, int timeout_ms);

struct ReadResult {
    int error = 0;             // 0, EAGAIN when nothing has come yet, or the failure
    std::string bytes;         // empty at the end of data
};
// One read of at most limit bytes, without waiting.
ReadResult read_once(int fd, size_t limit);

// Sends every byte, waiting at most wait_ms each time the socket has no room.
// 0, or the error (ETIMEDOUT when no room came in time).
int send_all(int fd, std::string_view bytes, int wait_ms);

}  // namespace vantrel::platform
