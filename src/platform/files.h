#pragma once
// Files as wholes: whether one is there, its whole content, its removal, and
// the replacement of its content so that a crash or a failed write at any
// moment leaves either the old bytes or the new ones, never a mix.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// What a symbolic link at the path counts as when asking whether it is there.
enum class LinkCounts {
    as_its_target,  // only when its final target exists
    as_itself,      // also when it dangles
};

// True when something (a file, a folder, anything) is at the path.
bool file_exists(const std::string& path, LinkCounts link = LinkCounts::as_its_target);

// What a write to the file at path (its target, for a link) or its
// replacement changes; compared, never read for its parts.
struct FileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
// Empty when nothing is at path or it cannot be asked.
std::optional<FileStamp> file_stamp(const std::string& path);

// The whole content of the regular file at path; anything else (a FIFO, a
// device, a folder) is refused at once, without waiting for a writer. Throws
// vantrel::FileNotFoundError when nothing is at path, std::system_error
// otherwise.
std::string read_file_bytes(const std::string& path);

// The whole content of the file at path as read_file_bytes() reads it, kept
// alive by `owner`. A file of parallel_from bytes or more is read by a few
// threads at once, each into its own part of a buffer that is not zeroed
// first: the copying and the kernel's clearing of the buffer's new pages are
// then shared out among them instead of done one page after another.
struct SharedBytes {
    std::shared_ptr<const void> owner;
    std::string_view bytes;
};
constexpr size_t kParallelReadFrom = size_t{1} << 20;
SharedBytes read_file_shared(const std::string& path, size_t parallel_from = kParallelReadFrom);

// True when the regular file at path holds exactly `bytes`. Read a piece at a
// time into a small buffer, by a few threads from parallel_from bytes on, so
// that nothing the size of the file is allocated. Refuses and throws as
// read_file_bytes().
bool file_holds(const std::string& path, std::string_view bytes, size_t parallel_from = kParallelReadFrom);

// Removes the file at path (a link itself, not its target). Throws
// vantrel::FileNotFoundError when nothing is at path, std::system_error otherwise.
void remove_file(const std::string& path);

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
