// Bringing config.ini into the running program.

#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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

// config.ini's bytes, which the lists read from it view.
SharedText config_text() {
    SharedBytes file = read_file_shared(globals::config);
    return {std::move(file.owner), file.bytes};
}

}  // namespace

// A read of config.ini on a thread of its own, into a catalogue of its own.
struct EarlyConfigRead {
    std::optional<FileStamp> stamp;  // the file's before the read
    ConfigStart start;
    BooksDict books;
    SharedText text;
    std::optional<ConfigRead> read;  // empty when the read failed
    std::thread thread;
    ~EarlyConfigRead() {
        if (thread.joinable()) thread.join();
    }
};

void Tessary::begin_early_config_read() {
    auto early = std::make_shared<EarlyConfigRead>();
    early->stamp = file_stamp(globals::config);
    if (!early->stamp) return;
    const Themes colours(globals::root_dir);
    early->start = {colours.main_label_background_color, colours.tool_bar_color};
    try {
        early->thread = std::thread([e = early.get()] {
            try {
                ConfigRead read;
                e->text = config_text();
                parse_config(e->text, e->start, &e->books, read);
                e->read = std::move(read);
            } catch (...) {
                // The load reads the file again and meets the failure itself.
            }
        });
    } catch (const std::system_error&) {
        return;  // no thread: the load reads the file itself
    }
    early_config_read = std::move(early);
}

namespace {

// The early read's results in place of a read now, when it read the file as
// this read would: the file unchanged since, with the same colours to start
// from, into an empty catalogue.
bool take_early_read(Tessary& app, ConfigRead& read, const ConfigStart& start, SharedText& text) {
    const std::shared_ptr<EarlyConfigRead> early = std::exchange(app.early_config_read, nullptr);
    if (!early) return false;
    early->thread.join();
    if (!early->read || !(early->start == start) || !app.OpenBook->books_dict.empty() ||
        file_stamp(globals::config) != early->stamp)
        return false;
    app.OpenBook->books_dict.swap(early->books);
    read = std::move(*early->read);
    text = std::move(early->text);
    return true;
}

// Whether reading config.ini would set again what the last load set:
// colours to start from that end as they did (the same as then, or the ones
// it set, which a file without colour lines keeps and one with them sets
// again); a catalogue still holding just the books of the lists, in their
// order (so none taken out or added since); and the same bytes in the file.
bool repeats_last_load(Tessary& app, const LastConfigLoad& last, const ConfigStart& start) {
    const ConfigStart set{last.background_color, last.tool_bar_color};
    if (!(start == last.start || start == set)) return false;
    const BooksDict& books = app.OpenBook->books_dict;
    {
        SharedLock::Held held(app.shared_lock);
        const TextList& names = app.book_name_list.in(held);
        const TextList& paths = app.book_executable_list.in(held);
        if (books.size() != names.size() || paths.size() != names.size() ||
            books.leading_records_of(names, paths) != books.size())
            return false;
    }
    return file_holds(globals::config, last.text.text);
}

// Reads config.ini into `read`: fills the catalogue and replaces the schedule
// lines, whose old ones are left in `read`. Returns the text read; nothing
// when it would repeat `last`, and then nothing was changed.
std::optional<SharedText> read_config_into(Tessary& app, ConfigRead& read, const ConfigStart& start,
                                           const LastConfigLoad* last) {
    if (!file_exists(globals::config)) {
        app.early_config_read.reset();
        app.create_config();
    }
    SharedText text;
    if (!take_early_read(app, read, start, text)) {
        if (last && repeats_last_load(app, *last, start)) return std::nullopt;
        text = config_text();
        parse_config(text, start, &app.OpenBook->books_dict, read);
    }
    SharedLock::Held held(app.shared_lock);
    app.auto_open_list.in(held).swap(read.auto_open_lines);
    return text;
}

// The colours a read starts from: the ones held now.
ConfigStart current_start(const Tessary& app) {
    return {app.themes->main_label_background_color, app.themes->tool_bar_color};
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
    // The lists stay as they are while the catalogue and the schedule may change.
    last_config_load.reset();
    ConfigRead read;
    read_config_into(*this, read, current_start(*this), nullptr);
    return std::move(read.values);
}

void Tessary::load_config() {
    console::say("[info]加載配置檔案");
    const std::shared_ptr<const LastConfigLoad> last = std::exchange(last_config_load, nullptr);
    const ConfigStart start = current_start(*this);
    ConfigRead& read = replaced_lists();
    std::optional<SharedText> text = read_config_into(*this, read, start, last.get());
    std::shared_ptr<const LastConfigLoad> now = last;
    if (!text) {
        // The same bytes again: only what the load sets from them besides the lists is set again.
        SharedLock::Held held(shared_lock);
        auto_open_list.in(held) = last->auto_open_lines;
    } else {
        ConfigValues& values = read.values;
        auto done = std::make_shared<LastConfigLoad>();
        done->text = std::move(*text);
        done->start = start;
        done->background_path = std::move(values.background_path);
        done->background_color = std::move(values.background_color);
        done->tool_bar_color = std::move(values.tool_bar_color);
        {
            // The scheduler looks books up in both lists; it sees both old or both new.
            SharedLock::Held held(shared_lock);
            done->auto_open_lines = auto_open_list.in(held);
            book_name_list.in(held).swap(values.book_name_list);
            book_executable_list.in(held).swap(values.book_executable_list);
        }
        now = std::move(done);
    }
    main_label_background_path = now->background_path;
    themes->main_label_background_color = now->background_color;
    themes->tool_bar_color = now->tool_bar_color;
    last_config_load = std::move(now);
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
