/*
 * Lists one folder's entries as folders and files for the walks, leaving out "." and ".." and any
 * link whose target is a folder. A read error part-way through makes the whole folder count as
 * unlistable. last_component gives the text after the final slash.
 */
#include "books/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "support/txe.h"

namespace vantrel {

std::optional<FolderListing> list_folder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    FolderListing listing;
    // readdir returns null both at the end and on error, so errno is reset before each read; a
    // nonzero errno after the loop means an error.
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
        // A broken link, or a link to a file, goes into files.
        if (!(is_link && ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)))
            (is_folder ? listing.folders : listing.files).emplace_back(name);
        errno = 0;
    }
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return std::nullopt;
    return listing;
}

std::string last_component(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/a/b" gives "b", "b" gives "b", and "/a/" gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vantrel
