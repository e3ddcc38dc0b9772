#pragma once
// What the walks of the disk search and the cache copy see of one folder, the
// identity of a folder, and names found whatever their case.

#include <cstdint>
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

// Which folder a path names (links followed): two paths of one folder have
// equal ids. An id of nothing equals no id, not even itself.
struct FolderId {
    bool known = false;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    bool operator==(const FolderId& other) const {
        return known && other.known && dev == other.dev && ino == other.ino;
    }
};
FolderId id_of(const std::string& path);

// A folder held open while the files it lists are opened relative to it, so
// that none costs a walk of its whole path.
class OpenFolder {
public:
    // nullopt when the folder cannot be opened (links followed).
    static std::optional<OpenFolder> open(const std::string& path);
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&&) = delete;
    ~OpenFolder();

    int fd() const;
    FolderId id() const;
    // The listing that list_folder gives; regular[i] tells whether the
    // folder's entry already says that files[i] is a regular file.
    std::optional<FolderListing> list(std::vector<bool>& regular);

private:
    explicit OpenFolder(void* dir) : dir_(dir) {}
    void* dir_;  // DIR*
};

// The path as given when it exists; otherwise the entry of its folder whose
// name matches without regard to (ASCII) case; nullopt when neither exists.
std::optional<std::string> resolve_path_nocase(const std::string& path);

}  // namespace vantrel
