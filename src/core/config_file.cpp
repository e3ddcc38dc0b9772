#include "core/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/atomic_file.h"
#include "core/errors.h"

namespace vantrel {

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string read_file_bytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        std::string what = std::string(std::strerror(err)) + ": '" + path + "'";
        if (err == ENOENT) throw FileNotFoundError(what);
        throw std::system_error(err, std::generic_category(), "cannot open '" + path + "'");
    }
    struct stat st;
    size_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
    // One byte more than the size, so the end shows without growing.
    std::string bytes(size + 1, '\0');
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
        int err = errno;
        ::close(fd);
        throw std::system_error(err, std::generic_category(), "cannot read '" + path + "'");
    }
    bytes.resize(used);
    ::close(fd);
    return bytes;
}

std::string read_config_text(const std::string& path) {
    std::string bytes = read_file_bytes(path);
    check_utf8(bytes);
    return normalize_line_ends(bytes);
}

void write_config_text(const std::string& path, std::string_view text) {
    replace_file_contents(path, to_crlf(text));
}

}  // namespace vantrel
