/*
 * Converts between bytes and base64 text. encode packs each three bytes into four alphabet
 * characters and pads a last one or two bytes with "=". decode looks up each character in a table
 * built at compile time, gathers six bits per data character and gives out three bytes for every
 * four. Neither function keeps state between calls.
 */
#include "support/base64.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace vantrel::base64 {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t not_in_alphabet = 0xff;

// Every byte starts as the marker and only the 64 alphabet characters get their index, so any char
// can be looked up without a range check.
constexpr std::array<std::uint8_t, 256> make_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_in_alphabet);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}

constexpr auto values = make_values();

}  // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    // Four characters for each started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 |
                                    static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                    static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += alphabet[group >> 6 & 63];
        out += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte is padded with two "=", and two leftover bytes with one: the byte 77 ('M')
    // gives the group 77 << 16, whose top sixes are 19 and 16, so the output is "TQ==".
    if (rest > 0) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += rest == 2 ? alphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    int position = 0;  // data characters seen in the current group of four
    int pads = 0;
    std::uint32_t bits = 0;
    for (const char c : text) {
        if (c == '=') {
            // Padding counts only once a group holds two or three characters;
            // elsewhere it is skipped like any other stray character.
            if (position >= 2 && position + ++pads >= 4) {
                // Two data characters hold 12 bits and three hold 18, and the bytes are their top
                // 8 or 16 bits: "TQ" gives 19 << 6 | 16 = 1232, and 1232 >> 4 = 77.
                out += static_cast<char>(bits >> (position == 2 ? 4 : 10) & 0xff);
                if (position == 3) out += static_cast<char>(bits >> 2 & 0xff);
                return out;
            }
            continue;
        }
        const std::uint8_t value = values[static_cast<unsigned char>(c)];
        if (value == not_in_alphabet) continue;
        bits = bits << 6 | value;
        if (++position == 4) {
            out += static_cast<char>(bits >> 16 & 0xff);
            out += static_cast<char>(bits >> 8 & 0xff);
            out += static_cast<char>(bits & 0xff);
            position = 0;
            bits = 0;
        }
    }
    // A single leftover character carries only six bits, fewer than one byte, so it cannot stand
    // for any data.
    if (position == 1) {
        throw std::runtime_error("Invalid base64-encoded string: one data character more than a multiple of 4");
    }
    if (position != 0) throw std::runtime_error("Incorrect padding");
    return out;
}

}  // namespace vantrel::base64
