#pragma once
// Replacing a file's content so that a crash or a failed write at any moment
// leaves either the old bytes or the new ones, never a mix.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// What a symbolic link at the path gets.
enum class LinkAtPath {
    follow,   // its final target is rewritten and the link stays
    replace,  // the link itself gives way to the new file; its target is untouched
};

// Writes `bytes` to a temporary file in the folder of the file that `path`
// names (see LinkAtPath), syncs it, gives it the old file's permission bits
// and renames it over the target, then syncs the folder. The temporary has
// no name until it is complete, where the file system allows; temporaries of
// this name that killed writers left are removed first. On failure the
// target is untouched, no temporary stays and std::system_error is thrown.
void replace_file_contents(const std::string& path, std::string_view bytes,
                           LinkAtPath link = LinkAtPath::follow);

// The file a path finally names once every symbolic link is followed; the
// path itself when it is not a link. Works for a dangling link too.
std::string resolve_symlinks(const std::string& path);

namespace atomic_file_seam {
// Every write of replace_file_contents goes through here; tests make it fail.
using WriteFn = std::function<ssize_t(int fd, const void* buf, size_t count)>;
void set_write(WriteFn fn);  // an empty function restores ::write
}  // namespace atomic_file_seam

}  // namespace vantrel
