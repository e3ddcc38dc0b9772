/*
 * Builds the box texts and runs the box sequence. BoxPlaces works as a counting semaphore: a place
 * is taken before each box starts and given back from the box's closed callback, or at once if
 * starting throws. The places sit behind a shared_ptr because callbacks can run after
 * run_box_sequence has returned.
 */
#include "settings/about_boxes.h"

#include <future>
#include <memory>

#include "support/qivextra.h"
#include "support/utf8.h"

namespace vantrel::about {

namespace {

std::string ideographs(std::mt19937& rng) {
    std::uniform_int_distribution<int> draw(0x4E00, 0x9FFF);
    std::string text;
    // Each code point is drawn uniformly from the inclusive range and appended as UTF-8.
    for (int i = 0; i < 10; ++i) append_utf8(text, static_cast<char32_t>(draw(rng)));
    return text;
}

}  // namespace

BoxText first_fixed_box() { return {"需要更新♊ ❀ ✡ ✰ ", "警告", "warning", 300}; }
BoxText second_fixed_box() { return {"💧 ♐ ◻ ❒ ⇩ ♋ ◻ ◻ ❸ ☑", "錯誤", "error", 300}; }

BoxText random_box(std::mt19937& rng) {
    static const char* const kinds[] = {"info", "warning", "error"};
    BoxText box;
    box.message = ideographs(rng);
    box.title = ideographs(rng);
    // The draws come after both texts, kind first and then time-out, so a seeded rng always gives
    // the same boxes.
    box.type = kinds[std::uniform_int_distribution<int>(0, 2)(rng)];
    box.timeout = std::uniform_int_distribution<int>(500, 1800)(rng);
    return box;
}

void BoxPlaces::take() {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wake-ups.
    freed_.wait(lock, [this] { return free_ > 0; });
    --free_;
}

void BoxPlaces::give_back() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}

void run_box_sequence(const StartBox& start, std::mt19937& rng, int bound) {
    // Boxes may close after this call has returned.
    auto places = std::make_shared<BoxPlaces>(bound);
    auto start_in_place = [&](const BoxText& box, std::function<void()> closed) {
        // This blocks once `bound` boxes are open: with 20, the 21st waits until one closes.
        places->take();
        try {
            // Capturing `places` by value keeps it alive until the last box closes.
            start(box, [places, closed] {
                places->give_back();
                if (closed) closed();
            });
        } catch (...) {
            places->give_back();
            throw;
        }
    };
    auto show_and_wait = [&](const BoxText& box) {
        // The promise sits in a shared_ptr so the callback stays copyable, as std::function
        // requires.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> closed = done->get_future();
        start_in_place(box, [done] { done->set_value(); });
        closed.wait();
    };
    // One random box, with fresh draws.
    auto eee = [&] { start_in_place(random_box(rng), {}); };

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        show_and_wait(first_fixed_box());
        show_and_wait(second_fixed_box());
        // Random boxes are not waited for; only BoxPlaces limits them.
        for (int i = 0; i < kRandomPerCycle; ++i) eee();
    }
}

StartBox qiv_boxes() {
    return [](const BoxText& box, std::function<void()> closed) {
        qiv_start_message_with_timeout(box.message, box.title, box.type, box.timeout, std::move(closed));
    };
}

}  // namespace vantrel::about
