#include "tk/choosers.h"

#include "tk/interp.h"
#include "tk/ui_thread.h"

namespace vantrel::tk {

std::string choose_directory(std::string_view parent) {
    Interp& tcl = UiThread::interp();
    if (parent.empty()) return tcl("tk_chooseDirectory").str();
    return tcl("tk_chooseDirectory", "-parent", std::string(parent)).str();
}

std::string choose_open_file(std::string_view type_name, const std::vector<std::string>& extensions,
                             std::string_view parent) {
    Interp& tcl = UiThread::interp();
    std::vector<Obj> patterns(extensions.begin(), extensions.end());
    Obj types = Obj::list({Obj::list({Obj(type_name), Obj::list(patterns)}), Obj::list({"所有檔案", "*"})});
    if (parent.empty()) return tcl("tk_getOpenFile", "-filetypes", types).str();
    return tcl("tk_getOpenFile", "-filetypes", types, "-parent", std::string(parent)).str();
}

}  // namespace vantrel::tk
