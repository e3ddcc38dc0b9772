#pragma once
// List boxes filled with many rows at once: the rows travel as one list
// value and reach the list box in one command. UI thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tk/interp.h"

namespace vantrel::tk {

// A list value of `count` texts, text(i) the i-th, made in one piece: text(0),
// text(1) and on are asked once each, in that order.
Obj list_of(size_t count, const std::function<std::string_view(size_t)>& text);

// Appends every element of the list value `rows` to `listbox`, in order, with
// one insert command.
void append_rows(Interp& interp, const std::string& listbox, const Obj& rows);

}  // namespace vantrel::tk
