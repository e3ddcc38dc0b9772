// The book list editor: lists the catalogue's books with their paths, adds a
// typed book and deletes the selected one. Each press of the main window's
// button makes one more editor; each keeps its own rows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config_lines.h"
#include "core/config_reader.h"
#include "core/config_writers.h"
#include "core/tessary.h"
#include "support/console.h"
#include "support/dialog_style.h"
#include "platform/memory.h"
#include "tk/list_rows.h"
#include "tk/photo.h"
#include "tk/tcl_text.h"
#include "tk/window_end.h"

namespace vantrel {

namespace {

using namespace style;

constexpr const char* kNoBooks = "無可用電子書";


const char* const kHelp =
    "\n"
    "        電子書路徑不能出現特殊字符\n"
    "        (如 \"'\", '\"', \"\\\", \"*\", \"%\", \"~\")\n"
    "        如果路徑包含特殊字符可能\n"
    "        在啟動電子書時失敗\n"
    "        (可以在執行檔路徑的頭部加入\n"
    "        WebURL(網址)來打開網頁電子書)\n"
    "        ";


// What one editor's handlers share.
struct BookEditor {
    std::string edit_book_view, exists_books, listbox, add_book_name, add_book_executable_path;
    // The rows as one list value, the one the list variable holds.
    tk::Obj shown;
    // Each row's catalogue name. A row whose text Tcl holds as it is (see
    // tk/tcl_text.h) reads back exactly, so its name is the start of it;
    // other rows keep theirs in `names`, back to back. The placeholder row
    // stands for none. A row is taken by its own name, never by its
    // position, so rows and catalogue cannot drift apart.
    struct RowName {
        static constexpr size_t kNone = SIZE_MAX, kInText = SIZE_MAX - 1;
        size_t begin = kNone, size = 0;
    };
    std::vector<RowName> row_names;
    // A replaced row's name stays here until the window goes.
    std::string names;

    // The name of row `row`, whose text is `text`.
    std::optional<std::string> book(size_t row, const tk::Obj& text) const {
        if (row >= row_names.size()) return std::nullopt;
        const RowName& r = row_names[row];
        if (r.begin == RowName::kNone) return std::nullopt;
        if (r.begin == RowName::kInText) return text.str().substr(0, r.size);
        return names.substr(r.begin, r.size);
    }
    std::optional<std::string> book(size_t row) const { return book(row, shown.element(row)); }
    RowName keep_name(std::string_view name) {
        RowName r{names.size(), name.size()};
        names.append(name);
        return r;
    }

    // The catalogue's books in its order, each row its name, ">" and its path;
    // the placeholder row when it has none.
    void fill(const BooksDict& books) {
        if (books.empty()) {
            shown = tk::Obj::list({kNoBooks});
            row_names = {RowName{}};
            return;
        }
        const auto first = books.begin();
        auto record = [first](size_t i) -> const BooksDict::Record& { return first[static_cast<std::ptrdiff_t>(i)]; };
        // Whether Tcl holds a row as it is, found where the row is made.
        std::vector<char> as_is(books.size());
        shown = tk::list_of(books.size(), [&](size_t i, std::string& text) -> std::string_view {
            const auto& [name, info] = record(i);
            text.assign(name).append(">").append(info.exec_path);
            as_is[i] = !tk::tcl_form_differs(text) && !tk::utf8_form_differs(text);
            return text;
        });
        row_names.reserve(books.size());
        for (size_t i = 0; i < books.size(); ++i) {
            const std::string_view name = record(i).first;
            row_names.push_back(as_is[i] ? RowName{RowName::kInText, name.size()} : keep_name(name));
        }
    }

    // The placeholder row goes, and `text` becomes the row of `name`: in the
    // place of the row that stands for it, else last.
    void put_row(tk::Obj text, const std::string& name) {
        std::optional<size_t> place;
        std::vector<tk::Obj> texts = kept_rows([&](size_t i, const tk::Obj& row, size_t kept) {
            if (row_names[i].begin == RowName::kNone) return false;
            if (!place && book(i, row) == name) place = kept;
            return true;
        });
        if (place) {
            texts[*place] = std::move(text);
            row_names[*place] = keep_name(name);
        } else {
            texts.push_back(std::move(text));
            row_names.push_back(keep_name(name));
        }
        shown = tk::Obj::list(texts);
    }
    // Every row that stands for `name` goes.
    void drop_rows(const std::string& name) {
        shown = tk::Obj::list(
            kept_rows([&](size_t i, const tk::Obj& row, size_t) { return book(i, row) != name; }));
    }

    void show(tk::Interp& tcl) const { tcl.set_var(exists_books, shown); }

private:
    // The texts of the rows for which keep(row, its text, rows kept before
    // it) holds; row_names keeps theirs.
    template <class Keep>
    std::vector<tk::Obj> kept_rows(Keep keep) {
        const std::vector<tk::Obj> texts = shown.elements();
        std::vector<tk::Obj> kept_texts;
        std::vector<RowName> kept_names;
        kept_texts.reserve(texts.size() + 1);
        kept_names.reserve(texts.size() + 1);
        for (size_t i = 0; i < texts.size() && i < row_names.size(); ++i) {
            if (!keep(i, texts[i], kept_texts.size())) continue;
            kept_texts.push_back(texts[i]);
            kept_names.push_back(row_names[i]);
        }
        row_names = std::move(kept_names);
        return kept_texts;
    }
};

// A message widget in the column's colours.
// Wide enough for the caption on one line in this family; no padding of its
// own, so the right column fits its 600 pixels with both buttons whole.
void caption(tk::Interp& tcl, const std::string& path, const char* text, const char* anchor = "center") {
    tcl("message", path, "-text", text, "-width", 140, "-anchor", anchor, "-font", font(10), "-padx", 0, "-pady", 0,
        "-borderwidth", 0, "-background", kSurface, "-foreground", kMuted);
}

void text_field(tk::Interp& tcl, const std::string& path, std::optional<int> width) {
    tcl("text", path, "-height", 5, "-font", font(10), "-wrap", "char", "-undo", 1, "-background", kField,
        "-foreground", kText, "-insertbackground", kText, "-relief", "flat", "-borderwidth", 0, "-padx", 8, "-pady",
        2, "-highlightthickness", 1, "-highlightbackground", kBorder, "-highlightcolor", kAccent,
        "-selectbackground", kAccent, "-selectforeground", "#ffffff");
    if (width) tcl(path, "configure", "-width", *width);
}

void button(tk::Interp& tcl, const std::string& path, const char* text, int padx, const char* background,
            const char* foreground, const char* hover, const std::string& command) {
    tcl("button", path, "-text", text, "-padx", padx, "-pady", 10, "-borderwidth", 2, "-relief", "groove",
        "-background", background, "-foreground", foreground, "-activebackground", hover, "-activeforeground",
        foreground, "-font", font(10), "-highlightthickness", 0, "-cursor", "hand2", "-command", command);
}

}  // namespace

void Tessary::edit_book() {
    tk::Interp& tcl = *interp;
    auto d = std::make_shared<BookEditor>();
    const std::string& w = d->edit_book_view = tcl.new_window_path(window, "edit_book_view");

    tcl("toplevel", w, "-background", kSurface);
    tcl("wm", "title", w, "新增電子書");
    tcl("wm", "geometry", w, "900x600");
    tk::set_window_icon(tcl, w, imaging::open(textures->tessary).pixels());

    // One list variable per editor, so editors open side by side keep their own rows.
    d->exists_books = "::vantrel_edit_book" + w + "_books";
    tcl.set_var(d->exists_books, tk::Obj::list(std::vector<std::string>{}));

    const std::string main_frame = w + ".main_frame";
    tcl("frame", main_frame, "-background", kSurface);
    tcl("pack", main_frame, "-side", "left", "-fill", "both", "-expand", 1);
    const std::string list_name = main_frame + ".list_name";
    caption(tcl, list_name, "可用電子書列表:", "w");
    tcl("pack", list_name, "-anchor", "nw", "-side", "top", "-padx", 10, "-pady", 10, "-fill", "x");

    d->listbox = main_frame + ".listbox";
    tcl("listbox", d->listbox, "-font", font(11), "-height", 27, "-width", 50, "-listvariable", d->exists_books,
        "-selectmode", "browse", "-background", kField, "-foreground", kText, "-relief", "flat", "-borderwidth", 6,
        "-highlightthickness", 1, "-highlightbackground", kBorder, "-highlightcolor", kBorder, "-activestyle",
        "none", "-selectbackground", kAccent, "-selectforeground", "#ffffff", "-selectborderwidth", 0);
    tcl("pack", d->listbox, "-side", "left", "-padx", tk::Obj::list({10, 0}), "-pady", tk::Obj::list({0, 10}),
        "-anchor", "w", "-fill", "both", "-expand", 1);

    // A slim bar without arrows, as current desktops draw it.
    const std::string scrollbar = main_frame + ".scrollbar";
    tcl("ttk::style", "layout", "BookEditor.Vertical.TScrollbar",
        "Vertical.Scrollbar.trough -sticky ns -children {Vertical.Scrollbar.thumb -expand 1 -sticky nswe}");
    tcl("ttk::style", "configure", "BookEditor.Vertical.TScrollbar", "-troughcolor", kSurface, "-background",
        "#c9ced6", "-borderwidth", 0, "-relief", "flat", "-arrowsize", 10);
    tcl("ttk::style", "map", "BookEditor.Vertical.TScrollbar", "-background", tk::Obj::list({"active", "#a9b0bb"}));
    tcl("ttk::scrollbar", scrollbar, "-orient", "vertical", "-style", "BookEditor.Vertical.TScrollbar", "-command",
        tk::Obj::list({d->listbox, "yview"}));
    tcl("pack", scrollbar, "-side", "right", "-fill", "y", "-padx", 2, "-pady", tk::Obj::list({0, 10}));
    tcl(d->listbox, "configure", "-yscrollcommand", tk::Obj::list({scrollbar, "set"}));

    d->fill(OpenBook->books_dict);
    d->show(tcl);

    const std::string edit_book_frame = w + ".edit_book_frame";
    tcl("frame", edit_book_frame, "-background", kSurface);
    tcl("pack", edit_book_frame, "-side", "left", "-fill", "both", "-expand", 1);
    caption(tcl, edit_book_frame + ".name_caption", "電子書名稱");
    tcl("pack", edit_book_frame + ".name_caption", "-side", "top", "-pady", 12);
    d->add_book_name = edit_book_frame + ".add_book_name";
    text_field(tcl, d->add_book_name, std::nullopt);
    tcl("pack", d->add_book_name, "-fill", "both", "-padx", 10, "-expand", 1, "-pady", 22);
    caption(tcl, edit_book_frame + ".path_caption", "執行檔路徑");
    tcl("pack", edit_book_frame + ".path_caption", "-side", "top");
    d->add_book_executable_path = edit_book_frame + ".add_book_executable_path";
    text_field(tcl, d->add_book_executable_path, 40);
    tcl("pack", d->add_book_executable_path, "-fill", "both", "-padx", 10, "-expand", 1);
    const std::string info = edit_book_frame + ".info";
    tcl("label", info, "-text", kHelp, "-font", font(9), "-pady", 0, "-borderwidth", 0, "-background", kSurface,
        "-foreground", kMuted);
    tcl("pack", info, "-fill", "both");

    // The handlers hold the state; they go with the window.
    std::string add_command = tcl.command(
        [this, d] {
            tk::Interp& tcl = *interp;
            // Everything typed counts, blanks and line breaks too, but the
            // line break a text field always keeps at its end.
            const std::string og_name = tcl(d->add_book_name, "get", "1.0", "end-1c").str();
            const std::string og_path = tcl(d->add_book_executable_path, "get", "1.0", "end-1c").str();
            const bool written = OpenBook->add_book(og_name, og_path);
            read_config_file();
            if (!written) return;
            // A name already listed keeps its row, as the catalogue keeps its
            // place; the placeholder row gives way to the first book.
            const std::string name = name_value(og_name);  // as the reader takes it
            if (!OpenBook->books_dict.contains(name)) return;
            d->put_row(tk::Obj(og_name + ">" + og_path), name);
            d->show(tcl);
        },
        w);
    std::string delete_command = tcl.command(
        [this, d] {
            tk::Interp& tcl = *interp;
            std::vector<tk::Obj> selection = tcl(d->listbox, "curselection").elements();
            std::optional<std::string> name;
            if (selection.size() == 1) {
                long long row = selection[0].to_int();
                if (row >= 0 && static_cast<size_t>(row) < d->row_names.size()) name = d->book(static_cast<size_t>(row));
            }
            // The placeholder row, and a row whose book another window has
            // deleted meanwhile, stand for no book of the catalogue.
            if (!name || !OpenBook->books_dict.contains(*name)) {
                console::say("[err]取得book資訊失敗");
                return;
            }
            d->drop_rows(*name);
            d->show(tcl);
            OpenBook->del_book(*name);
        },
        w);

    button(tcl, edit_book_frame + ".add_btn", "立即新增!", 100, "#85e2ff", "black", "#a8ebff", add_command);
    button(tcl, edit_book_frame + ".delete_btn", "刪除電子書", 98, "#eb3434", "white", "#f05a5a", delete_command);
    tcl("pack", edit_book_frame + ".delete_btn", "-padx", 10, "-pady", 10, "-side", "bottom", "-fill", "both");
    tcl("pack", edit_book_frame + ".add_btn", "-padx", 10, "-side", "bottom", "-fill", "both");

    // The window leaves nothing behind: its variable goes, and the memory its
    // rows took goes back to the system. Set up last, so it runs after the
    // handlers above, which hold the rows, are gone with the window.
    tk::when_destroyed(tcl, w, [&tcl, rows_variable = d->exists_books] {
        tcl("unset", "-nocomplain", rows_variable);
        platform::return_free_memory();
    });
}

}  // namespace vantrel
