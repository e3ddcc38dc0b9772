// The background redraw and its resize step, on a 4000x3000 photo.
//
//   imaging_bench --make-picture FILE   writes the test photo and exits
//   imaging_bench --picture=FILE [benchmark options]
//   imaging_bench --picture=FILE --serve   one first background redraw per
//                                          line read, its milliseconds written
//
// Without --picture it makes one in a temporary folder. Needs an X display
// for the Tk photo (the script background_redraw_vs_pillow starts Xvfb).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <memory>
#include <string>
#include <vips/vips8>

#include "platform/imaging.h"
#include "tk/interp.h"
#include "tk/photo.h"

namespace {

using vantrel::imaging::Filter;
namespace imaging = vantrel::imaging;

std::string g_picture;
std::unique_ptr<vantrel::tk::Interp> g_tk;
std::string g_photo;

// Smooth colour fields with film grain: decodes like a camera photo of that size.
void make_picture(const std::string& path) {
    using vips::VImage;
    const int w = 4000, h = 3000;
    auto field = [&](int cell, int seed) {
        return VImage::perlin(w, h, VImage::option()->set("cell_size", cell)->set("seed", seed));
    };
    VImage colour = field(400, 1).bandjoin(field(150, 2)).bandjoin(field(60, 3)) * 110 + 128;
    VImage grain = VImage::gaussnoise(w, h, VImage::option()->set("sigma", 10)->set("seed", 4));
    VImage photo = (colour + grain)
                       .cast(VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    photo.jpegsave(path.c_str(), VImage::option()->set("Q", 90));
}

void hand_to_tk(const imaging::Rgba& pixels) { vantrel::tk::put_photo(*g_tk, g_photo, pixels); }
void hand_to_tk(const imaging::Picture& picture) { hand_to_tk(picture.pixels()); }

// What a redraw of the background does when the window first shows the picture
// (as Tessary::resize_picture): decode, RGBA, resize, hand to Tk.
void BM_BackgroundRedrawFirst(benchmark::State& state) {
    for (auto _ : state) {
        imaging::clear_cache();
        hand_to_tk(imaging::resized_pixels(g_picture, 1280, 750, Filter::bicubic));
    }
}
BENCHMARK(BM_BackgroundRedrawFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

// One first redraw per line on standard input, for a run interleaved with another program's.
int serve() {
    for (std::string line; std::getline(std::cin, line);) {
        const auto start = std::chrono::steady_clock::now();
        imaging::clear_cache();
        hand_to_tk(imaging::resized_pixels(g_picture, 1280, 750, Filter::bicubic));
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::cout << took.count() << std::endl;
    }
    return 0;
}

// The same, decoding the photo at full size (no reduced JPEG decoding).
void BM_BackgroundRedrawFirstFullDecode(benchmark::State& state) {
    for (auto _ : state) {
        imaging::clear_cache();
        hand_to_tk(imaging::open(g_picture).to_rgba().resized(1280, 750, Filter::bicubic));
    }
}
BENCHMARK(BM_BackgroundRedrawFirstFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// A later redraw: the decoded photo is kept while the file is unchanged.
void BM_BackgroundRedrawAgain(benchmark::State& state) {
    imaging::open_for_size(g_picture, 1280, 750);
    for (auto _ : state) hand_to_tk(imaging::resized_pixels(g_picture, 1280, 750, Filter::bicubic));
}
BENCHMARK(BM_BackgroundRedrawAgain)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of an interactive resize: an already decoded picture to 1920x1080.
void BM_ResizeStep1920x1080(benchmark::State& state) {
    Filter filter = state.range(0) ? Filter::bicubic : Filter::lanczos;
    imaging::Picture decoded = imaging::open_for_size(g_picture, 1920, 1080);
    state.SetLabel(std::to_string(decoded.width()) + "x" + std::to_string(decoded.height()) +
                   (state.range(0) ? " bicubic" : " lanczos"));
    for (auto _ : state) {
        imaging::Rgba pixels = decoded.to_rgba().resized(1920, 1080, filter).pixels();
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_ResizeStep1920x1080)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same step from the photo decoded at full size, and handed to Tk as well.
void BM_ResizeStep1920x1080FromFullSize(benchmark::State& state) {
    imaging::Picture decoded = imaging::open(g_picture);
    for (auto _ : state) hand_to_tk(decoded.to_rgba().resized(1920, 1080, Filter::bicubic));
}
BENCHMARK(BM_ResizeStep1920x1080FromFullSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResizeStep1920x1080WithTk(benchmark::State& state) {
    imaging::Picture decoded = imaging::open_for_size(g_picture, 1920, 1080);
    for (auto _ : state) hand_to_tk(decoded.to_rgba().resized(1920, 1080, Filter::bicubic));
}
BENCHMARK(BM_ResizeStep1920x1080WithTk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0]) != 0) return 1;
    if (argc == 3 && std::strcmp(argv[1], "--make-picture") == 0) {
        make_picture(argv[2]);
        return 0;
    }
    std::filesystem::path temp;
    bool serving = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--serve") == 0) {
            serving = true;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--picture=", 10) == 0) {
            g_picture = argv[i] + 10;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    if (g_picture.empty()) {
        char tmpl[] = "/tmp/vantrel-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) return 1;
        temp = tmpl;
        g_picture = (temp / "photo.jpg").string();
        make_picture(g_picture);
    }
    try {
        g_tk = vantrel::tk::Interp::create_tk();
        (*g_tk)("wm", "withdraw", ".");
        g_photo = (*g_tk)("image", "create", "photo").str();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "imaging_bench: %s\n", e.what());
        return 1;
    }
    if (serving) return serve();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!temp.empty()) std::filesystem::remove_all(temp);
    return 0;
}
