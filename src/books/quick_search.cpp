// The quick search window: a folder chosen once, identifying names typed one
// by one, a disk search that fills the found list, and one button that adds
// every found book to config.ini. The found list is the application object's,
// so the newest window's list is the one every open window fills and adds.

#include <memory>
#include <string>
#include <vector>

#include "core/config_writers.h"
#include "core/tessary.h"
#include "platform/imaging.h"
#include "support/dialog_style.h"
#include "tk/choosers.h"
#include "tk/message_box.h"
#include "tk/fixed_window.h"
#include "tk/ui_thread.h"
#include "tk/window_end.h"

namespace vantrel {

namespace {

constexpr const char* kPlaceholder = "請輸入內容...按下Enter後即可加入列表!";

// Han text in Traditional Chinese glyphs; in pixels, so the two lists, measured
// in characters, fit the fixed window whatever the screen's resolution.
tk::Obj font() { return style::ui_font(-12); }
tk::Obj list_font() { return style::font(-12); }

// The rows of the two lists that fit under the three lines above them in the
// 600 pixels of the window; at these glyphs' line height 29 and 20 would not.
constexpr int kFoundRows = 21;
constexpr int kNameRows = 17;

// What one window's handlers share.
struct QuickSearch {
    std::string lsw, path, listbox, entry;
    std::string filter_name_list, entry_var;  // global Tcl variables of this window
};

void button(tk::Interp& tcl, const std::string& path, const char* text, const char* background,
            const std::string& command) {
    tcl("button", path, "-text", text, "-padx", 10, "-pady", 10, "-borderwidth", 2, "-relief", "groove",
        "-background", background, "-activebackground", background, "-foreground", "black", "-font", font(),
        "-command", command);
}

}  // namespace

void Tessary::lightweight_search_window() {
    tk::Interp& tcl = *interp;
    auto d = std::make_shared<QuickSearch>();
    const std::string& w = d->lsw = tcl.new_window_path(window, "lsw");
    d->filter_name_list = "::vantrel_quick_search" + w + "_names";
    d->entry_var = "::vantrel_quick_search" + w + "_entry";

    tk::make_fixed_window(tcl, w, "快速搜索", "750x600", textures->search_icon);

    const std::string choose_message = w + ".sel_a_path_message";
    tcl("label", choose_message, "-text", "請先選擇搜索路徑(不支援網路硬碟)", "-font", font());
    tcl("pack", choose_message, "-anchor", "n", "-padx", 10, "-pady", 10);

    const tk::ChosenPath chosen = tk::choose_directory();
    d->path = chosen.native;
    focus_force(w);

    const std::string path_message = w + ".path_message";
    tcl("label", path_message, "-text", "將在此路徑進行搜索:", "-font", font());
    tcl("pack", path_message, "-anchor", "n", "-padx", 10, "-pady", 10);
    const std::string path_info = w + ".path_info";
    tcl("label", path_info, "-text", chosen.text, "-font", font());
    tcl("pack", path_info, "-anchor", "n");

    // --- the found books ---
    const std::string frame = w + ".frame";
    tcl("frame", frame);
    tcl("pack", frame, "-padx", 20, "-pady", 20, "-side", "left");
    const std::string replaced_list = found_list;
    found_list = "::vantrel_quick_search" + w + "_found";
    tcl.set_var(found_list, tk::Obj::list(std::vector<std::string>{}));
    // The list this one replaces was kept for the windows still open when
    // its own window closed; none of them reaches it any longer.
    if (!replaced_list.empty() && !found_list_window_open_) tcl("unset", "-nocomplain", replaced_list);
    found_list_window_open_ = true;
    const std::string found_info = frame + ".found_info";
    tcl("label", found_info, "-text", "找到的電子書:", "-font", font());
    tcl("grid", found_info, "-row", 0, "-column", 0, "-sticky", "w", "-padx", 5);
    const std::string found_book_listbox = frame + ".found_book_listbox";
    tcl("listbox", found_book_listbox, "-font", list_font(), "-width", 40, "-height", kFoundRows,
        "-listvariable", found_list);
    tcl("grid", found_book_listbox, "-row", 1, "-column", 0, "-padx", 5, "-pady", 5);
    const std::string scrollbar_found = frame + ".scrollbar_found";
    tcl("scrollbar", scrollbar_found, "-orient", "vertical", "-width", 28, "-command",
        tk::Obj::list({found_book_listbox, "yview"}));
    tcl("grid", scrollbar_found, "-row", 1, "-column", 1, "-sticky", "ns");
    tcl(found_book_listbox, "configure", "-yscrollcommand", tk::Obj::list({scrollbar_found, "set"}));

    // --- the identifying names and the buttons ---
    const std::string filter_frame = w + ".filter_frame";
    tcl("frame", filter_frame);
    tcl("pack", filter_frame, "-padx", 20, "-side", "right");
    tcl("grid", "columnconfigure", filter_frame, 0, "-weight", 1);
    tcl("grid", "columnconfigure", filter_frame, 1, "-weight", 1);
    const std::string filter_info = filter_frame + ".filter_info";
    tcl("label", filter_info, "-text", "識別名稱:", "-font", font());
    tcl("grid", filter_info, "-row", 0, "-column", 0, "-sticky", "w", "-padx", 5, "-pady", 15);
    d->listbox = filter_frame + ".listbox";
    tcl.set_var(d->filter_name_list, tk::Obj::list(std::vector<std::string>{}));
    tcl("listbox", d->listbox, "-font", list_font(), "-width", 40, "-height", kNameRows, "-listvariable",
        d->filter_name_list);
    tcl("grid", d->listbox, "-row", 1, "-column", 0, "-padx", 5, "-pady", 5);
    d->entry = filter_frame + ".entry";
    tcl.set_var(d->entry_var, kPlaceholder);
    tcl("entry", d->entry, "-width", 40, "-textvariable", d->entry_var, "-foreground", "gray", "-font", list_font());
    tcl("grid", d->entry, "-row", 2, "-column", 0, "-padx", 3, "-pady", 3);

    // --- handlers ---
    auto do_search_book = [this, d] {
        std::vector<std::string> all_items;
        for (const tk::Obj& item : tk::UiThread::interp().var(d->filter_name_list).elements())
            all_items.push_back(item.str());
        search_book(d->lsw, d->path, all_items);
    };
    auto add_all_to_config = [this, d] {
        std::vector<tk::Obj> book_infos = tk::UiThread::interp().var(found_list).elements();
        if (!book_infos.empty()) {
            // All rows in one rewrite of the file.
            std::vector<std::pair<std::string, std::string>> books;
            books.reserve(book_infos.size());
            for (const tk::Obj& info : book_infos) {
                const std::string row = info.str();
                const size_t split = row.find('>');
                books.emplace_back(row.substr(0, split),
                                   split == std::string::npos ? std::string() : row.substr(split + 1));
            }
            add_books_to_config(d->lsw, books);
            refresh_config(d->lsw);
            tk::show_info("資訊", "所有電子書已成功添加至設定檔!");
        } else {
            tk::show_error("錯誤", "找不到可用的電子書。");
        }
        focus_force(d->lsw);
    };
    auto add_new_filter_name = [d] {
        tk::Interp& tcl = tk::UiThread::interp();
        const std::string new_item = tcl(d->entry, "get").str();
        if (new_item.empty()) return;
        tcl(d->listbox, "insert", "end", new_item);
        tcl(d->entry, "delete", 0, "end");
    };
    auto on_click = [d] {
        tk::Interp& tcl = tk::UiThread::interp();
        if (tcl.var(d->entry_var).str() != kPlaceholder) return;
        tcl.set_var(d->entry_var, "");
        tcl(d->entry, "configure", "-foreground", "black");
    };
    auto out_of_the_box = [d] {
        tk::Interp& tcl = tk::UiThread::interp();
        if (!tcl.var(d->entry_var).str().empty()) return;
        tcl.set_var(d->entry_var, kPlaceholder);
        tcl(d->entry, "configure", "-foreground", "gray");
    };

    const std::string search_btn = filter_frame + ".search_btn";
    button(tcl, search_btn, "開始搜索", "#fcf003", tcl.command(do_search_book, w));
    const std::string add_all_btn = filter_frame + ".add_all_btn";
    button(tcl, add_all_btn, "添加至設定檔", "#85e2ff", tcl.command(add_all_to_config, w));
    tcl("grid", add_all_btn, "-row", 3, "-column", 0, "-padx", 5, "-pady", 5, "-sticky", "ew");
    tcl("grid", search_btn, "-row", 3, "-column", 1, "-padx", 5, "-pady", 5, "-sticky", "ew");

    // The window's variables go with it. Its found list stays while it is the
    // newest and another quick search window, which adds from it, is open.
    ++quick_search_windows_;
    tk::when_destroyed(tcl, w, [this, d, own_found = found_list] {
        tk::Interp& tcl = *interp;
        --quick_search_windows_;
        const bool newest = own_found == found_list;
        if (newest) found_list_window_open_ = false;
        tcl("unset", "-nocomplain", d->filter_name_list, d->entry_var);
        if (!newest || quick_search_windows_ == 0) tcl("unset", "-nocomplain", own_found);
    });

    tcl("bind", d->entry, "<FocusOut>", tcl.command(out_of_the_box, w));
    tcl("bind", d->entry, "<FocusIn>", tcl.command(on_click, w));
    tcl("bind", d->entry, "<Return>", tcl.command(add_new_filter_name, w));
}

}  // namespace vantrel
