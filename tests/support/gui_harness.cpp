/*
 * Helpers for in-process Tk tests that read the widget tree through Tcl commands (winfo, wm, cget)
 * to find message boxes, canvas texts and newly opened top-level windows. run_main_window runs the
 * app's event loop on the calling thread. A second thread polls through tk::UiThread::call until
 * the root is mapped, runs the body, then destroys "." to end the loop. The chooser answers also
 * work from a thread other than the UI thread: every 20 ms they look on the UI thread for a mapped
 * widget of a given class, then call its Done procedure or press its cancel button. BoxAnswerer's
 * watcher thread only posts looks to the UI thread, and the looks reach the answerer's state
 * through a shared_ptr, so a look still queued after the answerer is gone finds `stopped` set and
 * returns.
 */
#include "gui_harness.h"

#include <chrono>

#include "core/tessary.h"
#include "tk/error.h"

namespace vantrel::testing {

namespace {

// Every box below "." (they are named ...__tk__messagebox).
std::vector<std::string> find_boxes(tk::Interp& interp) {
    // Depth-first walk with an explicit stack. A path ending in the box suffix goes into `found`
    // instead of `pending`, so a box's own children are never walked.
    std::vector<std::string> found, pending{"."};
    while (!pending.empty()) {
        std::string w = pending.back();
        pending.pop_back();
        for (const tk::Obj& child : interp("winfo", "children", w).elements()) {
            std::string path = child.str();
            if (path.ends_with("__tk__messagebox"))
                found.push_back(path);
            else
                pending.push_back(path);
        }
    }
    return found;
}

}  // namespace

std::string box_showing(const std::string& message) {
    tk::Interp& interp = tk::UiThread::interp();
    // The first mapped box whose label matches wins; "" when none does.
    for (const std::string& box : find_boxes(interp))
        if (interp("winfo", "exists", box + ".msg").str() == "1" && interp(box + ".msg", "cget", "-text").str() == message &&
            interp("winfo", "ismapped", box).str() == "1")
            return box;
    return "";
}

// gtest calls this to print a BoxRecord in a failed EXPECT_EQ, for example as {"t", "m",
// information}.
void PrintTo(const BoxRecord& box, std::ostream* out) {
    *out << "{" << ::testing::PrintToString(box.title) << ", " << ::testing::PrintToString(box.message) << ", "
         << box.icon << "}";
}

std::vector<std::string> canvas_item_texts(tk::Interp& interp, const std::string& canvas) {
    std::vector<std::string> out;
    // "find all" lists item ids bottom to top, so the texts come back in stacking order.
    for (const tk::Obj& id : interp(canvas, "find", "all").elements())
        out.push_back(interp(canvas, "itemcget", id, "-text").str());
    return out;
}

std::set<std::string> windows_titled(tk::Interp& interp, const std::string& title) {
    std::set<std::string> out;
    // Only direct children of "." are checked; winfo toplevel returns the widget's own path only
    // when the widget is itself a top-level window.
    for (const tk::Obj& child : interp("winfo", "children", ".").elements())
        if (interp("winfo", "toplevel", child).str() == child.str() && interp("wm", "title", child).str() == title)
            out.insert(child.str());
    return out;
}

// Diffs the titled windows before and after `open`; if several are added, the first in set order
// (lexicographic) is returned.
std::string opened_window(tk::Interp& interp, const std::string& title, const std::function<void()>& open) {
    const std::set<std::string> before = windows_titled(interp, title);
    open();
    // Lets the events that `open` queued run, so a window it builds lazily exists before the
    // second look.
    interp("update");
    for (const std::string& w : windows_titled(interp, title))
        if (!before.contains(w)) return w;
    // Non-fatal, so the caller continues with "" and reports its own failures.
    ADD_FAILURE() << "no new window titled " << title;
    return "";
}

namespace {

// Waits up to 10 s for a mapped chooser of the class and hands it to answer, on the UI thread.
bool answer_chooser(const char* window_class, const std::function<void(tk::Interp&, const std::string&)>& answer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Each pass holds the UI thread only for one walk, then sleeps 20 ms, so a chooser being built
    // inside a nested wait on the UI thread can finish.
    while (std::chrono::steady_clock::now() < deadline) {
        const bool answered = tk::UiThread::call([&] {
            tk::Interp& interp = tk::UiThread::interp();
            std::vector<std::string> pending{"."};
            while (!pending.empty()) {
                std::string w = pending.back();
                pending.pop_back();
                // Unlike find_boxes, every widget is walked, and the first mapped one of the class
                // is answered inside the same call, so it cannot close between the look and the
                // answer.
                if (interp("winfo", "class", w).str() == window_class && interp("winfo", "ismapped", w).str() == "1") {
                    answer(interp, w);
                    return true;
                }
                for (const tk::Obj& child : interp("winfo", "children", w).elements()) pending.push_back(child.str());
            }
            return false;
        });
        if (answered) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The path as the chooser spells a name it listed or was typed: text that Tcl
// built from its characters, not the bytes handed in.
tk::Obj as_listed(tk::Interp& interp, const std::string& path) { return interp("string", "range", path, 0, "end"); }

}  // namespace

void run_main_window(Tessary& app, const std::function<void()>& body) {
    std::exception_ptr failure;
    // The driver thread does everything that needs the running loop, because app.main() blocks
    // this thread until "." is destroyed.
    std::thread driver([&] {
        try {
            // At most 500 tries 10 ms apart (about 5 s). If the window is never up, the body still
            // runs after the last try.
            for (int i = 0; i < 500; ++i) {
                bool up = false;
                try {
                    up = tk::UiThread::call([&] {
                        tk::Interp& tcl = tk::UiThread::interp();
                        // Built to its last step (the configure binding) and shown.
                        return !tcl("bind", ".", "<Configure>").str().empty() &&
                               tcl("winfo", "ismapped", ".").str() == "1";
                    });
                } catch (const tk::LoopEndedError&) {
                }
                if (up) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            tk::UiThread::call([&] {
                // Pending idle work such as geometry changes runs before the body looks at the
                // window.
                tk::UiThread::interp()("update");
                body();
            });
        } catch (...) {
            // The failure is kept and rethrown on the test's thread; an exception escaping a
            // std::thread would call std::terminate.
            failure = std::current_exception();
        }
        try {
            // Always attempted, even after a failure, so that app.main() returns and the join
            // below does not hang.
            tk::UiThread::call([] { tk::UiThread::interp()("destroy", "."); });
        } catch (...) {
        }
    });
    try {
        app.main();
    } catch (...) {
        // The thread is joined before rethrowing, since destroying a joinable std::thread
        // terminates the process. The exception from main then wins over any body failure.
        driver.join();
        throw;
    }
    driver.join();
    if (failure) std::rethrow_exception(failure);
}

bool answer_folder_chooser(const std::string& folder) {
    return answer_chooser("TkChooseDir", [&](tk::Interp& interp, const std::string& w) {
        // An empty folder presses the cancel button; otherwise the dialog's own Done procedure is
        // given the path as a Tcl-built string.
        if (folder.empty())
            interp(w + ".contents.f2.cancel", "invoke");
        else
            interp("::tk::dialog::file::chooseDir::Done", w, as_listed(interp, folder));
    });
}

bool answer_file_chooser(const std::string& path, std::string* offered_types) {
    return answer_chooser("TkFDialog", [&](tk::Interp& interp, const std::string& w) {
        // Filled from the dialog's state array before the answer is given.
        if (offered_types) *offered_types = interp("set", "::tk::dialog::file::__tk_filedialog(-filetypes)").str();
        if (path.empty())
            interp(w + ".contents.f2.cancel", "invoke");
        else
            interp("::tk::dialog::file::Done", w, as_listed(interp, path));
    });
}

BoxAnswerer::BoxAnswerer(std::string answer) : shared_(std::make_shared<Shared>()) {
    shared_->answer = std::move(answer);
    // The thread captures `this`, so the answer is set before it starts and watch() may read
    // shared_ from its first pass.
    thread_ = std::thread([this] { watch(); });
}

BoxAnswerer::~BoxAnswerer() {
    // stop_ is set and the thread joined, so no new look is posted. Then `stopped` is set under
    // the lock so a look already queued returns before touching the answer or an observer that may
    // refer to the test's locals.
    stop_ = true;
    thread_.join();
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
}

void BoxAnswerer::set_answer(std::string answer) {
    std::lock_guard lock(shared_->mutex);
    shared_->answer = std::move(answer);
}

void BoxAnswerer::set_observer(std::function<void(const BoxRecord&)> observer) {
    std::lock_guard lock(shared_->mutex);
    shared_->observer = std::move(observer);
}

std::vector<BoxRecord> BoxAnswerer::boxes() const {
    std::lock_guard lock(shared_->mutex);
    // Returned by copy under the lock, because the UI thread may be appending meanwhile.
    return shared_->boxes;
}

namespace {

void look_and_answer(const std::shared_ptr<BoxAnswerer::Shared>& shared) {
    // The answer is copied and the lock released before any Tcl call, so the mutex is never held
    // across toolkit work.
    std::string answer;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopped) return;
        answer = shared->answer;
    }
    tk::Interp& interp = tk::UiThread::interp();
    for (const std::string& box : find_boxes(interp)) {
        // Only a box that is built and up.
        if (interp("winfo", "exists", box + "." + answer).str() != "1") continue;
        if (interp("winfo", "ismapped", box).str() != "1") continue;
        std::string icon =
            interp("winfo", "exists", box + ".bitmap").str() == "1" ? interp(box + ".bitmap", "cget", "-image").str() : "";
        // Keeps the last name segment, e.g. "::tk::icons::warning" becomes "warning"; with no "::"
        // the text stays as it is.
        if (auto at = icon.rfind("::"); at != std::string::npos) icon = icon.substr(at + 2);
        BoxRecord record{interp("wm", "title", box).str(), interp(box + ".msg", "cget", "-text").str(), icon};
        std::function<void(const BoxRecord&)> observer;
        {
            std::lock_guard lock(shared->mutex);
            shared->boxes.push_back(record);
            observer = shared->observer;
        }
        // Called outside the lock and before the button is invoked, so the observer sees the box
        // still open and may call set_answer without deadlock.
        if (observer) observer(record);
        interp(box + "." + answer, "invoke");
    }
}

}  // namespace

void BoxAnswerer::watch() {
    // Never waits on the UI thread: the test's own thread may be joining us.
    while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            std::lock_guard lock(shared_->mutex);
            // At most one look is queued at a time; a pass that finds one pending just sleeps
            // again.
            if (shared_->busy) continue;
            shared_->busy = true;
        }
        // The lambda holds its own shared_ptr, so Shared outlives the answerer while the look
        // waits in the queue.
        auto shared = shared_;
        bool queued = tk::UiThread::post([shared] {
            try {
                look_and_answer(shared);
            } catch (const std::exception&) {
            }
            std::lock_guard lock(shared->mutex);
            shared->busy = false;
        });
        // post reports that nothing was queued, so busy is cleared here or every later pass would
        // skip.
        if (!queued) {
            std::lock_guard lock(shared_->mutex);
            shared_->busy = false;
        }
    }
}

void GuiTest::SetUp() {
    interp_ = tk::Interp::create_tk();
    // The root is withdrawn before the thread becomes the UI thread, so only windows the test
    // opens are shown.
    tcl()("wm", "withdraw", ".");
    tk::UiThread::attach(*interp_);
}

void GuiTest::TearDown() {
    // Detached before the interpreter is destroyed, so UiThread no longer refers to it while it is
    // torn down.
    tk::UiThread::detach();
    interp_.reset();
}

bool pump_until(tk::Interp& interp, const std::function<bool()>& pred, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // pred is checked before each update, so one already true returns true at once, and a false
    // pred gets one more check after the last update before the deadline test.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        interp("update");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace vantrel::testing
