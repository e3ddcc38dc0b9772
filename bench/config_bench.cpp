// Tessary.load_config on 100,000 book lines, beside the floor: reading the
// same file and splitting it into lines.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/config_file.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using vantrel::Tessary;

// Each benchmark checks its result against this count, so a short read or a dropped line shows as
// an error rather than as a faster time.
constexpr int kBooks = 100000;

// Builds a temporary root folder holding an assets link and a config.ini, points the program's
// globals at it, and removes the whole folder on destruction.
struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "vantrel-config-bench-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the pattern in place, so the string must be writable; on
        // failure nothing is created and the constructor throws.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        dir = pattern;
        fs::create_directory_symlink(VANTREL_ASSETS_DIR, dir / "assets");
        vantrel::globals::root_dir = dir.string();
        vantrel::globals::config = (dir / "config.ini").string();
        std::ofstream out(vantrel::globals::config, std::ios::binary);
        // Lines are separated by "\r\n" with none after the last, so the file is globals::data,
        // two setting lines and then kBooks Add lines.
        out << vantrel::globals::data << "\r\nSetBackgroundColor>{\"#202020\"}\r\nAutoOpen>[書 7]~[08:00]";
        for (int i = 0; i < kBooks; ++i)
            out << "\r\nAdd>{書 " << i << "}~{/home/reader/books/collection/" << i << "/open.sh}";
    }
    ~Folder() { fs::remove_all(dir); }
    fs::path dir;
};

// A function-local static: whichever benchmark runs first builds the folder, all three share it,
// and it is removed at program exit.
Folder& folder() {
    static Folder f;
    return f;
}

// The floor: the whole file read, then one string per line.
void BM_ReadAndSplitLines(benchmark::State& state) {
    folder();
    for (auto _ : state) {
        std::string bytes = vantrel::read_file_bytes(vantrel::globals::config);
        std::vector<std::string> lines;
        size_t pos = 0;
        // Splits at each '\n' and drops one '\r' before it; "a\r\nb" gives "a" and "b", and an
        // empty file gives no lines.
        while (pos < bytes.size()) {
            size_t end = bytes.find('\n', pos);
            if (end == std::string::npos) end = bytes.size();
            size_t len = end - pos;
            if (len > 0 && bytes[pos + len - 1] == '\r') --len;
            lines.emplace_back(bytes, pos, len);
            pos = end + 1;
        }
        benchmark::DoNotOptimize(lines.data());
        // The file holds at least kBooks lines, so a smaller count means the read came back short.
        if (lines.size() < kBooks) state.SkipWithError("too few lines");
    }
}

// load_config of a running program: every name is already in the catalogue.
void BM_LoadConfigReload(benchmark::State& state) {
    folder();
    // The app is built once outside the loop; each iteration reloads the same file into it.
    Tessary app({"vantrel"}, Tessary::Stage::state_without_window);
    std::ostringstream sink;
    // Standard output is redirected while timing so the program's console lines cost no terminal
    // writes; the sink is emptied each iteration so it does not grow across runs.
    std::streambuf* console = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        app.load_config();
        sink.str({});
    }
    std::cout.rdbuf(console);
    if (app.book_name_list.copy().size() != kBooks) state.SkipWithError("books missing");
}

// load_config at start-up: the catalogue starts empty.
void BM_LoadConfigFirst(benchmark::State& state) {
    folder();
    std::ostringstream sink;
    std::streambuf* console = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        // Construction and destruction of each fresh app are paused out, so only load_config is
        // timed.
        state.PauseTiming();
        auto app = std::make_unique<Tessary>(std::vector<std::string>{"vantrel"}, Tessary::Stage::state_without_window);
        state.ResumeTiming();
        app->load_config();
        state.PauseTiming();
        if (app->OpenBook->books_dict.size() != kBooks) state.SkipWithError("books missing");
        app.reset();
        sink.str({});
        state.ResumeTiming();
    }
    std::cout.rdbuf(console);
}

// Each benchmark runs 15 times and only the aggregates (mean, median, deviation) are printed.
BENCHMARK(BM_ReadAndSplitLines)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadConfigReload)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadConfigFirst)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
