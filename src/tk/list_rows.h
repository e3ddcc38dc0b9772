#pragma once
// List boxes filled with many rows at once: the rows travel as one list
// value and reach the list box in one command. UI thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tk/interp.h"

namespace vantrel::tk {

// A list value of `count` texts, text(i, scratch) the i-th, which may view
// `scratch`. Each i is asked once. From kRowsInPartsFrom texts on, a few
// threads ask at once, each for a run of i in order with a scratch string of
// its own, so text must then be safe to call from several threads.
constexpr size_t kRowsInPartsFrom = size_t{1} << 14;
Obj list_of(size_t count, const std::function<std::string_view(size_t, std::string&)>& text);

// Appends every element of the list value `rows` to `listbox`, in order, with
// one insert command.
void append_rows(Interp& interp, const std::string& listbox, const Obj& rows);

}  // namespace vantrel::tk
