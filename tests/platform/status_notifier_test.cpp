// The tray's item on a private bus as a panel sees it: the menu is the labels
// in order, and only a click on an entry is heard, by its index, on the loop's
// thread.

#include "platform/status_notifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "session_bus.h"

namespace vantrel::platform {
namespace {

class StatusNotifierTest : public ::testing::Test {
protected:
    e2e::SessionBus bus;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<size_t, std::thread::id>> clicks;  // entry index, thread
    std::unique_ptr<StatusNotifierItem> item;
    std::thread loop;

    void start(std::vector<std::string> labels) {
        item = std::make_unique<StatusNotifierItem>(
            "Id", std::vector<imaging::Rgba>{}, "Title", std::move(labels),
            [this](size_t entry) {
                std::lock_guard lock(mutex);
                clicks.emplace_back(entry, std::this_thread::get_id());
                changed.notify_all();
            },
            bus.address());
        loop = std::thread([this] { item->run(); });
    }
    void TearDown() override {
        if (item) item->stop();
        if (loop.joinable()) loop.join();
    }
    // The clicks once `count` have come, or what came before giving up.
    std::vector<std::pair<size_t, std::thread::id>> clicks_after(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return clicks.size() >= count; });
        return clicks;
    }
};

TEST_F(StatusNotifierTest, MenuIsTheLabelsInOrderAndAClickNamesItsIndex) {
    start({"one", "two", "three"});
    e2e::ItemView host(bus.address(), item->service());
    EXPECT_EQ(host.entries(), (std::vector<std::pair<int32_t, std::string>>{{1, "one"}, {2, "two"}, {3, "three"}}));
    EXPECT_EQ(host.property<std::string>("Id"), "Id");
    EXPECT_EQ(host.property<std::string>("Title"), "Title");
    // Neither another event nor the menu's root is a click on an entry.
    host.event(1, "hovered");
    host.event(0, "clicked");
    host.event(3, "clicked");
    host.event(1, "clicked");
    EXPECT_THROW(host.event(4), sdbus::Error);
    EXPECT_THROW(host.event(-1), sdbus::Error);
    const auto heard = clicks_after(2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, 2u);
    EXPECT_EQ(heard[1].first, 0u);
    for (const auto& click : heard) EXPECT_EQ(click.second, loop.get_id());
}

TEST_F(StatusNotifierTest, AnEmptyMenuHasNoEntryToClick) {
    start({});
    e2e::ItemView host(bus.address(), item->service());
    EXPECT_TRUE(host.entries().empty());
    EXPECT_THROW(host.event(1), sdbus::Error);
    host.event(0, "clicked");
    // The loop hands on a click before it answers the next call.
    EXPECT_TRUE(host.entries().empty());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(clicks.empty());
}

}  // namespace
}  // namespace vantrel::platform
