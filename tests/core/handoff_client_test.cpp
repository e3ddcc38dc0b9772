/*
 * Tests the client a second start uses to reach a copy already running. Each test points
 * run_handoff_client at a local port, then checks what it prints to standard output, the message
 * boxes BoxAnswerer records, or what it throws. FakeServer accepts one connection on a background
 * thread and records the first chunk the client sends. It then either replies once or keeps
 * reading until the client closes. DeadPort binds a port without listening, so a connection there
 * is refused.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "core/handoff_client.h"
#include "support/gui_harness.h"

namespace vantrel::testing {
namespace {

// A one-connection stand-in for a running copy's control server.
class FakeServer {
public:
    explicit FakeServer(std::string reply, bool silent = false) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = 0;  // a free port
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // Port 0 lets the kernel choose; getsockname then writes the chosen port back into addr,
        // which is why len is passed by pointer. bound_ is false if any of the three calls fails,
        // and each test asserts it before using port().
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd_, 4) == 0 &&
                 ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, reply, silent] {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[1024];
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            // Only the first recv is kept, at most 1024 bytes; a failed or empty read leaves the
            // request empty.
            request_ = std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
            // A silent server holds the connection until the client gives up.
            if (silent)
                while (::recv(c, buf, sizeof buf, 0) > 0) {
                }
            else
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~FakeServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    bool bound() const { return bound_; }
    int port() const { return port_; }
    std::string request() {
        // Joining first makes request_ fully written before it is read; the finished thread put in
        // its place keeps the destructor's join valid.
        thread_.join();
        thread_ = std::thread([] {});
        return request_;
    }

private:
    int fd_;
    bool bound_ = false;
    int port_ = 0;
    std::string request_;
    std::thread thread_;
};

class HandoffClientTest : public GuiTest {};

// A port held without listening, so nothing answers there.
class DeadPort {
public:
    // Binding without listen reserves a port where connects are refused; port_ stays 0 when
    // binding fails, which the test asserts against.
    DeadPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~DeadPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

TEST_F(HandoffClientTest, PrintsTheRunningCopysReply) {
    FakeServer server("Show window success!");
    ASSERT_TRUE(server.bound());
    ::testing::internal::CaptureStdout();
    run_handoff_client(server.port());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "來自Quorvin的回應: Show window success!\n");
    EXPECT_EQ(server.request(), "show_window");
}

TEST_F(HandoffClientTest, NoListenerGivesTheErrorBoxWithTheSystemsError) {
    DeadPort nobody;
    ASSERT_NE(nobody.port(), 0);
    BoxAnswerer answerer("ok");
    run_handoff_client(nobody.port());
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].title, "錯誤");
    EXPECT_EQ(answerer.boxes()[0].icon, "error");
    EXPECT_EQ(answerer.boxes()[0].message,
              "啟動Vantrel失敗，因為已有Vantrel的背景程式在執行。嘗試打開視窗失敗 [Errno 111] Connection refused");
}

TEST_F(HandoffClientTest, ASilentServerDoesNotHoldTheStartForever) {
    FakeServer server("", /*silent=*/true);
    ASSERT_TRUE(server.bound());
    BoxAnswerer answerer("ok");
    // A wait of 50 ms keeps the test short; only the bracketed error tag in the box message is
    // checked.
    run_handoff_client(server.port(), /*wait_ms=*/50);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_NE(answerer.boxes()[0].message.find("[Errno 110]"), std::string::npos) << answerer.boxes()[0].message;
}

TEST_F(HandoffClientTest, AReplyThatIsNotUtf8IsAnError) {
    FakeServer server("\xff\xfe");
    ASSERT_TRUE(server.bound());
    EXPECT_THROW(run_handoff_client(server.port()), std::runtime_error);
}

}  // namespace
}  // namespace vantrel::testing
