#pragma once
// The notification-area icon and its menu: each entry's text and what a click
// on it does. The item on the session bus is platform/status_notifier.h.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging.h"

namespace vantrel {

namespace platform {
class StatusNotifierItem;
}

class TrayIcon;

struct TrayMenuEntry {
    std::string text;
    // Called on the thread that runs the icon's loop. An error leaving it is
    // reported on standard error and the icon goes on.
    std::function<void(TrayIcon& icon, const TrayMenuEntry& item)> action;
};

class TrayIcon {
public:
    // Connects to the session bus (address from DBUS_SESSION_BUS_ADDRESS when
    // bus_address is empty) and puts the item and its menu there. Throws when
    // there is no bus. The pictures are the icon at a few sizes.
    TrayIcon(std::string name, std::vector<imaging::Rgba> pictures, std::string title,
             std::vector<TrayMenuEntry> menu, const std::string& bus_address = {});
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Serves the icon until stop(); registers with every watcher that appears.
    void run();
    // Callable from any thread.
    void stop();
    // The bus name the item is known by.
    const std::string& service() const;

private:
    std::vector<TrayMenuEntry> menu_;
    std::unique_ptr<platform::StatusNotifierItem> item_;
};

// The icon's picture scaled to the sizes that hosts ask for most.
std::vector<imaging::Rgba> tray_pictures(const imaging::Picture& picture);

}  // namespace vantrel
