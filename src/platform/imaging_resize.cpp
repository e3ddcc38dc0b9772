// Resizing pictures with the resamplers: large ones strip by strip on
// vips's threads, small ones at once. vips's own passes (8.14) are slow at
// it: the horizontal one works pixel by pixel and band by band, the vertical
// one gains nothing from more threads.

#include "platform/imaging_resize.h"

#include <new>

#include "platform/imaging_resample.h"

namespace vantrel::imaging::detail {
namespace {

using vips::VImage;

// Fills a strip of output rows: each output row y is filter_row over taps.count input rows
// starting at taps.first[y], across the strip's full width.
int rows_generate(VipsRegion* out, void* seq, void*, void* vtaps, gboolean*) {
    auto* in = static_cast<VipsRegion*>(seq);
    const Taps& taps = *static_cast<const Taps*>(vtaps);
    const VipsRect& area = out->valid;
    const int top = taps.first[area.top];
    // The input rows asked for run from the top output row's first tap to the bottom output row's
    // last one; with area rows 10 to 13, first[10] = 18, first[13] = 24 and count 6, that is rows
    // 18 to 29, a height of 24 + 6 - 18 = 12.
    VipsRect need{area.left, top, area.width, taps.first[VIPS_RECT_BOTTOM(&area) - 1] + taps.count - top};
    if (vips_region_prepare(in, &need) != 0) return -1;
    // Bands are filtered together as plain bytes, so a row of width pixels is width times Bands
    // bytes.
    const std::size_t bytes = static_cast<std::size_t>(area.width) * out->im->Bands;
    for (int y = area.top; y < VIPS_RECT_BOTTOM(&area); ++y)
        filter_row(reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(in, area.left, taps.first[y])),
                   VIPS_REGION_LSKIP(in), &taps.weights[static_cast<std::size_t>(y) * taps.count], taps.count,
                   reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(out, area.left, y)), bytes);
    return 0;
}

// One per vips sequence (thread): its input region and the scratch columns that filter_columns
// keeps, so a strip reuses the space of the one before.
struct ColumnsSeq {
    VipsRegion* in = nullptr;
    std::vector<std::int16_t> columns;
};

// Returning nullptr, when either the sequence or its region cannot be made, tells vips the
// sequence failed to start.
void* columns_start(VipsImage*, void* in, void*) {
    auto* seq = new (std::nothrow) ColumnsSeq;
    if (seq && !(seq->in = vips_region_new(static_cast<VipsImage*>(in)))) {
        delete seq;
        return nullptr;
    }
    return seq;
}

// Undoes columns_start: drops the region's reference, then frees the scratch with the sequence.
int columns_stop(void* vseq, void*, void*) {
    auto* seq = static_cast<ColumnsSeq*>(vseq);
    g_object_unref(seq->in);
    delete seq;
    return 0;
}

// Fills output columns area.left to its right edge, for all rows of the strip, from one input
// rectangle wide enough for every tap they use.
int columns_generate(VipsRegion* out, void* vseq, void*, void* vtaps, gboolean*) {
    auto* seq = static_cast<ColumnsSeq*>(vseq);
    const Taps& taps = *static_cast<const Taps*>(vtaps);
    const VipsRect& area = out->valid;
    const int left = taps.first[area.left];
    // Width runs from the leftmost output's first tap to the rightmost output's last one, measured
    // the same way as the height in rows_generate.
    VipsRect need{left, area.top, taps.first[VIPS_RECT_RIGHT(&area) - 1] + taps.count - left, area.height};
    if (vips_region_prepare(seq->in, &need) != 0) return -1;
    try {
        // The prepared region's valid rectangle tells filter_columns which input columns its
        // buffer actually holds.
        filter_columns(out->im->Bands, reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(seq->in, left, area.top)),
                       VIPS_REGION_LSKIP(seq->in), seq->in->valid.left, seq->in->valid.width,
                       reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(out, area.left, area.top)),
                       VIPS_REGION_LSKIP(out), area.left, VIPS_RECT_RIGHT(&area), area.height, taps, seq->columns);
    } catch (const std::bad_alloc&) {
        // Growing the scratch can throw; the exception must not cross into vips's C code, so it
        // becomes a vips error and a failed strip.
        vips_error("vantrel", "out of memory");
        return -1;
    }
    return 0;
}

// `in` with `size` columns (or rows), through vips's threads.
VImage resampled(const VImage& in, int size, Filter filter, bool columns) {
    // The new image copies its header from `in` through the pipeline call; only the resampled
    // dimension is then changed.
    VImage out(vips_image_new());
    VipsImage* raw = out.get_image();
    if (vips_image_pipelinev(raw, VIPS_DEMAND_STYLE_FATSTRIP, in.get_image(), nullptr) != 0) throw vips::VError();
    (columns ? raw->Xsize : raw->Ysize) = size;
    // The taps live on the heap and belong to the output image, which deletes them when it goes,
    // so they outlast every generate call; the input gets a reference of its own the same way.
    auto* taps = new Taps(taps_for(columns ? in.width() : in.height(), size, filter));
    g_object_set_data_full(G_OBJECT(raw), "vantrel-taps", taps, [](gpointer p) { delete static_cast<Taps*>(p); });
    g_object_set_data_full(G_OBJECT(raw), "vantrel-input", g_object_ref(in.get_image()), g_object_unref);
    const int failed =
        columns ? vips_image_generate(raw, columns_start, columns_generate, columns_stop, in.get_image(), taps)
                : vips_image_generate(raw, vips_start_one, rows_generate, vips_stop_one, in.get_image(), taps);
    if (failed != 0) throw vips::VError();
    return out;
}

}  // namespace

// Shrinking or keeping the height, rows go first so the column pass has fewer of them; growing
// taller, columns go first. For 1000x800 to 500x400 that is 1000x400, then 500x400. Each pass is
// skipped when its size already matches.
VImage resampled(VImage image, int width, int height, Filter filter) {
    const bool rows_first = height <= image.height();
    if (rows_first && height != image.height()) image = resampled(image, height, filter, false);
    if (width != image.width()) image = resampled(image, width, filter, true);
    if (height != image.height()) image = resampled(image, height, filter, false);
    return image;
}

bool small_enough(const VImage& in, int width, int height) {
    // Both pixel counts are multiplied as long, and both must be within kSmallPicture.
    return long{in.width()} * in.height() <= kSmallPicture && long{width} * height <= kSmallPicture;
}

VImage resampled_now(const VImage& in, int width, int height, Filter filter, bool alpha) {
    // copy_memory gives one buffer whose first pixel is at (0, 0), the form that resample reads.
    const VImage memory = in.copy_memory();
    const auto* first = static_cast<const std::uint8_t*>(VIPS_IMAGE_ADDR(memory.get_image(), 0, 0));
    const std::vector<std::uint8_t> out =
        resample(first, memory.width(), memory.height(), memory.bands(), width, height, filter, alpha);
    // The result vector goes away on return, so vips gets a copy of it; the copy at the end puts
    // back the input's interpretation.
    VipsImage* image = vips_image_new_from_memory_copy(out.data(), out.size(), width, height, memory.bands(),
                                                       VIPS_FORMAT_UCHAR);
    if (!image) throw vips::VError();
    return VImage(image).copy(VImage::option()->set("interpretation", in.interpretation()));
}

}  // namespace vantrel::imaging::detail
