#include "core/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "core/atomic_file.h"
#include "core/config_lines.h"
#include "core/errors.h"
#include "support/text_lines.h"

namespace vantrel {

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string read_file_bytes(const std::string& path) {
    // Opening a FIFO for reading would wait for a writer; nothing but a
    // regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        std::string what = std::string(std::strerror(err)) + ": '" + path + "'";
        if (err == ENOENT) throw FileNotFoundError(what);
        throw std::system_error(err, std::generic_category(), "cannot open '" + path + "'");
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        throw std::system_error(err, std::generic_category(), "cannot read '" + path + "'");
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category(),
                                "cannot read '" + path + "', not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size_t size = static_cast<size_t>(st.st_size);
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

void append_config_lines(const std::string& path, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (!line_text_ok(line)) throw std::invalid_argument("a configuration line must be one line of UTF-8");
    std::string text = read_config_text(path);
    for (const std::string& line : lines) {
        text += '\n';
        text += line;
    }
    write_config_text(path, text);
}

void remove_config_lines_if(const std::string& path, const std::function<bool(std::string_view line)>& doomed,
                            const std::function<void(std::string_view line, size_t index)>& removed) {
    const std::string text = read_config_text(path);
    std::string kept;
    kept.reserve(text.size());
    size_t index = 0;
    // Each line is handed on with its line end, and kept with it.
    for_each_line(text, [&](const TextLine& l) {
        const std::string_view line(l.text.data(), l.text.size() + l.end.size());
        if (doomed(line)) {
            if (removed) removed(line, index);
        } else {
            kept += line;
        }
        ++index;
    });
    write_config_text(path, kept);
}

}  // namespace vantrel
