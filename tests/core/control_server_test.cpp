// The control server on a free port: what each request does, by who the
// peer's owner is known to be.

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/control_server.h"
#include "support/loopback_peer.h"

namespace vantrel::control {
namespace {

using platform::Connection;
using platform::LoopbackListener;
using platform::UserId;

// A client of the server that is always there: one that cannot connect
// ends the test.
struct Client : testing::LoopbackPeer {
    // Throws when the dial fails, so a test whose server cannot be reached stops instead of going
    // on without a connection.
    explicit Client(int server_port) : LoopbackPeer(server_port) {
        if (error != 0) throw std::runtime_error("dial");
    }
};

// The line the server prints on standard output for each request it reads, built from the client's
// port and the text, with a space before the newline.
std::string request_line(int port, const std::string& text) {
    return "[Quorvin]收到來自 ('127.0.0.1', " + std::to_string(port) + ") 的資料 : " + text + " \n";
}
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A server on a free port, on a thread of its own, that counts what it did.
class Running {
public:
    // The handlers only count. stop also calls reply, which the cases show sends "stopped" back to
    // the client. serve runs on its own thread until a stop is obeyed.
    explicit Running(OwnerLookup owner = {}) {
        handlers_.show_window = [this] { ++shown; };
        handlers_.stop = [this](const std::function<void()>& reply) {
            ++stopped;
            reply();
        };
        thread_ = std::thread([this, owner] { serve(listener_, handlers_, owner); });
    }
    // A server that obeyed no stop is sent one here, so serve returns and join does not wait
    // forever. This stop must be obeyed, which is why the cases' lookup answers mine after the
    // first connection.
    ~Running() {
        if (stopped == 0) {
            Client last(port());
            last.send("stop");
            last.drain();
        }
        thread_.join();
    }
    int port() const { return listener_.port(); }
    std::atomic<int> shown{0}, stopped{0};

private:
    // Port 0 lets the system choose a free port, which port() reads back.
    LoopbackListener listener_{0};
    Handlers handlers_;
    std::thread thread_;
};

// mine maps to this_user, other to this_user plus one, and unknown to a lookup that returns
// nothing.
enum class Owner { mine, unknown, other };

TEST(ControlServer, EachRequestIsServedByWhatIsKnownOfItsPeer) {
    struct Case {
        const char* name;
        Owner owner;
        std::string request;
        std::string reply;
        bool read;  // the server printed the request line
        int shown;
        bool stops;
        const char* refusal;  // on the error output, after the peer's address
    };
    // From the cases: another user's request is refused before it is read, with no request line
    // and a refusal on the error output. An unknown owner may show the window but not stop. Empty
    // text and STOP, which differs by case, are printed and do nothing.
    const Case cases[] = {
        {"show_window, mine", Owner::mine, "show_window", "Show window success!", true, 1, false, nullptr},
        {"show_window, owner unknown", Owner::unknown, "show_window", "Show window success!", true, 1, false, nullptr},
        {"show_window, another user", Owner::other, "show_window", "", false, 0, false, " of another user refused"},
        {"stop, mine", Owner::mine, "stop", "stopped", true, 0, true, nullptr},
        {"stop, owner unknown", Owner::unknown, "stop", "", true, 0, false, " of an unknown user refused"},
        {"stop, another user", Owner::other, "stop", "", false, 0, false, " of another user refused"},
        {"empty, owner unknown", Owner::unknown, "", "", true, 0, false, nullptr},
        {"other text, owner unknown", Owner::unknown, "STOP", "", true, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's owner for the first connection; the closing "stop" is ours.
        auto first = std::make_shared<std::atomic<bool>>(true);
        auto lookup = [first, owner = c.owner](const Connection&) -> std::optional<UserId> {
            Owner o = first->exchange(false) ? owner : Owner::mine;
            if (o == Owner::unknown) return std::nullopt;
            return o == Owner::mine ? platform::this_user() : platform::this_user() + 1;
        };
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int port = 0, shown = 0, stopped = 0;
        std::string reply;
        {
            // The server goes out of scope before the captures end, so its closing stop and join
            // have finished printing.
            Running server(lookup);
            Client client(server.port());
            port = client.port;
            // An empty request closes the sending side without writing anything.
            if (c.request.empty())
                client.end_sending();
            else
                client.send(c.request);
            reply = client.drain();
            shown = server.shown;
            stopped = server.stopped;
        }
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(has(out, request_line(port, c.request)), c.read) << out;
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(stopped, c.stops ? 1 : 0);
        EXPECT_EQ(has(out, request_line(port, c.request) + "[Quorvin]正在停止背景程式...\n"), c.stops) << out;
        std::string peer = "('127.0.0.1', " + std::to_string(port) + ")";
        if (c.refusal)
            EXPECT_TRUE(has(err, peer + std::string(c.refusal))) << err;
        else
            EXPECT_FALSE(has(err, peer)) << err;
    }
}

TEST(ControlServer, ClientsThatCloseAtOnceAreServedWhatIsHarmless) {
    // Each closes before the server takes its connection, so the kernel no
    // longer knows who owned it.
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int show_port = 0, empty_port = 0, stop_port = 0;
    std::string live_reply;
    int shown = 0, stopped = 0;
    {
        LoopbackListener listener(0);
        Handlers handlers;
        std::atomic<int> shows{0}, stops{0};
        handlers.show_window = [&] { ++shows; };
        handlers.stop = [&](const std::function<void()>& reply) {
            ++stops;
            reply();
        };
        // All three connect and close before serve starts, so serve finds them already queued. The
        // closed show request still runs, the empty one is only printed, and the closed stop is
        // refused as unknown.
        Client show(listener.port()), empty(listener.port()), stop(listener.port());
        show.send("show_window");
        stop.send("stop");
        show_port = show.port, empty_port = empty.port, stop_port = stop.port;
        show.close();
        empty.close();
        stop.close();
        // The server starts only once all three have closed.
        std::thread serving([&] { serve(listener, handlers); });
        // serve gets no owner lookup here; this open client's stop is what ends it, so join
        // returns.
        Client live(listener.port());  // still open: its owner is known
        live.send("stop");
        live_reply = live.drain();
        serving.join();
        shown = shows;
        stopped = stops;
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(has(out, request_line(show_port, "show_window"))) << out;
    EXPECT_TRUE(has(out, request_line(empty_port, ""))) << out;
    EXPECT_TRUE(has(out, request_line(stop_port, "stop"))) << out;
    EXPECT_TRUE(has(err, "('127.0.0.1', " + std::to_string(stop_port) + ") of an unknown user refused")) << err;
    EXPECT_EQ(live_reply, "stopped") << "only the live client's stop was obeyed";
    EXPECT_EQ(stopped, 1);
}

}  // namespace
}  // namespace vantrel::control
