#pragma once
// The command line: three switches, argparse-style help and usage errors.

#include <string>
#include <vector>

namespace vantrel {

struct Arguments {
    bool no_background = false;
    bool background = false;
    bool debug_mode = false;
};

// Parses args (the program name first). Help goes to standard output and ends
// with ExitRequest{0}; a usage error goes to standard error with ExitRequest{2}.
Arguments parse_arguments(const std::vector<std::string>& args);

std::string help_text(const std::string& prog);
std::string usage_line(const std::string& prog);

}  // namespace vantrel
