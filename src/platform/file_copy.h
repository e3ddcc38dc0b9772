#pragma once
// One file of the cache copy: its content and permission bits, the content
// moved by the kernel where it can.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel {

// Copies the file at src (a link is followed) to dst, replacing what dst
// holds; dst gets src's permission bits, not its times. Throws
// std::filesystem::filesystem_error naming both paths, also when dst is src
// itself.
void copy_file_contents(const std::string& src, const std::string& dst);

// A file named relative to an open folder (AT_FDCWD: to the working folder),
// and the path that a failure names.
struct FileAt {
    int dir;
    const std::string& name;
    const std::string& path;
};

// The same copy, each file found from its open folder rather than by its
// whole path. `regular`: the folder's listing already said that src is a
// regular file, so that it needs no look before it is opened. `as_created`:
// the permission bits that a file made in dst's folder gets exactly as asked
// (see permission_bits_as_created); a src whose bits lie within them needs no
// change of mode after it is made.
void copy_file_at(const FileAt& src, bool regular, const FileAt& dst, mode_t as_created);

// The permission bits that files made in the open folder `dir` get exactly as
// their maker asks: those the process's umask leaves, none when the folder
// has a default access list (it decides the bits) or the umask is unknown.
// `umask` is the process's, as process_umask gives it.
mode_t permission_bits_as_created(int dir, int umask);
// The process's umask, read without changing it; -1 when it is unknown.
int process_umask();

// Reads the next files of a copy into memory on a thread of its own, a few
// files ahead of the copy, so that the disk has them to fetch while the copy
// waits on the one before. Only a hint: the copy is the same without it.
class ReadAhead {
public:
    ReadAhead();
    ~ReadAhead();  // stops and waits for its thread
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The files of the open folder `dir`, in the order the copy takes them;
    // regular[i] as the folder's listing tells it (only those are read).
    void folder(int dir, const std::vector<std::string>& files, const std::vector<bool>& regular);
    // The copy has taken its next file.
    void taken();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vantrel
