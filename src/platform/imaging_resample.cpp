// Separable resampling passes on buffers: SSE2 multiply-adds where there
// are, plain sums elsewhere.

#include "platform/imaging_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel::imaging::detail {
namespace {

#if defined(__SSE2__)
// Two taps' weights side by side, for _mm_madd_epi16 on interleaved values.
inline __m128i weight_pair(const std::int16_t* weights, int t, int count) {
    // Each weight's 16 bits are kept as they are, so negative weights survive the packing. An odd
    // last tap is paired with 0.
    const std::uint32_t first = static_cast<std::uint16_t>(weights[t]);
    const std::uint32_t second = t + 1 < count ? static_cast<std::uint16_t>(weights[t + 1]) : 0;
    return _mm_set1_epi32(static_cast<int>(first | second << 16));
}

// Half of kOne is added before the shift, so sums round to nearest.
inline __m128i rounded_sum() { return _mm_set1_epi32(Taps::kOne / 2); }

// 4 + 4 sums to 8 bytes, rounded and clamped to 0...255, in the low half.
inline __m128i to_bytes(__m128i lo, __m128i hi) {
    // The arithmetic shift keeps the sign. Packing saturates to 16 bits, then to 0...255, so
    // negative sums become 0.
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(lo, Taps::kShift), _mm_srai_epi32(hi, Taps::kShift));
    return _mm_packus_epi16(words, words);
}
#endif

inline std::uint8_t to_byte(std::int32_t sum) {
    // The same rounding and clamping as to_bytes, one value at a time.
    return static_cast<std::uint8_t>(std::clamp(sum >> Taps::kShift, 0, 255));
}

}  // namespace

// The kernels vips uses for VIPS_KERNEL_CUBIC (Catmull-Rom) and VIPS_KERNEL_LANCZOS3.
double kernel_at(Filter filter, double x) {
    x = std::fabs(x);
    if (filter == Filter::bicubic) {
        if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
        if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
        return 0;
    }
    // Near 0 the Lanczos formula is 0/0, and its limit is 1.
    if (x < 1e-9) return 1;
    if (x >= 3) return 0;
    const double px = M_PI * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Pixel centres line up as in vips; what falls outside the picture is its edge column repeated.
Taps taps_for(int in, int out, Filter filter) {
    // When shrinking, the kernel is widened by the scale so that every input pixel contributes.
    // For example, 1000 to 250 gives a scale of 4 and a bicubic support of 8, so count = min(1000,
    // 17) = 17; enlarging keeps stretch at 1.
    const double scale = double(in) / out;
    const double stretch = std::max(1.0, scale);
    const double support = (filter == Filter::bicubic ? 2 : 3) * stretch;
    Taps taps;
    taps.count = std::min(in, static_cast<int>(std::ceil(2 * support)) + 1);
    taps.first.resize(out);
    taps.weights.assign(static_cast<std::size_t>(out) * taps.count, 0);
    for (int x = 0; x < out; ++x) {
        // For example, at scale 4 output 0 centres on input 1.5. Its taps then run from
        // floor(-6.5)+1 = -6 to ceil(9.5)-1 = 9, clamped to 0...9.
        const double centre = (x + 0.5) * scale - 0.5;
        const int from = static_cast<int>(std::floor(centre - support)) + 1;
        const int to = static_cast<int>(std::ceil(centre + support)) - 1;
        const int lo = std::clamp(from, 0, in - 1), hi = std::clamp(to, 0, in - 1);
        std::vector<double> folded(hi - lo + 1, 0.0);
        double sum = 0;
        for (int j = from; j <= to; ++j) {
            const double w = kernel_at(filter, (j - centre) / stretch);
            // Taps outside the picture add their weight to the nearest edge pixel.
            folded[std::clamp(j, 0, in - 1) - lo] += w;
            sum += w;
        }
        // The window is moved left near the right edge so that start + count stays within `in`.
        const int start = std::min(lo, in - taps.count);
        taps.first[x] = start;
        std::int16_t* row = &taps.weights[static_cast<std::size_t>(x) * taps.count];
        int total = 0, largest = lo - start;
        for (int j = lo; j <= hi; ++j) {
            // Dividing by `sum` makes the weights add to one before rounding to kOne's fixed
            // point.
            const int w = static_cast<int>(std::lround(folded[j - lo] / sum * Taps::kOne));
            row[j - start] = static_cast<std::int16_t>(w);
            total += w;
            if (std::abs(w) > std::abs(row[largest])) largest = j - start;
        }
        // Exactly one in all, so a flat colour stays what it was.
        row[largest] = static_cast<std::int16_t>(row[largest] + Taps::kOne - total);
    }
    return taps;
}

// One output row of n bytes: `count` input rows from `src` on, `skip` bytes apart, weighted.
void filter_row(const std::uint8_t* src, std::size_t skip, const std::int16_t* weights, int count, std::uint8_t* out,
                std::size_t n) {
    // Each output byte is the weighted sum of the same byte in `count` rows. SSE2 does 16 bytes at
    // a time and two rows per multiply-add, and the scalar loop takes the rest.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i sum[4] = {rounded_sum(), rounded_sum(), rounded_sum(), rounded_sum()};
        const std::uint8_t* p = src + i;
        for (int t = 0; t < count; t += 2, p += 2 * skip) {
            const __m128i pair = weight_pair(weights, t, count);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // For an odd count the missing row is zero, and its weight in the pair is zero too.
            const __m128i b = t + 1 < count ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + skip)) : zero;
            const __m128i a_lo = _mm_unpacklo_epi8(a, zero), a_hi = _mm_unpackhi_epi8(a, zero);
            const __m128i b_lo = _mm_unpacklo_epi8(b, zero), b_hi = _mm_unpackhi_epi8(b, zero);
            // Interleaving the 16-bit values of the two rows lets madd form value_a * w_t +
            // value_b * w_t+1 in each 32-bit lane.
            sum[0] = _mm_add_epi32(sum[0], _mm_madd_epi16(_mm_unpacklo_epi16(a_lo, b_lo), pair));
            sum[1] = _mm_add_epi32(sum[1], _mm_madd_epi16(_mm_unpackhi_epi16(a_lo, b_lo), pair));
            sum[2] = _mm_add_epi32(sum[2], _mm_madd_epi16(_mm_unpacklo_epi16(a_hi, b_hi), pair));
            sum[3] = _mm_add_epi32(sum[3], _mm_madd_epi16(_mm_unpackhi_epi16(a_hi, b_hi), pair));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_unpacklo_epi64(to_bytes(sum[0], sum[1]), to_bytes(sum[2], sum[3])));
    }
#endif
    for (; i < n; ++i) {
        std::int32_t sum = Taps::kOne / 2;
        for (int t = 0; t < count; ++t) sum += src[i + t * skip] * weights[t];
        out[i] = to_byte(sum);
    }
}

namespace {

// One output column of eight rows: `count` input columns of 8 * Bands values
// each, from `column` on, weighted; 8 * Bands bytes to `out`.
template <int Bands>
void filter_column(const std::int16_t* column, const std::int16_t* weights, int count, std::uint8_t* out) {
    // Each tap is one input column of 8 rows x Bands values, held as int16. SSE2 covers eight of
    // them per register, so there are Bands registers each for low and high sums.
    constexpr int kLanes = 8 * Bands;
#if defined(__SSE2__)
    __m128i lo[Bands], hi[Bands];
    for (int v = 0; v < Bands; ++v) lo[v] = hi[v] = rounded_sum();
    // The pointer advances two columns per pair of taps.
    for (int t = 0; t < count; t += 2, column += 2 * kLanes) {
        const __m128i pair = weight_pair(weights, t, count);
        for (int v = 0; v < Bands; ++v) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 8 * v));
            const __m128i b = t + 1 < count
                                  ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + kLanes + 8 * v))
                                  : _mm_setzero_si128();
            lo[v] = _mm_add_epi32(lo[v], _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair));
            hi[v] = _mm_add_epi32(hi[v], _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pair));
        }
    }
    for (int v = 0; v < Bands; ++v) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * v), to_bytes(lo[v], hi[v]));
#else
    std::int32_t sum[kLanes];
    for (int l = 0; l < kLanes; ++l) sum[l] = Taps::kOne / 2;
    for (int t = 0; t < count; ++t, column += kLanes)
        for (int l = 0; l < kLanes; ++l) sum[l] += column[l] * weights[t];
    for (int l = 0; l < kLanes; ++l) out[l] = to_byte(sum[l]);
#endif
}

// Output columns x_begin ... x_end - 1 of `rows` rows, eight rows at a time:
// the eight rows are first laid out column by column, so that every tap is
// one multiply-add over all of them. `src` is input column `left` of the
// first row, `width` columns wide; `dst` is output column x_begin.
template <int Bands>
void filter_columns(const std::uint8_t* src, std::size_t in_skip, int left, int width, std::uint8_t* dst, std::size_t out_skip,
                    int x_begin, int x_end, int rows, const Taps& taps, std::vector<std::int16_t>& columns) {
    constexpr int kRows = 8;
    constexpr int kLanes = kRows * Bands;
    // The buffer holds width columns of kLanes values, so lanes[j * kLanes + r * Bands + b] is row
    // r, band b of column j.
    columns.resize(static_cast<std::size_t>(width) * kLanes);
    for (int top = 0; top < rows; top += kRows, src += kRows * in_skip, dst += kRows * out_skip) {
        const int count = std::min(kRows, rows - top);
        for (int r = 0; r < kRows; ++r) {
            // Past the last row the last row again; its results are not kept.
            const std::uint8_t* line = src + std::min(r, count - 1) * in_skip;
            std::int16_t* lanes = columns.data() + r * Bands;
            for (int j = 0; j < width; ++j)
                for (int b = 0; b < Bands; ++b) lanes[j * kLanes + b] = line[j * Bands + b];
        }
        std::uint8_t* out = dst;
        for (int x = x_begin; x < x_end; ++x, out += Bands) {
            alignas(16) std::uint8_t pixels[kLanes];
            // The window starts at taps.first[x] - left in the buffer, which needs taps.first[x]
            // >= left and taps.first[x] + count <= left + width.
            filter_column<Bands>(columns.data() + static_cast<std::size_t>(taps.first[x] - left) * kLanes,
                                 &taps.weights[static_cast<std::size_t>(x) * taps.count], taps.count, pixels);
            // Only the block's real rows are written.
            for (int r = 0; r < count; ++r) std::memcpy(out + r * out_skip, pixels + r * Bands, Bands);
        }
    }
}

}  // namespace

void filter_columns(int bands, const std::uint8_t* src, std::size_t in_skip, int left, int width, std::uint8_t* dst,
                    std::size_t out_skip, int x_begin, int x_end, int rows, const Taps& taps,
                    std::vector<std::int16_t>& columns) {
    switch (bands) {
        case 1:
            filter_columns<1>(src, in_skip, left, width, dst, out_skip, x_begin, x_end, rows, taps, columns);
            break;
        case 2:
            filter_columns<2>(src, in_skip, left, width, dst, out_skip, x_begin, x_end, rows, taps, columns);
            break;
        case 3:
            filter_columns<3>(src, in_skip, left, width, dst, out_skip, x_begin, x_end, rows, taps, columns);
            break;
        // Any band count other than 1, 2 or 3 takes the 4-band path.
        default:
            filter_columns<4>(src, in_skip, left, width, dst, out_skip, x_begin, x_end, rows, taps, columns);
            break;
    }
}


std::vector<std::uint8_t> resample(const std::uint8_t* pixels, int in_width, int in_height, int bands, int width,
                                   int height, Filter filter, bool alpha) {
    int w = in_width, h = in_height;
    // The caller's pixels are copied, so premultiplying never touches them.
    std::vector<std::uint8_t> now(pixels, pixels + static_cast<std::size_t>(w) * h * bands), next;
    // Colours are premultiplied by alpha so that transparent pixels add no colour. For example,
    // 200 at alpha 128 gives (25600+127)/255 = 100.
    if (alpha)
        for (std::size_t i = 0; i < now.size(); i += bands)
            for (int b = 0; b + 1 < bands; ++b)
                now[i + b] = static_cast<std::uint8_t>((now[i + b] * now[i + bands - 1] + 127) / 255);

    // This pass resizes vertically, with each output row weighted from input rows a full line
    // apart.
    auto rows = [&](int to) {
        const Taps taps = taps_for(h, to, filter);
        const std::size_t line = static_cast<std::size_t>(w) * bands;
        next.resize(line * to);
        for (int y = 0; y < to; ++y)
            filter_row(now.data() + taps.first[y] * line, line, &taps.weights[static_cast<std::size_t>(y) * taps.count],
                       taps.count, next.data() + y * line, line);
        now.swap(next);
        h = to;
    };
    // This pass resizes horizontally, over all current rows.
    auto columns = [&](int to) {
        const Taps taps = taps_for(w, to, filter);
        std::vector<std::int16_t> lanes;
        next.resize(static_cast<std::size_t>(to) * h * bands);
        filter_columns(bands, now.data(), static_cast<std::size_t>(w) * bands, 0, w, next.data(),
                       static_cast<std::size_t>(to) * bands, 0, to, h, taps, lanes);
        now.swap(next);
        w = to;
    };
    // When the height shrinks or stays, rows go first so the column pass has fewer rows; when it
    // grows, rows go last. For example, 1000x800 to 500x200 filters rows down to 200, then
    // columns.
    const bool rows_first = height <= h;
    if (rows_first && height != h) rows(height);
    if (width != w) columns(width);
    if (height != h) rows(height);

    // Alpha is divided out again with rounding, and fully transparent pixels get colour 0. For
    // example, 100 at alpha 128 gives (25500+64)/128 = 199.
    if (alpha)
        for (std::size_t i = 0; i < now.size(); i += bands) {
            const int a = now[i + bands - 1];
            for (int b = 0; b + 1 < bands; ++b)
                now[i + b] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (now[i + b] * 255 + a / 2) / a));
        }
    return now;
}

}  // namespace vantrel::imaging::detail
