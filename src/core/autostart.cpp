#include "core/autostart.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/config_writers.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "support/utf8.h"
#include "tk/message_box.h"

namespace vantrel {

namespace autostart {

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

std::string entry_path() { return (config_home() / "autostart" / "Tessary.desktop").string(); }

std::string exec_value(std::string_view program) {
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
    quoted += "\" --background";
    return string_value(quoted);
}

std::string entry_text(std::string_view program, std::string_view folder) {
    // A desktop entry is UTF-8 text; a path that is not would not come back the same.
    if (!is_valid_utf8(program) || !is_valid_utf8(folder))
        throw std::invalid_argument("a path of the autostart entry is not UTF-8 text");
    // Path: a login start runs in the home folder, and the program takes its
    // working folder for root_dir.
    return "[Desktop Entry]\nType=Application\nName=Tessary\nExec=" + exec_value(program) +
           "\nPath=" + string_value(folder) + "\n";
}

}  // namespace autostart

void Tessary::add_tessary_to_background_program(const std::string& window) {
    const std::string program = (std::filesystem::path(globals::root_dir) / autostart::kProgramFile).string();
    const std::string text = autostart::entry_text(program, globals::root_dir);
    const std::filesystem::path entry = autostart::entry_path();
    std::filesystem::create_directories(entry.parent_path());
    replace_file_contents(entry.string(), text);
    tk::show_info("資訊", "加入開機啟動項成功!");
    focus_force(window);
}

}  // namespace vantrel
