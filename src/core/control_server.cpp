#include "core/control_server.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/handoff_client.h"
#include "core/tessary.h"
#include "support/utf8.h"

namespace vantrel::control {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for any real client, which sends at once; short enough that a
// silent one does not hold up a hand-off.
constexpr auto kRequestWait = std::chrono::seconds(2);
constexpr int kSendWaitMs = 2000;
// Connections waiting for their request at one time; more wait in the backlog.
constexpr size_t kMaxPending = 256;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

void say(const std::string& line) { std::cout << (line + "\n") << std::flush; }
void report(const std::string& line) { std::cerr << ("[Quorvin] " + line + "\n") << std::flush; }

std::string address_text(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return "('" + std::string(ip) + "', " + std::to_string(ntohs(a.sin_port)) + ")";
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kSendWaitMs) <= 0) return false;
    }
    return true;
}

struct Pending {
    Fd fd;
    sockaddr_in peer;
    Clock::time_point deadline;
};

class Server {
public:
    Server(int port, const Handlers& handlers) : handlers_(handlers) {
        listener_ = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (listener_.get() < 0) throw std::system_error(errno, std::generic_category(), "socket");
        // Lets a new copy listen while connections of the last one linger in
        // TIME_WAIT; a socket that still listens keeps the port to itself.
        int one = 1;
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::system_error(errno, std::generic_category(), "bind 127.0.0.1:" + std::to_string(port));
        if (::listen(listener_.get(), SOMAXCONN) != 0) throw std::system_error(errno, std::generic_category(), "listen");
    }

    void run() {
        say("[Quorvin]已啟動 Socket 監聽");
        while (listener_.get() >= 0) {
            std::vector<pollfd> fds;
            bool accepting = pending_.size() < kMaxPending;
            if (accepting) fds.push_back({listener_.get(), POLLIN, 0});
            for (const Pending& p : pending_) fds.push_back({p.fd.get(), POLLIN, 0});
            int rc = ::poll(fds.data(), fds.size(), poll_timeout_ms());
            if (rc < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "poll");
            }
            // Requests in the order their connections came; new ones wait for the next turn.
            size_t first = accepting ? 1 : 0;
            std::vector<bool> ready(pending_.size());
            for (size_t i = 0; i < pending_.size(); ++i) ready[i] = fds[first + i].revents != 0;
            for (size_t i = 0; i < pending_.size() && listener_.get() >= 0; ++i)
                if (ready[i]) serve_one(pending_[i]);
            if (listener_.get() < 0) break;
            drop_finished_and_late();
            if (accepting && (fds[0].revents & POLLIN)) accept_all();
        }
    }

private:
    int poll_timeout_ms() const {
        if (pending_.empty()) return -1;
        auto next = pending_.front().deadline;  // deadlines grow with the order of arrival
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
    }

    void accept_all() {
        while (pending_.size() < kMaxPending) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            Fd c(::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (c.get() < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: the ones pending free up within their wait.
                    report(std::string("cannot accept: ") + std::strerror(errno));
                    return;
                }
                throw std::system_error(errno, std::generic_category(), "accept");
            }
            sockaddr_in local{};
            len = sizeof local;
            ::getsockname(c.get(), reinterpret_cast<sockaddr*>(&local), &len);
            // Commands come only from processes of this user.
            std::optional<uid_t> owner = peer_owner(peer, local);
            if (!owner || *owner != ::getuid()) {
                report("connection from " + address_text(peer) +
                       (owner ? " of another user refused" : " of an unknown user refused"));
                continue;
            }
            pending_.push_back({std::move(c), peer, Clock::now() + kRequestWait});
        }
    }

    void drop_finished_and_late() {
        auto now = Clock::now();
        for (Pending& p : pending_) {
            if (p.fd.get() >= 0 && p.deadline <= now) {
                report("no request from " + address_text(p.peer) + " in time; connection closed");
                p.fd.reset();
            }
        }
        std::erase_if(pending_, [](const Pending& p) { return p.fd.get() < 0; });
    }

    void serve_one(Pending& p) {
        char buffer[1024];
        ssize_t n = ::recv(p.fd.get(), buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            report("cannot read from " + address_text(p.peer) + ": " + std::strerror(errno));
            p.fd.reset();
            return;
        }
        std::string request(buffer, static_cast<size_t>(n));
        if (!is_valid_utf8(request)) {
            report("request from " + address_text(p.peer) + " is not valid UTF-8; connection closed");
            p.fd.reset();
            return;
        }
        say("[Quorvin]收到來自 " + address_text(p.peer) + " 的資料 : " + request + " ");
        if (request == "show_window") {
            handlers_.show_window();
            if (!send_all(p.fd.get(), "Show window success!"))
                report("cannot answer " + address_text(p.peer) + ": " + std::strerror(errno));
        } else if (request == "stop") {
            say("[Quorvin]正在停止背景程式...");
            handlers_.stop([&] {
                if (!send_all(p.fd.get(), "stopped"))
                    report("cannot answer " + address_text(p.peer) + ": " + std::strerror(errno));
                close_all();
            });
            close_all();  // also when the handler never called back
        }
        p.fd.reset();
    }

    void close_all() {
        for (Pending& p : pending_) p.fd.reset();
        listener_.reset();
    }

    const Handlers& handlers_;
    Fd listener_;
    std::vector<Pending> pending_;
};

// The connection's ends as /proc/net/tcp and sock_diag name them: the peer's socket is local there.
bool same_ends(const inet_diag_sockid& id, const sockaddr_in& peer, const sockaddr_in& local) {
    return id.idiag_sport == peer.sin_port && id.idiag_dport == local.sin_port &&
           id.idiag_src[0] == peer.sin_addr.s_addr && id.idiag_dst[0] == local.sin_addr.s_addr;
}

}  // namespace

void serve(int port, const Handlers& handlers) {
    Server server(port, handlers);
    server.run();
}

std::optional<uid_t> peer_owner_by_sock_diag(const sockaddr_in& peer, const sockaddr_in& local) {
    Fd nl(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (nl.get() < 0) return std::nullopt;
    timeval wait{1, 0};
    ::setsockopt(nl.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;  // one socket by its four-tuple, not a dump
    message.header.nlmsg_seq = 1;
    inet_diag_req_v2& r = message.request;
    r.sdiag_family = AF_INET;
    r.sdiag_protocol = IPPROTO_TCP;
    r.idiag_states = ~0u;
    r.id.idiag_sport = peer.sin_port;
    r.id.idiag_dport = local.sin_port;
    r.id.idiag_src[0] = peer.sin_addr.s_addr;
    r.id.idiag_dst[0] = local.sin_addr.s_addr;
    r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(nl.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return std::nullopt;

    alignas(nlmsghdr) char buffer[8192];
    ssize_t n;
    do n = ::recv(nl.get(), buffer, sizeof buffer, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    auto* h = reinterpret_cast<nlmsghdr*>(buffer);
    for (int left = static_cast<int>(n); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // NLMSG_ERROR: no such socket
        if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
        auto* m = static_cast<inet_diag_msg*>(NLMSG_DATA(h));
        // A socket in TIME_WAIT has lost its owner (the kernel reports uid 0, inode 0).
        if (!same_ends(m->id, peer, local) || m->idiag_state == TCP_TIME_WAIT || m->idiag_state == TCP_LISTEN ||
            m->idiag_inode == 0)
            return std::nullopt;
        return m->idiag_uid;
    }
    return std::nullopt;
}

std::optional<uid_t> peer_owner_by_proc(const sockaddr_in& peer, const sockaddr_in& local) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        std::istringstream fields(line);
        std::string sl, local_text, remote_text, state, queues, timer, retransmits;
        unsigned long uid = 0, inode = 0;
        int timeout = 0;
        if (!(fields >> sl >> local_text >> remote_text >> state >> queues >> timer >> retransmits >> uid >> timeout >>
              inode))
            continue;
        unsigned int l_addr, l_port, r_addr, r_port;
        if (std::sscanf(local_text.c_str(), "%8X:%4X", &l_addr, &l_port) != 2 ||
            std::sscanf(remote_text.c_str(), "%8X:%4X", &r_addr, &r_port) != 2)
            continue;
        // Addresses are the raw 32-bit values, ports in host order.
        if (l_addr != peer.sin_addr.s_addr || l_port != ntohs(peer.sin_port) || r_addr != local.sin_addr.s_addr ||
            r_port != ntohs(local.sin_port))
            continue;
        int st = std::stoi(state, nullptr, 16);
        if (st == TCP_TIME_WAIT || st == TCP_LISTEN || inode == 0) return std::nullopt;
        return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::optional<uid_t> peer_owner(const sockaddr_in& peer, const sockaddr_in& local) {
    if (auto uid = peer_owner_by_sock_diag(peer, local)) return uid;
    return peer_owner_by_proc(peer, local);
}

}  // namespace vantrel::control

namespace vantrel {

void Tessary::tessary_socket_server() {
    control::serve(kControlPort, control::Handlers{
                                     .show_window = [this] { show_window(); },
                                     .stop = [this](const std::function<void()>& reply) { delete_window(reply); },
                                 });
}

}  // namespace vantrel
