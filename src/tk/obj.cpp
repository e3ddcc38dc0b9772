/*
 * Wraps Tcl values so that each Obj owns exactly one reference: every constructor takes one on the
 * object it ends up holding and the destructor gives it back, so copies share one Tcl_Obj. Text
 * passes through the conversions of tk/tcl_text.h, and conversions hand Tcl no interpreter, so
 * failures come back as TclError with messages built here.
 */
#include "tk/obj.h"

#include <tcl.h>

#include <climits>
#include <utility>
#include <vector>

#include "tk/error.h"
#include "tk/tcl_text.h"

namespace vantrel::tk {

namespace {
Tcl_Obj* retained(Tcl_Obj* o) {
    Tcl_IncrRefCount(o);
    return o;
}

// Tcl takes lengths as int; a view longer than INT_MAX is refused instead of wrapping to a
// negative length.
int checked_length(std::string_view text) {
    if (text.size() > static_cast<size_t>(INT_MAX)) throw TclError("text too long for the toolkit");
    return static_cast<int>(text.size());
}
}  // namespace

Obj::Obj() : obj_(retained(Tcl_NewObj())) {}
Tcl_Obj* new_text_value(std::string_view text) {
    // Text with no NUL and no four-byte character is already in Tcl's form and goes in without a
    // converted copy.
    if (!tcl_form_differs(text)) return Tcl_NewStringObj(text.data(), checked_length(text));
    const std::string tcl_form = tcl_from_utf8(text);
    return Tcl_NewStringObj(tcl_form.data(), checked_length(tcl_form));
}

Obj::Obj(std::string_view text) : obj_(retained(new_text_value(text))) {}
Obj::Obj(int value) : obj_(retained(Tcl_NewIntObj(value))) {}
Obj::Obj(long value) : obj_(retained(Tcl_NewWideIntObj(value))) {}
Obj::Obj(long long value) : obj_(retained(Tcl_NewWideIntObj(value))) {}
Obj::Obj(double value) : obj_(retained(Tcl_NewDoubleObj(value))) {}
// A fresh Tcl object starts with no references, so retaining it gives it the single one this Obj
// owns; borrow uses the same path to add one to a shared object.
Obj::Obj(Tcl_Obj* raw, bool) : obj_(retained(raw)) {}

Obj Obj::borrow(Tcl_Obj* raw) { return Obj(raw, true); }

Obj Obj::list(std::initializer_list<Obj> items) { return list(std::vector<Obj>(items)); }

Obj Obj::list(const std::vector<Obj>& items) {
    if (items.size() > static_cast<size_t>(INT_MAX)) throw TclError("too many elements for the toolkit");
    std::vector<Tcl_Obj*> raw;
    raw.reserve(items.size());
    for (const Obj& item : items) raw.push_back(item.get());
    // Tcl_NewListObj takes its own reference on each element, so the list keeps them after the
    // items vector goes.
    return Obj(Tcl_NewListObj(static_cast<int>(raw.size()), raw.data()), true);
}

Obj Obj::list(const std::vector<std::string>& items) {
    Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
    // The temporary Obj drops its reference after the append, leaving the list's reference as the
    // element's only one.
    for (const std::string& item : items) Tcl_ListObjAppendElement(nullptr, l, Obj(item).get());
    return Obj(l, true);
}

Obj::Obj(const Obj& other) : obj_(retained(other.obj_)) {}
Obj::Obj(Obj&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
// Copy-and-swap: the old object is released when the by-value parameter is destroyed.
Obj& Obj::operator=(Obj other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
}
Obj::~Obj() {
    if (obj_) Tcl_DecrRefCount(obj_);
}

std::string Obj::str() const {
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(obj_, &length);
    return utf8_from_tcl(std::string_view(bytes, static_cast<size_t>(length)));
}

long long Obj::to_int() const {
    Tcl_WideInt v = 0;
    if (Tcl_GetWideIntFromObj(nullptr, obj_, &v) != TCL_OK) throw TclError("expected an integer but got \"" + str() + "\"");
    return v;
}

double Obj::to_double() const {
    double v = 0;
    if (Tcl_GetDoubleFromObj(nullptr, obj_, &v) != TCL_OK) throw TclError("expected a number but got \"" + str() + "\"");
    return v;
}

bool Obj::to_bool() const {
    int v = 0;
    if (Tcl_GetBooleanFromObj(nullptr, obj_, &v) != TCL_OK) throw TclError("expected a boolean but got \"" + str() + "\"");
    return v != 0;
}

std::vector<Obj> Obj::elements() const {
    int count = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(nullptr, obj_, &count, &items) != TCL_OK) throw TclError("not a list: \"" + str() + "\"");
    std::vector<Obj> out;
    out.reserve(static_cast<size_t>(count));
    // items points into the list's own storage; each element gets a reference of its own so it
    // stays valid after the list changes or goes.
    for (int i = 0; i < count; ++i) out.push_back(borrow(items[i]));
    return out;
}

Obj Obj::element(size_t index) const {
    int count = 0;
    if (Tcl_ListObjLength(nullptr, obj_, &count) != TCL_OK) throw TclError("not a list: \"" + str() + "\"");
    Tcl_Obj* item = nullptr;
    // The index is checked against the length before the cast to int, so one above INT_MAX cannot
    // wrap into a valid position.
    if (index >= static_cast<size_t>(count) || Tcl_ListObjIndex(nullptr, obj_, static_cast<int>(index), &item) != TCL_OK ||
        !item)
        throw TclError("no element " + std::to_string(index) + " in a list of " + std::to_string(count));
    return borrow(item);
}

}  // namespace vantrel::tk
