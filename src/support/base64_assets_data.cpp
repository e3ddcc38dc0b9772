/*
 * Restores files from a text table. Each line is matched against one pattern, compiled on first
 * use; the base64 content is decoded and the bytes are written under the assets folder as
 * name.extension. A console line goes out before and after each step. A line that does not match
 * is reported and skipped, while a decode or write failure throws out of the loop.
 */
#include "support/base64_assets_data.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "support/base64.h"
#include "support/console.h"
#include "support/regex.h"
#include "support/text_lines.h"

namespace vantrel::base64_assets_data {
namespace {

namespace fs = std::filesystem;

// Anchored at the start only; the name is greedy, so it ends at the last
// underscore before the extension, and the content ends at the first quote.
constexpr std::string_view entry_syntax =
    R"re((?P<file_name>[a-zA-Z0-9_]+)_(?P<file_extension>[a-zA-Z0-9]+) = "(?P<encoded_image>.*?)")re";

struct Entry {
    std::string_view file_name;
    std::string_view file_extension;
    std::string_view encoded_image;
};

[[noreturn]] void pattern_failed(const RegexError& e) {
    throw std::runtime_error(std::string("asset table pattern: ") + e.what());
}

class EntryPattern {
public:
    // The group numbers are looked up once here, so match() indexes the groups without searching
    // by name.
    EntryPattern() try : regex_(entry_syntax, Regex::kAnchored),
                         file_name_(regex_.group_number("file_name")),
                         file_extension_(regex_.group_number("file_extension")),
                         encoded_image_(regex_.group_number("encoded_image")) {
    } catch (const RegexError& e) {
        pattern_failed(e);
    }

    std::optional<Entry> match(std::string_view line) const {
        std::optional<Regex::Match> found;
        try {
            found = regex_.find(line);
        } catch (const RegexError& e) {
            pattern_failed(e);
        }
        if (!found) return std::nullopt;
        // The views point into line, so an Entry is only usable while the table text it came from
        // lives.
        return Entry{found->groups[file_name_], found->groups[file_extension_], found->groups[encoded_image_]};
    }

private:
    Regex regex_;
    int file_name_;
    int file_extension_;
    int encoded_image_;
};

const EntryPattern& entry_pattern() {
    // Built on the first call; the language runs a static local's initialisation once, even with
    // several threads.
    static const EntryPattern pattern;
    return pattern;
}

// Created, or replaced whole: a symbolic link in its place is replaced, never
// followed, so nothing outside the folder is written.
void write_file(const fs::path& path, std::string_view bytes) {
    try {
        replace_file_contents(path.string(), bytes, LinkAtPath::replace);
    } catch (const std::system_error& e) {
        throw fs::filesystem_error("cannot write asset", path, e.code());
    }
}

}  // namespace

void auto_extract() {
    auto_extract(data);
}

void auto_extract(std::string_view table) {
    // Relative, so it resolves against the working directory; create_directories does nothing when
    // the folder already exists.
    const fs::path folder = "assets";
    fs::create_directories(folder);
    for (const std::string_view line : lines_of(table)) {
        console::say("[資源解碼器]解析格式中...");
        const std::optional<Entry> entry = entry_pattern().match(line);
        if (!entry) {
            console::say("無法解析該資訊格式！");
            continue;
        }
        const std::string name(entry->file_name);
        console::say("[資源解碼器] 資源 " + name + " 解析完成! 正在解碼base64...");
        const std::string bytes = base64::decode(entry->encoded_image);
        // For the line logo_big_png = "...", the greedy name takes logo_big and the extension png,
        // so the file is logo_big.png; a later entry with the same name replaces that file.
        const std::string file = name + "." + std::string(entry->file_extension);
        write_file(folder / file, bytes);
        console::say(file + " 解壓完成!");
    }
    console::say("[資源解碼器]所有檔案已解碼並儲存至工具根目錄的assets檔案夾!");
}

}  // namespace vantrel::base64_assets_data
