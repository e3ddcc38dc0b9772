/*
 * Starts a dbus-daemon of its own and lets tests act on it as a tray watcher and as a menu host.
 * SessionBus writes a config whose socket lives in its temp folder, spawns the daemon, reads the
 * bus address from a pipe, and stops the daemon on destruction. TestWatcher and ItemView each open
 * their own connection to that address, so a SessionBus must exist first and outlive both.
 * TestWatcher records registered service names under a mutex, because its event loop runs on a
 * separate thread from the test.
 */
#include "session_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <stdexcept>

extern char** environ;

namespace vantrel::e2e {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

SessionBus::SessionBus() {
    std::string config = kConfig;
    // Puts the socket inside this bus's own temp folder, so parallel tests never share a socket
    // path.
    config.replace(config.find("@SOCKET@"), 8, (dir_ / "bus").string());
    std::ofstream(dir_ / "bus.conf") << config;

    int fds[2];
    // The pipe starts close-on-exec, then the flag is cleared on the write end only, so the daemon
    // inherits just that end.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    ::fcntl(fds[1], F_SETFD, 0);
    // --nofork keeps pid_ on the daemon itself, so the destructor's kill and waitpid reach it.
    // --print-address makes it write its address and a newline to that descriptor.
    std::vector<std::string> argv{"/usr/bin/dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(), "--nofork",
                                  "--print-address=" + std::to_string(fds[1])};
    std::vector<char*> a;
    // The pointers point into argv's strings, so argv must stay alive until posix_spawn returns.
    for (std::string& w : argv) a.push_back(w.data());
    a.push_back(nullptr);
    // Its complaints (it cannot raise its descriptor limit without privileges) are noise here.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, a[0], &actions, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) throw std::runtime_error("cannot start dbus-daemon");
    // Reads one byte at a time up to the newline, which is left out of the address, or up to end
    // of file.
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(fds[0]);
    // An empty address means the daemon closed the pipe without printing, for example because its
    // config was refused.
    if (address_.empty()) throw std::runtime_error("dbus-daemon did not start");
}

SessionBus::~SessionBus() {
    // Only a spawned daemon is stopped, and it is waited on so no zombie is left.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

TestWatcher::TestWatcher(const std::string& address) {
    bus_ = sdbus::createSessionBusConnectionWithAddress(address);
    object_ = sdbus::createObject(*bus_, "/StatusNotifierWatcher");
    const char* iface = "org.kde.StatusNotifierWatcher";
    object_->registerMethod("RegisterStatusNotifierItem")
        .onInterface(iface)
        .withInputParamNames("service")
        .implementedAs([this](const std::string& service) {
            // The handler runs on the event loop thread while registered() runs on the test's
            // thread.
            std::lock_guard lock(mutex_);
            registered_.push_back(service);
        });
    object_->registerProperty("IsStatusNotifierHostRegistered").onInterface(iface).withGetter([] { return true; });
    object_->registerProperty("ProtocolVersion").onInterface(iface).withGetter([] { return int32_t(0); });
    object_->registerProperty("RegisteredStatusNotifierItems").onInterface(iface).withGetter([this] {
        std::lock_guard lock(mutex_);
        return registered_;
    });
    // Registration is finished before the name is claimed, so anyone who finds the name also finds
    // the methods.
    object_->finishRegistration();
    bus_->requestName(iface);
    bus_->enterEventLoopAsync();
}

TestWatcher::~TestWatcher() {
    // The loop is stopped first, so no handler runs while the object is being destroyed.
    bus_->leaveEventLoop();
    object_.reset();
    bus_->releaseName("org.kde.StatusNotifierWatcher");
}

std::vector<std::string> TestWatcher::registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

ItemView::ItemView(const std::string& address, const std::string& service) {
    bus_ = sdbus::createSessionBusConnectionWithAddress(address);
    item = sdbus::createProxy(*bus_, service, "/StatusNotifierItem");
    // The menu proxy is built from the object path the item reports in its Menu property.
    auto path = property<sdbus::ObjectPath>("Menu");
    menu = sdbus::createProxy(*bus_, service, path);
}

std::vector<std::pair<int32_t, std::string>> ItemView::entries() {
    using Layout = sdbus::Struct<int32_t, std::map<std::string, sdbus::Variant>, std::vector<sdbus::Variant>>;
    uint32_t revision;
    Layout root;
    // Parent 0 with depth -1 and no property filter asks for the whole tree. The reply is a
    // revision plus the root node (id, properties, children).
    menu->callMethod("GetLayout")
        .onInterface("com.canonical.dbusmenu")
        .withArguments(int32_t(0), int32_t(-1), std::vector<std::string>{})
        .storeResultsTo(revision, root);
    std::vector<std::pair<int32_t, std::string>> out;
    // Each child is a variant holding a node of the same shape. Only its id and "label" are kept,
    // and at() throws when a label is missing.
    for (const sdbus::Variant& child : root.get<2>()) {
        auto entry = child.get<Layout>();
        out.emplace_back(entry.get<0>(), entry.get<1>().at("label").get<std::string>());
    }
    return out;
}

void ItemView::event(int32_t id, const std::string& kind) {
    menu->callMethod("Event")
        .onInterface("com.canonical.dbusmenu")
        .withArguments(id, kind, sdbus::Variant(int32_t(0)), uint32_t(0));
}

}  // namespace vantrel::e2e
