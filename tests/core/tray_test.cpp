// The tray icon against a private bus: what a panel reads and what its clicks do.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "core/tray.h"
#include "session_bus.h"
#include "support/picture_fixture.h"

namespace vantrel {
namespace {

using e2e::ItemView;
using e2e::Pixmap;

class TrayTest : public ::testing::Test {
protected:
    e2e::SessionBus bus;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> ran;  // entry text, thread
    std::unique_ptr<TrayIcon> icon;
    std::thread loop;
    std::thread::id loop_id;

    void start(std::vector<imaging::Rgba> pictures = {}) {
        auto record = [this](TrayIcon&, const TrayMenuEntry& item) {
            std::lock_guard lock(mutex);
            ran.emplace_back(item.text, std::this_thread::get_id());
        };
        icon = std::make_unique<TrayIcon>("Id", std::move(pictures), "Title",
                                          std::vector<TrayMenuEntry>{{"one", record}, {"two", record}}, bus.address());
        loop = std::thread([this] { icon->run(); });
        loop_id = loop.get_id();
    }
    void TearDown() override {
        if (icon) icon->stop();
        if (loop.joinable()) loop.join();
    }
    // Waits until `count` entries have run; the limit only ends a hung test.
    bool wait_for_runs(size_t count) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ran_count() < count && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ran_count() >= count;
    }
    size_t ran_count() {
        std::lock_guard lock(mutex);
        return ran.size();
    }
};

TEST_F(TrayTest, OnlyAClickedEntryRunsAndOnTheLoopThread) {
    start();
    ItemView host(bus.address(), icon->service());
    // A click on the icon itself, and events other than clicks, do nothing.
    for (const char* method : {"Activate", "SecondaryActivate", "ContextMenu"})
        host.item->callMethod(method).onInterface("org.kde.StatusNotifierItem").withArguments(int32_t(1), int32_t(1));
    host.event(1, "hovered");
    host.event(0, "clicked");
    host.event(2, "clicked");
    ASSERT_TRUE(wait_for_runs(1));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(ran.size(), 1u);
        EXPECT_EQ(ran[0].first, "two");
        EXPECT_EQ(ran[0].second, loop_id);
    }
    EXPECT_THROW(host.event(3), sdbus::Error);
    EXPECT_FALSE(host.property<bool>("ItemIsMenu"));
}

TEST_F(TrayTest, AClickSentWithoutAskingForAReplyRunsItsEntry) {
    start();
    {
        // As a panel that does not wait: the caller is gone before the click is handled.
        auto caller = sdbus::createSessionBusConnectionWithAddress(bus.address());
        auto menu = sdbus::createProxy(*caller, icon->service(), "/MenuBar");
        menu->callMethod("Event")
            .onInterface("com.canonical.dbusmenu")
            .withArguments(int32_t(1), std::string("clicked"), sdbus::Variant(int32_t(0)), uint32_t(0))
            .dontExpectReply();
    }
    // A click that waits for its reply comes after it; both entries run.
    ItemView host(bus.address(), icon->service());
    host.event(2, "clicked");
    ASSERT_TRUE(wait_for_runs(2));
    std::lock_guard lock(mutex);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].first, "one");
    EXPECT_EQ(ran[1].first, "two");
}

TEST_F(TrayTest, PixmapsAreArgbInNetworkOrderAtEachSize) {
    auto picture = testing::flat_picture(40, 20, {0xff, 0x80, 0x00, 128});
    start(tray_pictures(picture));
    ItemView host(bus.address(), icon->service());
    auto pixmaps = host.property<std::vector<Pixmap>>("IconPixmap");
    ASSERT_FALSE(pixmaps.empty());
    for (const Pixmap& p : pixmaps) {
        SCOPED_TRACE(std::to_string(p.get<0>()) + "x" + std::to_string(p.get<1>()));
        EXPECT_EQ(p.get<0>(), 2 * p.get<1>()) << "keeps its shape";
        ASSERT_EQ(p.get<2>().size(), size_t(p.get<0>()) * size_t(p.get<1>()) * 4);
        const uint8_t* centre = &p.get<2>()[(size_t(p.get<1>() / 2) * size_t(p.get<0>()) + size_t(p.get<0>() / 2)) * 4];
        EXPECT_NEAR(centre[0], 128, 4);  // alpha
        EXPECT_NEAR(centre[1], 255, 4);  // red
        EXPECT_NEAR(centre[2], 128, 4);  // green
        EXPECT_NEAR(centre[3], 0, 4);    // blue
    }
}

}  // namespace
}  // namespace vantrel
