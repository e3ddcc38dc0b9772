/*
 * Scales the icon picture to five sizes and wraps a platform status notifier item, whose menu
 * clicks come back to the entries' actions. The labels go to the item in menu order, so the index
 * it reports picks the matching entry of menu_. An std::exception thrown by an action is reported
 * on standard error, and the icon keeps serving.
 */
#include "core/tray.h"

#include <algorithm>
#include <exception>

#include "platform/status_notifier.h"
#include "support/console.h"

namespace vantrel {

std::vector<imaging::Rgba> tray_pictures(const imaging::Picture& picture) {
    imaging::Picture rgba = picture.to_rgba();
    std::vector<imaging::Rgba> out;
    for (int size : {16, 22, 32, 48, 64}) {
        int w = size, h = size;
        // Keeps the aspect ratio in the square: a 100x50 picture at size 32 gives 32x16; max(1)
        // keeps a very thin side at one pixel.
        if (rgba.width() > rgba.height())
            h = std::max(1, size * rgba.height() / rgba.width());
        else if (rgba.height() > rgba.width())
            w = std::max(1, size * rgba.width() / rgba.height());
        out.push_back(rgba.resized(w, h).pixels());
    }
    return out;
}

TrayIcon::TrayIcon(std::string name, std::vector<imaging::Rgba> pictures, std::string title,
                   std::vector<TrayMenuEntry> menu, const std::string& bus_address)
    : menu_(std::move(menu)) {
    std::vector<std::string> labels;
    for (const TrayMenuEntry& e : menu_) labels.push_back(e.text);
    item_ = std::make_unique<platform::StatusNotifierItem>(
        std::move(name), std::move(pictures), std::move(title), std::move(labels),
        [this](size_t index) {
            const TrayMenuEntry& e = menu_[index];
            // An entry with no action is just a label, and a click on it does nothing.
            if (!e.action) return;
            try {
                e.action(*this, e);
            } catch (const std::exception& error) {
                console::say_error("tray menu entry \"" + e.text + "\" failed: " + error.what());
            }
        },
        bus_address);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::run() { item_->run(); }

void TrayIcon::stop() { item_->stop(); }

const std::string& TrayIcon::service() const { return item_->service(); }

}  // namespace vantrel
