// The reader on arbitrary bytes: it either fails with one of its own errors
// or gives results that hold together. Line ends never change a result.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/config_reader.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

uint32_t fnv1a(std::string_view bytes) {
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
    return h;
}

bool holds_none_of(std::string_view text, std::string_view chars) { return text.find_first_of(chars) == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ConfigStart start{std::string("#ffffff"), "#ffb60a"};
    BooksDict books;
    ConfigRead read;
    std::string failure;
    try {
        read = parse_config(bytes, start, &books);
    } catch (const ConfigError& e) {
        failure = e.what();
        check(!failure.empty());
    }

    // Runs of lines read side by side on threads give what one read in order
    // gives. One input in 256, picked by its bytes: under the sanitizers,
    // starting the threads costs many times what the rest of a run does.
    if (fnv1a(bytes) % 256 == 0) {
        BooksDict books_in_parts;
        ConfigRead in_parts;
        try {
            parse_config(SharedText::of(std::string(bytes)), start, &books_in_parts, in_parts, 1);
            check(failure.empty());
        } catch (const ConfigError& e) {
            check(failure == e.what());
        }
        if (failure.empty()) {
            check(in_parts.values.book_name_list == read.values.book_name_list);
            check(in_parts.values.book_executable_list == read.values.book_executable_list);
            check(in_parts.values.background_path == read.values.background_path);
            check(in_parts.values.background_color == read.values.background_color);
            check(in_parts.values.tool_bar_color == read.values.tool_bar_color);
            check(in_parts.main_options_color == read.main_options_color);
            check(in_parts.auto_open_lines == read.auto_open_lines);
            check(books_in_parts.size() == books.size());
        }
    }
    if (!failure.empty()) return 0;
    const ConfigValues& v = read.values;
    check(v.book_name_list.size() == v.book_executable_list.size());
    check(books.size() <= v.book_name_list.size());
    for (size_t i = 0; i < v.book_name_list.size(); ++i) {
        check(holds_none_of(v.book_name_list[i], "{}>~\r\n"));
        check(holds_none_of(v.book_executable_list[i], "{}\">~\r\n"));
        const BookView* info = books.find(v.book_name_list[i]);
        check(info != nullptr);
    }
    for (const std::string& line : read.auto_open_lines) check(line.starts_with("AutoOpen") && holds_none_of(line, "\r\n"));
    if (v.background_path) check(holds_none_of(*v.background_path, "{}\">\r\n"));

    // The same text with CR LF line ends, as every rewrite leaves it, reads the same.
    ConfigRead again = parse_config(to_crlf(bytes), start);
    check(again.values.book_name_list == v.book_name_list);
    check(again.values.book_executable_list == v.book_executable_list);
    check(again.values.background_path == v.background_path);
    check(again.values.background_color == v.background_color);
    check(again.values.tool_bar_color == v.tool_bar_color);
    check(again.auto_open_lines == read.auto_open_lines);
    check(normalize_line_ends(to_crlf(bytes)) == normalize_line_ends(bytes));

    // Stripping takes only from the ends and is done in one go.
    std::string_view stripped = strip_white_space(bytes);
    check(bytes.find(stripped) != std::string_view::npos);
    check(strip_white_space(stripped) == stripped);
    return 0;
}
