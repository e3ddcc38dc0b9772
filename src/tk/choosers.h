#pragma once
// The toolkit's modal folder chooser. UI thread only.

#include <string>
#include <string_view>

namespace vantrel::tk {

// The folder the user chose, or "" when the chooser was cancelled. Stands
// over `parent` ("." when empty).
std::string choose_directory(std::string_view parent = {});

}  // namespace vantrel::tk
