#include "core/control_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/handoff_client.h"
#include "core/tessary.h"
#include "platform/socket_io.h"
#include "support/console.h"
#include "support/utf8.h"

namespace vantrel::control {

namespace {

using Clock = std::chrono::steady_clock;
using platform::Connection;

// Long enough for any real client, which sends at once; short enough that a
// silent one does not hold up a hand-off.
constexpr auto kRequestWait = std::chrono::seconds(2);
constexpr int kSendWaitMs = 2000;
// Connections waiting for their request at one time; more wait in the backlog.
constexpr size_t kMaxPending = 256;

// Console lines of one turn of the loop go out together, whole and in order:
// under a flood of connections a write per line would slow every answer. A
// line still goes out before its connection is answered or closed.
class Console {
public:
    void say(const std::string& line) { out_.add(line); }
    void report(const std::string& line) { err_.add("[Quorvin] " + line); }
    void flush() {
        out_.flush();
        err_.flush();
    }
    ~Console() { flush(); }

private:
    static constexpr size_t kWholeTurn = std::numeric_limits<size_t>::max();
    ConsoleBatch out_{std::cout, kWholeTurn}, err_{std::cerr, kWholeTurn};
};

std::string address_text(const platform::Address& a) {
    return "('" + a.ip_text() + "', " + std::to_string(a.port) + ")";
}

struct Pending {
    Connection c;
    bool mine;  // the far end is known to be this user's
    Clock::time_point deadline;
};

class Server {
public:
    Server(platform::LoopbackListener& listener, const Handlers& handlers, OwnerLookup owner)
        : listener_(listener), handlers_(handlers), owner_(std::move(owner)) {
        if (!owner_) owner_ = [this](const Connection& c) { return kernel_.of(c); };
    }
    ~Server() { end_turn(); }

    void run() {
        say("[Quorvin]已啟動 Socket 監聽");
        while (listener_.is_open()) {
            end_turn();
            std::vector<int> fds;
            bool accepting = pending_.size() < kMaxPending;
            if (accepting) fds.push_back(listener_.fd());
            for (const Pending& p : pending_) fds.push_back(p.c.fd.get());
            std::vector<bool> ready = platform::wait_readable(fds, poll_timeout_ms());
            // Requests in the order their connections came; new ones wait for the next turn.
            size_t first = accepting ? 1 : 0;
            size_t count = pending_.size();
            for (size_t i = 0; i < count && listener_.is_open(); ++i)
                if (ready[first + i]) serve_one(pending_[i]);
            if (!listener_.is_open()) break;
            drop_finished_and_late();
            if (accepting && ready[0]) accept_all();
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
            std::optional<Connection> c;
            try {
                c = listener_.accept();
            } catch (const platform::OutOfDescriptors& e) {
                // The ones pending free up within their wait.
                report(std::string("cannot accept: ") + std::strerror(e.error));
                return;
            }
            if (!c) return;
            // A peer that has already closed its end has no known owner; it
            // may still have sent a request, and only "stop" needs one.
            std::optional<platform::UserId> owner = owner_(*c);
            if (owner && *owner != platform::this_user()) {
                report("connection from " + address_text(c->peer) + " of another user refused");
                closing_.push_back(std::move(c->fd));
                continue;
            }
            pending_.push_back({std::move(*c), owner.has_value(), Clock::now() + kRequestWait});
        }
    }

    void drop_finished_and_late() {
        auto now = Clock::now();
        for (Pending& p : pending_) {
            if (p.c.fd.valid() && p.deadline <= now) {
                report("no request from " + address_text(p.c.peer) + " in time; connection closed");
                close_later(p);
            }
        }
        std::erase_if(pending_, [](const Pending& p) { return !p.c.fd.valid(); });
    }

    void answer(Pending& p, std::string_view reply) {
        console_.flush();
        if (int err = platform::send_all(p.c.fd.get(), reply, kSendWaitMs))
            report("cannot answer " + address_text(p.c.peer) + ": " + std::strerror(err));
    }

    void serve_one(Pending& p) {
        platform::ReadResult read = platform::read_once(p.c.fd.get(), 1024);
        if (read.error == EAGAIN) return;
        std::string peer = address_text(p.c.peer);
        if (read.error) {
            report("cannot read from " + peer + ": " + std::strerror(read.error));
            close_later(p);
            return;
        }
        const std::string& request = read.bytes;
        if (!is_valid_utf8(request)) {
            report("request from " + peer + " is not valid UTF-8; connection closed");
            close_later(p);
            return;
        }
        say("[Quorvin]收到來自 " + peer + " 的資料 : " + request + " ");
        if (request == "show_window") {
            handlers_.show_window();
            answer(p, "Show window success!");
        } else if (request == "stop" && !p.mine) {
            report("\"stop\" from " + peer + " of an unknown user refused");
        } else if (request == "stop") {
            say("[Quorvin]正在停止背景程式...");
            console_.flush();  // the program may end before the next turn
            handlers_.stop([&] {
                answer(p, "stopped");
                close_all();
                end_turn();
            });
            close_all();  // also when the handler never called back
        }
        close_later(p);
    }

    void close_later(Pending& p) { closing_.push_back(std::move(p.c.fd)); }
    void end_turn() {
        console_.flush();
        closing_.clear();
    }

    void close_all() {
        for (Pending& p : pending_) p.c.fd.reset();
        listener_.close();
    }

    void say(const std::string& line) { console_.say(line); }
    void report(const std::string& line) { console_.report(line); }

    Console console_;
    std::vector<platform::Fd> closing_;  // after this turn's lines are out
    platform::LoopbackListener& listener_;
    const Handlers& handlers_;
    OwnerLookup owner_;
    platform::PeerOwners kernel_;
    std::vector<Pending> pending_;
};

}  // namespace

void serve(platform::LoopbackListener& listener, const Handlers& handlers, OwnerLookup owner) {
    Server server(listener, handlers, std::move(owner));
    server.run();
}

void serve(int port, const Handlers& handlers) {
    platform::LoopbackListener listener(port);
    serve(listener, handlers);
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
