// The loopback listener and who owns the far end of its connections.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <system_error>

#include "platform/loopback_server.h"

namespace vantrel::platform {
namespace {

int dial(int port) {
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("dial");
    return c;
}

// The connection waits in the backlog once connect() returns.
Connection take(LoopbackListener& listener) {
    auto c = listener.accept();
    if (!c) throw std::runtime_error("nothing to accept");
    return std::move(*c);
}

TEST(LoopbackListener, PortZeroTakesAFreePortThatIsThenItsOwn) {
    // Port 0 lets the kernel pick the port, and port() reports the one actually bound, so it must
    // be nonzero.
    LoopbackListener listener(0);
    ASSERT_NE(listener.port(), 0);
    try {
        // A second listener on the same port must throw std::system_error with EADDRINUSE. If
        // construction succeeds instead, ADD_FAILURE records it.
        LoopbackListener again(listener.port());
        ADD_FAILURE() << "a second listener on the same port";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EADDRINUSE);
    }
    EXPECT_FALSE(listener.accept()) << "nobody dialled";
    Fd mine(dial(listener.port()));
    Connection c = take(listener);
    EXPECT_EQ(c.peer.ip_text(), "127.0.0.1");
    EXPECT_EQ(c.local.port, listener.port());
    // getsockname() on the client side gives the ephemeral port the kernel chose for it. The
    // listener's view of the peer must match it once ntohs() puts it in host order.
    sockaddr_in ours{};
    socklen_t len = sizeof ours;
    ::getsockname(mine.get(), reinterpret_cast<sockaddr*>(&ours), &len);
    EXPECT_EQ(c.peer.port, ntohs(ours.sin_port));
}

TEST(PeerOwners, NamesTheOwnerOfALiveFarEnd) {
    LoopbackListener listener(0);
    PeerOwners owners;
    Fd mine(dial(listener.port()));
    Connection a = take(listener);
    EXPECT_EQ(owners.of(a), this_user());
    EXPECT_EQ(owners.of(a), this_user()) << "the query socket serves again";

    // setuid() and setgid() to another user need root, so the rest of the test runs only as root.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // A process of another user holds its end open until told.
    int hold[2], ready[2];
    ASSERT_EQ(::pipe(hold), 0);
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped before the user, because after setuid() the process may no longer
        // change its group. Exit status 2 marks a failed drop.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        int c = dial(listener.port());
        char byte = 1;
        ::write(ready[1], &byte, 1);
        ::read(hold[0], &byte, 1);
        ::close(c);
        ::_exit(0);
    }
    char byte;
    // Blocking on ready means the child's connection is already in the backlog before take() is
    // called.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    Connection other = take(listener);
    EXPECT_EQ(owners.of(other), UserId(65534));
    ::write(hold[1], &byte, 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {hold[0], hold[1], ready[0], ready[1]}) ::close(fd);
}

TEST(PeerOwners, AFarEndThatIsClosedOrAbsentHasNoKnownOwner) {
    LoopbackListener listener(0);
    PeerOwners owners;
    struct Case {
        const char* name;
        bool send_first;
    };
    // In both cases the client closes before the owner is asked. The second case also leaves
    // unread bytes queued on the accepted socket.
    for (Case c : {Case{"connected and closed", false}, Case{"sent and closed", true}}) {
        SCOPED_TRACE(c.name);
        int fd = dial(listener.port());
        // 11 is the length of "show_window". MSG_NOSIGNAL keeps a broken connection from raising
        // SIGPIPE.
        if (c.send_first) ::send(fd, "show_window", 11, MSG_NOSIGNAL);
        ::close(fd);  // from here its process no longer owns the socket
        Connection a = take(listener);
        EXPECT_FALSE(owners.of(a));
    }
    Fd mine(dial(listener.port()));
    Connection a = take(listener);
    // The connection has an empty Fd and copied addresses. XOR with 0x4000 flips one bit of the
    // peer port, e.g. 40000 becomes 56384, so it no longer matches the live connection.
    Connection nobody{Fd(), a.peer, a.local};
    nobody.peer.port ^= 0x4000;
    EXPECT_FALSE(owners.of(nobody));
    // The real connection still resolves afterwards, so the empty answer above comes from the
    // changed port, not from a broken query.
    EXPECT_EQ(owners.of(a), this_user());
}

}  // namespace
}  // namespace vantrel::platform
