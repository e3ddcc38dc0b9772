#pragma once
// In-process GUI testing: the test's thread owns a Tk interpreter and is the
// UI thread; a watcher thread answers the message boxes that appear.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tk/interp.h"
#include "tk/ui_thread.h"

namespace vantrel {
class Tessary;
}

namespace vantrel::testing {

// Runs app's main window (Tessary::main) on this thread. `body` runs on the UI
// thread once the window is built to its last step and shown; then the window
// is destroyed, which ends the loop. A failure of `body` is rethrown here.
void run_main_window(Tessary& app, const std::function<void()>& body);

struct BoxRecord {
    std::string title;
    std::string message;
    std::string icon;  // "information", "warning", "error" or "question"
    bool operator==(const BoxRecord&) const = default;
};
// How a failed expectation shows a box.
void PrintTo(const BoxRecord& box, std::ostream* out);

// The path of the mapped box that shows `message`, or "". UI thread.
std::string box_showing(const std::string& message);

// The texts of a canvas's items, in their stacking order. On interp's thread.
std::vector<std::string> canvas_item_texts(tk::Interp& interp, const std::string& canvas);

// The top-level windows right below "." titled `title`. On interp's thread.
std::set<std::string> windows_titled(tk::Interp& interp, const std::string& title);

// Runs `open`, lets the events it queued run, and returns the window titled
// `title` that it added below "."; "" and a failure when it added none. On
// interp's thread.
std::string opened_window(tk::Interp& interp, const std::string& title, const std::function<void()>& open);

// From a thread other than the UI thread: waits up to 10 s for the toolkit's
// folder chooser and answers it with `folder`, or cancels it when `folder` is
// empty. False when no chooser appeared.
bool answer_folder_chooser(const std::string& folder);

// The same for the toolkit's open-file chooser, answered with `path`. When
// `offered_types` is given, it gets the chooser's -filetypes list.
bool answer_file_chooser(const std::string& path, std::string* offered_types = nullptr);

// Answers each box that appears by pressing `answer` ("ok", "yes" or "no"),
// recording what it showed. Boxes are found only while the UI thread runs
// events, as it does inside a box.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::string answer = "ok");
    ~BoxAnswerer();
    void set_answer(std::string answer);
    // Runs on the UI thread for each box, before it is answered.
    void set_observer(std::function<void(const BoxRecord&)> observer);
    std::vector<BoxRecord> boxes() const;

    struct Shared {
        std::mutex mutex;
        std::string answer;
        std::vector<BoxRecord> boxes;
        bool busy = false;     // a look is queued on the UI thread
        bool stopped = false;  // the answerer is gone: a look still queued does nothing
        std::function<void(const BoxRecord&)> observer;
    };

private:
    void watch();
    // Shared with looks still queued when the answerer is gone.
    std::shared_ptr<Shared> shared_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Processes interp's pending events until pred() holds; false when it does not
// within `seconds`. On interp's own thread.
bool pump_until(tk::Interp& interp, const std::function<bool()>& pred, double seconds);

// A test whose thread is the UI thread of a fresh Tk interpreter with a withdrawn root.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Processes pending events until pred() holds or the time runs out (seconds).
    bool pump_until(const std::function<bool()>& pred, double seconds = 60.0) {
        return testing::pump_until(*interp_, pred, seconds);
    }
    tk::Interp& tcl() { return *interp_; }

    std::unique_ptr<tk::Interp> interp_;
};

}  // namespace vantrel::testing
