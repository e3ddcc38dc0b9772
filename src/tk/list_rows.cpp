#include "tk/list_rows.h"

#include <tcl.h>

#include <climits>
#include <optional>
#include <thread>
#include <vector>

#include "platform/in_parts.h"
#include "tk/error.h"

namespace vantrel::tk {

namespace {
int checked_count(size_t n) {
    if (n > static_cast<size_t>(INT_MAX) - 3) throw TclError("too many rows for the toolkit");
    return static_cast<int>(n);
}
// Ends Tcl on a helper thread: what its allocator kept goes back for other
// threads to use, instead of being lost when the thread ends.
struct HelperEnd {
    ~HelperEnd() { Tcl_FinalizeThread(); }
};

}  // namespace

Obj list_of(size_t count, const std::function<std::string_view(size_t, std::string&)>& text) {
    const int n = checked_count(count);
    // Fresh values, unowned until the list takes them all at once: no
    // handle per row to take and drop a reference, no second array.
    std::vector<Tcl_Obj*> items(count, nullptr);
    // Making the values is mostly the kernel clearing their fresh pages,
    // which several threads do side by side. Each value is only seen by the
    // thread that makes it until all are joined, and Tcl's threaded
    // allocator lets this thread free what another one allocated.
    const size_t parts = count < kRowsInPartsFrom ? 1 : platform::part_count();
    const std::thread::id caller = std::this_thread::get_id();
    try {
        platform::in_parts(parts, [&](size_t part) {
            std::optional<HelperEnd> end;
            if (std::this_thread::get_id() != caller) end.emplace();
            std::string scratch;
            const auto [first, last] = platform::part_range(count, parts, part);
            for (size_t i = first; i < last; ++i) items[i] = new_text_value(text(i, scratch));
        });
    } catch (...) {
        for (Tcl_Obj* item : items) {
            if (!item) continue;
            Tcl_IncrRefCount(item);
            Tcl_DecrRefCount(item);
        }
        throw;
    }
    return Obj::borrow(Tcl_NewListObj(n, items.data()));
}

void append_rows(Interp& interp, const std::string& listbox, const Obj& rows) {
    int count = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(nullptr, rows.get(), &count, &items) != TCL_OK) throw TclError("rows are not a list");
    const Obj path(listbox), insert("insert"), end("end");
    std::vector<Tcl_Obj*> words;
    words.reserve(static_cast<size_t>(count) + 3);
    words.insert(words.end(), {path.get(), insert.get(), end.get()});
    words.insert(words.end(), items, items + count);
    // The words of one command: the list keeps its elements alive meanwhile.
    const Obj keep = rows;
    Tcl_Interp* raw = interp.raw();
    Tcl_Preserve(raw);
    const int rc = Tcl_EvalObjv(raw, static_cast<int>(words.size()), words.data(), TCL_EVAL_GLOBAL);
    Tcl_Release(raw);
    if (rc != TCL_OK) {
        std::string message = Tcl_GetStringResult(raw);
        Tcl_ResetResult(raw);
        throw TclError(message);
    }
}

}  // namespace vantrel::tk
