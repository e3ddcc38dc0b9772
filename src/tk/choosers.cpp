/*
 * Runs Tk's modal choosers on the UI thread's interpreter and returns the path they leave as the
 * command's result; an empty parent leaves out -parent.
 */
#include "tk/choosers.h"

#include "tk/interp.h"
#include "tk/ui_thread.h"

namespace vantrel::tk {

std::string choose_directory(std::string_view parent) {
    Interp& tcl = UiThread::interp();
    if (parent.empty()) return tcl("tk_chooseDirectory").str();
    return tcl("tk_chooseDirectory", "-parent", std::string(parent)).str();
}

std::string choose_open_file(std::string_view parent) {
    Interp& tcl = UiThread::interp();
    if (parent.empty()) return tcl("tk_getOpenFile").str();
    return tcl("tk_getOpenFile", "-parent", std::string(parent)).str();
}

}  // namespace vantrel::tk
