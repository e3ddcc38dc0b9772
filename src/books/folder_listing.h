#pragma once
// What the walks of the disk search and the cache copy see of one folder.

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct FolderListing {
    // In the order the file system lists them. A link to a folder is in
    // neither list: the walks do not follow such links.
    std::vector<std::string> folders, files;
};

// nullopt when the folder cannot be listed.
std::optional<FolderListing> list_folder(const std::string& folder);

// The text after the path's last "/": empty for "/" itself and for "".
std::string last_component(const std::string& path);

}  // namespace vantrel
