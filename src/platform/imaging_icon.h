#pragma once
// Icon files (.ico, .cur): their directory, and the entries we decode
// ourselves, which keeps ImageMagick, slow to start, and libvips itself out
// of the program's start-up.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::imaging::detail {

// An icon file's largest picture, as its directory tells it: its index (the
// ImageMagick loader counts the entries as pages in the same order), and
// where its bytes lie. Sizes of 0 stand for 256.
struct IconEntry {
    int index = -1;
    std::uint32_t size = 0, offset = 0;
};

// nullopt when the stream holds no icon directory. Reads from the start of `in`.
std::optional<IconEntry> largest_icon_entry(std::istream& in);

// RGBA rows top to bottom, 4 bytes a pixel.
struct IconBitmap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// An entry that is an uncompressed 32-bit bitmap (BITMAPINFOHEADER, rows
// bottom up, BGRA, followed by its mask), its alpha taken as it is, as
// ImageMagick reads it. nullopt for any other entry.
std::optional<IconBitmap> bitmap_icon(const std::vector<std::uint8_t>& entry);

// The bytes of that entry; nullopt when they are not there, or implausibly
// many for an icon. Reads from `in` wherever it stands.
std::optional<std::vector<std::uint8_t>> icon_entry_bytes(std::istream& in, const IconEntry& entry);

// Whether the bytes begin as a PNG file does.
bool is_png(const std::uint8_t* data, std::size_t size);

}  // namespace vantrel::imaging::detail
