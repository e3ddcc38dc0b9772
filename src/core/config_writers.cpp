// The application object's writers of config.ini. Each reads the whole file
// and replaces it whole (see platform/files.h), with CR LF line ends.

#include "core/config_writers.h"

#include <iostream>

#include <stdexcept>
#include <system_error>

#include "core/config_file.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "platform/files.h"
#include "support/console.h"
#include "tk/interp.h"
#include "tk/message_box.h"
#include "tk/ui_thread.h"

namespace vantrel {

namespace globals {
// The template create_config writes. Its lines already end in CR LF, every line is a '#' comment,
// and it lists the Add, SetBackground, SetBackgroundColor, SetToolBar, SetMainOptionsColor and
// OpenBook#SetPrepareTime forms for the user to uncomment.
const std::string_view data =
    "###Vantrel專用設定檔###\r\n"
    "# 此設定檔可用來新增電子書至App內的列表\r\n"
    "# '#' 是註釋(要應用設定檔的某一行請把'#' 刪除\r\n"
    "\r\n"
    "### 使用方法 ###\r\n"
    "# Add>{電子書名稱}~{可執行檔路徑}\r\n"
    "# 新增完記得把 '#' 刪掉\r\n"
    "# > 設定主介面背景 <\r\n"
    "# SetBackground>{背景路徑}\r\n"
    "# > 設定主介面背景顏色 <\r\n"
    "# SetBackgroundColor>{HTML顏色}\r\n"
    "# > 設定主介面按鍵列顏色 <\r\n"
    "# SetToolBar>{HTML顏色}\r\n"
    "# > 設定主介面選項顏色(僅在使用自訂背景時可用) <\r\n"
    "# SetMainOptionsColor>{HTML顏色}\r\n"
    "# > 修改OpenBook預備時間 <\r\n"
    "# OpenBook#SetPrepareTime>{float:秒數(可以是小數)}\r\n"
    "# ======================================\r\n";
}  // namespace globals

bool accept_book_line(std::string_view name, std::string_view path) {
    // Text that book_line_text_ok accepts passes silently; only a refusal shows the shared warning
    // box.
    if (book_line_text_ok(name, path)) return true;
    tk::show_warning(kBookLineRefusedTitle, kBookLineRefusedText);
    return false;
}

void focus_force(const std::string& window) { tk::UiThread::interp()("focus", "-force", window); }

void Tessary::write_new_line_to_config(const std::string& new_data) {
    append_config_lines(globals::config, {new_data});
}

void Tessary::delete_match_startswith_value_in_config(const std::string& startswith_string) {
    // Leading white space is stripped before the prefix test, so "  Add>x" is removed when the
    // prefix is "Add>".
    remove_config_lines_if(
        globals::config, [&](std::string_view line) { return strip_white_space(line).starts_with(startswith_string); },
        // The line keeps its own line end, so a blank line follows each.
        [](std::string_view line, size_t) { console::say("[info]刪除: " + std::string(line)); });
}

void Tessary::create_config() {
    // An existing file is left untouched; only a missing one gets the template.
    if (file_exists(globals::config)) return;
    replace_file_contents(globals::config, globals::data);
}

void Tessary::clean_config(const std::string& window) {
    // A failure in either the removal or the rewrite ends up in the error box with its message,
    // not in the caller.
    try {
        remove_file(globals::config);
        create_config();
        tk::show_info("資訊", "清理設定檔成功!");
    } catch (const std::exception& e) {
        tk::show_error("錯誤", std::string("清理設定檔失敗! ") + e.what());
    }
    // Focus returns to the window whether cleaning succeeded or failed.
    focus_force(window);
}

namespace {

// Empty and uncarriable text gets its warning box and focus back to the window.
bool accept_book(const std::string& window, const std::string& name, const std::string& path) {
    // Empty fields get their own message before the character check runs.
    if (name.empty() || path.empty()) {
        tk::show_warning("警告", "電子書名稱和路徑不能留空!");
        focus_force(window);
        return false;
    }
    if (!accept_book_line(name, path)) {
        focus_force(window);
        return false;
    }
    return true;
}

}  // namespace

void Tessary::add_book_to_config(const std::string& window, const std::string& book_name,
                                 const std::string& book_path, bool normal_name, bool no_message) {
    std::string name = book_name, path = book_path;
    // Here book_name and book_path are Tk text widget paths; "1.0" to "end-1c" reads the whole
    // content without the newline Tk keeps after it.
    if (!normal_name) {
        tk::Interp& tcl = tk::UiThread::interp();
        name = tcl(book_name, "get", "1.0", "end-1c").str();
        path = tcl(book_path, "get", "1.0", "end-1c").str();
    }
    if (!accept_book(window, name, path)) return;
    // A new file starts from the template, so the appended line follows the instructions.
    if (!file_exists(globals::config)) create_config();
    append_config_lines(globals::config, {book_line(name, path)});
    console::say("[info]新增 " + name + " 到配置檔案");
    // no_message also skips focusing and the refresh, not just the box.
    if (no_message) return;
    tk::show_info("資訊", "電子書名稱 " + name + " 已新增到設定檔!");
    focus_force(window);
    refresh_config(window, true);
}

void Tessary::add_books_to_config(const std::string& window,
                                  const std::vector<std::pair<std::string, std::string>>& books) {
    std::vector<std::string> lines;
    // These point into `books`, which outlives this call, so the names can be printed after the
    // single write.
    std::vector<const std::string*> added;
    for (const auto& [name, path] : books) {
        // A refused book shows its warning and is skipped; the rest are still added.
        if (!accept_book(window, name, path)) continue;
        lines.push_back(book_line(name, path));
        added.push_back(&name);
    }
    // With nothing accepted, the file is neither created nor rewritten.
    if (lines.empty()) return;
    if (!file_exists(globals::config)) create_config();
    // One append for all lines means the file is read and replaced once rather than once per book.
    append_config_lines(globals::config, lines);
    for (const std::string* name : added) console::say("[info]新增 " + *name + " 到配置檔案");
}

}  // namespace vantrel
