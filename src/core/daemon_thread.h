#pragma once
// A thread that is made first and started later, and that never keeps the
// process alive: the process ends with _exit when the main window is gone.

#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "support/console.h"

namespace vantrel {

// A failure inside a background thread ends that thread only; its report goes to standard error.
inline std::function<void()> guarded(std::function<void()> body) {
    return [body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& e) {
            console::say_error(std::string("Exception in background thread: ") + e.what());
        } catch (...) {
            console::say_error("Exception in background thread");
        }
    };
}

class DaemonThread {
public:
    DaemonThread() = default;
    explicit DaemonThread(std::function<void()> body) : body_(std::move(body)) {}
    DaemonThread(DaemonThread&&) = default;
    DaemonThread& operator=(DaemonThread&& other) {
        if (thread_.joinable()) thread_.detach();
        body_ = std::move(other.body_);
        thread_ = std::move(other.thread_);
        return *this;
    }
    ~DaemonThread() {
        if (thread_.joinable()) thread_.detach();
    }

    void start() { thread_ = std::thread(guarded(body_)); }
    bool started() const { return thread_.joinable(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::function<void()> body_;
    std::thread thread_;
};

// Starts body on a thread of its own that nobody keeps.
inline void start_daemon(std::function<void()> body) { std::thread(guarded(std::move(body))).detach(); }

}  // namespace vantrel
