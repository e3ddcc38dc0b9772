#pragma once
// config.ini on disk: read whole, replaced whole.

#include <string>
#include <string_view>

#include "core/config_text.h"

namespace vantrel {

// True when something exists at the path (a link counts only when its target does).
bool file_exists(const std::string& path);

// The whole file. FileNotFoundError when it is missing, std::system_error otherwise.
std::string read_file_bytes(const std::string& path);

// Reads the file for a rewrite: checked as UTF-8, every line end one LF.
std::string read_config_text(const std::string& path);
// Writes `text` with CR LF line ends, replacing the file in one step.
void write_config_text(const std::string& path, std::string_view text);

}  // namespace vantrel
