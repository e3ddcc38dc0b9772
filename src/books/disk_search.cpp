// The disk search: a worker walks a folder tree for the book programs whose
// stem is one of the identifying names, while a small modal window shows the
// file it looks at. Closing that window stops the walk at the next folder.
// A finished walk hands its rows to the quick search's found list at once.
//
// The worker never waits on the UI thread while it walks: its console lines
// go out in batches, and the label shows the newest path once per frame.

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "books/status_line.h"
#include "core/config_writers.h"
#include "core/event.h"
#include "core/tessary.h"
#include "platform/folder_listing.h"
#include "platform/imaging.h"
#include "platform/process.h"
#include "support/console.h"
#include "support/dialog_style.h"
#include "support/txe.h"
#include "support/utf8.h"
#include "tk/message_box.h"
#include "tk/fixed_window.h"
#include "tk/ui_thread.h"

namespace vantrel {

namespace {

constexpr std::chrono::milliseconds kStartWait{2000};

tk::Obj label_font() { return style::ui_font(10); }

// What one search's window, its close handler and its worker share.
struct DiskSearch {
    std::string search_window, label, progress;
    std::string search_path;
    std::vector<std::string> filter_list;
    bool must_be_executable = true;
    std::shared_ptr<PacingClock> clock;
    std::optional<StatusLine> status;  // made on the UI thread before the worker starts
    Event end_event;
    std::vector<std::string> found;  // the worker's alone
};

// The stem: the name up to its last dot, unless only dots stand before that
// dot (".exe" and "..x" have no extension).
std::string_view stem_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return name;
    const bool only_dots_before = name.find_first_not_of('.') >= dot;
    return only_dots_before ? name : name.substr(0, dot);
}

// A program's name has no extension or exactly ".exe"; the name ".exe" alone
// is none, so that an executable ".exe" never passes for one.
bool program_name(std::string_view name, std::string_view stem) {
    if (name == ".exe") return false;
    const std::string_view ext = name.substr(stem.size());
    return ext.empty() || ext == ".exe";
}

bool qualifies(const DiskSearch& s, std::string_view name, std::string_view stem, const std::string& path) {
    if (std::find(s.filter_list.begin(), s.filter_list.end(), stem) == s.filter_list.end()) return false;
    return !s.must_be_executable || (program_name(name, stem) && platform::is_regular_file(path, true));
}

// Control characters and bytes that are not UTF-8 spelled out, so that the
// console line stays one line.
std::string one_line(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) >= 0x20 &&
               static_cast<unsigned char>(text[run]) < 0x80)
            ++run;
        out.append(text.substr(i, run - i));
        if (run == text.size()) break;
        i = run;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') {
            out += c == '\n' ? "\\n" : "\\r";
            ++i;
            continue;
        }
        // The longest valid sequence that starts here, kept as it is.
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (c >= 0x80 && i + len <= text.size() && is_valid_utf8(text.substr(i, len))) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
        ++i;
    }
    return out;
}

// Why a kept file cannot be a row, or nullopt when it can.
std::optional<std::string> left_out_because(const std::string& root_name, const std::string& path) {
    if (!is_valid_utf8(root_name) || !is_valid_utf8(path)) return std::string("名稱或路徑不是有效的UTF-8文字");
    // A row holds exactly one ">", and what it offers must fit a book line.
    if (!book_line_text_ok(root_name, path)) return std::string(kBookLineRefusedText);
    return std::nullopt;
}

// The walk, top-down. False when it was stopped.
bool search_file(DiskSearch& s) {
    ConsoleBatch console;
    std::vector<std::string> pending{s.search_path};  // depth first: the next folder last
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        std::optional<FolderListing> listing = list_folder(folder);
        if (!listing) continue;
        if (s.end_event.is_set()) {
            console.add("[info] 搜索執行緒中止!");
            return false;
        }
        for (const std::string& file : listing->files) {
            const std::string path = path_join(folder, file);
            console.add(path);
            if (s.status->show(path)) console.flush();  // the console keeps up with the label
            if (s.status->gone()) continue;  // the window is gone: the file is not looked at
            const std::string_view stem = stem_of(file);
            if (!qualifies(s, file, stem, path)) continue;
            std::string root_name = last_component(folder);
            if (root_name.empty()) root_name = stem;
            if (std::optional<std::string> why = left_out_because(root_name, path)) {
                console.add("[info]略過 " + one_line(path) + " : " + *why);
                continue;
            }
            s.found.push_back(root_name + ">" + path);
        }
        for (auto it = listing->folders.rbegin(); it != listing->folders.rend(); ++it)
            pending.push_back(path_join(folder, *it));
    }
    return true;
}

}  // namespace

void Tessary::search_book(const std::string& in_window, const std::string& search_path,
                          const std::vector<std::string>& filter_list, bool must_be_executable) {
    tk::Interp& tcl = *interp;
    auto s = std::make_shared<DiskSearch>();
    s->search_path = search_path;
    s->filter_list = filter_list;
    s->must_be_executable = must_be_executable;
    s->clock = pacing_clock;

    const std::string& w = s->search_window = tcl.new_window_path(in_window, "search_window");
    tk::make_fixed_window(tcl, w, "搜索模式", "400x150", textures->search_icon);
    tcl("grab", "set", w);
    tcl("wm", "attributes", w, "-topmost", 1);
    tcl("grid", "columnconfigure", w, 0, "-weight", 1);
    tcl("grid", "rowconfigure", w, 1, "-weight", 1);

    // Long paths wrap inside the fixed window instead of losing both ends.
    s->label = w + ".label";
    tcl("label", s->label, "-text", "等待中....", "-font", label_font(), "-anchor", "center", "-wraplength", 380);
    tcl("grid", s->label, "-row", 0, "-column", 0);
    s->status.emplace(tcl, s->label, s->clock);
    s->progress = w + ".progress";
    tcl("ttk::progressbar", s->progress, "-length", 350, "-mode", "determinate");
    tcl("grid", s->progress, "-row", 1, "-column", 0, "-pady", 20);

    auto start_progress = [this, s] {
        s->clock->sleep(kStartWait);
        tk::UiThread::call([&] { tk::UiThread::interp()(s->progress, "start", 5); });
        if (!search_file(*s)) return;
        tk::UiThread::call([&] { tk::UiThread::interp()("destroy", s->search_window); });
        if (s->found.empty()) return;
        // In one request, into whichever found list is the newest by now.
        tk::UiThread::call([&] {
            std::vector<tk::Obj> words{"lappend", found_list};
            for (const std::string& row : s->found) words.emplace_back(row);
            tk::UiThread::interp().eval(words);
        });
    };
    try {
        search_thread = DaemonThread(start_progress);
        search_thread.start();
    } catch (const std::exception& e) {
        tk::show_error("錯誤", std::string("無法啟動搜索執行緒。 ") + e.what());
        focus_force(w);
    }

    std::string do_close_window = tcl.command(
        [s] {
            // The destroy also deletes this handler: nothing of it is used after.
            std::shared_ptr<DiskSearch> search = s;
            search->end_event.set();
            tk::UiThread::interp()("destroy", search->search_window);
        },
        w);
    tcl("wm", "protocol", w, "WM_DELETE_WINDOW", do_close_window);
}

}  // namespace vantrel
