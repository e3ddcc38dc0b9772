// Values shared under one lock: reachable only with that lock held.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/guarded.h"
#include "core/tessary.h"

namespace vantrel {
namespace {

using Texts = std::vector<std::string>;

// The application object's shared lists offer no way around the lock.
template <class T>
concept reachable_unlocked = requires(T& value) { value.size(); } || requires(T& value) { value.begin(); } ||
                             std::is_convertible_v<T&, const Texts&>;
// reachable_unlocked holds for a type with size(), with begin(), or convertible to const Texts&.
// The three Tessary lists have none of these, and the check on plain Texts shows the concept can
// be true at all.
static_assert(!reachable_unlocked<decltype(Tessary::book_name_list)>);
static_assert(!reachable_unlocked<decltype(Tessary::book_executable_list)>);
static_assert(!reachable_unlocked<decltype(Tessary::auto_open_list)>);
static_assert(reachable_unlocked<Texts>);

// copy and assign take the lock themselves. in() lends the value only for a Held on the same lock;
// a Held on another lock throws logic_error, through a const reference too.
TEST(Guarded, CopiesAssignsAndLendsUnderItsOwnLockOnly) {
    SharedLock lock, other;
    Guarded<Texts> names(lock), paths(lock);
    EXPECT_TRUE(names.copy().empty());
    names.assign({"a", "b"});
    {
        SharedLock::Held held(lock);
        paths.in(held) = {"/a", "/b"};
        names.in(held).push_back("c");
        EXPECT_EQ(names.in(held).size(), 3u);
    }
    EXPECT_EQ(names.copy(), (Texts{"a", "b", "c"}));
    EXPECT_EQ(paths.copy(), (Texts{"/a", "/b"}));
    SharedLock::Held wrong(other);
    EXPECT_THROW(names.in(wrong), std::logic_error);
    const Guarded<Texts>& seen = names;
    EXPECT_THROW(seen.in(wrong), std::logic_error);
}

TEST(Guarded, ValuesSharingALockAreSeenTogether) {
    // A writer replaces two lists together; readers always find them the same length.
    SharedLock lock;
    Guarded<Texts> names(lock), paths(lock);
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done) {
                SharedLock::Held held(lock);
                if (names.in(held).size() != paths.in(held).size()) ++mismatches;
            }
        });
    for (int i = 0; i < 2000; ++i) {
        // Sizes cycle through 0 to 6, so consecutive swaps differ in length, and a reader that saw
        // the lists between the two swaps would count a mismatch.
        Texts n(static_cast<size_t>(i % 7), "n"), p(static_cast<size_t>(i % 7), "p");
        SharedLock::Held held(lock);
        names.in(held).swap(n);
        paths.in(held).swap(p);
    }
    // Set only after every write, so each reader leaves its loop and join returns.
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace vantrel
