#pragma once
// Replacing a file's content so that a crash or a failed write at any moment
// leaves either the old bytes or the new ones, never a mix.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// Writes `bytes` to a temporary file in the folder of the file that `path`
// names (the final target when `path` is a symbolic link, so the link stays),
// syncs it, gives it the old file's permission bits and renames it over the
// target, then syncs the folder. On failure the target is untouched, the
// temporary is removed and std::system_error is thrown.
void replace_file_contents(const std::string& path, std::string_view bytes);

// The file a path finally names once every symbolic link is followed; the
// path itself when it is not a link. Works for a dangling link too.
std::string resolve_symlinks(const std::string& path);

namespace atomic_file_seam {
// Every write of replace_file_contents goes through here; tests make it fail.
using WriteFn = std::function<ssize_t(int fd, const void* buf, size_t count)>;
void set_write(WriteFn fn);  // an empty function restores ::write
}  // namespace atomic_file_seam

}  // namespace vantrel
