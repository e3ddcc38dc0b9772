#pragma once
// The notification-area icon: a StatusNotifierItem with a com.canonical.dbusmenu
// menu on the session bus. Hosts find it through org.kde.StatusNotifierWatcher.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging.h"

namespace vantrel {

class TrayIcon;

struct TrayMenuEntry {
    std::string text;
    // Called on the thread that runs the icon's loop.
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
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The icon's picture scaled to the sizes that hosts ask for most.
std::vector<imaging::Rgba> tray_pictures(const imaging::Picture& picture);

}  // namespace vantrel
