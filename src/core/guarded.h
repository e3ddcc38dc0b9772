#pragma once
// Values that several threads share under one lock. A Guarded value is
// reachable only through its own members, each of which takes the lock or
// asks for proof that the caller holds it, so no reader or writer can reach it
// unlocked. Several values may share one lock, so that a caller sees (and
// replaces) them together.

#include <mutex>
#include <stdexcept>
#include <utility>

namespace vantrel {

class SharedLock {
public:
    // The lock, held from construction to destruction.
    class Held {
    public:
        explicit Held(SharedLock& lock) : owner_(&lock), guard_(lock.mutex_) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        bool holds(const SharedLock& lock) const { return owner_ == &lock; }

    private:
        const SharedLock* owner_;
        std::lock_guard<std::mutex> guard_;
    };

    SharedLock() = default;
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

private:
    std::mutex mutex_;
};

template <class T>
class Guarded {
public:
    explicit Guarded(SharedLock& lock) : lock_(lock) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // The value itself, for as long as `held` holds this value's lock.
    T& in(const SharedLock::Held& held) {
        check(held);
        return value_;
    }
    const T& in(const SharedLock::Held& held) const {
        check(held);
        return value_;
    }
    // A copy taken under the lock.
    T copy() const {
        SharedLock::Held held(lock_);
        return value_;
    }
    // Replaces the value under the lock.
    void assign(T value) {
        SharedLock::Held held(lock_);
        value_ = std::move(value);
    }

private:
    void check(const SharedLock::Held& held) const {
        if (!held.holds(lock_)) throw std::logic_error("guarded value reached with another lock held");
    }
    SharedLock& lock_;
    T value_{};
};

}  // namespace vantrel
