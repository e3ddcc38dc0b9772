#include "platform/autostart_entry.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/files.h"
#include "support/utf8.h"

namespace vantrel::platform::autostart_entry {

namespace {

namespace fs = std::filesystem;

std::string home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    throw std::runtime_error("cannot find the home folder");
}

fs::path config_home() {
    // Relative values are to be ignored, as the base directory rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    return fs::path(home_dir()) / ".config";
}

// The escapes of a string value.
std::string string_value(std::string_view text) {
    std::string value;
    for (char c : text) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

}  // namespace

std::string path(std::string_view name) {
    return (config_home() / "autostart" / (std::string(name) + ".desktop")).string();
}

std::string exec_value(std::string_view program, std::string_view options) {
    // Two layers, undone by a launcher in the reverse order: the quoting of
    // the Exec key (one argument in double quotes, with ", `, $ and \ escaped
    // and % doubled, as a field code would otherwise take it), then the
    // escapes of a string value.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    if (!options.empty()) {
        quoted += ' ';
        quoted += options;
    }
    return string_value(quoted);
}

std::string text(std::string_view name, std::string_view program, std::string_view options,
                 std::string_view folder) {
    // A desktop entry is UTF-8 text; a path that is not would not come back the same.
    if (!is_valid_utf8(program) || !is_valid_utf8(folder))
        throw std::invalid_argument("a path of the autostart entry is not UTF-8 text");
    return "[Desktop Entry]\nType=Application\nName=" + string_value(name) + "\nExec=" +
           exec_value(program, options) + "\nPath=" + string_value(folder) + "\n";
}

void write(std::string_view name, std::string_view program, std::string_view options, std::string_view folder) {
    const std::string contents = text(name, program, options, folder);
    const fs::path entry = path(name);
    fs::create_directories(entry.parent_path());
    replace_file_contents(entry.string(), contents);
}

}  // namespace vantrel::platform::autostart_entry
