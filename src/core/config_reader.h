#pragma once
// Reading config.ini: its bytes in, the books, the background, the colours
// and the schedule lines out. Needs no application object.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/book_catalogue.h"
#include "core/config_text.h"
#include "core/text_list.h"

namespace vantrel {

// The reader's five results, in the order the application object takes them.
struct ConfigValues {
    TextList book_name_list;
    TextList book_executable_list;  // index-aligned with the names
    std::optional<std::string> background_path;
    std::optional<std::string> background_color;
    std::string tool_bar_color;
};

// The colours held when the read starts; a file without colour lines keeps them.
struct ConfigStart {
    std::optional<std::string> background_color;
    std::string tool_bar_color;
    bool operator==(const ConfigStart&) const = default;
};

// A load that ended well: the text it read, the colours it started from, and
// what it set from them besides the book lists.
struct LastConfigLoad {
    SharedText text;
    ConfigStart start;
    std::optional<std::string> background_path;
    std::optional<std::string> background_color;
    std::string tool_bar_color;
    std::vector<std::string> auto_open_lines;
};

struct ConfigRead {
    ConfigValues values;
    std::vector<std::string> auto_open_lines;  // whole lines, in file order
    // Parsed like the colours, but it feeds none of the results.
    std::optional<std::string> main_options_color;
};

// Parses the file's bytes. Throws ConfigEncodingError or ConfigFormatError.
// When given, `catalogue` receives every book once all lines have passed: a
// bad byte or a wrong count of ">" leaves it untouched, while a book value
// without exactly one "~" fails after the books before it were stored.
ConfigRead parse_config(std::string_view bytes, const ConfigStart& start, BooksDict* catalogue = nullptr);
// The same into `read`, whose earlier contents are replaced while the storage
// of its strings is reused. After a failure `read` holds nothing of use.
void parse_config(std::string_view bytes, const ConfigStart& start, BooksDict* catalogue, ConfigRead& read);
// The same from text that the book lists (and a first load's catalogue) may
// view instead of copying. From in_parts_from bytes on, runs of lines are
// read side by side on a few threads.
constexpr size_t kConfigInPartsFrom = size_t{1} << 20;
void parse_config(const SharedText& bytes, const ConfigStart& start, BooksDict* catalogue, ConfigRead& read,
                  size_t in_parts_from = kConfigInPartsFrom);

}  // namespace vantrel
