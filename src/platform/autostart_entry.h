#pragma once
// A program started at login: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<name>.desktop, that a desktop's launcher runs
// in a folder of our choice.

#include <string>
#include <string_view>

namespace vantrel::platform::autostart_entry {

// The entry's file; ~/.config stands for $XDG_CONFIG_HOME when the variable
// is unset, empty or not an absolute path.
std::string path(std::string_view name);

// The entry's Exec value as it stands in the file: the program quoted and
// escaped so that a launcher passes it on as one exact argument, whatever
// characters it holds, then `options`, plain words that need no quoting.
std::string exec_value(std::string_view program, std::string_view options);

// The whole entry: `program` with `options`, started in `folder`. Throws
// std::invalid_argument when a path is not UTF-8 text.
std::string text(std::string_view name, std::string_view program, std::string_view options,
                 std::string_view folder);

// Writes the entry, making its folder, in one crash-safe replacement.
void write(std::string_view name, std::string_view program, std::string_view options, std::string_view folder);

}  // namespace vantrel::platform::autostart_entry
