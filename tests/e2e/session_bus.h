#pragma once
// A private D-Bus session bus for one test, and a stand-in for the desktop's
// StatusNotifierWatcher on it.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sdbus-c++/sdbus-c++.h>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace vantrel::e2e {

// A dbus-daemon of its own, with a configuration of its own.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    vantrel::testing::TempFolder dir_{"vantrel-bus"};
    std::string address_;
};

// Owns org.kde.StatusNotifierWatcher on the bus while it lives and records the
// items that register.
class TestWatcher {
public:
    explicit TestWatcher(const std::string& address);
    ~TestWatcher();
    std::vector<std::string> registered() const;

private:
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IObject> object_;
    mutable std::mutex mutex_;
    std::vector<std::string> registered_;
};

// What a panel's menu host sees of a registered item.
class ItemView {
public:
    ItemView(const std::string& address, const std::string& service);
    template <class T>
    T property(const std::string& name) {
        return item->getProperty(name).onInterface("org.kde.StatusNotifierItem").template get<T>();
    }
    // The top level of the menu: each entry's id and label, in order.
    std::vector<std::pair<int32_t, std::string>> entries();
    void event(int32_t id, const std::string& kind = "clicked");

    std::unique_ptr<sdbus::IProxy> item, menu;

private:
    std::unique_ptr<sdbus::IConnection> bus_;
};

using Pixmap = sdbus::Struct<int32_t, int32_t, std::vector<uint8_t>>;

}  // namespace vantrel::e2e
