// Icon directories and the entries we decode without ImageMagick.

#include "platform/imaging_icon.h"

#include <cstring>

namespace vantrel::imaging::detail {
namespace {

// Little-endian fields widened to 32 bits before shifting. For example, bytes 0x34 0x12 give
// 0x1234.
inline std::uint32_t le16(const unsigned char* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
inline std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

}  // namespace

std::optional<IconEntry> largest_icon_entry(std::istream& in) {
    // Six header bytes are read: two zero bytes, a type of 1 (.ico) or 2 (.cur), a zero byte, then
    // a 16-bit entry count. An empty directory is refused.
    unsigned char head[6] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    const int count = static_cast<int>(le16(head + 4));
    if (head[0] != 0 || head[1] != 0 || (head[2] != 1 && head[2] != 2) || head[3] != 0 || count == 0)
        return std::nullopt;
    IconEntry best;
    long long best_area = 0;
    for (int i = 0; i < count; ++i) {
        unsigned char entry[16];
        if (!in.read(reinterpret_cast<char*>(entry), sizeof entry)) return std::nullopt;
        // A width or height byte of 0 means 256, so a 0x0 entry has area 65536. Because the
        // comparison is strict, the first of equal areas wins. Each entry's size sits at offset 8
        // and its offset at 12.
        const long long area = 1LL * (entry[0] ? entry[0] : 256) * (entry[1] ? entry[1] : 256);
        if (area > best_area) best_area = area, best = {i, le32(entry + 8), le32(entry + 12)};
    }
    return best;
}

std::optional<IconBitmap> bitmap_icon(const std::vector<std::uint8_t>& data) {
    const std::size_t size = data.size();
    // 40 bytes is the smallest BITMAPINFOHEADER.
    if (size < 40) return std::nullopt;
    // The height counts the mask too.
    const int width = static_cast<std::int32_t>(le32(&data[4]));
    // The stored height covers the colour rows and the mask, so it is halved; an odd value rounds
    // down.
    const int height = static_cast<std::int32_t>(le32(&data[8])) / 2;
    const std::uint32_t header = le32(&data[0]);
    // The header must fit in the data, with 1 plane, 32 bits and compression 0. The 4096 bound
    // keeps row * height at most 64 MiB.
    if (header < 40 || header > size || le16(&data[12]) != 1 || le16(&data[14]) != 32 || le32(&data[16]) != 0 ||
        width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return std::nullopt;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Only the colour rows must lie inside the data; the mask after them is never read.
    if (header + row * height > size) return std::nullopt;

    // Rows bottom to top, BGRA, to RGBA top to bottom.
    IconBitmap out{width, height, std::vector<std::uint8_t>(row * height)};
    for (int y = 0; y < height; ++y) {
        // Output row y takes source row height-1-y, because the file stores rows bottom up.
        const unsigned char* src = &data[header + row * (height - 1 - y)];
        unsigned char* dst = &out.rgba[row * y];
        for (int x = 0; x < width; ++x, src += 4, dst += 4) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> icon_entry_bytes(std::istream& in, const IconEntry& entry) {
    const std::uint32_t size = entry.size;
    constexpr std::uint32_t kLargest = 64u << 20;
    // The size must lie between 40 bytes and 64 MiB before that many bytes are allocated.
    if (size < 40 || size > kLargest) return std::nullopt;
    std::vector<std::uint8_t> data(size);
    // Earlier reads may have set the stream's flags, which would make seekg fail.
    in.clear();
    if (!in.seekg(entry.offset) || !in.read(reinterpret_cast<char*>(data.data()), size)) return std::nullopt;
    return data;
}

bool is_png(const std::uint8_t* data, std::size_t size) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return size >= sizeof kPng && std::memcmp(data, kPng, sizeof kPng) == 0;
}

}  // namespace vantrel::imaging::detail
