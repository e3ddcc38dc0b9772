/*
 * Reads and rewrites config.ini as a whole. Reading checks UTF-8 and turns every line end into one
 * LF; writing turns them into CR LF and replaces the file through replace_file_contents. Each edit
 * therefore reads the whole text, changes it and writes it back.
 */
#include "core/config_file.h"

#include <stdexcept>

#include "core/config_lines.h"
#include "platform/files.h"
#include "core/errors.h"
#include "support/text_lines.h"

namespace vantrel {

std::string read_config_text(const std::string& path) {
    std::string bytes = read_file_bytes(path);
    check_utf8(bytes);
    return normalize_line_ends(bytes);
}

void write_config_text(const std::string& path, std::string_view text) {
    replace_file_contents(path, to_crlf(text));
}

void append_config_lines(const std::string& path, const std::vector<std::string>& lines) {
    // Every line is checked before the file is read, so one bad line leaves the file unread and
    // unwritten.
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
        // The index counts every line of the file from zero, kept or removed alike.
        ++index;
    });
    write_config_text(path, kept);
}

}  // namespace vantrel
