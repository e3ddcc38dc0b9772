// The fast resamplers against the plain one, over random sizes and pictures.

#include "platform/imaging_resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include <vips/vips8>

#include "platform/imaging_resize.h"
#include "platform/reference_resampler.h"

using namespace vantrel::imaging;
using namespace vantrel::imaging::testing;

namespace {

// One random case: source w×h with the given number of bands, resized to width×height. text()
// feeds SCOPED_TRACE, so a failing case shows its sizes and filter.
struct Size {
    int w, h, bands, width, height;
    Filter filter;
    std::string text() const {
        return std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bands) + " to " +
               std::to_string(width) + "x" + std::to_string(height) +
               (filter == Filter::bicubic ? " bicubic" : " lanczos");
    }
};

// Each side is drawn from 1 to largest inclusive, so 1-pixel sources and targets occur, and so do
// growing, shrinking and mixed cases. Bands run from 1 to 4, and a coin picks the filter.
Size random_size(std::mt19937& rng, int largest) {
    std::uniform_int_distribution<int> side(1, largest), bands(1, 4), coin(0, 1);
    return {side(rng), side(rng), bands(rng), side(rng), side(rng), coin(rng) ? Filter::bicubic : Filter::lanczos};
}

// Noise, flat runs and hard edges: what rings and clamps.
std::vector<std::uint8_t> random_pixels(std::mt19937& rng, const Size& s) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.w) * s.h * s.bands);
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
    // One kind per picture. Kind 0 is noise. Kind 1 is black on the left half of each row and
    // white on the right, since (i / bands) % w is the column: with w = 5, columns 0 and 1 are 0
    // and columns 2 to 4 are 255. Kind 2 is random black or white, and kind 3 is a ramp that wraps
    // every 251 bytes.
    const int k = kind(rng);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = k == 0 ? static_cast<std::uint8_t>(byte(rng))
                 : k == 1 ? static_cast<std::uint8_t>((i / s.bands) % s.w < static_cast<std::size_t>(s.w) / 2 ? 0 : 255)
                 : k == 2 ? static_cast<std::uint8_t>(byte(rng) < 128 ? 0 : 255)
                          : static_cast<std::uint8_t>(i % 251);
    return out;
}

// The largest difference between two pictures of one size.
int worst(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int out = 0;
    // Walks a's length, so b must be at least as long; every caller asserts equal sizes first.
    for (std::size_t i = 0; i < a.size(); ++i) out = std::max(out, std::abs(int(a[i]) - int(b[i])));
    return out;
}

// Fixed-point weights and rounding between the passes keep them within this of the plain sums.
constexpr int kTolerance = 2;

TEST(Resample, OpaquePicturesMatchThePlainResampler) {
    // A fixed seed makes every run draw the same 400 cases.
    std::mt19937 rng(1216);
    for (int i = 0; i < 400; ++i) {
        // The first 300 cases keep sides up to 40; the last 100 go up to 140.
        const Size s = random_size(rng, i < 300 ? 40 : 140);
        SCOPED_TRACE(s.text());
        const std::vector<std::uint8_t> in = random_pixels(rng, s);
        const std::vector<std::uint8_t> ours =
            detail::resample(in.data(), s.w, s.h, s.bands, s.width, s.height, s.filter, false);
        const std::vector<std::uint8_t> plain =
            reference_resample(in, s.w, s.h, s.bands, s.width, s.height, s.filter == Filter::bicubic);
        ASSERT_EQ(ours.size(), plain.size());
        ASSERT_LE(worst(ours, plain), kTolerance);
    }
}

// Colours are resampled premultiplied by the last band; compared premultiplied,
// as that is what the eye sees of them.
TEST(Resample, TransparentPicturesMatchThePlainResamplerPremultiplied) {
    std::mt19937 rng(750);
    // Rounds each colour times alpha over 255 and leaves alpha as it is: colour 200 under alpha
    // 128 gives (25600 + 127) / 255 = 100.
    auto premultiplied = [](std::vector<std::uint8_t> p, int bands) {
        for (std::size_t i = 0; i < p.size(); i += bands)
            for (int b = 0; b + 1 < bands; ++b) p[i + b] = static_cast<std::uint8_t>((p[i + b] * p[i + bands - 1] + 127) / 255);
        return p;
    };
    // Rounds colour times 255 over alpha and clamps at 255; alpha 0 makes the colour 0. Colour 100
    // under alpha 128 gives (25500 + 64) / 128 = 199, so a round trip from 200 loses one level.
    auto unpremultiplied = [](std::vector<std::uint8_t> p, int bands) {
        for (std::size_t i = 0; i < p.size(); i += bands) {
            const int a = p[i + bands - 1];
            for (int b = 0; b + 1 < bands; ++b)
                p[i + b] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (p[i + b] * 255 + a / 2) / a));
        }
        return p;
    };
    for (int i = 0; i < 200; ++i) {
        Size s = random_size(rng, 60);
        // Alternates grey with alpha (2 bands) and RGBA (4 bands), so the last band is alpha in
        // both layouts.
        s.bands = i % 2 ? 4 : 2;
        SCOPED_TRACE(s.text());
        const std::vector<std::uint8_t> in = random_pixels(rng, s);
        const std::vector<std::uint8_t> ours =
            detail::resample(in.data(), s.w, s.h, s.bands, s.width, s.height, s.filter, true);
        const std::vector<std::uint8_t> plain = reference_resample(premultiplied(in, s.bands), s.w, s.h, s.bands,
                                                                   s.width, s.height, s.filter == Filter::bicubic);
        ASSERT_EQ(ours.size(), plain.size());
        // Colours that ring past their alpha are clamped when unpremultiplied:
        // the plain result takes the same way back. Premultiplying again loses up to a level more.
        ASSERT_LE(worst(premultiplied(ours, s.bands), premultiplied(unpremultiplied(plain, s.bands), s.bands)),
                  kTolerance + 1);
    }
}

// The same filters strip by strip on vips's threads.
TEST(Resample, ThreadedPassesMatchThePlainResampler) {
    // libvips must be started before any VImage is built; 0 means it started.
    ASSERT_EQ(VIPS_INIT("imaging_resample_test"), 0);
    std::mt19937 rng(2026);
    for (int i = 0; i < 12; ++i) {
        Size s = random_size(rng, 700);
        // Both sides are raised to at least 300 so every source is large, while the target sizes
        // stay random.
        s.w = std::max(s.w, 300), s.h = std::max(s.h, 300);
        SCOPED_TRACE(s.text());
        const std::vector<std::uint8_t> in = random_pixels(rng, s);
        // new_from_memory wraps in's buffer rather than copying it, so in must outlive image; the
        // const_cast only satisfies the signature, as nothing writes to the buffer.
        vips::VImage image = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(in.data()), in.size(), s.w, s.h,
                                                           s.bands, VIPS_FORMAT_UCHAR);
        vips::VImage out = detail::resampled(image, s.width, s.height, s.filter);
        std::size_t n = 0;
        // write_to_memory evaluates the pipeline and returns a buffer the caller frees with
        // g_free, so it is copied into a vector first.
        auto* bytes = static_cast<std::uint8_t*>(out.write_to_memory(&n));
        const std::vector<std::uint8_t> ours(bytes, bytes + n);
        g_free(bytes);
        const std::vector<std::uint8_t> plain =
            reference_resample(in, s.w, s.h, s.bands, s.width, s.height, s.filter == Filter::bicubic);
        ASSERT_EQ(ours.size(), plain.size());
        ASSERT_LE(worst(ours, plain), kTolerance);
    }
}

TEST(Resample, WeightsSumToOneAndFlatColoursStay) {
    for (Filter filter : {Filter::bicubic, Filter::lanczos}) {
        // Covers growing from one pixel, shrinking to one, large ratios both ways, and a
        // near-equal 640 to 639.
        for (auto [in, out] : {std::pair{1, 9}, std::pair{9, 1}, std::pair{100, 7}, std::pair{7, 100}, std::pair{640, 639}}) {
            SCOPED_TRACE(std::to_string(in) + " to " + std::to_string(out));
            // For each output pixel, taps gives the first source index and count fixed-point
            // weights, stored row by row in weights.
            const detail::Taps taps = detail::taps_for(in, out, filter);
            ASSERT_EQ(taps.first.size(), static_cast<std::size_t>(out));
            for (int x = 0; x < out; ++x) {
                int sum = 0;
                for (int t = 0; t < taps.count; ++t) sum += taps.weights[static_cast<std::size_t>(x) * taps.count + t];
                EXPECT_EQ(sum, detail::Taps::kOne) << x;
                EXPECT_GE(taps.first[x], 0);
                // Each window lies wholly inside the source, so edges are handled by the weights
                // and never by reading outside it.
                EXPECT_LE(taps.first[x] + taps.count, in);
            }
            // Because the weights sum exactly to kOne, a flat 77 must come out exactly 77
            // everywhere, with no rounding drift at any size.
            const std::vector<std::uint8_t> flat(static_cast<std::size_t>(in) * in * 3, 77);
            const std::vector<std::uint8_t> resized = detail::resample(flat.data(), in, in, 3, out, out, filter, false);
            EXPECT_TRUE(std::all_of(resized.begin(), resized.end(), [](std::uint8_t v) { return v == 77; }));
        }
    }
}

}  // namespace
