#pragma once
// Starting other programs: never through a shell, not waited for, in a session
// of their own, with our folder and environment, no signal blocked or ignored,
// and none of our descriptors but the standard streams.

#include <string>
#include <vector>

namespace vantrel::platform {

enum class ChildOutput {
    inherit,  // the child writes to our standard output and error
    discard,  // its chatter is kept off our console
};

// Starts program with argv, returning at once; a thread of its own reaps the
// child. Throws std::system_error when it cannot be started (an empty
// program: ENOENT).
void start_detached(const std::string& program, const std::vector<std::string>& argv,
                    ChildOutput output = ChildOutput::inherit);

// A regular file (following links); with `executable`, one the user may run.
bool is_regular_file(const std::string& path, bool executable = false);

// A name without "/" looked up on PATH; any other name as it is. Empty when
// nothing executable is found.
std::string find_executable(const std::string& name);

}  // namespace vantrel::platform
