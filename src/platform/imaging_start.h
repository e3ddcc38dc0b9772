#pragma once
// Starting libvips, and which of its loaders a file goes to; part of the
// imaging module. The loaders of the rarer formats come as modules of
// libvips that may be loaded later.

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::imaging::detail {

// libvips started, with the common formats; the modules' loaders wait for the first
// use that may need them, unless the user's own VIPSHOME names where libvips
// lives. Throws ImageError when it cannot start.
void ensure_started();

// Every loader there is, the modules' included.
void ensure_all_formats();

// A loader of the common formats, which none of the modules outranks.
bool is_common_loader(std::string_view nickname);

// Loaders of numeric tables, not pictures: a .csv file would "open" as a tiny grey image.
bool is_table_loader(std::string_view nickname);

// Every readable extension, lower case with the dot, without repeats.
std::vector<std::string> readable_extensions();

// The nickname of the loader type vips_foreign_find_load() named ("jpegload_source"), or "".
std::string nickname_of_loader(const char* type_name);

}  // namespace vantrel::imaging::detail
