#include "core/autostart.h"

#include <filesystem>

#include "core/config_writers.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "platform/autostart_entry.h"
#include "tk/message_box.h"

namespace vantrel {

void Tessary::add_tessary_to_background_program(const std::string& window) {
    const std::string program = (std::filesystem::path(globals::root_dir) / autostart::kProgramFile).string();
    // The folder: a login start runs in the home folder, and the program takes
    // its working folder for root_dir, where its config.ini is.
    platform::autostart_entry::write(autostart::kName, program, autostart::kOptions, globals::root_dir);
    tk::show_info("資訊", "加入開機啟動項成功!");
    focus_force(window);
}

}  // namespace vantrel
