#pragma once
// Starting a book's program: never through a shell, not waited for, in a
// session of its own, with the launcher's folder, environment and standard
// streams and none of its other descriptors.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::launch {

// The program and argument vector that a command line stands for, by the
// rules Windows applies to one: a first part in double quotes names the
// program; otherwise the text is tried up to each blank in turn until a
// prefix names an executable file (a name without "/" is looked up on PATH);
// the rest is split into arguments as CommandLineToArgvW splits it.
struct Command {
    std::string program;            // the file to run; empty when there is none
    std::vector<std::string> argv;  // argv[0] is the program part as written
};
Command parse_command_line(std::string_view text);

// The whole text as the program's name, with no arguments.
Command program_only(const std::string& path);

// The arguments after the program part, by the rules of CommandLineToArgvW.
std::vector<std::string> split_arguments(std::string_view rest);

// "[Errno N] message" of a failure to start.
std::string describe(const std::exception& failure);

}  // namespace vantrel::launch
