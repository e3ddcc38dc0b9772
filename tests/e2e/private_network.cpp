/*
 * Moves the whole process into a new network namespace, adding a new user namespace for a non-root
 * user, then brings the loopback interface up. private_network_failure does this once, through a
 * function-local static, and keeps the error text, which is empty on success; in_private_network
 * only reads the flag that step sets.
 */
#include "private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace vantrel::e2e {

namespace {

// Must be called right after the failing call, before anything else can change errno.
std::string why(const std::string& step) { return step + ": " + std::strerror(errno); }

bool write_file(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

// As `unshare -rn` (or `unshare -n` for root) followed by `ip link set lo up`.
std::string enter() {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (uid == 0) {
        // Root keeps its real users, which the tests of another user's connections need.
        if (::unshare(CLONE_NEWNET) != 0) return why("unshare(CLONE_NEWNET)");
    } else {
        // setgroups must read deny before gid_map is written, a kernel rule for unprivileged maps;
        // each map line reads inside id, outside id, count.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return why("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
        // The same user inside as outside.
        if (!write_file("/proc/self/setgroups", "deny") ||
            !write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
            return "cannot map this user into the new user namespace";
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return why("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first and IFF_UP added to them, since SIOCSIFFLAGS sets the whole flag
    // word.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    // The message is built before close so close cannot change errno first.
    std::string failure = up ? "" : why("bringing up lo");
    ::close(fd);
    return failure;
}

}  // namespace

namespace {
std::atomic<bool> entered{false};
}

const std::string& private_network_failure() {
    static const std::string failure = [] {
        std::string f = enter();
        entered = f.empty();
        return f;
    }();
    return failure;
}

bool in_private_network() { return entered; }

}  // namespace vantrel::e2e
