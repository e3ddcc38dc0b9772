#pragma once
// The toolkit's modal folder and file choosers. UI thread only.

#include <string>
#include <string_view>

namespace vantrel::tk {

// A chosen path, both as text and as the file system spells it (in the
// system's character set, see locale_text::file_name_for_system). Both are
// empty when the chooser was cancelled.
struct ChosenPath {
    std::string text;    // UTF-8: for the configuration file and the windows
    std::string native;  // for every call into the file system
    bool empty() const { return native.empty(); }
};

// The folder the user chose. Stands over `parent` ("." when empty).
ChosenPath choose_directory(std::string_view parent = {});

// The file the user chose to open. It lists every file. Stands over `parent`
// ("." when empty).
ChosenPath choose_open_file(std::string_view parent = {});

}  // namespace vantrel::tk
