#pragma once
// Runs work as the event loop would run a handler (an `after` script or a
// binding) and catches what the toolkit makes of a failure: its lines on
// standard error, and whether Tk's own error dialog came up. That dialog waits
// for the user, so it is closed here as soon as it is seen.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tk/interp.h"
#include "tk/ui_thread.h"

namespace vantrel::testing {

struct EventFailure {
    std::string err;            // what went to standard error meanwhile
    bool error_dialog = false;  // Tk's "Application Error" dialog came up
    std::string focus_before, focus_after;
};

// On the UI thread: `start` queues the handler (e.g. `after 0 ...` or
// `event generate ...`); then the loop runs until nothing is left to do.
inline EventFailure run_as_event(const std::function<void(tk::Interp&)>& start) {
    tk::Interp& tcl = tk::UiThread::interp();
    EventFailure out;
    tcl("update");
    out.focus_before = tcl("focus").str();
    auto seen = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> stop{false};
    std::thread watcher([&stop, seen] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            tk::UiThread::post([seen] {
                tk::Interp& tcl = tk::UiThread::interp();
                if (tcl("winfo", "exists", ".bgerrorDialog").str() != "1") return;
                *seen = true;
                tcl(".bgerrorDialog.ok", "invoke");
            });
        }
    });
    ::testing::internal::CaptureStderr();
    try {
        start(tcl);
        // The report runs at idle time, after the failed handler.
        tcl("update");
        tcl("update");
    } catch (...) {
        out.err = ::testing::internal::GetCapturedStderr();
        stop = true;
        watcher.join();
        throw;
    }
    out.err = ::testing::internal::GetCapturedStderr();
    stop = true;
    watcher.join();
    out.error_dialog = *seen;
    out.focus_after = tcl("focus").str();
    return out;
}

}  // namespace vantrel::testing
