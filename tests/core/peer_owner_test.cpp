// Who owns the far end of a loopback connection, by both lookups.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/control_server.h"

namespace vantrel::control {
namespace {

using Lookup = std::optional<uid_t> (*)(const sockaddr_in&, const sockaddr_in&);
// Each test runs its check once per entry, the name labelling a failure: the two separate lookups
// and peer_owner, which must give the same answers.
const std::pair<const char*, Lookup> kLookups[] = {
    {"sock_diag", peer_owner_by_sock_diag},
    {"/proc/net/tcp", peer_owner_by_proc},
    {"either", peer_owner},
};

// A listener on an ephemeral loopback port; accept() gives the server's view of one connection.
class Loopback {
public:
    Loopback() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        addr_.sin_family = AF_INET;
        addr_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr_;
        // sin_port is left 0 by value-initialisation, so the kernel picks a free port, which
        // getsockname copies back into addr_ for dial().
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr_), len) != 0 || ::listen(fd_, 8) != 0)
            throw std::runtime_error("no loopback listener");
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr_), &len);
    }
    ~Loopback() { ::close(fd_); }
    int dial() const {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(c, reinterpret_cast<const sockaddr*>(&addr_), sizeof addr_) != 0) throw std::runtime_error("dial");
        return c;
    }
    struct Accepted {
        int fd;
        sockaddr_in peer, local;
    };
    // peer is the client end as the server sees it and local the server end; the lookups take them
    // in that order.
    Accepted accept() const {
        Accepted a{};
        socklen_t len = sizeof a.peer;
        a.fd = ::accept(fd_, reinterpret_cast<sockaddr*>(&a.peer), &len);
        len = sizeof a.local;
        ::getsockname(a.fd, reinterpret_cast<sockaddr*>(&a.local), &len);
        return a;
    }

private:
    int fd_;
    sockaddr_in addr_{};
};

// Polls up to 400 times with 25 ms sleeps, so a predicate gets about ten seconds to hold.
bool eventually(const std::function<bool()>& pred) {
    for (int i = 0; i < 400; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

TEST(PeerOwner, EachLookupNamesTheOwnerOfTheFarEnd) {
    Loopback server;
    int mine = server.dial();
    auto a = server.accept();
    for (auto [name, lookup] : kLookups) EXPECT_EQ(lookup(a.peer, a.local), ::getuid()) << name;

    // Only root can switch to another uid, so the second half runs only then.
    if (::getuid() == 0) {
        // A process of another user holds its end open until told.
        int hold[2], ready[2];
        ASSERT_EQ(::pipe(hold), 0);
        ASSERT_EQ(::pipe(ready), 0);
        // The pipes order the steps: the child writes to ready once connected, the parent accepts
        // and checks only after that, and the child keeps its socket open until the parent writes
        // to hold.
        pid_t child = ::fork();
        if (child == 0) {
            // The group is changed first, since after setuid to an unprivileged uid the process
            // could no longer change it; exit code 2 marks a failed drop.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            int c = server.dial();
            char byte = 1;
            ::write(ready[1], &byte, 1);
            ::read(hold[0], &byte, 1);
            ::close(c);
            ::_exit(0);
        }
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        auto other = server.accept();
        for (auto [name, lookup] : kLookups) EXPECT_EQ(lookup(other.peer, other.local), uid_t(65534)) << name;
        ::write(hold[1], &byte, 1);
        ::waitpid(child, nullptr, 0);
        ::close(other.fd);
        for (int fd : {hold[0], hold[1], ready[0], ready[1]}) ::close(fd);
    }
    ::close(mine);
    ::close(a.fd);
}

TEST(PeerOwner, AFarEndThatIsGoneOrClosingHasNoOwner) {
    Loopback server;
    int c = server.dial();
    auto a = server.accept();
    ::close(c);  // the far end goes into TIME_WAIT, where the kernel forgets its owner
    for (auto [name, lookup] : kLookups)
        EXPECT_TRUE(eventually([&] { return !lookup(a.peer, a.local); })) << name;

    sockaddr_in nobody = a.peer;
    // Flipping bit 14 always gives a different port, e.g. 40000 ^ 0x4000 = 56384, so no connection
    // from that address to a.local is expected.
    nobody.sin_port = htons(static_cast<uint16_t>(ntohs(a.peer.sin_port) ^ 0x4000));
    for (auto [name, lookup] : kLookups) EXPECT_FALSE(lookup(nobody, a.local)) << name;
    ::close(a.fd);
}

}  // namespace
}  // namespace vantrel::control
