#include "platform/fd.h"

#include <unistd.h>

namespace vantrel::platform {

void Fd::reset(int fd) {
    // close() frees the descriptor even when it reports EINTR, so it is never retried.
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

}  // namespace vantrel::platform
