#pragma once
// Disk searches run to their end in a test: a folder tree of the test's own,
// the search window found and watched, the worker waited for while the test's
// thread serves its requests.

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "books_fixture.h"
#include "pacing_fixture.h"
#include "support/gui_harness.h"

namespace vantrel::testing {

using Rows = std::vector<std::string>;

class SearchTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        fresh_clock();
    }
    void TearDown() override {
        // A worker still running would outlive the application object.
        if (app_) finish();
        BooksTest::TearDown();
    }

    // A new clock for the next search, with nothing shown yet.
    void fresh_clock() {
        clock_ = std::make_shared<TestClock>();
        app().pacing_clock = clock_;
        std::lock_guard lock(shown_mutex_);
        shown_ = 0;
    }
    // Each look at the clock waits until the label has shown every path
    // posted before it, so that every file visited reaches the label.
    void label_in_step() {
        fresh_clock();
        clock_->on_look = [this](int look) { wait_shown(look - 1); };
    }
    // Waits until the label has shown n texts; false when it has not within 10 s.
    bool wait_shown(int n) {
        std::unique_lock lock(shown_mutex_);
        return shown_cv_.wait_for(lock, std::chrono::seconds(10), [&] { return shown_ >= n; });
    }
    // The window closes once the label shows a text that close_at accepts;
    // the worker's next look at the clock waits for that close.
    void close_when(std::function<bool(const std::string&)> close_at) {
        fresh_clock();
        watch_.close_at = std::move(close_at);
        auto closed = std::make_shared<Signal>();
        closed_ = closed;
        clock_->on_look = [closed](int look) {
            if (look == 2) {
                EXPECT_TRUE(closed->wait()) << "the window was not closed";
            }
        };
    }

    // A file at dir_/relative; executable or not.
    std::string file(const std::string& relative, bool executable = true) {
        fs::path p = dir_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), executable ? 0755 : 0644);
        return p.string();
    }
    std::string at(const std::string& relative) const { return (dir_ / relative).string(); }

    Rows rows_of(const std::string& var) {
        Rows out;
        for (const tk::Obj& row : tcl().var(var).elements()) out.push_back(row.str());
        return out;
    }
    Rows found() { return rows_of(app().found_list); }

    // The one search window below `parent`, or "".
    std::string search_window(const std::string& parent = ".") {
        for (const tk::Obj& child : tcl()("winfo", "children", parent).elements()) {
            const std::string w = child.str();
            if (tcl()("winfo", "class", w).str() == "Toplevel" && tcl()("wm", "title", w).str() == "搜索模式") return w;
            if (std::string inner = search_window(w); !inner.empty()) return inner;
        }
        return "";
    }

    // What the worker asked of the search window, in order: "start 5" for the
    // bar, the path for each label text it set.
    struct Watch {
        std::vector<std::string> asked;
        std::vector<std::string> labels;
        // Called with each label text once it is shown; true closes the window
        // then, as its close button does.
        std::function<bool(const std::string&)> close_at;
    };
    // Watches the search window that search_book has just made.
    void watch(const std::string& w) {
        ASSERT_NE(w, "");
        window_ = w;
        const std::string label = w + ".label", progress = w + ".progress";
        tcl()("trace", "add", "execution", label, "leave", tcl().command(tk::with_args([this, w](const tk::CallArgs& a) {
                  std::vector<tk::Obj> words = a[1].elements();
                  if (words.size() != 4 || words[1].str() != "configure" || words[2].str() != "-text") return;
                  const std::string text = words[3].str();
                  watch_.asked.push_back(text);
                  watch_.labels.push_back(text);
                  if (watch_.close_at && watch_.close_at(text)) {
                      close(w);
                      if (closed_) closed_->set();
                  }
                  std::lock_guard lock(shown_mutex_);
                  ++shown_;
                  shown_cv_.notify_all();
              })));
        tcl()("trace", "add", "execution", progress, "leave", tcl().command(tk::with_args([this](const tk::CallArgs& a) {
                  std::vector<tk::Obj> words = a[1].elements();
                  if (words.size() > 1 && words[1].str() == "step") return;  // the running bar's own
                  std::string asked;
                  for (size_t i = 1; i < words.size(); ++i) asked += (i > 1 ? " " : "") + words[i].str();
                  watch_.asked.push_back(asked);
              })));
    }
    // What the window manager does for the close button.
    void close(const std::string& w) { tcl()(tcl()("wm", "protocol", w, "WM_DELETE_WINDOW")); }

    // Starts a search from `parent` and watches its window; the console is captured until finish().
    void start(const std::string& path, const Rows& filters, bool must_be_executable = true,
               const std::string& parent = ".") {
        ::testing::internal::CaptureStdout();
        capturing_ = true;
        app().search_book(parent, path, filters, must_be_executable);
        watch(search_window(parent));
    }
    // Serves the worker's requests until it has ended; returns the console lines.
    std::vector<std::string> finish() {
        std::atomic<bool> done{false};
        std::thread joiner([&] {
            app().search_thread.join();
            done = true;
        });
        EXPECT_TRUE(pump_until([&] { return done.load(); }, 30)) << "the search worker did not end";
        while (!done) tcl()("update");
        joiner.join();
        std::vector<std::string> lines;
        if (!capturing_) return lines;
        capturing_ = false;
        std::string out = ::testing::internal::GetCapturedStdout();
        for (size_t pos = 0; pos < out.size();) {
            size_t end = out.find('\n', pos);
            if (end == std::string::npos) end = out.size();
            lines.push_back(out.substr(pos, end - pos));
            pos = end + 1;
        }
        return lines;
    }
    std::vector<std::string> search(const std::string& path, const Rows& filters, bool must_be_executable = true) {
        start(path, filters, must_be_executable);
        return finish();
    }
    bool window_gone() { return tcl()("winfo", "exists", window_).str() == "0"; }

    Watch watch_;
    std::string window_;
    bool capturing_ = false;
    std::shared_ptr<TestClock> clock_;
    std::shared_ptr<Signal> closed_;
    std::mutex shown_mutex_;
    std::condition_variable shown_cv_;
    int shown_ = 0;  // label texts shown so far
};

}  // namespace vantrel::testing
