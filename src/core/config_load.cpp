// Bringing config.ini into the running program.

#include <mutex>

#include "core/config_file.h"
#include "core/config_reader.h"
#include "core/config_writers.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "platform/files.h"
#include "support/console.h"
#include "tk/message_box.h"

namespace vantrel {

namespace {

// Reads config.ini into `read`: fills the catalogue and replaces the schedule
// lines, whose old ones are left in `read`.
void read_config_into(Tessary& app, ConfigRead& read) {
    if (!file_exists(globals::config)) app.create_config();
    const SharedText bytes = SharedText::of(read_file_bytes(globals::config));
    parse_config(bytes, {app.themes->main_label_background_color, app.themes->tool_bar_color},
                 &app.OpenBook->books_dict, read);
    SharedLock::Held held(app.shared_lock);
    app.auto_open_list.in(held).swap(read.auto_open_lines);
}

// What the last load on this thread replaced. The next load reads into it:
// the replaced lists' arrays and schedule strings take the new contents in
// place, instead of being freed while as many new ones are allocated.
ConfigRead& replaced_lists() {
    thread_local ConfigRead replaced;
    return replaced;
}

}  // namespace

ConfigValues Tessary::read_config_file() {
    ConfigRead read;
    read_config_into(*this, read);
    return std::move(read.values);
}

void Tessary::load_config() {
    console::say("[info]加載配置檔案");
    ConfigRead& read = replaced_lists();
    read_config_into(*this, read);
    ConfigValues& values = read.values;
    {
        // The scheduler looks books up in both lists; it sees both old or both new.
        SharedLock::Held held(shared_lock);
        book_name_list.in(held).swap(values.book_name_list);
        book_executable_list.in(held).swap(values.book_executable_list);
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
        console::say("[info]正在建立配置檔案...");
        create_config();
    }
}

}  // namespace vantrel
