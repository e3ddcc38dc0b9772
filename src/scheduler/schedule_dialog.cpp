// The schedule dialog: a book from the list and a weekly or one-time moment
// become a schedule line of config.ini, then the scheduler restarts.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config_writers.h"
#include "core/tessary.h"
#include "platform/imaging.h"
#include "scheduler/schedule_values.h"
#include "support/console.h"
#include "support/dialog_style.h"
#include "tk/message_box.h"
#include "tk/fixed_window.h"

namespace vantrel {

namespace {

// Each placeholder also marks an untouched entry: on_click compares the entry's text with it to
// tell placeholder text from typed text.
constexpr const char* kPlaceholderA = "請輸入格式A...";
constexpr const char* kPlaceholderB = "請輸入格式B...";
// The single row the list shows when there is no book; lists_books then stays false, so selecting
// it picks nothing.
constexpr const char* kNoBooks = "無可用電子書";
constexpr const char* kInstructions =
    "定時開啟格式A: 星期:十:分\n"
    "# 星期用數字1~7代替\n"
    "# 格式A開啟時間不受到年月日控制\n"
    "定時開啟格式B: 年:月:日:十:分\n"
    "===========================\n"
    "例: 2024/4/27下午2點5分開啟S本\n"
    "在可用電子書選擇S本並回到輸入框\n"
    "如果使用格式A瑱入'7:14:5'\n"
    "或是格式B瑱入'2024:4:27:14:5'\n"
    "# 不含撇號，不能同時使用兩種格式!";

// Han text in Traditional Chinese glyphs; the family has the Latin letters
// too. The window has a fixed size, so the size is in pixels, whatever the
// screen's resolution: at 12 pixels the list box and the entries, measured
// in characters, and the 27 rows fit it.
tk::Obj dialog_font() { return style::font(-12); }

// What the dialog's handlers share.
struct ScheduleDialog {
    // Tk widget paths, all set by automatic_window before any handler is bound, so the handlers
    // read them without checks.
    std::string auto_window, listbox, info_name, entry1, entry2;
    std::string entry_var1, entry_var2, exists_books;  // global Tcl variables of this dialog
    bool lists_books = false;                         // false: the list shows only kNoBooks
};

}  // namespace

// Builds the dialog, copies the book list, then binds handlers that share one ScheduleDialog; an
// add goes from selected book and entry text through conversion to a config line and a scheduler
// restart.
void Tessary::automatic_window() {
    tk::Interp& tcl = *interp;
    // Held by shared_ptr because every handler captures d and runs long after this function
    // returns.
    auto d = std::make_shared<ScheduleDialog>();
    const std::string& w = d->auto_window = tcl.new_window_path(window, "auto_window");
    // The names are built from the window path, so two open dialogs never share an entry or list
    // variable.
    d->entry_var1 = "::vantrel_schedule" + w + "_entry1";
    d->entry_var2 = "::vantrel_schedule" + w + "_entry2";
    d->exists_books = "::vantrel_schedule" + w + "_books";

    tk::make_fixed_window(tcl, w, "排程", "700x600", textures->clock_icon);

    // Clears any book chosen earlier, so add_auto_open refuses to add until a row of this dialog
    // is selected.
    now_book.reset();
    TextList names, paths;
    {
        // Both lists are copied under one hold of the lock, so names and paths come from the same
        // state.
        SharedLock::Held held(shared_lock);
        names = book_name_list.in(held);
        paths = book_executable_list.in(held);
    }
    no_book_in_list = names.empty();

    const std::string frame = w + ".frame";
    tcl("frame", frame);
    tcl("pack", frame, "-side", "left", "-padx", 20, "-pady", 20);
    const std::string list_name = frame + ".list_name";
    tcl("message", list_name, "-text", "可用電子書列表:", "-width", 100, "-font", dialog_font());
    tcl("grid", list_name, "-row", 0, "-column", 0, "-sticky", "w", "-padx", 5);
    d->listbox = frame + ".listbox";
    // Bound to the listbox through -listvariable, so each later set_var of this variable replaces
    // the rows on screen.
    tcl.set_var(d->exists_books, tk::Obj::list(std::vector<std::string>{}));
    tcl("listbox", d->listbox, "-font", dialog_font(), "-height", 27, "-width", 45, "-listvariable", d->exists_books);
    tcl("grid", d->listbox, "-row", 1, "-column", 0, "-padx", 5, "-pady", 5);
    if (!names.empty()) {
        // Shows no more rows than there are paths; e.g. 5 names and 4 paths give 4 rows.
        size_t rows = std::min(names.size(), paths.size());
        tcl.set_var(d->exists_books, tk::Obj::list(std::vector<std::string>(names.begin(), names.begin() + rows)));
        d->lists_books = true;
    } else {
        tcl.set_var(d->exists_books, tk::Obj::list({kNoBooks}));
    }

    const std::string info_frame = w + ".info_frame";
    tcl("frame", info_frame);
    tcl("pack", info_frame, "-side", "right", "-padx", 25);
    d->info_name = info_frame + ".info_name";
    tcl("message", d->info_name, "-text", "尚未選擇", "-width", 100, "-font", dialog_font());
    tcl("grid", d->info_name, "-row", 0, "-column", 0, "-padx", 10, "-pady", 10);
    const std::string info_full = info_frame + ".info_full";
    tcl("label", info_full, "-font", dialog_font(), "-text", kInstructions);
    tcl("grid", info_full, "-row", 1, "-column", 0, "-padx", 10, "-pady", 10);
    d->entry1 = info_frame + ".entry1";
    // Both entries start with their placeholder in gray; the focus handlers switch the colour as
    // text is cleared or restored.
    tcl.set_var(d->entry_var1, kPlaceholderA);
    tcl("entry", d->entry1, "-textvariable", d->entry_var1, "-width", 40, "-foreground", "gray");
    tcl("grid", d->entry1, "-row", 2, "-column", 0, "-padx", 10, "-pady", 10);
    d->entry2 = info_frame + ".entry2";
    tcl.set_var(d->entry_var2, kPlaceholderB);
    tcl("entry", d->entry2, "-textvariable", d->entry_var2, "-width", 40, "-foreground", "gray");
    tcl("grid", d->entry2, "-row", 3, "-column", 0, "-padx", 10, "-pady", 10);

    // --- handlers ---
    auto text_of = [](const std::string& var) { return tk::UiThread::interp().var(var).str(); };
    auto set_text = [](const std::string& var, const std::string& text) { tk::UiThread::interp().set_var(var, text); };
    // These look up the interpreter at call time through UiThread instead of capturing tcl.
    auto colour = [](const std::string& entry, const char* c) { tk::UiThread::interp()(entry, "configure", "-foreground", c); };

    // Focusing one entry empties the other; an empty entry that loses the
    // focus gets its placeholder back.
    auto on_click = [=](const std::string& entry, const std::string& var, const char* placeholder,
                        const std::string& other_entry, const std::string& other_var) {
        // Only placeholder text is cleared; text the user typed stays when the entry is focused
        // again.
        if (text_of(var) == placeholder) {
            set_text(var, "");
            colour(entry, "black");
        }
        // When the focus moves between entries, the old entry's FocusOut may restore its
        // placeholder and this then empties it, so at add time the unused entry is empty rather
        // than holding a placeholder, which the emptiness tests in add_auto_open rely on.
        set_text(other_var, "");
        colour(other_entry, "black");
    };
    auto out_of_the_box = [=](const std::string& entry, const std::string& var, const char* placeholder) {
        // Typed text survives losing the focus; only an empty entry gets its placeholder and gray
        // colour back.
        if (!text_of(var).empty()) return;
        set_text(var, placeholder);
        colour(entry, "gray");
    };
    auto on_click_e1 = [=] { on_click(d->entry1, d->entry_var1, kPlaceholderA, d->entry2, d->entry_var2); };
    auto out_of_the_box_e1 = [=] { out_of_the_box(d->entry1, d->entry_var1, kPlaceholderA); };
    auto on_click_e2 = [=] { on_click(d->entry2, d->entry_var2, kPlaceholderB, d->entry1, d->entry_var1); };
    auto out_of_the_box_e2 = [=] { out_of_the_box(d->entry2, d->entry_var2, kPlaceholderB); };

    // Runs on <<ListboxSelect>>; records the selected book in now_book and shows its name in the
    // info label.
    auto show_selected = [this, d] {
        tk::Interp& tcl = tk::UiThread::interp();
        // curselection returns the selected row indices, empty when the selection was cleared.
        std::vector<tk::Obj> rows = tcl(d->listbox, "curselection").elements();
        if (rows.empty()) {
            console::say("警告: 無法從listbox取得現在選取的項目。 沒有選取的項目");
            return;
        }
        if (!d->lists_books) return;  // the row that stands for no book
        // The row is checked against the book list as it is now, read again under the lock; e.g.
        // row 4 of a 3-name list gives the warning with 第 5 項.
        const size_t row = static_cast<size_t>(rows.front().to_int());
        std::optional<std::string> name;
        {
            SharedLock::Held held(shared_lock);
            const TextList& names = book_name_list.in(held);
            if (row < names.size()) name = names[row];
        }
        if (!name) {
            console::say("警告: 無法從listbox取得現在選取的項目。 電子書列表已沒有第 " + std::to_string(row + 1) + " 項");
            return;
        }
        now_book = *name;
        tcl(d->info_name, "configure", "-text", "目前已選擇:\n " + *name);
    };

    // Converts one entry: the value and its display text, or nothing when
    // the add ends (after a box only for a wrong count of parts).
    auto do_convert_time = [d, text_of](const std::string& var, bool weekly) -> std::optional<scheduler::ConvertedTime> {
        const std::string text = text_of(var);
        focus_force(d->auto_window);
        // Format A needs three colon parts, e.g. "7:14:5" gives the value
        // "FORMAT-A=Week:7Hour:14Min:5"; format B needs five, e.g. "2024:4:27:14:5" gives
        // "FORMAT-B=2024-04-27 14:05".
        scheduler::ConvertResult result = weekly ? scheduler::convert_weekly(text) : scheduler::convert_one_time(text);
        if (auto* failure = std::get_if<scheduler::ConvertFailure>(&result)) {
            // A part that is no integer or an impossible moment, such as 2023:2:29:10:0, returns
            // nothing without a box.
            if (*failure == scheduler::ConvertFailure::wrong_part_count) {
                tk::show_error("錯誤", "解析格式失敗。");
                focus_force(d->auto_window);
            }
            return std::nullopt;
        }
        if (weekly) focus_force(d->auto_window);
        return std::get<scheduler::ConvertedTime>(result);
    };
    auto do_convert_time_a = [=] { return do_convert_time(d->entry_var1, true); };
    auto do_convert_time_b = [=] { return do_convert_time(d->entry_var2, false); };

    // Checks run in order: a chosen book, exactly one non-empty entry, a successful conversion,
    // then the config write; any failure stops before the scheduler restarts.
    auto add_auto_open = [this, d, text_of, set_text, do_convert_time_a, do_convert_time_b] {
        auto fail = [&](const char* text) {
            tk::show_error("錯誤", text);
            focus_force(d->auto_window);
        };
        focus_force(d->auto_window);
        if (!now_book) return fail("尚未選擇電子書。");
        const bool has_a = !text_of(d->entry_var1).empty(), has_b = !text_of(d->entry_var2).empty();
        // Both entries hold text: both are emptied after the error box, so the user starts again
        // with one format.
        if (has_a && has_b) {
            fail("無法同時使用兩種格式!");
            set_text(d->entry_var1, "");
            set_text(d->entry_var2, "");
            return;
        }
        // Neither entry holds text.
        if (!has_a && !has_b) return fail("轉換時間格式失敗。");
        std::optional<scheduler::ConvertedTime> time = has_a ? do_convert_time_a() : do_convert_time_b();
        if (!time) return;
        console::say("Time : " + time->value);
        // The name is copied once, so the line written and the info box name the same book.
        const std::string book = *now_book;
        try {
            // E.g. book S with the value "FORMAT-B=2024-04-27 14:05" appends the line
            // "AutoOpen>[S]~[FORMAT-B=2024-04-27 14:05]".
            write_new_line_to_config(scheduler::schedule_line(book, time->value));
        } catch (const std::exception& e) {
            // Nothing was written: no box, no restart.
            console::say_error(std::string("[err] 排程無法寫入設定檔: ") + e.what());
            return;
        }
        tk::show_info("資訊", "電子書 " + book + " 將會在時間 " + time->display + " 自動開啟!");
        // Reached only when the line was written and the info box was shown.
        reset_auto_book_thread();
        focus_force(d->auto_window);
    };

    const std::string add_auto_btn = info_frame + ".add_auto_btn";
    // The command is registered against w, so it belongs to the dialog window.
    tcl("button", add_auto_btn, "-text", "添加至排程", "-padx", 10, "-pady", 10, "-borderwidth", 2, "-relief", "groove",
        "-background", "#85e2ff", "-foreground", "black", "-command", tcl.command(add_auto_open, w));
    tcl("grid", add_auto_btn, "-row", 4, "-column", 0, "-padx", 10, "-pady", 10);

    // FocusIn empties a placeholder and the other entry; FocusOut gives an empty entry its
    // placeholder back.
    tcl("bind", d->entry1, "<FocusOut>", tcl.command(out_of_the_box_e1, w));
    tcl("bind", d->entry1, "<FocusIn>", tcl.command(on_click_e1, w));
    tcl("bind", d->entry2, "<FocusOut>", tcl.command(out_of_the_box_e2, w));
    tcl("bind", d->entry2, "<FocusIn>", tcl.command(on_click_e2, w));
    tcl("bind", d->listbox, "<<ListboxSelect>>", tcl.command(show_selected, w));

    // The dialog's variables go with it. The command goes later: commands
    // owned by the window may already be gone when its binding runs, and a
    // command cannot delete itself while it runs.
    const std::string forget = "::vantrel_schedule" + w + "_forget";
    // Deletes the dialog's three global variables once its toplevel is destroyed.
    tcl.define(forget, tk::with_args([d, forget](const tk::CallArgs& args) {
        // A binding on a toplevel also fires for each of its child widgets, and args holds the
        // destroyed widget's path, so only the toplevel's own <Destroy> passes this check.
        if (args.size() < 2 || args.str(1) != d->auto_window) return;
        tk::Interp& tcl = args.interp();
        for (const std::string* var : {&d->entry_var1, &d->entry_var2, &d->exists_books})
            tcl("unset", "-nocomplain", *var);
        tcl("after", "idle", tk::Obj::list({"rename", forget, ""}));
    }));
    // Tk substitutes the destroyed widget's path for %W before forget runs.
    tcl("bind", w, "<Destroy>", tk::Obj::list({forget, "%W"}));
}

}  // namespace vantrel
