#pragma once
// A notification-area icon on the session bus: a StatusNotifierItem with a
// com.canonical.dbusmenu menu of plain entries. Hosts find it through
// org.kde.StatusNotifierWatcher.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging.h"

namespace vantrel::platform {

class StatusNotifierItem {
public:
    // Connects to the session bus (address from DBUS_SESSION_BUS_ADDRESS when
    // bus_address is empty) and puts the item and its menu there. Throws when
    // there is no bus. The pictures are the icon at a few sizes; the menu
    // holds one entry per label. `clicked` hears of a click on the entry at
    // an index of labels, on the thread that runs the loop, once the click's
    // reply has gone out.
    StatusNotifierItem(std::string id, std::vector<imaging::Rgba> pictures, std::string title,
                       std::vector<std::string> labels, std::function<void(size_t entry)> clicked,
                       const std::string& bus_address = {});
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Serves the item until stop(); registers with every watcher that appears.
    void run();
    // Callable from any thread.
    void stop();
    // The bus name the item is known by.
    const std::string& service() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::platform
