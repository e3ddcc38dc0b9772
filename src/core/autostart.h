#pragma once
// The login start of the program: an autostart entry (platform/autostart_entry.h)
// that runs the program file of the start folder hidden, in that folder.

#include <string_view>

namespace vantrel::autostart {

// The program's file name, as the build makes it.
inline constexpr std::string_view kProgramFile = "vantrel";
// The entry's name.
inline constexpr std::string_view kName = "Tessary";
// Started hidden: only the tray icon shows.
inline constexpr std::string_view kOptions = "--background";

}  // namespace vantrel::autostart
