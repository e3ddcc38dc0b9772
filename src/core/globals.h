#pragma once
// The main module's globals, fixed once at start-up.

#include <string>
#include <string_view>

namespace vantrel::globals {

// The working directory at start (absolute); never follows a later chdir.
extern std::string root_dir;
// root_dir joined with "config.ini".
extern std::string config;
inline constexpr std::string_view version = "3.1beta4";
// The configuration template written when config.ini is missing.
extern const std::string_view data;

// Sets root_dir and config from the current working directory.
void init_paths();

}  // namespace vantrel::globals
