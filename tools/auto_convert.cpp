// Build-time tool: turns the assets folder below the working directory into the
// asset table, one line per file: <name>_<extension> = "<base64 of its bytes>",
// written to build/data.txt.

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "support/base64.h"

namespace fs = std::filesystem;

namespace {

// The program's own pictures in the order the table lists them, so the table
// and the extraction's console lines are the same on every build machine.
constexpr std::array<std::string_view, 21> kTableOrder = {
    "about.ico",     "about.png",       "add_book.ico",    "add_book.png",      "beach_ball.png",
    "Tessary.ico",   "clock.ico",       "clock.png",       "download.ico",      "download.png",
    "download2.png", "half_life.ico",   "half_life.png",   "IMG_0228.JPG",      "open_book.ico",
    "open_book.png", "refresh.png",     "search_icon.ico", "search_icon.png",   "settings_icon.png",
    "transparent.png",
};

// The listed pictures first, in table order; any other file after them, by name.
void sort_files(std::vector<std::string>& files) {
    const auto rank = [](const std::string& name) {
        return static_cast<std::size_t>(std::find(kTableOrder.begin(), kTableOrder.end(), name) - kTableOrder.begin());
    };
    std::sort(files.begin(), files.end(), [&](const std::string& a, const std::string& b) {
        const std::size_t ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a < b;
    });
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw fs::filesystem_error("cannot read", path, std::error_code(errno, std::generic_category()));
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
    return bytes;
}

// "assets\sub\name.ext" -> "name_ext": the extension starts at the last dot of
// the final component, and the entry keeps no folders.
std::string entry_name(const std::string& joined) {
    const std::size_t separator = joined.find_last_of("\\/");
    const std::size_t dot = joined.rfind('.');
    std::string root = joined;
    std::string extension;
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
        root = joined.substr(0, dot);
        extension = joined.substr(dot);
    }
    if (const std::size_t cut = root.rfind('\\'); cut != std::string::npos) root.erase(0, cut + 1);
    std::erase(extension, '.');
    return root + "_" + extension;
}

// Top-down: a folder's files (see sort_files), then each of its sub-folders
// by name. A folder that cannot be listed (a missing assets folder
// among them) adds nothing; links to folders are not followed.
void walk(const fs::path& folder, const std::string& shown, std::vector<std::string>& lines) {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const std::string name = it->path().filename().string();
        (it->is_directory(ignored) ? folders : files).push_back(name);
    }
    if (error) return;
    sort_files(files);
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : files) {
        const std::string joined = shown + "\\" + name;
        lines.push_back(entry_name(joined) + " = \"" + vantrel::base64::encode(read_bytes(folder / name)) + "\"");
    }
    for (const std::string& name : folders) {
        std::error_code ignored;
        if (!fs::is_symlink(folder / name, ignored)) walk(folder / name, shown + "\\" + name, lines);
    }
}

void auto_convert() {
    std::vector<std::string> lines;
    walk("assets", "assets", lines);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    fs::create_directories("build");
    const fs::path target = "build/data.txt";
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw fs::filesystem_error("cannot write", target, std::make_error_code(std::errc::io_error));
    std::cout << "[資源轉換器]所有資源已轉換成base64資料。\n";
}

}  // namespace

int main() {
    try {
        auto_convert();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "auto_convert: " << e.what() << '\n';
        return 1;
    }
}
