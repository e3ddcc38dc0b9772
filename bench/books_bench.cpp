// One disk search or one cache copy of the program, timed inside the process
// (its start and Tk's are not part of it); bench/disk_search and
// bench/cache_copy run it beside find and cp. Needs an X display.
//   books_bench --disk-search TREE NAME   the search's walk, after its start wait
//   books_bench --cache-copy SOURCE        the copy until "緩存成功!" stands
// Prints the milliseconds on standard error; the program's console lines go
// to standard output.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "books/pacing_clock.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "tk/ui_thread.h"

namespace fs = std::filesystem;
using namespace vantrel;
using Clock = std::chrono::steady_clock;

namespace {

// Real frames, no start wait: the wait is the same fixed 2 s in every run.
class NoWaitClock final : public PacingClock {
public:
    time_point now() override { return Clock::now(); }
    void sleep(std::chrono::milliseconds) override {}
};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the event loop until `done` holds; the one setting it posts a wake-up.
void loop_until(tk::Interp& tcl, const std::atomic<bool>& done) {
    tcl.set_var("::bench_wake", 0);
    while (!done) tcl("vwait", "::bench_wake");
}
void wake() {
    tk::UiThread::post([] { tk::UiThread::interp().set_var("::bench_wake", 1); });
}

int disk_search(Tessary& app, const std::string& tree, const std::string& name) {
    tk::Interp& tcl = *app.interp;
    app.found_list = "::bench_found";
    tcl.set_var(app.found_list, tk::Obj::list(std::vector<std::string>{}));
    const Clock::time_point start = Clock::now();
    app.search_book(".", tree, {name});
    std::atomic<bool> done{false};
    std::thread joiner([&] {
        app.search_thread.join();
        done = true;
        wake();
    });
    loop_until(tcl, done);
    const double ms = ms_since(start);
    joiner.join();
    std::fprintf(stderr, "%.1f ms, %zu rows\n", ms, tcl.var(app.found_list).elements().size());
    return 0;
}

// Every box below "." that shows `text`, answered; true when one was.
bool answer_box(tk::Interp& tcl, const std::string& text) {
    std::vector<std::string> pending{"."};
    while (!pending.empty()) {
        const std::string w = pending.back();
        pending.pop_back();
        for (const tk::Obj& child : tcl("winfo", "children", w).elements()) {
            const std::string path = child.str();
            if (!path.ends_with("__tk__messagebox")) {
                pending.push_back(path);
                continue;
            }
            if (tcl("winfo", "exists", path + ".msg").str() == "1" && tcl(path + ".msg", "cget", "-text").str() == text &&
                tcl("winfo", "exists", path + ".ok").str() == "1") {
                tcl(path + ".ok", "invoke");
                return true;
            }
        }
    }
    return false;
}

int cache_copy(Tessary& app, const std::string& source) {
    tk::Interp& tcl = *app.interp;
    tcl("toplevel", ".dialog");
    std::atomic<bool> done{false}, answered{false};
    std::atomic<double> ms{-1};
    const Clock::time_point start = Clock::now();
    std::thread worker([&] {
        app.do_cache(source, path_join(globals::root_dir, "cache"), ".dialog");
        done = true;
        wake();
    });
    // Looks for the box every millisecond, from the UI thread's queue.
    std::thread watcher([&] {
        while (!answered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            tk::UiThread::post([&] {
                if (!answered && answer_box(tk::UiThread::interp(), "緩存成功!")) {
                    ms = ms_since(start);
                    answered = true;
                }
            });
        }
    });
    loop_until(tcl, done);
    worker.join();
    answered = true;
    watcher.join();
    std::fprintf(stderr, "%.1f ms\n", ms.load());
    return ms < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2 || (args[0] == "--disk-search" && args.size() < 3)) {
        std::fprintf(stderr, "usage: books_bench --disk-search TREE NAME | --cache-copy SOURCE\n");
        return 2;
    }
    // The working folder is the root folder; it needs the assets.
    if (!fs::exists("assets")) fs::create_directory_symlink(VANTREL_ASSETS_DIR, "assets");
    globals::root_dir = fs::current_path().string();
    globals::config = path_join(globals::root_dir, "config.ini");
    tk::Interp::init_library(argv[0]);
    Tessary app({"vantrel"}, Tessary::Stage::state);
    app.pacing_clock = std::make_shared<NoWaitClock>();
    return args[0] == "--disk-search" ? disk_search(app, args[1], args[2]) : cache_copy(app, args[1]);
}
