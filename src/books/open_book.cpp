/*
 * Runs the book-picking window. The constructor reads the icon. build_window creates the Tk
 * widgets once and leaves them hidden. open_book_main_window reloads the configuration, refills
 * the list from books_dict, binds the handlers and shows the window. Picking a row puts a
 * shortened name in the bottom label, and the button looks that name up in the catalogue and runs
 * its exec_path. The handlers read no_book_available, which each opening sets, and
 * selected_book_name carries the chosen name from do_open_book to start_open_book.
 */
#include "books/open_book.h"

#include "core/globals.h"
#include "core/tessary.h"
#include "support/dialog_style.h"
#include "platform/imaging.h"
#include "support/qivextra.h"
#include "tk/list_rows.h"
#include "tk/message_box.h"
#include "tk/photo.h"

namespace vantrel {

namespace {

using namespace style;

// The bottom label's text when no row is picked, set when the window is built and again at each
// opening.
constexpr const char* kNothingChosen = "尚未選擇電子書";

// The list on white, a light bar below it.
constexpr const char* kBarColor = "#f3f4f6";

// The first `count` characters (not bytes) of UTF-8 text, and whether there were more.
std::pair<std::string, bool> first_characters(const std::string& text, size_t count) {
    // Only lead bytes are counted: bytes of the form 10xxxxxx continue a character. For "abcdefgh"
    // with count 6, at i = 6 seen is already 6, so the result is ("abcdef", true); a name of
    // exactly six characters ends the loop and returns (text, false).
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == count) return {text.substr(0, i), true};
        ++seen;
    }
    return {text, false};
}

std::string count_text(size_t n) { return "電子書數量 " + std::to_string(n); }

}  // namespace

// icon_ is filled only when an interpreter exists, the same condition under which build_window
// goes on, so its dereference there finds a value.
OpenBook::OpenBook(Tessary& app) : textures(globals::root_dir), tessary(app), themes(globals::root_dir) {
    if (app.interp) icon_ = imaging::open(textures.open_book_icon).pixels();
}

void OpenBook::build_window() {
    // built_ makes later calls do nothing, so widgets, styles and command bindings are made once.
    if (built_ || !tessary.interp) return;
    built_ = true;
    tk::Interp& tcl = *tessary.interp;

    tcl("toplevel", window);
    tcl("wm", "title", window, "OpenBook");
    tcl("wm", "resizable", window, 1, 1);
    tcl("wm", "geometry", window, "700x520");
    // The icon is moved out and icon_ is cleared, so the pixels are not kept once the window holds
    // them.
    const imaging::Rgba icon = std::move(*icon_);
    icon_.reset();
    tk::set_window_icon(tcl, window, icon);
    // The close button only hides the window, so later openings reuse the same widgets.
    tcl("wm", "protocol", window, "WM_DELETE_WINDOW", tcl.command([this] { safe_close(); }, window));
    tcl("wm", "withdraw", window);

    // A theme without this colour falls back to white for the list, its frame and the scrollbar
    // trough.
    const std::string& background = themes.main_label_background_color.value_or("#ffffff");
    listbox_frame = window + ".listbox_frame";
    tcl("label", listbox_frame, "-background", background, "-borderwidth", 0);
    tcl("pack", listbox_frame, "-fill", "both", "-expand", 1, "-anchor", "nw");

    listbox = listbox_frame + ".listbox";
    tcl("listbox", listbox, "-font", tk::Obj::list({kFamily, 12}), "-selectmode", "browse", "-background", background,
        "-foreground", kText, "-borderwidth", 0, "-highlightthickness", 0, "-activestyle", "none",
        "-selectbackground", kAccent, "-selectforeground", "#ffffff", "-selectborderwidth", 0);
    tcl("pack", listbox, "-side", "left", "-fill", "both", "-expand", 1, "-anchor", "nw", "-padx",
        tk::Obj::list({12, 0}), "-pady", 10);

    scrollbar_frame = listbox_frame + ".scrollbar_frame";
    tcl("frame", scrollbar_frame, "-width", 10, "-background", background);
    tcl("pack", scrollbar_frame, "-side", "right", "-fill", "y");

    scrollbar = scrollbar_frame + ".scrollbar";
    // A slim bar without arrows, as current desktops draw it.
    tcl("ttk::style", "layout", "OpenBook.Vertical.TScrollbar",
        "Vertical.Scrollbar.trough -sticky ns -children {Vertical.Scrollbar.thumb -expand 1 -sticky nswe}");
    tcl("ttk::style", "configure", "OpenBook.Vertical.TScrollbar", "-troughcolor", background, "-background", "#d3d7de",
        "-borderwidth", 0, "-relief", "flat", "-arrowsize", 10);
    tcl("ttk::style", "map", "OpenBook.Vertical.TScrollbar", "-background", tk::Obj::list({"active", "#a9b0bb"}));
    tcl("ttk::scrollbar", scrollbar, "-orient", "vertical", "-style", "OpenBook.Vertical.TScrollbar", "-command",
        tk::Obj::list({listbox, "yview"}));
    tcl("pack", scrollbar, "-side", "right", "-fill", "y", "-padx", 2, "-pady", 10);
    // The two bindings keep the thumb and the list in step in both directions: the scrollbar
    // scrolls the list, and list scrolling moves the thumb.
    tcl(listbox, "configure", "-yscrollcommand", tk::Obj::list({scrollbar, "set"}));

    btn_and_info_frame = window + ".btn_and_info_frame";
    tcl("frame", btn_and_info_frame, "-width", 20, "-background", kBarColor);
    tcl("pack", btn_and_info_frame, "-side", "bottom", "-fill", "x");

    const tk::Obj label_font = tk::Obj::list({kFamily, 10, "bold"});
    now_selected_message = btn_and_info_frame + ".now_selected_message";
    tcl("label", now_selected_message, "-text", kNothingChosen, "-font", label_font, "-justify", "left", "-background",
        kBarColor, "-foreground", kText);
    tcl("pack", now_selected_message, "-side", "left", "-padx", 12);

    length_of_books_info = btn_and_info_frame + ".length_of_books_info";
    // This count is of the catalogue at build time; each opening writes it again after the reload.
    tcl("label", length_of_books_info, "-text", count_text(books_dict.size()), "-font", label_font, "-background",
        kBarColor, "-foreground", kText);
    tcl("pack", length_of_books_info, "-side", "right", "-padx", 12);

    btn = btn_and_info_frame + ".btn";
    tcl("button", btn, "-text", "開啟電子書", "-anchor", "se", "-padx", 10, "-pady", 10, "-borderwidth", 2, "-relief",
        "groove", "-background", "white", "-font", tk::Obj::list({kFamily, 10}), "-foreground", kText,
        "-activebackground", "#e8efff", "-activeforeground", kAccent, "-highlightthickness", 0, "-cursor", "hand2");
    tcl("pack", btn, "-anchor", "center", "-pady", 8);

    // Bound at each opening, not before: until then the button does nothing.
    show_selected_command_ = tcl.command([this] { show_selected(); }, window);
    do_open_book_command_ = tcl.command([this] { do_open_book(); }, window);
}

void OpenBook::open_book_main_window() {
    build_window();
    tk::Interp& tcl = *tessary.interp;
    // Shown (and brought to the front, as a shown window is) once control is
    // back in the event loop, even when the reload fails.
    tcl("after", 0, tk::Obj::list({"wm", "deiconify", window}));
    tcl("after", 0, tk::Obj::list({"raise", window}));
    // The labels and rows are reset below only after this reload, so the count and the rows come
    // from the reloaded books_dict.
    tessary.refresh_config(window, false);

    tcl(now_selected_message, "configure", "-text", kNothingChosen);
    tcl(length_of_books_info, "configure", "-text", count_text(books_dict.size()));
    tcl(listbox, "delete", 0, "end");
    // Both handlers read this flag, so with an empty catalogue the placeholder row can be picked
    // without effect.
    no_book_available = books_dict.empty();
    if (!no_book_available) {
        // The names in catalogue order, in one insert.
        const auto first = books_dict.begin();
        // The list is filled by index through the catalogue's iterator, and each row is the book's
        // name as it is stored. The scratch string is not used because the name is returned as a
        // view.
        tk::append_rows(tcl, listbox, tk::list_of(books_dict.size(), [first](size_t i, std::string&) {
                            return std::string_view(first[static_cast<std::ptrdiff_t>(i)].first);
                        }));
    } else {
        tcl(listbox, "insert", "end", "無可用電子書");
        // With no books, the bottom label shows this text in place of the nothing-chosen text.
        tcl(now_selected_message, "configure", "-text", "選擇框已關閉");
    }
    tcl("bind", listbox, "<<ListboxSelect>>", show_selected_command_);
    tcl(btn, "configure", "-command", do_open_book_command_);
}

std::optional<std::string> OpenBook::selected_row_name() {
    tk::Interp& tcl = *tessary.interp;
    std::vector<tk::Obj> selection = tcl(listbox, "curselection").elements();
    // The list is in browse mode, so the selection is empty or holds one row. Empty gives nullopt,
    // and the callers then do nothing.
    if (selection.size() != 1) return std::nullopt;
    // A row holds exactly the name it was filled with.
    return tcl(listbox, "get", selection[0]).str();
}

void OpenBook::show_selected() {
    if (no_book_available) return;
    std::optional<std::string> name = selected_row_name();
    if (!name) return;
    // The name is cut to six characters and "..." is added when it was longer. For example, an
    // eight-character name shows its first six characters followed by "...".
    auto [shown, cut] = first_characters(*name, 6);
    if (cut) shown += "...";
    (*tessary.interp)(now_selected_message, "configure", "-text", "目前已選擇:\n " + shown);
}

void OpenBook::do_open_book() {
    tk::Interp& tcl = *tessary.interp;
    if (no_book_available) {
        tk::show_error("錯誤", "無可用電子書。");
        // Focus is forced back to this window after the error box.
        tcl("focus", "-force", window);
        return;
    }
    std::optional<std::string> name = selected_row_name();
    // With no row picked, the button does nothing and shows no message.
    if (!name) return;
    selected_book_name = *name;
    start_open_book();
}

void OpenBook::start_open_book() {
    // Fixed: no configuration line changes the 800 ms.
    qiv_message_with_timeout("正在打開電子書...", "準備中", "info", 800);
    if (!selected_book_name) return;
    const BookView* book = books_dict.find(*selected_book_name);
    if (!book) return;
    // The book is started from its exec_path. A failure is reported by execute_book, not here.
    execute_book(std::string(book->exec_path));
}

void OpenBook::safe_close() { (*tessary.interp)("wm", "withdraw", window); }

}  // namespace vantrel
