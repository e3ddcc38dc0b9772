#include "platform/loopback_server.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vantrel::platform {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

Address address_of(const sockaddr_in& a) { return {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)}; }

// A query socket for the kernel's socket table; invalid when there is none.
Fd open_query() {
    Fd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.valid()) {
        // The kernel answers while it takes the query; this only bounds a lost answer.
        timeval wait{1, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    return fd;
}

}  // namespace

UserId this_user() { return ::getuid(); }

std::string Address::ip_text() const {
    in_addr a{htonl(ip)};
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

LoopbackListener::LoopbackListener(int port) {
    fd_ = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd_.valid()) fail("socket");
    // Lets a new copy listen while connections of the last one linger in
    // TIME_WAIT; a socket that still listens keeps the port to itself.
    int one = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        fail("bind 127.0.0.1:" + std::to_string(port));
    if (::listen(fd_.get(), SOMAXCONN) != 0) fail("listen");
    socklen_t len = sizeof addr;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) fail("getsockname");
    port_ = ntohs(addr.sin_port);
}

std::optional<Connection> LoopbackListener::accept() {
    while (true) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        Fd c(::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!c.valid()) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) throw OutOfDescriptors{errno};
            fail("accept");
        }
        // Bound to one address, so every connection's near end is the listener's.
        return Connection{std::move(c), address_of(peer), Address{INADDR_LOOPBACK, static_cast<uint16_t>(port_)}};
    }
}

PeerOwners::PeerOwners() : query_(open_query()) {}

std::optional<UserId> PeerOwners::of(const Connection& c) {
    if (!query_.valid()) query_ = open_query();
    if (!query_.valid()) return std::nullopt;

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;  // the one socket of this four-tuple, not a dump
    message.header.nlmsg_seq = ++sent_;
    inet_diag_req_v2& r = message.request;
    r.sdiag_family = AF_INET;
    r.sdiag_protocol = IPPROTO_TCP;
    r.idiag_states = ~0u;
    // The far socket's own view: its local end is our peer.
    r.id.idiag_sport = htons(c.peer.port);
    r.id.idiag_dport = htons(c.local.port);
    r.id.idiag_src[0] = htonl(c.peer.ip);
    r.id.idiag_dst[0] = htonl(c.local.ip);
    r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(query_.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        query_.reset();
        return std::nullopt;
    }
    alignas(nlmsghdr) char buffer[8192];
    while (true) {
        ssize_t n = ::recv(query_.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            query_.reset();  // an answer may still come; the next query starts afresh
            return std::nullopt;
        }
        auto* h = reinterpret_cast<nlmsghdr*>(buffer);
        for (int left = static_cast<int>(n); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != message.header.nlmsg_seq) continue;  // a late answer to an earlier query
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // NLMSG_ERROR: no such socket
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
            auto* m = static_cast<inet_diag_msg*>(NLMSG_DATA(h));
            // A socket its process has closed (orphaned, or in TIME_WAIT) has
            // no inode, and the kernel reports uid 0 for it.
            if (m->idiag_inode == 0 || m->id.idiag_sport != r.id.idiag_sport || m->id.idiag_dport != r.id.idiag_dport ||
                m->id.idiag_src[0] != r.id.idiag_src[0] || m->id.idiag_dst[0] != r.id.idiag_dst[0])
                return std::nullopt;
            return m->idiag_uid;
        }
    }
}

}  // namespace vantrel::platform
