#include "support/base64_assets_data.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "support/base64.h"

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

std::string pcre2_message(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "PCRE2 error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

class EntryPattern {
public:
    EntryPattern() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(entry_syntax.data()), entry_syntax.size(),
                                  PCRE2_ANCHORED, &error, &offset, nullptr));
        if (!code_) throw std::runtime_error("asset table pattern: " + pcre2_message(error));
        file_name_ = group("file_name");
        file_extension_ = group("file_extension");
        encoded_image_ = group("encoded_image");
    }

    std::optional<Entry> match(std::string_view line) const {
        const std::unique_ptr<pcre2_match_data, MatchDataFree> found(
            pcre2_match_data_create_from_pattern(code_.get(), nullptr));
        if (!found) throw std::bad_alloc();
        const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0,
                                   found.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
        if (rc < 0) throw std::runtime_error("asset table pattern: " + pcre2_message(rc));
        const PCRE2_SIZE* bounds = pcre2_get_ovector_pointer(found.get());
        const auto text = [&](int n) { return line.substr(bounds[2 * n], bounds[2 * n + 1] - bounds[2 * n]); };
        return Entry{text(file_name_), text(file_extension_), text(encoded_image_)};
    }

private:
    struct CodeFree {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };
    struct MatchDataFree {
        void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
    };

    int group(const char* name) const {
        const int number = pcre2_substring_number_from_name(code_.get(), reinterpret_cast<PCRE2_SPTR>(name));
        if (number < 0) throw std::runtime_error("asset table pattern: " + pcre2_message(number));
        return number;
    }

    std::unique_ptr<pcre2_code, CodeFree> code_;
    int file_name_ = 0;
    int file_extension_ = 0;
    int encoded_image_ = 0;
};

const EntryPattern& entry_pattern() {
    static const EntryPattern pattern;
    return pattern;
}

// Each line ends at a line break (LF, CR LF or CR); a last line without one still counts.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

void say(std::string_view line) {
    std::cout << line << '\n' << std::flush;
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
    const fs::path folder = "assets";
    fs::create_directories(folder);
    for (const std::string_view line : lines_of(table)) {
        say("[資源解碼器]解析格式中...");
        const std::optional<Entry> entry = entry_pattern().match(line);
        if (!entry) {
            say("無法解析該資訊格式！");
            continue;
        }
        const std::string name(entry->file_name);
        say("[資源解碼器] 資源 " + name + " 解析完成! 正在解碼base64...");
        const std::string bytes = base64::decode(entry->encoded_image);
        const std::string file = name + "." + std::string(entry->file_extension);
        write_file(folder / file, bytes);
        say(file + " 解壓完成!");
    }
    say("[資源解碼器]所有檔案已解碼並儲存至工具根目錄的assets檔案夾!");
}

}  // namespace vantrel::base64_assets_data
