#pragma once
// Resampling 8-bit pictures of 1 to 4 bands with Catmull-Rom (bicubic) or
// Lanczos-3 filters, as pure functions on buffers: separable passes of
// fixed-point weights on SSE2 multiply-adds, two taps at a time. The same
// filters as libvips' VIPS_KERNEL_CUBIC and VIPS_KERNEL_LANCZOS3, with pixel
// centres lined up as there.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging.h"

namespace vantrel::imaging::detail {

// Pictures up to this many pixels, in and out, are resampled at once on the
// calling thread: handing them to vips' threads costs more than the filtering.
constexpr long kSmallPicture = 512 * 512;

// The filter's weight at distance x (in input pixels of the unstretched kernel).
double kernel_at(Filter filter, double x);

// Output column (or row) x is the sum of input ones first[x] ... first[x] + count - 1,
// weighted by weights[x * count ...] in units of 1 / kOne; each output's weights sum to kOne.
struct Taps {
    static constexpr int kShift = 14;
    static constexpr int kOne = 1 << kShift;
    int count = 0;
    std::vector<int> first;
    std::vector<std::int16_t> weights;
};

// From `in` columns to `out`; what falls outside the picture is its edge column repeated.
Taps taps_for(int in, int out, Filter filter);

// One output row of n bytes: `count` input rows from `src` on, `skip` bytes apart, weighted.
void filter_row(const std::uint8_t* src, std::size_t skip, const std::int16_t* weights, int count, std::uint8_t* out,
                std::size_t n);

// Output columns x_begin ... x_end - 1 of `rows` rows of `bands` bands. `src`
// is input column `left` of the first row, `width` columns wide, rows
// `in_skip` bytes apart; `dst` is output column x_begin, rows `out_skip`
// bytes apart. `columns` is scratch space, kept between calls.
void filter_columns(int bands, const std::uint8_t* src, std::size_t in_skip, int left, int width, std::uint8_t* dst,
                    std::size_t out_skip, int x_begin, int x_end, int rows, const Taps& taps,
                    std::vector<std::int16_t>& columns);

// A width x height picture of `bands` bands (rows without padding) from the
// in_width x in_height one at `pixels`. With `alpha`, the last band, the
// colours are resampled premultiplied. Shrinking, the rows go first and
// leave fewer for the columns; growing taller, last.
std::vector<std::uint8_t> resample(const std::uint8_t* pixels, int in_width, int in_height, int bands, int width,
                                   int height, Filter filter, bool alpha);

}  // namespace vantrel::imaging::detail
