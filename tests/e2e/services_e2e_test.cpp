// The tray icon, the close button and the control port, met from outside:
// a watcher and a menu host on a private bus, X events, raw TCP clients.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "app_runner.h"
#include "private_network.h"
#include "session_bus.h"
#include "support/loopback_peer.h"
#include "x11_probe.h"

namespace vantrel::e2e {
namespace {

using namespace std::chrono_literals;

// The program's own fixed port, inside this test's network namespace.
constexpr uint16_t kProgramPort = 1216;
// Text the program prints once its control server listens and once its tray is made; tests poll
// the captured output for it.
constexpr const char* kListening = "[Quorvin]已啟動 Socket 監聽";
constexpr const char* kTrayMade = "[info]背景程式已創建";

using Client = testing::LoopbackPeer;

// A raw client of the control port.
std::unique_ptr<Client> dial() { return std::make_unique<Client>(kProgramPort); }

// A failed connect comes back as text naming the error, so a failed EXPECT_EQ on the reply shows
// why.
std::string ask(const std::string& request) {
    auto c = dial();
    if (c->error) return "connect failed: " + std::string(std::strerror(c->error));
    c->send(request);
    return c->drain();
}

// Builds the line the program prints when it reads a request, with the client's port and the text
// followed by a space and a newline.
std::string request_line(int port, const std::string& text) {
    return "[Quorvin]收到來自 ('127.0.0.1', " + std::to_string(port) + ") 的資料 : " + text + " \n";
}

class ServicesTest : public ::testing::Test {
protected:
    PrivateNetwork net;  // first: before the X server and the bus start
    XServer x;
    Sandbox box;
    SessionBus bus;

    // Each test is a process of its own; the programs it starts inherit this.
    void SetUp() override {
        // Skips the test with the reason when the namespace could not be made; the setenv below
        // runs only otherwise.
        VANTREL_REQUIRE_PRIVATE_NETWORK();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    }

    std::unique_ptr<App> start(std::vector<std::string> args = {}) {
        return std::make_unique<App>(box.program(), box.dir(), x.display(), std::move(args));
    }
    // Polls the program's captured standard output for text, up to eventually's default minute.
    static bool says(const App& app, const std::string& text) {
        return eventually([&] { return app.out().find(text) != std::string::npos; });
    }
    std::optional<WindowInfo> window() { return find_window(x.display(), "Vantrel"); }
    // True once the window exists and its viewable state matches; a missing window keeps it
    // polling.
    bool becomes(bool viewable) {
        return eventually([&] {
            auto w = window();
            return w && w->viewable == viewable;
        });
    }
};

TEST_F(ServicesTest, TrayItemRegistersAndItsMenuShowsTheWindowAndQuits) {
    TestWatcher watcher(bus.address());
    auto app = start({"--background"});
    // Registration with the watcher is the first sign the tray exists; registered()[0] is the name
    // the host then talks to.
    ASSERT_TRUE(eventually([&] { return !watcher.registered().empty(); })) << app->err();
    ASSERT_TRUE(says(*app, kTrayMade));
    ItemView host(bus.address(), watcher.registered()[0]);

    EXPECT_EQ(host.property<std::string>("Title"), "Vantrel");
    EXPECT_EQ(host.property<std::string>("Id"), "Vantrel");
    auto pixmaps = host.property<std::vector<Pixmap>>("IconPixmap");
    ASSERT_FALSE(pixmaps.empty());
    for (const Pixmap& p : pixmaps) {
        EXPECT_EQ(p.get<2>().size(), size_t(p.get<0>()) * size_t(p.get<1>()) * 4);
        bool any_opaque = false;
        // The first byte of each pixel is alpha, so a single 0xFF there shows the icon is not
        // wholly transparent.
        for (size_t i = 0; i < p.get<2>().size(); i += 4) any_opaque |= p.get<2>()[i] == 0xFF;  // A comes first
        EXPECT_TRUE(any_opaque) << p.get<0>() << "x" << p.get<1>();
    }

    auto entries = host.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].second, "打開視窗");
    EXPECT_EQ(entries[1].second, "重新啟動排程");
    EXPECT_EQ(entries[2].second, "退出");

    ASSERT_TRUE(window());
    // With --background the window exists but starts hidden.
    EXPECT_FALSE(window()->viewable);
    host.event(entries[0].first);
    EXPECT_TRUE(becomes(true));
    // The restart reports itself in a box; the tray waits for it to be closed.
    host.event(entries[1].first);
    // The first poll waits for the box to show, pressing Return as soon as it does; the second
    // keeps pressing Return on each poll until the box is gone.
    ASSERT_TRUE(eventually([&] {
        auto box = find_window(x.display(), "資訊");
        if (box && box->viewable) press_key(x.display(), box->id, "Return");
        return box && box->viewable;
    }, std::chrono::seconds(15)));
    ASSERT_TRUE(eventually([&] {
        auto box = find_window(x.display(), "資訊");
        if (box && box->viewable) press_key(x.display(), box->id, "Return");
        return !box || !box->viewable;
    }));
    // The last entry quits: the program must exit with status 0 and leave no window.
    host.event(entries[2].first);
    EXPECT_EQ(app->wait(), 0) << app->err();
    EXPECT_FALSE(window());
}

TEST_F(ServicesTest, TrayRegistersWithEveryWatcherThatAppears) {
    auto app = start({"--background"});
    ASSERT_TRUE(says(*app, kTrayMade)) << app->err();
    std::string first;
    {
        // This watcher is destroyed at the end of the block; the next one must receive the same
        // name, so the same item registers again.
        TestWatcher watcher(bus.address());
        ASSERT_TRUE(eventually([&] { return !watcher.registered().empty(); }));
        first = watcher.registered()[0];
    }
    TestWatcher next(bus.address());
    ASSERT_TRUE(eventually([&] { return !next.registered().empty(); }));
    EXPECT_EQ(next.registered()[0], first);
}

TEST_F(ServicesTest, CloseButtonHidesWhileTheTrayThreadRunsAndEndsWithoutIt) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool bus;
        const char* ready;  // output that comes once the close handler is in place
        bool ends;
    };
    // Each case gives a name, extra arguments, whether a working bus is given, the output showing
    // the close handler is in place, and whether closing should end the program.
    const Case cases[] = {
        {"tray running", {}, true, kTrayMade, false},
        {"tray failed: no session bus", {}, false, "Exception in background thread", false},
        {"--no-background", {"--no-background"}, true, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the no-bus case the address names a path in the sandbox where no bus listens; the
        // real address is restored right after start, since the child's environment is copied at
        // spawn and later cases need the bus.
        if (!c.bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (box.dir() / "no-bus").string()).c_str(), 1);
        auto app = start(c.args);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        ASSERT_TRUE(becomes(true)) << app->err();
        if (c.ready) {
            ASSERT_TRUE(eventually([&] { return (app->out() + app->err()).find(c.ready) != std::string::npos; }))
                << app->err();
        }
        request_close(x.display(), window()->id);
        if (c.ends) {
            EXPECT_EQ(app->wait(), 0) << app->err();
            EXPECT_FALSE(window());
            continue;
        }
        // Here the program must hide rather than end, keep answering on its port, show the window
        // again on show_window and stop with status 0.
        EXPECT_TRUE(becomes(false));
        ASSERT_TRUE(says(*app, kListening));
        EXPECT_EQ(ask("show_window"), "Show window success!");
        EXPECT_TRUE(becomes(true)) << "the program went on";
        EXPECT_EQ(ask("stop"), "stopped");
        EXPECT_EQ(app->wait(), 0);
    }
}

TEST_F(ServicesTest, SecondStartShowsTheWindowWhileSilentClientsHoldConnections) {
    auto first = start({"--background"});
    ASSERT_TRUE(says(*first, kListening)) << first->err();
    // Served one after another, each would hold the hand-off for the whole wait.
    std::vector<std::unique_ptr<Client>> silent;
    // Three connections are opened and left silent before the second start, which must still get
    // its answer within the wait.
    for (int i = 0; i < 3; ++i) silent.push_back(dial());
    auto second = start();
    EXPECT_EQ(second->wait(), 0);
    // The second start's whole output is the reply line.
    EXPECT_EQ(second->out(), "來自Quorvin的回應: Show window success!\n");
    EXPECT_TRUE(becomes(true));
    EXPECT_NE(first->out().find("的資料 : show_window \n"), std::string::npos) << first->out();
    // The silent clients get no reply.
    for (auto& c : silent) EXPECT_EQ(c->drain(), "");
}

TEST_F(ServicesTest, StopAnswersEndsTheProgramAndClosesThePort) {
    auto app = start();
    ASSERT_TRUE(says(*app, kListening)) << app->err();
    ASSERT_TRUE(becomes(true));
    EXPECT_EQ(ask("stop"), "stopped");
    EXPECT_EQ(app->wait(), 0) << app->err();
    EXPECT_NE(app->out().find("[Quorvin]正在停止背景程式...\n"), std::string::npos);
    EXPECT_FALSE(window());
    // Once the program has ended, a new connect to its port is refused.
    EXPECT_EQ(dial()->error, ECONNREFUSED);
    // The port is free for the next start at once, though the last connections linger in TIME_WAIT.
    auto next = start({"--background"});
    EXPECT_TRUE(says(*next, kListening)) << next->err();
}

TEST_F(ServicesTest, AnyOtherRequestDoesNothingAndTheServerGoesOn) {
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(1216);
    std::string noise(700, '\0');
    for (char& ch : noise) ch = static_cast<char>(random());
    noise[0] = '\xFF';  // never valid UTF-8
    enum class Send { bytes, half_close, nothing };
    struct Case {
        const char* name;
        std::string bytes;
        Send how;
        bool judged;  // valid UTF-8: the server prints the request it read
    };
    const Case cases[] = {
        {"line break", "show_window\n", Send::bytes, true},
        {"upper case", "STOP", Send::bytes, true},
        {"http with stop as body",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1:1216\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nstop",
         Send::bytes, true},
        {"random bytes", noise, Send::bytes, false},
        {"invalid utf-8", "show_window\xFF", Send::bytes, false},
        {"nothing, then end of data", "", Send::half_close, true},
        {"silent", "", Send::nothing, false},
    };
    auto app = start({"--background"});
    ASSERT_TRUE(says(*app, kListening)) << app->err();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = dial();
        ASSERT_EQ(client->error, 0);
        // Send::nothing sends no bytes and keeps the connection open; half_close only ends the
        // sending side.
        if (c.how == Send::bytes) client->send(c.bytes);
        if (c.how == Send::half_close) client->end_sending();
        EXPECT_EQ(client->drain(), "");
        // The printed line carries the client's port, so each case finds only its own request;
        // judged cases must show it and the rest must not.
        bool printed = app->out().find(request_line(client->port, c.bytes)) != std::string::npos;
        EXPECT_EQ(printed, c.judged) << app->out();
    }
    // A zero wait checks once that the program still runs.
    EXPECT_FALSE(app->wait(0ms)) << app->err();
    // None of the requests showed the window, and a real show_window still works after them.
    EXPECT_FALSE(window()->viewable);
    EXPECT_EQ(ask("show_window"), "Show window success!");
    EXPECT_TRUE(becomes(true));
}

TEST_F(ServicesTest, AnotherUsersConnectionIsClosedUnread) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    auto app = start({"--background"});
    ASSERT_TRUE(says(*app, kListening)) << app->err();
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        // Group first, then user; exit 2 means the drop failed and 3 that the connect failed, and
        // either fails the status check below.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        auto c = dial();
        std::string request = "show_window";
        c->send(request);
        std::string reply = c->error ? "?" : c->drain();
        // The child's port and the length of its reply go to the parent through the pipe, since
        // the checks run in the parent.
        int result[2] = {c->port, static_cast<int>(reply.size())};
        ::write(pipe_fds[1], result, sizeof result);
        ::_exit(c->error ? 3 : 0);
    }
    ::close(pipe_fds[1]);
    int result[2] = {0, -1};
    ASSERT_EQ(::read(pipe_fds[0], result, sizeof result), static_cast<ssize_t>(sizeof result));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A raw status of 0 means the child exited normally with code 0.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(result[1], 0) << "no reply for another user";

    EXPECT_EQ(ask("show_window"), "Show window success!");
    EXPECT_TRUE(becomes(true));
    // The child's port must not appear in any request line, which shows its request was never
    // read.
    EXPECT_EQ(app->out().find("('127.0.0.1', " + std::to_string(result[0]) + ")"), std::string::npos)
        << "the other user's request was read";
}

}  // namespace
}  // namespace vantrel::e2e
