// Bringing config.ini into the running program.

#include <mutex>

#include "core/config_file.h"
#include "core/config_reader.h"
#include "core/config_writers.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "tk/message_box.h"

namespace vantrel {

ConfigValues Tessary::read_config_file() {
    if (!file_exists(globals::config)) create_config();
    const std::string bytes = read_file_bytes(globals::config);
    ConfigRead read = parse_config(bytes, {themes->main_label_background_color, themes->tool_bar_color},
                                   &OpenBook->books_dict);
    {
        std::lock_guard lock(shared_lock);
        auto_open_list.swap(read.auto_open_lines);
    }
    return std::move(read.values);
}

void Tessary::load_config() {
    info_line("[info]加載配置檔案");
    ConfigValues values = read_config_file();
    {
        // The scheduler looks books up in both lists; it sees both old or both new.
        std::lock_guard lock(shared_lock);
        book_name_list.swap(values.book_name_list);
        book_executable_list.swap(values.book_executable_list);
    }
    main_label_background_path = std::move(values.background_path);
    themes->main_label_background_color = std::move(values.background_color);
    themes->tool_bar_color = std::move(values.tool_bar_color);
}

void Tessary::refresh_config(const std::string& window, bool alert) {
    load_config();
    if (!alert) return;
    tk::show_info("資訊", "配置檔案刷新成功!");
    focus_force(window);
}

void Tessary::load_or_create_config() {
    if (file_exists(globals::config)) {
        load_config();
    } else {
        info_line("[info]正在建立配置檔案...");
        create_config();
    }
}

}  // namespace vantrel
