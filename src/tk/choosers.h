#pragma once
// The toolkit's modal folder and file choosers. UI thread only.

#include <string>
#include <string_view>

namespace vantrel::tk {

// The folder the user chose, or "" when the chooser was cancelled. Stands
// over `parent` ("." when empty).
std::string choose_directory(std::string_view parent = {});

// The file the user chose to open, or "" when the chooser was cancelled. It
// lists every file. Stands over `parent` ("." when empty).
std::string choose_open_file(std::string_view parent = {});

}  // namespace vantrel::tk
