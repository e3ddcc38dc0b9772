/*
 * Publishes a tray icon over D-Bus with sdbus-c++. The constructor converts the pictures and opens
 * a bus connection. It exports the item object and a one-level dbusmenu object, claims a bus name
 * unique within the process, and registers with the watcher, registering again whenever the
 * watcher's name gets a new owner. Impl holds all state; the exported getters and handlers capture
 * it, and they run on the thread inside run(). A menu entry's id is its label index plus one, with
 * 0 as the root.
 */
#include "platform/status_notifier.h"

#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <cstdint>
#include <map>

namespace vantrel::platform {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// The menu never changes, so its layout keeps one revision.
constexpr uint32_t kRevision = 1;

using Pixmap = sdbus::Struct<int32_t, int32_t, std::vector<uint8_t>>;
using ToolTip = sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>;
using Properties = std::map<std::string, sdbus::Variant>;
using Layout = sdbus::Struct<int32_t, Properties, std::vector<sdbus::Variant>>;

// ARGB32 in network byte order, as the item's pixmaps are defined.
Pixmap to_pixmap(const imaging::Rgba& rgba) {
    // Treats size() as a byte count of four-byte RGBA pixels.
    const uint8_t* in = rgba.data();
    std::vector<uint8_t> argb(rgba.size());
    for (size_t i = 0; i + 3 < argb.size(); i += 4) {
        // Moves alpha to the front: the pixel (10, 20, 30, 255) becomes (255, 10, 20, 30).
        argb[i] = in[i + 3];
        argb[i + 1] = in[i];
        argb[i + 2] = in[i + 1];
        argb[i + 3] = in[i + 2];
    }
    return Pixmap(rgba.width(), rgba.height(), std::move(argb));
}

// The one error reply for an id that names neither the root nor an entry.
sdbus::Error no_such_item(int32_t id) {
    return sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "no menu item " + std::to_string(id));
}

// Shared by every item in the process, so two items get distinct service names; atomic so items
// built on different threads still do.
std::atomic<int> items_made{0};

}  // namespace

struct StatusNotifierItem::Impl {
    std::string name, title, service;
    std::vector<Pixmap> pixmaps;
    std::vector<std::string> labels;  // entry i has the menu id i + 1; 0 is the root
    std::function<void(size_t)> clicked;
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IObject> item, menu_object;
    std::unique_ptr<sdbus::IProxy> watcher;

    // True only for 1 through labels.size(): with three labels, ids 1 to 3 pass, while 0 and 4 do
    // not. The root is checked apart by callers.
    bool entry(int32_t id) const { return id >= 1 && static_cast<size_t>(id) <= labels.size(); }

    // Callers must pass 0 or an id for which entry holds, since labels is indexed by id - 1. An
    // empty wanted list gives every property, and names the item lacks are dropped without error.
    Properties properties(int32_t id, const std::vector<std::string>& wanted) const {
        Properties all;
        if (id == 0) {
            all["children-display"] = sdbus::Variant(std::string("submenu"));
        } else {
            all["label"] = sdbus::Variant(labels[static_cast<size_t>(id) - 1]);
            all["enabled"] = sdbus::Variant(true);
            all["visible"] = sdbus::Variant(true);
        }
        if (wanted.empty()) return all;
        Properties some;
        for (const std::string& name : wanted)
            if (auto it = all.find(name); it != all.end()) some.insert(*it);
        return some;
    }

    // Only the root has children. A depth of 0 gives the root alone, while any other depth,
    // negative included, adds every entry: two labels at depth 1 give ids 1 and 2 under 0.
    Layout layout(int32_t id, int32_t depth, const std::vector<std::string>& wanted) const {
        std::vector<sdbus::Variant> children;
        if (id == 0 && depth != 0)
            for (size_t i = 0; i < labels.size(); ++i)
                children.emplace_back(layout(static_cast<int32_t>(i + 1), depth - 1, wanted));
        return Layout(id, properties(id, wanted), std::move(children));
    }

    // The reply goes out first: an entry may end the program.
    void activate(int32_t id, const std::string& event) {
        // Ignores the root, unknown ids, events other than "clicked", and an empty callback; the
        // entry index is id - 1.
        if (!entry(id) || event != "clicked" || !clicked) return;
        clicked(static_cast<size_t>(id) - 1);
    }

    void register_with_watcher() {
        // Asynchronous so neither the constructor nor the match handler waits on the watcher; the
        // reply is ignored.
        watcher->callMethodAsync("RegisterStatusNotifierItem")
            .onInterface(kWatcherName)
            .withArguments(service)
            .uponReplyInvoke([](const sdbus::Error*) {
                // Without a watcher yet, the next one to appear is told.
            });
    }

    void export_item();
    void export_menu();
};

void StatusNotifierItem::Impl::export_item() {
    item = sdbus::createObject(*bus, kItemPath);
    // Each getter returns a copy made at export, so Id and Title keep the values they had here.
    auto text = [](std::string value) { return [value] { return value; }; };
    item->registerProperty("Category").onInterface(kItemInterface).withGetter(text("ApplicationStatus"));
    item->registerProperty("Id").onInterface(kItemInterface).withGetter(text(name));
    item->registerProperty("Title").onInterface(kItemInterface).withGetter(text(title));
    item->registerProperty("Status").onInterface(kItemInterface).withGetter(text("Active"));
    item->registerProperty("WindowId").onInterface(kItemInterface).withGetter([] { return int32_t(0); });
    item->registerProperty("IconName").onInterface(kItemInterface).withGetter(text(""));
    // Captures this, so pixmaps are read at each query and Impl must outlive the object.
    item->registerProperty("IconPixmap").onInterface(kItemInterface).withGetter([this] { return pixmaps; });
    item->registerProperty("OverlayIconName").onInterface(kItemInterface).withGetter(text(""));
    item->registerProperty("OverlayIconPixmap").onInterface(kItemInterface).withGetter([] {
        return std::vector<Pixmap>();
    });
    item->registerProperty("AttentionIconName").onInterface(kItemInterface).withGetter(text(""));
    item->registerProperty("AttentionIconPixmap").onInterface(kItemInterface).withGetter([] {
        return std::vector<Pixmap>();
    });
    item->registerProperty("AttentionMovieName").onInterface(kItemInterface).withGetter(text(""));
    // Reads title on each query and shows it as the tooltip's title, with no icon or body.
    item->registerProperty("ToolTip").onInterface(kItemInterface).withGetter([this] {
        return ToolTip(std::string(), std::vector<Pixmap>(), title, std::string());
    });
    // Not a menu-only item: a host opens the menu with the secondary button.
    item->registerProperty("ItemIsMenu").onInterface(kItemInterface).withGetter([] { return false; });
    // Points hosts at the menu object that export_menu creates.
    item->registerProperty("Menu").onInterface(kItemInterface).withGetter([] { return sdbus::ObjectPath(kMenuPath); });

    // No entry is the default one, so clicks on the icon itself do nothing.
    for (const char* method : {"ContextMenu", "Activate", "SecondaryActivate"})
        item->registerMethod(method).onInterface(kItemInterface).withInputParamNames("x", "y").implementedAs(
            [](int32_t, int32_t) {});
    item->registerMethod("Scroll")
        .onInterface(kItemInterface)
        .withInputParamNames("delta", "orientation")
        .implementedAs([](int32_t, const std::string&) {});

    for (const char* signal : {"NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon", "NewToolTip"})
        item->registerSignal(signal).onInterface(kItemInterface);
    item->registerSignal("NewStatus").onInterface(kItemInterface).withParameters<std::string>("status");
    // Nothing registered above is visible on the bus until this call, so it comes last.
    item->finishRegistration();
}

void StatusNotifierItem::Impl::export_menu() {
    menu_object = sdbus::createObject(*bus, kMenuPath);
    menu_object->registerProperty("Version").onInterface(kMenuInterface).withGetter([] { return uint32_t(3); });
    menu_object->registerProperty("TextDirection").onInterface(kMenuInterface).withGetter([] {
        return std::string("ltr");
    });
    menu_object->registerProperty("Status").onInterface(kMenuInterface).withGetter([] {
        return std::string("normal");
    });
    menu_object->registerProperty("IconThemePath").onInterface(kMenuInterface).withGetter([] {
        return std::vector<std::string>();
    });

    menu_object->registerMethod("GetLayout")
        .onInterface(kMenuInterface)
        .withInputParamNames("parentId", "recursionDepth", "propertyNames")
        .withOutputParamNames("revision", "layout")
        .implementedAs([this](int32_t parent, int32_t depth, const std::vector<std::string>& wanted) {
            // Any other parent is refused; the revision is always kRevision because the layout
            // never changes.
            if (parent != 0 && !entry(parent)) throw no_such_item(parent);
            return std::make_tuple(kRevision, layout(parent, depth, wanted));
        });
    menu_object->registerMethod("GetGroupProperties")
        .onInterface(kMenuInterface)
        .withInputParamNames("ids", "propertyNames")
        .withOutputParamNames("properties")
        .implementedAs([this](const std::vector<int32_t>& ids, const std::vector<std::string>& wanted) {
            std::vector<int32_t> chosen = ids;
            // An empty ids list means every item, the root included: with two labels, chosen is
            // {0, 1, 2}.
            if (chosen.empty())
                for (int32_t id = 0; id <= static_cast<int32_t>(labels.size()); ++id) chosen.push_back(id);
            std::vector<sdbus::Struct<int32_t, Properties>> out;
            for (int32_t id : chosen)
                if (id == 0 || entry(id)) out.emplace_back(id, properties(id, wanted));
            return out;
        });
    menu_object->registerMethod("GetProperty")
        .onInterface(kMenuInterface)
        .withInputParamNames("id", "name")
        .withOutputParamNames("value")
        .implementedAs([this](int32_t id, const std::string& name) {
            if (id != 0 && !entry(id)) throw no_such_item(id);
            Properties p = properties(id, {name});
            // The item lacks the property: asking the root for "label" lands here.
            if (p.empty()) throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "no property " + name);
            return p.begin()->second;
        });
    menu_object->registerMethod("Event")
        .onInterface(kMenuInterface)
        .withInputParamNames("id", "eventId", "data", "timestamp")
        .implementedAs([this](sdbus::Result<>&& result, int32_t id, const std::string& event, const sdbus::Variant&,
                              uint32_t) {
            // Result<> lets the reply go before activate runs; the root passes this check, and
            // activate then ignores it.
            if (id != 0 && !entry(id)) return result.returnError(no_such_item(id));
            result.returnResults();
            activate(id, event);
        });
    menu_object->registerMethod("EventGroup")
        .onInterface(kMenuInterface)
        .withInputParamNames("events")
        .withOutputParamNames("idErrors")
        .implementedAs([this](sdbus::Result<std::vector<int32_t>>&& result,
                              const std::vector<sdbus::Struct<int32_t, std::string, sdbus::Variant, uint32_t>>& events) {
            std::vector<int32_t> unknown;
            for (const auto& e : events)
                if (e.get<0>() != 0 && !entry(e.get<0>())) unknown.push_back(e.get<0>());
            // The reply lists unknown ids first, and then every event is handed to activate, which
            // skips those ids itself.
            result.returnResults(unknown);
            for (const auto& e : events) activate(e.get<0>(), e.get<1>());
        });
    menu_object->registerMethod("AboutToShow")
        .onInterface(kMenuInterface)
        .withInputParamNames("id")
        .withOutputParamNames("needUpdate")
        .implementedAs([](int32_t) { return false; });
    menu_object->registerMethod("AboutToShowGroup")
        .onInterface(kMenuInterface)
        .withInputParamNames("ids")
        .withOutputParamNames("updatesNeeded", "idErrors")
        .implementedAs([this](const std::vector<int32_t>& ids) {
            std::vector<int32_t> unknown;
            for (int32_t id : ids)
                if (id != 0 && !entry(id)) unknown.push_back(id);
            // No item needs an update; only unknown ids come back.
            return std::make_tuple(std::vector<int32_t>(), unknown);
        });

    menu_object->registerSignal("ItemsPropertiesUpdated")
        .onInterface(kMenuInterface)
        .withParameters<std::vector<sdbus::Struct<int32_t, Properties>>,
                        std::vector<sdbus::Struct<int32_t, std::vector<std::string>>>>("updatedProps",
                                                                                       "removedProps");
    menu_object->registerSignal("LayoutUpdated")
        .onInterface(kMenuInterface)
        .withParameters<uint32_t, int32_t>("revision", "parent");
    menu_object->registerSignal("ItemActivationRequested")
        .onInterface(kMenuInterface)
        .withParameters<int32_t, uint32_t>("id", "timestamp");
    menu_object->finishRegistration();
}

StatusNotifierItem::StatusNotifierItem(std::string id, std::vector<imaging::Rgba> pictures, std::string title,
                                       std::vector<std::string> labels, std::function<void(size_t entry)> clicked,
                                       const std::string& bus_address)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.name = std::move(id);
    d.title = std::move(title);
    d.labels = std::move(labels);
    d.clicked = std::move(clicked);
    for (const imaging::Rgba& p : pictures) d.pixmaps.push_back(to_pixmap(p));
    // Unique per process and item: pid 4242 and the first item give
    // "org.kde.StatusNotifierItem-4242-1".
    d.service = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++items_made);
    d.bus = bus_address.empty() ? sdbus::createSessionBusConnection()
                                : sdbus::createSessionBusConnectionWithAddress(bus_address);
    d.export_item();
    d.export_menu();
    // Both objects are exported before the name is claimed, so a host that sees the name can query
    // them at once.
    d.bus->requestName(d.service);
    d.watcher = sdbus::createProxy(*d.bus, kWatcherName, kWatcherPath);
    // floating_slot ties the match to the connection, which Impl owns; the handler's reference to
    // d stays valid while the bus lives.
    d.bus->addMatch(
        std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                    "member='NameOwnerChanged',arg0='") +
            kWatcherName + "'",
        [&d](sdbus::Message& message) {
            std::string watched, old_owner, new_owner;
            message >> watched >> old_owner >> new_owner;
            // A non-empty new owner means a watcher appeared or was replaced; an empty one means
            // it left.
            if (!new_owner.empty()) d.register_with_watcher();
        },
        sdbus::floating_slot);
    // Covers a watcher already running; if none is, the failed call is ignored and the match above
    // catches the next one.
    d.register_with_watcher();
}

// Defined here, where Impl is complete, so unique_ptr can delete it.
StatusNotifierItem::~StatusNotifierItem() = default;

// Blocks in the bus loop; every getter, method and click callback runs on this thread.
void StatusNotifierItem::run() { impl_->bus->enterEventLoop(); }

// Makes the loop inside run() return.
void StatusNotifierItem::stop() { impl_->bus->leaveEventLoop(); }

const std::string& StatusNotifierItem::service() const { return impl_->service; }

}  // namespace vantrel::platform
