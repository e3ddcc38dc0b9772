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

ChosenPath choose_open_file(std::string_view type_name, const std::vector<std::string>& extensions,
                            std::string_view parent) {
    Interp& tcl = UiThread::interp();
    std::vector<Obj> patterns(extensions.begin(), extensions.end());
    Obj types = Obj::list({Obj::list({Obj(type_name), Obj::list(patterns)}), Obj::list({"所有檔案", "*"})});
    if (parent.empty()) return chosen(tcl("tk_getOpenFile", "-filetypes", types));
    return chosen(tcl("tk_getOpenFile", "-filetypes", types, "-parent", std::string(parent)));
}

}  // namespace vantrel::tk
