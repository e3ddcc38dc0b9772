#include "tk/choosers.h"

#include "platform/locale_text.h"
#include "tk/interp.h"
#include "tk/ui_thread.h"

namespace vantrel::tk {

namespace {

ChosenPath chosen(const Obj& result) {
    std::string text = result.str();
    std::string native = locale_text::file_name_for_system(text);
    return {std::move(text), std::move(native)};
}

}  // namespace

ChosenPath choose_directory(std::string_view parent) {
    Interp& tcl = UiThread::interp();
    if (parent.empty()) return chosen(tcl("tk_chooseDirectory"));
    return chosen(tcl("tk_chooseDirectory", "-parent", std::string(parent)));
}

ChosenPath choose_open_file(std::string_view parent) {
    Interp& tcl = UiThread::interp();
    if (parent.empty()) return chosen(tcl("tk_getOpenFile"));
    return chosen(tcl("tk_getOpenFile", "-parent", std::string(parent)));
}

}  // namespace vantrel::tk
