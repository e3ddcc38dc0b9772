#pragma once
// The login start of the program: an XDG autostart entry that runs the
// program file of the start folder hidden (--background).

#include <string>
#include <string_view>

namespace vantrel::autostart {

// The program's file name, as the build makes it.
inline constexpr std::string_view kProgramFile = "vantrel";

// $XDG_CONFIG_HOME/autostart/Tessary.desktop; ~/.config when the variable is
// unset, empty or not an absolute path.
std::string entry_path();

// The entry's Exec value as it stands in the file: the program quoted and
// escaped so that a launcher passes it on as one exact argument, whatever
// characters it holds, then --background.
std::string exec_value(std::string_view program);

// The whole entry: the program file, started in `folder` (the start folder,
// where its config.ini is).
std::string entry_text(std::string_view program, std::string_view folder);

}  // namespace vantrel::autostart
