#pragma once
// A plain resampler to check the fast ones against: each output value is
// the weighted mean of its input values, worked out in doubles from the
// filter's formula. The picture's edge values repeat past its edges; the
// two passes (rows, then columns; rows last when growing taller) are each
// rounded to bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vantrel::imaging::testing {

inline double reference_kernel(bool bicubic, double x) {
    x = std::fabs(x);
    if (bicubic) {  // Catmull-Rom
        if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
        if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
        return 0;
    }
    if (x == 0) return 1;  // Lanczos-3
    if (x >= 3) return 0;
    return 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
}

// One pass along lines of `count` values, `step` bytes apart, that start
// `stride` bytes apart: `lines` lines of `in` values each become `out` values.
inline void reference_pass(const std::uint8_t* src, std::uint8_t* dst, int lines, int in, int out,
                           std::size_t src_step, std::size_t src_stride, std::size_t dst_step, std::size_t dst_stride,
                           bool bicubic) {
    const double scale = double(in) / out, stretch = std::max(1.0, scale);
    const double support = (bicubic ? 2 : 3) * stretch;
    for (int x = 0; x < out; ++x) {
        const double centre = (x + 0.5) * scale - 0.5;
        std::vector<std::pair<int, double>> taps;
        double total = 0;
        for (int j = static_cast<int>(std::floor(centre - support)) + 1; j < centre + support; ++j) {
            const double w = reference_kernel(bicubic, (j - centre) / stretch);
            taps.emplace_back(std::clamp(j, 0, in - 1), w);
            total += w;
        }
        for (int line = 0; line < lines; ++line) {
            double sum = 0;
            for (auto [j, w] : taps) sum += w * src[line * src_stride + j * src_step];
            dst[line * dst_stride + x * dst_step] =
                static_cast<std::uint8_t>(std::clamp(std::floor(sum / total + 0.5), 0.0, 255.0));
        }
    }
}

// `pixels` (w x h, `bands` bands, rows without padding) at width x height.
inline std::vector<std::uint8_t> reference_resample(const std::vector<std::uint8_t>& pixels, int w, int h, int bands,
                                                    int width, int height, bool bicubic) {
    std::vector<std::uint8_t> now = pixels;
    auto rows = [&](int to) {
        std::vector<std::uint8_t> next(static_cast<std::size_t>(w) * to * bands);
        const std::size_t line = static_cast<std::size_t>(w) * bands;
        // Each column of each band is a line of h values.
        reference_pass(now.data(), next.data(), w * bands, h, to, line, 1, line, 1, bicubic);
        now.swap(next);
        h = to;
    };
    auto columns = [&](int to) {
        std::vector<std::uint8_t> next(static_cast<std::size_t>(to) * h * bands);
        for (int b = 0; b < bands; ++b)
            reference_pass(now.data() + b, next.data() + b, h, w, to, bands, static_cast<std::size_t>(w) * bands,
                           bands, static_cast<std::size_t>(to) * bands, bicubic);
        now.swap(next);
        w = to;
    };
    const bool rows_first = height <= h;
    if (rows_first && height != h) rows(height);
    if (width != w) columns(width);
    if (height != h) rows(height);
    return now;
}

}  // namespace vantrel::imaging::testing
