#pragma once
// A settable flag that threads can wait on.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantrel {

class Event {
public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        cv_.notify_all();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        set_ = false;
    }
    bool is_set() const {
        std::lock_guard lock(mutex_);
        return set_;
    }
    // True when the flag is set, at once or within the timeout.
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [this] { return set_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

}  // namespace vantrel
