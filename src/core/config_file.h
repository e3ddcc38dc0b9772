#pragma once
// config.ini on disk: read whole, replaced whole.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config_text.h"

namespace vantrel {

// Reads the file for a rewrite: checked as UTF-8, every line end one LF.
std::string read_config_text(const std::string& path);
// Writes `text` with CR LF line ends, replacing the file in one step.
void write_config_text(const std::string& path, std::string_view text);

// The one append of lines: after the file's text, a line break and each line,
// in one rewrite. Throws std::invalid_argument, writing nothing, for a line
// that line_text_ok refuses (the reader could not take it).
void append_config_lines(const std::string& path, const std::vector<std::string>& lines);

// The one removal of lines: rewrites the file without every line that
// `doomed` picks. Each line is given with its line end (one LF; the last
// line may have none); `removed` hears of each removed line and its index,
// in order, before the rewrite.
void remove_config_lines_if(const std::string& path, const std::function<bool(std::string_view line)>& doomed,
                            const std::function<void(std::string_view line, size_t index)>& removed);

}  // namespace vantrel
