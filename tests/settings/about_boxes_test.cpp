// The about window's box sequence on stand-in boxes that close when the test
// says: its order, which boxes it waits for, and its bound on open boxes.

#include "settings/about_boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>

namespace vantrel::about {
namespace {

// Code points of UTF-8 text.
std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<size_t>(n);
    }
    return out;
}

TEST(AboutBoxes, RandomBoxesDrawTenIdeographsAKindAndATime) {
    std::mt19937 rng(7);
    std::set<std::string> kinds;
    char32_t lowest = 0x10FFFF, highest = 0;
    int shortest = 1 << 30, longest = 0;
    for (int i = 0; i < 20000; ++i) {
        BoxText box = random_box(rng);
        for (const std::string* text : {&box.message, &box.title}) {
            std::vector<char32_t> cs = code_points(*text);
            ASSERT_EQ(cs.size(), 10u) << *text;
            for (char32_t c : cs) {
                lowest = std::min(lowest, c);
                highest = std::max(highest, c);
            }
        }
        kinds.insert(box.type);
        shortest = std::min(shortest, box.timeout);
        longest = std::max(longest, box.timeout);
    }
    // Both ends of each range are drawn, nothing outside them.
    EXPECT_EQ(lowest, 0x4E00u);
    EXPECT_EQ(highest, 0x9FFFu);
    EXPECT_EQ(kinds, (std::set<std::string>{"info", "warning", "error"}));
    EXPECT_EQ(shortest, 500);
    EXPECT_EQ(longest, 1800);
}

constexpr const char* kFirst = "需要更新♊ ❀ ✡ ✰ ";
constexpr const char* kSecond = "💧 ♐ ◻ ❒ ⇩ ♋ ◻ ◻ ❸ ☑";

// Stand-in boxes: each stays open until the closer closes it. The closer
// closes a box only when the sequence cannot go on without it (every place
// taken, or a box it waits for is open), so the sequence fills its places.
class StandInBoxes {
public:
    struct Started {
        BoxText box;
        int open_before;             // open stand-ins when this one started
        bool previous_waited_open;   // a box the sequence waits for was still open
    };

    explicit StandInBoxes(int bound) : bound_(bound) {}

    StartBox starter() {
        return [this](const BoxText& box, std::function<void()> closed) {
            std::lock_guard lock(mutex_);
            const bool waited = box.message == kFirst || box.message == kSecond;
            started_.push_back({box, static_cast<int>(open_.size()), waited_open_});
            open_.push_back({std::move(closed), waited});
            if (waited) waited_open_ = true;
            changed_.notify_all();
        };
    }

    // Runs on the test's thread until the sequence is done and every box closed.
    void close_as_needed(const std::future<void>& sequence) {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(1), [&] {
                return static_cast<int>(open_.size()) == bound_ || waited_open_;
            });
            const bool done = sequence.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            if (open_.empty()) {
                if (done) return;
                continue;
            }
            if (!done && static_cast<int>(open_.size()) < bound_ && !waited_open_) continue;
            // The waited box first, otherwise the oldest.
            auto it = std::find_if(open_.begin(), open_.end(), [](const Open& o) { return o.waited; });
            if (it == open_.end()) it = open_.begin();
            Open closing = std::move(*it);
            open_.erase(it);
            if (closing.waited) waited_open_ = false;
            lock.unlock();
            closing.closed();
        }
    }

    std::vector<Started> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    struct Open {
        std::function<void()> closed;
        bool waited;
    };
    int bound_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Open> open_;
    bool waited_open_ = false;
    std::vector<Started> started_;
};

TEST(AboutBoxes, SequenceKeepsItsOrderWaitsForTheFixedBoxesAndStaysWithinItsBound) {
    for (int bound : {1, 3, kOpenBoxBound}) {
        StandInBoxes boxes(bound);
        std::mt19937 rng(1);
        auto sequence = std::async(std::launch::async, [&] { run_box_sequence(boxes.starter(), rng, bound); });
        boxes.close_as_needed(sequence);
        sequence.get();

        const std::vector<StandInBoxes::Started> started = boxes.started();
        ASSERT_EQ(started.size(), 2929u) << bound;
        int most_open = 0;
        for (size_t i = 0; i < started.size(); ++i) {
            const StandInBoxes::Started& s = started[i];
            const BoxText& b = s.box;
            SCOPED_TRACE("bound " + std::to_string(bound) + ", box " + std::to_string(i));
            // Each cycle: the two fixed boxes, then 99 random ones.
            switch (i % 101) {
                case 0:
                    EXPECT_EQ(b.message + "|" + b.title + "|" + b.type + "|" + std::to_string(b.timeout),
                              std::string(kFirst) + "|警告|warning|300");
                    break;
                case 1:
                    EXPECT_EQ(b.message + "|" + b.title + "|" + b.type + "|" + std::to_string(b.timeout),
                              std::string(kSecond) + "|錯誤|error|300");
                    break;
                default:
                    EXPECT_EQ(code_points(b.message).size(), 10u);
                    EXPECT_EQ(code_points(b.title).size(), 10u);
                    EXPECT_GE(b.timeout, 500);
            }
            // Nothing starts while a box it waits for is open, nor beyond the bound.
            EXPECT_FALSE(s.previous_waited_open);
            EXPECT_LT(s.open_before, bound);
            most_open = std::max(most_open, s.open_before + 1);
        }
        EXPECT_EQ(most_open, bound);
    }
}

}  // namespace
}  // namespace vantrel::about
