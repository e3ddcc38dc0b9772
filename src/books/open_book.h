#pragma once
// The open-book window: made once at start-up and kept hidden, then only shown
// and hidden. It owns the book catalogue.

#include <optional>
#include <string>
#include <vector>

#include "core/book_catalogue.h"
#include "platform/imaging.h"
#include "support/txe.h"

namespace vantrel {

class Tessary;

class OpenBook {
public:
    // The catalogue, and the window's icon read; without a root window (tests
    // of the catalogue alone) only the catalogue is there. The window itself
    // is made by build_window.
    explicit OpenBook(Tessary& app);
    OpenBook(const OpenBook&) = delete;
    OpenBook& operator=(const OpenBook&) = delete;

    // Makes the window, hidden, at the first call; later calls do nothing.
    // Start-up makes it once the main window is on the screen: its fonts
    // would hold up the main window's first showing.
    void build_window();

    // Reloads the configuration quietly, lists the books and shows the window.
    void open_book_main_window();
    // The notice, then the book named by selected_book_name.
    void start_open_book();
    // The window-manager close request: the window is hidden, nothing else changes.
    void safe_close();
    // Starts exec_path as a whole command line; a failure is reported in a box.
    void execute_book(const std::string& exec_path);

    // Appends the book's line to config.ini (made from the template when
    // missing). False, with nothing written, for an empty name or path, and for
    // one the line cannot carry (the warning box is shown then).
    bool add_book(const std::string& book_name, const std::string& book_path);
    // Takes the book out of the catalogue and its book lines out of config.ini.
    // False, with the file untouched, when the catalogue has no such book.
    bool del_book(const std::string& book_name);

    std::string window = ".open_book";
    Textures textures;
    Tessary& tessary;
    Themes themes;
    BooksDict books_dict;
    bool no_book_available = false;
    std::optional<std::string> selected_book_name;

    std::string listbox_frame;
    std::string listbox;
    std::string scrollbar_frame;
    std::string scrollbar;
    std::string btn_and_info_frame;
    std::string now_selected_message;
    std::string length_of_books_info;
    std::string btn;

private:
    void show_selected();
    void do_open_book();
    // The name the selected row shows, when exactly one row is selected: a
    // row stands for its own name even after the catalogue has changed under it.
    std::optional<std::string> selected_row_name();

    // The window's icon, read at construction so that a damaged file fails
    // the start as before; given to the window when it is made.
    std::optional<imaging::Rgba> icon_;
    bool built_ = false;
    std::string show_selected_command_;
    std::string do_open_book_command_;
};

}  // namespace vantrel
