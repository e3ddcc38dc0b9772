/*
 * Holds the start-up paths; config stays empty until init_paths joins config.ini onto the working
 * directory.
 */
#include "core/globals.h"

#include <filesystem>

#include "support/txe.h"

namespace vantrel::globals {

std::string root_dir;
std::string config;

void init_paths() {
    root_dir = std::filesystem::current_path().string();
    config = path_join(root_dir, "config.ini");
}

}  // namespace vantrel::globals
