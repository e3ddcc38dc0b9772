#pragma once
// Starting libvips, and which of its loaders a file goes to. The loaders of
// the rarer formats come as modules that may be loaded later.

#include <string>
#include <string_view>

namespace vantrel::imaging::detail {

// libvips started, with at least the common formats. Throws ImageError when it cannot start.
void ensure_started();

// Every loader there is, the modules' included.
void ensure_all_formats();

// A loader of the common formats, which none of the modules outranks.
bool is_common_loader(std::string_view nickname);

// Loaders of numeric tables, not pictures: a .csv file would "open" as a tiny grey image.
bool is_table_loader(std::string_view nickname);

// The nickname of the loader type vips_foreign_find_load() named ("jpegload_source"), or "".
std::string nickname_of_loader(const char* type_name);

}  // namespace vantrel::imaging::detail
