// The scheduler thread of the application object and its restart.

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/config_reader.h"
#include "core/tessary.h"
#include "platform/imaging.h"
#include "scheduler/scheduler_run.h"
#include "tk/message_box.h"
#include "tk/photo.h"
#include "tk/ui_thread.h"

namespace vantrel {

using namespace std::chrono_literals;

DaemonThread Tessary::create_auto_book_thread_var() {
    return DaemonThread([this] { auto_book_main(); });
}

void Tessary::auto_book_main() {
    const std::shared_ptr<scheduler::Clock> clock = scheduler_clock;
    // The first thread starts before the start-up has read config.ini.
    while (!first_config_read.wait_for(1h)) {
    }
    const std::vector<std::string> lines = auto_open_list.copy();

    // Opens one book behind a notice window; the window work is done by the
    // UI thread while this thread waits.
    auto process_book = [this, &clock](const std::string& book_name) {
        const std::string open_window = tk::UiThread::call([&] {
            tk::Interp& tcl = tk::UiThread::interp();
            std::string w = tcl.new_window_path(window, "auto_open");
            tcl("toplevel", w);
            tcl("wm", "title", w, "排程");
            tk::set_window_icon(tcl, w, imaging::open(textures->tessary).pixels());
            tcl("label", w + ".label", "-text", "正在打開電子書 " + book_name);
            tcl("grid", w + ".label", "-row", 0, "-column", 0);
            return w;
        });
        auto destroy = [&] { tk::UiThread::call([&] { tk::UiThread::interp()("destroy", open_window); }); };

        std::optional<std::string> book_path;
        {
            SharedLock::Held held(shared_lock);
            const TextList& names = book_name_list.in(held);
            const TextList& paths = book_executable_list.in(held);
            auto at = std::find(names.begin(), names.end(), book_name);
            size_t i = static_cast<size_t>(at - names.begin());
            if (at != names.end() && i < paths.size()) book_path = paths[i];
        }
        if (!book_path) {
            destroy();
            throw std::runtime_error("找不到電子書 " + book_name);
        }
        open_book(open_window, book_name, *book_path);
        clock->sleep(3s);
        destroy();
    };

    scheduler::run(*clock, stop_auto_book_thread_flag, lines, process_book);
}

void Tessary::reset_auto_book_thread() {
    // The old thread may be waiting for the UI thread, so the UI thread never waits for it.
    if (tk::UiThread::is_ui_thread()) {
        start_daemon([this] { restart_auto_book_thread(); });
        return;
    }
    restart_auto_book_thread();
}

void Tessary::restart_auto_book_thread() {
    const std::shared_ptr<scheduler::Clock> clock = scheduler_clock;
    {
        std::lock_guard restarting(auto_book_restart_lock);
        stop_auto_book_thread_flag.set();
        clock->sleep(2s);
        auto_book_thread.join();
        stop_auto_book_thread_flag.clear();
        try {
            tk::UiThread::call([this] { read_config_file(); });
        } catch (const std::exception&) {
            // The new thread takes the schedule lines the failed read left.
        }
        auto_book_thread = create_auto_book_thread_var();
        auto_book_thread.start();
    }
    tk::UiThread::call([this] { tk::show_info("資訊", "排程已重新啟動!", window); });
}

}  // namespace vantrel
