#pragma once
// Text taken apart into lines the way the configuration reader takes it: LF,
// CR LF or a lone CR ends a line; a last line without a line end still
// counts, and a line end at the very end starts no further, empty line.

#include <cstring>
#include <string_view>
#include <vector>

namespace vantrel {

struct TextLine {
    std::string_view text;  // without its line end
    std::string_view end;   // "\n", "\r\n", "\r", or empty for a last line without one
};

// f(TextLine) for each line in order.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
    const char* p = text.data();
    const size_t n = text.size();
    auto next = [&](char c, size_t from) {
        const void* hit = std::memchr(p + from, c, n - from);
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - p) : n;
    };
    if (n == 0) return;
    // The next CR and the next LF (n: none), each looked for again only once passed.
    size_t cr = next('\r', 0), lf = next('\n', 0);
    size_t start = 0;
    while (start < n) {
        if (cr < start) cr = next('\r', start);
        if (lf < start) lf = next('\n', start);
        const size_t at = cr < lf ? cr : lf;
        if (at == n) {
            f(TextLine{text.substr(start), {}});
            return;
        }
        const size_t length = p[at] == '\r' && at + 1 < n && p[at + 1] == '\n' ? 2 : 1;
        f(TextLine{text.substr(start, at - start), text.substr(at, length)});
        start = at + length;
    }
}

// The lines without their line ends.
inline std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for_each_line(text, [&](const TextLine& line) { lines.push_back(line.text); });
    return lines;
}

}  // namespace vantrel
