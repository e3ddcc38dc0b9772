#pragma once
// The toolkit's modal folder and file choosers. UI thread only.

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::tk {

// The folder the user chose, or "" when the chooser was cancelled. Stands
// over `parent` ("." when empty).
std::string choose_directory(std::string_view parent = {});

// The file the user chose to open, or "" when the chooser was cancelled. It
// first lists the files ending in one of `extensions` (".png" and the like)
// under `type_name`, and offers every file as the other choice.
std::string choose_open_file(std::string_view type_name, const std::vector<std::string>& extensions,
                             std::string_view parent = {});

}  // namespace vantrel::tk
