// One window of the program opened over the catalogue in the current folder's
// config.ini, timed from the call to the window mapped with its rows drawn;
// or the book list editor opened and closed again and again, with the
// resident memory after each close; or COUNT found rows added to config.ini
// at once, as "添加至設定檔" adds them, beside one rewrite of the same file.
//   catalogue_window open_book|editor|compact
//   catalogue_window editor_cycles COUNT
//   catalogue_window add_batch COUNT
// Prints milliseconds (or one line of KiB per cycle) on standard output; for
// add_batch: one rewrite, the batch's append, and the reload after it.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "core/config_file.h"
#include "core/config_lines.h"
#include "core/globals.h"
#include "core/tessary.h"

namespace {

using vantrel::Tessary;
using Clock = std::chrono::steady_clock;

std::set<std::string> toplevels(vantrel::tk::Interp& tcl) {
    std::set<std::string> out;
    for (const vantrel::tk::Obj& w : tcl("winfo", "children", ".").elements()) out.insert(w.str());
    return out;
}

// The toplevel the call made, or the open-book window that it shows.
std::string opened(vantrel::tk::Interp& tcl, const std::set<std::string>& before, const std::string& fallback) {
    for (const std::string& w : toplevels(tcl))
        if (!before.contains(w) && tcl("winfo", "toplevel", w).str() == w) return w;
    return fallback;
}

double open_and_map(Tessary& app, const std::string& which, std::string* window = nullptr) {
    vantrel::tk::Interp& tcl = *app.interp;
    const std::set<std::string> before = toplevels(tcl);
    const auto t0 = Clock::now();
    if (which == "open_book")
        app.OpenBook->open_book_main_window();
    else if (which == "editor")
        app.edit_book();
    else
        app.open_book_window();
    const std::string w = opened(tcl, before, app.OpenBook->window);
    do {
        tcl("update");
    } while (!tcl("winfo", "ismapped", w).to_bool());
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (window) *window = w;
    return ms;
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The rows a disk search found, as the quick search window holds them.
std::vector<std::pair<std::string, std::string>> found_rows(int count) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < count; ++i)
        rows.emplace_back("找到 " + std::to_string(i), "/home/reader/found/" + std::to_string(i) + "/open.sh");
    return rows;
}

std::string add_batch(Tessary& app, int count) {
    const std::string original = vantrel::read_file_bytes(vantrel::globals::config);
    // The floor: one rewrite, a single book appended.
    auto t0 = Clock::now();
    vantrel::append_config_lines(vantrel::globals::config, {vantrel::book_line("單本", "/home/reader/one/open.sh")});
    const double one = ms_since(t0);
    vantrel::replace_file_contents(vantrel::globals::config, original);
    t0 = Clock::now();
    app.add_books_to_config(".", found_rows(count));
    const double batch = ms_since(t0);
    t0 = Clock::now();
    app.refresh_config(".", false);
    const double reload = ms_since(t0);
    // The next run finds the same catalogue.
    vantrel::replace_file_contents(vantrel::globals::config, original);
    char line[96];
    std::snprintf(line, sizeof line, "%.2f %.2f %.2f", one, batch, reload);
    return line;
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: catalogue_window open_book|editor|compact|editor_cycles COUNT|add_batch COUNT\n");
        return 2;
    }
    const std::string which = argv[1];
    vantrel::tk::Interp::init_library(argv[0]);
    vantrel::globals::init_paths();
    // The program's console lines are not the figure.
    std::ostringstream sink;
    std::streambuf* console = std::cout.rdbuf(sink.rdbuf());
    Tessary app({"vantrel"}, Tessary::Stage::state);
    app.load_or_create_config();
    app.interp->eval({"update"});
    std::vector<std::string> out;
    if (which == "editor_cycles") {
        const int cycles = argc > 2 ? std::stoi(argv[2]) : 10;
        out.push_back("before " + std::to_string(resident_kib()));
        for (int i = 1; i <= cycles; ++i) {
            std::string w;
            open_and_map(app, "editor", &w);
            app.interp->eval({"destroy", w});
            app.interp->eval({"update"});
            out.push_back(std::to_string(i) + " " + std::to_string(resident_kib()));
        }
    } else if (which == "add_batch") {
        out.push_back(add_batch(app, argc > 2 ? std::stoi(argv[2]) : 1000));
    } else {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.2f", open_and_map(app, which));
        out.push_back(ms);
    }
    std::cout.rdbuf(console);
    for (const std::string& line : out) std::cout << line << "\n";
    return 0;
}
