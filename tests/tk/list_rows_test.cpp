// List boxes filled in one command, and what windows leave behind.

#include <stdexcept>
#include <string>

#include "support/gui_harness.h"
#include "tk/error.h"
#include "tk/list_rows.h"
#include "tk/window_end.h"

namespace vantrel::testing {
namespace {

using Texts = std::vector<std::string>;

class ListRowsTest : public GuiTest {
protected:
    // Reads every row from 0 to end back as plain strings.
    Texts rows(const std::string& listbox) {
        Texts out;
        for (const tk::Obj& row : tcl()(listbox, "get", 0, "end").elements()) out.push_back(row.str());
        return out;
    }
    bool exists(const std::string& var) { return tcl()("info", "exists", var).to_bool(); }
};

// Enough rows to be made in parts, each its own text, some in Tcl's own form.
Texts many_rows() {
    Texts texts;
    for (size_t i = 0; i < 3 * tk::kRowsInPartsFrom + 5; ++i)
        texts.push_back(i % 1000 == 7 ? "書 😀 " + std::to_string(i) : "row " + std::to_string(i));
    return texts;
}

TEST_F(ListRowsTest, RowsArriveInOrderWithTheirTextExactlyAfterTheRowsBefore) {
    // Cases run from no rows to the long list. Each listbox already holds "first", so the new rows
    // must go after it and not replace it.
    const Texts cases[] = {
        {}, {"one"}, {"a b", "{", "}", "[exec touch X]", "$y", "", "\\", "三體 [卷一]"}, many_rows()};
    for (const Texts& texts : cases) {
        SCOPED_TRACE(texts.size());
        const std::string listbox = tcl().new_window_path(".", "listbox");
        tcl()("listbox", listbox);
        tcl()(listbox, "insert", "end", "first");
        // Each text made in the scratch string, as a row joined from parts is.
        const tk::Obj list = tk::list_of(texts.size(), [&](size_t i, std::string& scratch) {
            return std::string_view(scratch.assign(texts[i]));
        });
        // llength checks that the built list has exactly one element per text before any insert.
        EXPECT_EQ(tcl()("llength", list).to_int(), static_cast<long long>(texts.size()));
        tk::append_rows(tcl(), listbox, list);
        Texts expected{"first"};
        expected.insert(expected.end(), texts.begin(), texts.end());
        EXPECT_EQ(rows(listbox), expected);
    }
}

// Both a missing window and a malformed list value make append_rows throw TclError instead of
// doing nothing.
TEST_F(ListRowsTest, AFailedInsertIsAnError) {
    EXPECT_THROW(tk::append_rows(tcl(), ".no_such_listbox", tk::list_of(1, [](size_t, std::string&) { return "x"; })),
                 tk::TclError);
    EXPECT_THROW(tk::append_rows(tcl(), ".", tk::Obj("{unbalanced")), tk::TclError);
}

TEST_F(ListRowsTest, ATextThatFailsFailsTheList) {
    // The last text is asked for on another thread than this one.
    for (size_t count : {size_t(3), 4 * tk::kRowsInPartsFrom}) {
        SCOPED_TRACE(count);
        EXPECT_THROW(tk::list_of(count,
                                 [count](size_t i, std::string&) -> std::string_view {
                                     if (i + 1 == count) throw std::runtime_error("no text");
                                     return "row";
                                 }),
                     std::runtime_error);
    }
}

// The variable must outlive update and the end of a child listbox. It must go when w itself is
// destroyed, even while a second listbox is still bound to it. The unrelated variable stays.
TEST_F(ListRowsTest, VariablesOfAWindowGoWithItEvenWhileItsListBoxShowsThem) {
    const std::string w = tcl().new_window_path(".", "top");
    tcl()("toplevel", w);
    tcl().set_var("::list_rows_test_rows", tk::Obj::list(Texts{"a", "b"}));
    tcl().set_var("::list_rows_test_other", "kept");
    // A list box holding its list variable would make it again if it outlived the unset.
    tcl()("listbox", w + ".listbox", "-listvariable", "::list_rows_test_rows");
    tk::unset_when_destroyed(tcl(), w, {"::list_rows_test_rows"});
    tcl()("update");
    EXPECT_TRUE(exists("::list_rows_test_rows"));
    tcl()("destroy", w + ".listbox");
    EXPECT_TRUE(exists("::list_rows_test_rows")) << "a child's end is not the window's";
    tcl()("listbox", w + ".listbox2", "-listvariable", "::list_rows_test_rows");
    tcl()("destroy", w);
    EXPECT_FALSE(exists("::list_rows_test_rows"));
    EXPECT_TRUE(exists("::list_rows_test_other"));
}

// Destroying b must not run a's action, and destroying a runs it exactly once. Registering on a
// window already gone throws TclError.
TEST_F(ListRowsTest, TheEndActionRunsOnceAndNotForAnotherWindow) {
    const std::string a = tcl().new_window_path(".", "top"), b = tcl().new_window_path(".", "top");
    tcl()("toplevel", a);
    tcl()("toplevel", b);
    int ends = 0;
    tk::when_destroyed(tcl(), a, [&] { ++ends; });
    tcl()("destroy", b);
    EXPECT_EQ(ends, 0);
    tcl()("destroy", a);
    EXPECT_EQ(ends, 1);
    EXPECT_THROW(tk::when_destroyed(tcl(), a, [] {}), tk::TclError);
}

}  // namespace
}  // namespace vantrel::testing
