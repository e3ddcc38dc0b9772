// The compact book list: the application object's name list in a small
// window, each row opening the command path at its own position. Nothing in
// the program opens it; it stays beside the open-book window.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config_writers.h"
#include "core/tessary.h"
#include "support/dialog_style.h"
#include "tk/list_rows.h"
#include "tk/message_box.h"
#include "tk/fixed_window.h"

namespace vantrel {

namespace {

using namespace style;



// What the window's handlers share.
struct CompactList {
    // The paths the handlers need after this call returns; they share the struct through a shared
    // pointer that each lambda holds.
    std::string window, listbox, selection_message;
};

// The one selected row, or none.
std::optional<size_t> selected_row(tk::Interp& tcl, const std::string& listbox) {
    // The list box is in browse mode, so at most one index is expected; any other count, an empty
    // selection included, gives nullopt, and the handlers then do nothing.
    std::vector<tk::Obj> selection = tcl(listbox, "curselection").elements();
    if (selection.size() != 1) return std::nullopt;
    return static_cast<size_t>(selection[0].to_int());
}

}  // namespace

void Tessary::open_book_window() {
    tk::Interp& tcl = *interp;
    auto d = std::make_shared<CompactList>();
    const std::string& w = d->window = tcl.new_window_path(window, "open_book_window");

    tk::make_fixed_window(tcl, w, "OpenBook", "480x320", textures->open_book_icon, kSurface);

    d->listbox = w + ".listbox";
    tcl("listbox", d->listbox, "-font", font(10), "-selectmode", "browse", "-background", kField, "-foreground", kText,
        "-relief", "flat", "-borderwidth", 6, "-highlightthickness", 1, "-highlightbackground", kBorder,
        "-highlightcolor", kBorder, "-activestyle", "none", "-selectbackground", kAccent, "-selectforeground",
        "#ffffff", "-selectborderwidth", 0);
    // The list {10 0} pads 10 above the list box and nothing below.
    tcl("pack", d->listbox, "-side", "top", "-fill", "both", "-expand", 1, "-padx", 10, "-pady", tk::Obj::list({10, 0}));

    // The configuration is read again before the names are taken, so the rows match the file as it
    // is now.
    refresh_config(w, false);
    // The rows are taken under the lock, then reach the list box in one insert.
    tk::Obj rows;
    size_t count = 0;
    {
        SharedLock::Held held(shared_lock);
        const TextList& names = book_name_list.in(held);
        count = names.size();
        rows = tk::list_of(count, [&names](size_t i, std::string&) { return std::string_view(names[i]); });
    }
    // The flag is a member that both handlers read. When there are no names, the placeholder row
    // is still a list box row, and only this flag keeps it from being looked up as a book.
    no_book_in_list = count == 0;
    if (!no_book_in_list) {
        tk::append_rows(tcl, d->listbox, rows);
    } else {
        tcl(d->listbox, "insert", "end", "無可用電子書");
    }

    d->selection_message = w + ".selection_message";
    tcl("message", d->selection_message, "-text", no_book_in_list ? "選擇框已關閉" : "尚未選擇", "-font", font(10),
        "-width", 170, "-foreground", kText, "-background", kSurface);
    tcl("pack", d->selection_message, "-side", "left", "-padx", 6);

    const std::string count_message = w + ".count_message";
    tcl("message", count_message, "-text", "電子書數量 " + std::to_string(count), "-font", font(10),
        "-width", 170, "-foreground", kText, "-background", kSurface);
    tcl("pack", count_message, "-side", "right", "-padx", 6);

    auto do_open_book = [this, d] {
        tk::Interp& tcl = *interp;
        if (no_book_in_list) {
            tk::show_error("錯誤", "無可用電子書。");
            focus_force(d->window);
            return;
        }
        // The row index is also the index into both name and executable lists, which holds only
        // while those lists are unchanged since the rows were inserted.
        std::optional<size_t> row = selected_row(tcl, d->listbox);
        if (!row) return;
        try {
            std::string name, path;
            {
                SharedLock::Held held(shared_lock);
                // at() throws when the lists have shrunk since then, and the catch below reports
                // that as a missing directory; any exception from open_book lands there too.
                name = book_name_list.in(held).at(*row);
                path = book_executable_list.in(held).at(*row);
            }
            open_book(d->window, name, path);
        } catch (const std::exception&) {
            tk::show_error("錯誤", "無法找到指定的電子書對應目錄。");
            focus_force(d->window);
        }
    };
    const std::string open_btn = w + ".open_btn";
    tcl("button", open_btn, "-text", "開啟電子書", "-anchor", "se", "-padx", 10, "-pady", 10, "-borderwidth", 2,
        "-relief", "groove", "-background", "#85e2ff", "-foreground", "black", "-activebackground", "#b3eeff",
        "-activeforeground", "black", "-font", font(10), "-highlightthickness", 0, "-cursor", "hand2", "-command",
        tcl.command(do_open_book, w));
    tcl("pack", open_btn, "-side", "bottom", "-pady", 8);

    // Runs on each selection change: it stores the chosen name in booK_name and shows it in the
    // message.
    auto show_selected = [this, d] {
        if (no_book_in_list) return;
        std::optional<size_t> row = selected_row(*interp, d->listbox);
        if (!row) return;
        {
            SharedLock::Held held(shared_lock);
            // The name is copied under the lock; the message is updated after the lock is
            // released.
            booK_name = book_name_list.in(held).at(*row);
        }
        (*interp)(d->selection_message, "configure", "-text", "目前已選擇: " + *booK_name);
    };
    // The handler runs when the list box's selection changes, not on every click.
    tcl("bind", d->listbox, "<<ListboxSelect>>", tcl.command(show_selected, w));
}

}  // namespace vantrel
