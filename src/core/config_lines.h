#pragma once
// The line kinds of config.ini: how every writer makes them, what their
// values may hold so that a line reads back as written, and how the reader
// takes a value apart. The reader's fast paths must agree with these.

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// --- book lines: Add>{name}~{path} ---

// The reader splits book lines at ">" and "~" and ends lines at CR and LF, so
// a name or path holding any of them, or bytes that are not valid UTF-8,
// would make every later read fail. It also drops every "{" and "}", and
// from paths every double quote: a name or path holding those would come
// back as another one. A picture path for a quoted-value line follows the
// path rule.
bool book_line_text_ok(std::string_view name, std::string_view path);

// "Add>{name}~{path}". Throws std::invalid_argument for text that
// book_line_text_ok refuses, so no caller can write such a line.
std::string book_line(std::string_view name, std::string_view path);

// A book name as the reader takes it from a line: every brace dropped.
std::string name_value(std::string_view text);
// A path or quoted value as the reader takes it: braces and double quotes dropped.
std::string path_value(std::string_view text);

// The book name of a stripped line that starts with "Add", as the reader
// takes it from a standard book line; nothing when the value does not split
// into name and path.
std::optional<std::string> book_name_of_line(std::string_view stripped);

// --- quoted-value lines: key{"value"} ---

std::string quoted_line(std::string_view key, std::string_view value);

// What a SetBackground> line cannot carry: the reader splits it at ">", ends
// it at a line break and drops braces and double quotes; the file is UTF-8.
bool picture_line_text_ok(std::string_view path);

// --- any line ---

// One line (no CR or LF) of valid UTF-8: what the reader can take at all.
bool line_text_ok(std::string_view line);

}  // namespace vantrel
