// Laying one picture over another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vips/vips8>

#include "core/errors.h"
#include "platform/imaging.h"
#include "platform/imaging_fixtures.h"

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::imaging;
using namespace vantrel::imaging::testing;
using vips::VImage;

namespace {

// Blending both half-alpha: alpha 128 + 128 * 127 / 255 ≈ 192, red 255 * 128 / 192 = 170, blue 128
// * 127 / 192 ≈ 85; two fully transparent pixels give all zeros, colour dropped.
TEST_F(ImagingTest, DrawingOverBlendsByAlphaAndClipsAtTheEdges) {
    struct Case {
        std::array<int, 4> base, over, blended;
    } cases[] = {
        {{255, 255, 255, 255}, {0, 0, 0, 128}, {127, 127, 127, 255}},
        {{255, 255, 255, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {{255, 255, 255, 255}, {10, 20, 30, 0}, {255, 255, 255, 255}},
        {{0, 0, 255, 0}, {200, 0, 0, 128}, {200, 0, 0, 128}},  // nothing underneath
        {{0, 0, 255, 128}, {255, 0, 0, 128}, {170, 0, 85, 192}},
        {{9, 9, 9, 0}, {9, 9, 9, 0}, {0, 0, 0, 0}},
    };
    // Each byte takes c[i % 4], so every pixel gets the four values in RGBA order, four bytes per
    // pixel.
    auto fill = [](Rgba& p, std::array<int, 4> c) {
        for (size_t i = 0; i < p.size(); ++i) p.data()[i] = static_cast<uint8_t>(c[i % 4]);
    };
    for (const Case& c : cases) {
        Rgba base(10, 8), over(4, 4);
        fill(base, c.base);
        fill(over, c.over);
        // Partly past the right and bottom edges, and from above the top-left.
        draw_over(base, over, 8, 6);
        draw_over(base, over, -2, -3);
        for (auto [x, y] : std::vector<std::pair<int, int>>{{8, 6}, {9, 7}, {0, 0}, {1, 0}})
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(at(base, x, y)[i], c.blended[i], 1) << x << "," << y << " " << i;
        for (auto [x, y] : std::vector<std::pair<int, int>>{{7, 6}, {8, 5}, {2, 0}, {0, 1}, {5, 4}})
            EXPECT_EQ(at(base, x, y), c.base) << x << "," << y;
    }
}

}  // namespace
