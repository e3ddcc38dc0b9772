/*
 * Reads folders through POSIX directory streams. list_entries does the one walk that splits
 * entries into folders and files. list_folder opens and closes its own stream around it, while
 * OpenFolder owns a stream across calls. OpenFolder also gives the folder's descriptor and its
 * device-and-inode identity, as id_of does for a path. resolve_path_nocase finds a file whose last
 * component matches ignoring ASCII case.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/files.h"

namespace vantrel {

namespace {

// The listing of the open folder `dir`; with `regular`, also which files its
// entries say are regular files.
std::optional<FolderListing> list_entries(DIR* dir, std::vector<bool>* regular) {
    FolderListing listing;
    // readdir gives null both at the end and on failure, and only errno tells them apart. It is
    // cleared here and again after each entry, since fstatat may have set it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            errno = 0;
            continue;
        }
        // The entry's type as the folder gives it; only links and file systems
        // that give none cost a look at the entry itself.
        bool is_folder = entry->d_type == DT_DIR, is_link = entry->d_type == DT_LNK;
        struct stat st;
        if (entry->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            is_folder = S_ISDIR(st.st_mode);
            is_link = S_ISLNK(st.st_mode);
        }
        // A link whose target is a folder is left out of the listing entirely. A link to a file,
        // or one whose target cannot be examined, goes to files, as is_folder stays false for
        // links.
        if (!(is_link && ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))) {
            (is_folder ? listing.folders : listing.files).emplace_back(name);
            // One flag per entry of listing.files, in the same order, true only when the folder
            // itself reported DT_REG.
            if (regular && !is_folder) regular->push_back(entry->d_type == DT_REG);
        }
        errno = 0;
    }
    if (errno != 0) return std::nullopt;
    return listing;
}

}  // namespace

std::optional<FolderListing> list_folder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<FolderListing> listing = list_entries(dir, nullptr);
    ::closedir(dir);
    return listing;
}

std::optional<OpenFolder> OpenFolder::open(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::nullopt;
    return OpenFolder(dir);
}

// The moved-from object is left with no stream, so only one destructor closes it.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}

OpenFolder::~OpenFolder() {
    if (dir_) ::closedir(static_cast<DIR*>(dir_));
}

int OpenFolder::fd() const { return ::dirfd(static_cast<DIR*>(dir_)); }

FolderId OpenFolder::id() const {
    struct stat st {};
    // A default FolderId when fstat fails; otherwise device and inode, which identify the folder
    // however it was reached.
    if (::fstat(fd(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino};
}

std::optional<FolderListing> OpenFolder::list(std::vector<bool>& regular) {
    regular.clear();
    return list_entries(static_cast<DIR*>(dir_), &regular);
}

std::string last_component(const std::string& path) {
    const size_t slash = path.rfind('/');
    // No slash gives the whole path; a trailing slash gives an empty string, as "a/b/" gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FolderId id_of(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder carries its target's identity.
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino};
}

namespace {

bool iequal_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> resolve_path_nocase(const std::string& path) {
    // A path that exists comes back unchanged. Only the last component is matched ignoring case;
    // the folders above it must exist as written.
    if (file_exists(path)) return path;
    size_t slash = path.rfind('/');
    // For "a/b/C.txt" the folder is "a/b" and the name "C.txt"; for "/C.txt" the folder is "/";
    // with no slash it is ".".
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        if (iequal_ascii(entry->d_name, name)) {
            // With no slash, npos + 1 wraps to 0 and the prefix is empty. The first match in
            // readdir order wins.
            found = path.substr(0, slash + 1) + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace vantrel
