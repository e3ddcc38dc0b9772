#include "platform/files.h"
#include "platform/memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#include "core/errors.h"
#include "platform/fd.h"
#include "platform/in_parts.h"

namespace vantrel {

namespace {

atomic_file_seam::WriteFn& write_fn() {
    static atomic_file_seam::WriteFn fn;
    return fn;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void fail(int err, const std::string& what, const std::string& path) {
    throw std::system_error(err, std::generic_category(), what + " '" + path + "'");
}

// The leading dot and the suffix keep a temporary apart from the file
// itself, which is only ever read by name.
std::string temporary_prefix(const std::string& name) { return "." + name + ".tmp-"; }

std::string unique_temporary_path(const std::string& folder, const std::string& name) {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    return folder + "/" + temporary_prefix(name) + std::to_string(::getpid()) + "-" + std::to_string(salt) + "-" +
           std::to_string(counter++);
}

// A writer holds an exclusive lock on its temporary from its creation to
// the rename, so an unlocked one belongs to a writer that was killed.
void remove_stale_temporaries(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = temporary_prefix(name);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entry_name = entry->d_name;
        if (!entry_name.starts_with(prefix)) continue;
        platform::Fd fd(::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid()) continue;
        struct stat st;
        if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// The file being written: unnamed (O_TMPFILE) when the file system allows,
// else a unique name beside the target.
struct Temporary {
    platform::Fd fd;
    std::string path;  // empty while it has no name
};

Temporary open_temporary(const std::string& folder, const std::string& name) {
    Temporary temp;
    temp.fd.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (temp.fd.valid()) {
        if (::flock(temp.fd.get(), LOCK_EX) != 0) {
            int err = errno;
            temp.fd.reset();
            fail(err, "cannot lock temporary file in", folder);
        }
        return temp;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp.path = unique_temporary_path(folder, name);
        temp.fd.reset(::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (temp.fd.valid()) {
            if (::flock(temp.fd.get(), LOCK_EX) != 0) {
                int err = errno;
                temp.fd.reset();
                ::unlink(temp.path.c_str());
                fail(err, "cannot lock temporary file", temp.path);
            }
            return temp;
        }
        if (errno != EEXIST) fail(errno, "cannot create temporary file", temp.path);
    }
    fail(EEXIST, "cannot create temporary file", temp.path);
}

// Gives the complete, unnamed temporary a name beside the target.
void name_temporary(Temporary& temp, const std::string& folder, const std::string& name) {
    const std::string proc_path = "/proc/self/fd/" + std::to_string(temp.fd.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = unique_temporary_path(folder, name);
        int done = ::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc; this form needs a privilege, but may be granted.
        if (done != 0 && errno == ENOENT) done = ::linkat(temp.fd.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
        if (done == 0) {
            temp.path = std::move(path);
            return;
        }
        if (errno != EEXIST) fail(errno, "cannot link temporary file", path);
    }
    fail(EEXIST, "cannot link temporary file in", folder);
}

void write_all(int fd, std::string_view bytes, const std::string& shown) {
    const atomic_file_seam::WriteFn& seam = write_fn();
    while (!bytes.empty()) {
        ssize_t n = seam ? seam(fd, bytes.data(), bytes.size()) : ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot write", shown);
        }
        if (n == 0) fail(EIO, "cannot write", shown);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void sync_folder(const std::string& folder) {
    platform::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) fail(errno, "cannot open folder", folder);
    // Some file systems cannot sync a folder (EINVAL); the rename itself has happened.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) {
        int err = errno;
        fail(err, "cannot sync folder", folder);
    }
}

// "No such file or directory: 'path'", as a missing file is reported everywhere.
std::string missing(int err, const std::string& path) { return std::string(std::strerror(err)) + ": '" + path + "'"; }

}  // namespace

bool file_exists(const std::string& path, LinkCounts link) {
    struct stat st;
    return (link == LinkCounts::as_itself ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) == 0;
}

std::optional<FileStamp> file_stamp(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    auto ns = [](const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
    return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

namespace {

// The file at path opened for reading, once it is known to be a regular file:
// opening a FIFO for reading would wait for a writer, so nothing else is read.
platform::Fd open_regular_file(const std::string& path, size_t& size) {
    platform::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        int err = errno;
        if (err == ENOENT) throw FileNotFoundError(missing(err, path));
        throw std::system_error(err, std::generic_category(), "cannot open '" + path + "'");
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        int err = errno;
        throw std::system_error(err, std::generic_category(), "cannot read '" + path + "'");
    }
    if (!S_ISREG(st.st_mode)) {
        throw std::system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category(),
                                "cannot read '" + path + "', not a regular file");
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    size = static_cast<size_t>(st.st_size);
    return fd;
}

[[noreturn]] void read_failed(int err, const std::string& path) {
    throw std::system_error(err, std::generic_category(), "cannot read '" + path + "'");
}

// Everything from the file's current offset to its end; `size` is what its
// size was, a guess the read does not rely on.
std::string read_to_end(int fd, size_t size, const std::string& path) {
    // One byte more than the size, so the end shows without growing.
    std::string bytes;
    bytes.reserve(size + 1);
    platform::prefer_huge_pages(bytes.data(), size + 1);
    bytes.resize(size + 1);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n > 0) {
            used += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        read_failed(errno, path);
    }
    bytes.resize(used);
    return bytes;
}

// Fills [at, at + length) of the file into `into`. False when the file ends
// first; errno set when a read fails.
bool read_part(int fd, char* into, size_t at, size_t length, int& error) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, into + done, length - done, static_cast<off_t>(at + done));
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            return false;
        } else if (errno != EINTR) {
            error = errno;
            return false;
        }
    }
    return true;
}

// Whether [at, at + expected.size()) of the file holds `expected`, read a
// piece at a time into a small buffer. False as soon as a piece differs, the
// file ends first or `stop` is set; errno set when a read fails.
bool part_holds(int fd, std::string_view expected, size_t at, const std::atomic<bool>& stop, int& error) {
    char piece[64 * 1024];
    for (size_t done = 0; done < expected.size();) {
        const size_t length = std::min(sizeof piece, expected.size() - done);
        if (stop.load(std::memory_order_relaxed) || !read_part(fd, piece, at + done, length, error) ||
            std::memcmp(piece, expected.data() + done, length) != 0)
            return false;
        done += length;
    }
    return true;
}

// Throws the first error a part's read met.
void fail_on_first_error(const std::vector<int>& errors, const std::string& path) {
    for (int err : errors)
        if (err) read_failed(err, path);
}

// Whether the file has nothing after its first `size` bytes: it did not grow
// while being read.
bool ends_at(int fd, size_t size, const std::string& path) {
    char more;
    int error = 0;
    if (read_part(fd, &more, size, 1, error)) return false;
    if (error) read_failed(error, path);
    return true;
}

}  // namespace

std::string read_file_bytes(const std::string& path) {
    size_t size = 0;
    platform::Fd fd = open_regular_file(path, size);
    return read_to_end(fd.get(), size, path);
}

SharedBytes read_file_shared(const std::string& path, size_t parallel_from) {
    size_t size = 0;
    platform::Fd fd = open_regular_file(path, size);
    auto whole = [&] {
        auto text = std::make_shared<const std::string>(read_to_end(fd.get(), size, path));
        return SharedBytes{text, *text};
    };
    if (size < std::max<size_t>(parallel_from, 1)) return whole();

    char* memory = static_cast<char*>(std::malloc(size));
    if (!memory) throw std::bad_alloc();
    std::shared_ptr<char> owner(memory, std::free);
    platform::prefer_huge_pages(memory, size);
    // Parts that begin on a huge page's boundary, so that no two threads
    // fault in the same one.
    const uintptr_t align = std::clamp<size_t>(parallel_from / 4, 1, size_t{2} << 20);
    const size_t threads = platform::part_count();
    const uintptr_t base = reinterpret_cast<uintptr_t>(memory);
    std::vector<size_t> starts{0};
    for (size_t i = 1; i < threads; ++i) {
        const size_t at = ((base + i * (size / threads) + align - 1) / align * align) - base;
        if (at > starts.back() && at < size) starts.push_back(at);
    }
    starts.push_back(size);
    const size_t parts = starts.size() - 1;
    std::vector<char> complete(parts, 0);
    std::vector<int> errors(parts, 0);
    platform::in_parts(parts, [&](size_t i) {
        complete[i] = read_part(fd.get(), memory + starts[i], starts[i], starts[i + 1] - starts[i], errors[i]);
    });
    fail_on_first_error(errors, path);
    // A file that changed size meanwhile is read again in one piece (the
    // parts' reads left the offset at its start).
    const bool all = std::all_of(complete.begin(), complete.end(), [](char c) { return c; });
    if (!all || !ends_at(fd.get(), size, path)) return whole();
    return SharedBytes{std::move(owner), std::string_view(memory, size)};
}

bool file_holds(const std::string& path, std::string_view bytes, size_t parallel_from) {
    size_t size = 0;
    platform::Fd fd = open_regular_file(path, size);
    if (size != bytes.size()) return false;
    const size_t parts = size < std::max<size_t>(parallel_from, 1) ? 1 : platform::part_count();
    std::vector<int> errors(parts, 0);
    std::atomic<bool> differs{false};
    platform::in_parts(parts, [&](size_t i) {
        const auto [from, to] = platform::part_range(size, parts, i);
        if (!part_holds(fd.get(), bytes.substr(from, to - from), from, differs, errors[i])) differs = true;
    });
    fail_on_first_error(errors, path);
    return !differs && ends_at(fd.get(), size, path);
}

void remove_file(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return;
    int err = errno;
    if (err == ENOENT) throw FileNotFoundError(missing(err, path));
    throw std::system_error(err, std::generic_category(), "cannot delete '" + path + "'");
}

void atomic_file_seam::set_write(WriteFn fn) { write_fn() = std::move(fn); }

std::string resolve_symlinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
        for (;;) {
            ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
            if (n < 0) fail(errno, "cannot read link", current);
            if (static_cast<size_t>(n) < target.size()) {
                target.resize(static_cast<size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        current = target.starts_with('/') ? target : folder_of(current) + "/" + target;
    }
    fail(ELOOP, "cannot resolve", path);
}

void replace_file_contents(const std::string& path, std::string_view bytes, LinkAtPath link) {
    const std::string target = link == LinkAtPath::follow ? resolve_symlinks(path) : path;
    const std::string folder = folder_of(target);
    const std::string name = name_of(target);
    remove_stale_temporaries(folder, name);
    Temporary temp = open_temporary(folder, name);
    const std::string shown = temp.path.empty() ? "temporary file in '" + folder + "' for " + name : temp.path;
    try {
        struct stat st;
        // A link being replaced lends the new file none of its bits.
        const int found = link == LinkAtPath::follow ? ::stat(target.c_str(), &st) : ::lstat(target.c_str(), &st);
        if (found == 0 && !S_ISLNK(st.st_mode)) {
            // A file the user may not write stays unwritable, as with an in-place write.
            if (::access(target.c_str(), W_OK) != 0) fail(errno, "cannot write", target);
            if (::fchmod(temp.fd.get(), st.st_mode & 07777) != 0) fail(errno, "cannot set permissions of", shown);
        }
        write_all(temp.fd.get(), bytes, shown);
        if (::fsync(temp.fd.get()) != 0) fail(errno, "cannot sync", shown);
        if (temp.path.empty()) name_temporary(temp, folder, name);
        if (::rename(temp.path.c_str(), target.c_str()) != 0) fail(errno, "cannot replace", target);
        temp.path.clear();
        // The data reached the disk with the sync; closing only lets the lock go.
        temp.fd.reset();
    } catch (...) {
        if (!temp.path.empty()) ::unlink(temp.path.c_str());
        throw;
    }
    sync_folder(folder);
}

}  // namespace vantrel
