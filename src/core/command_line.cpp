#include "core/command_line.h"

#include <getopt.h>

#include <cstdio>
#include <iostream>

#include "core/errors.h"

namespace vantrel {

namespace {

struct Switch {
    const char* name;
    const char* help;
};

// In the order the help lists them.
constexpr Switch kSwitches[] = {
    {"no-background", "啟動時不連帶打開背景程式"},
    {"background", "啟動時不繪製圖型界面僅打開背景程式"},
    {"debug-mode", "以DebUG模式啟動"},
};

std::string prog_name(const std::vector<std::string>& args) {
    if (args.empty()) return "vantrel";
    const std::string& path = args[0];
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void usage_error(const std::string& prog, const std::string& message) {
    std::cout.flush();
    std::cerr << usage_line(prog) << prog << ": error: " << message << "\n";
    std::cerr.flush();
    throw ExitRequest{2};
}

}  // namespace

std::string usage_line(const std::string& prog) {
    return "usage: " + prog + " [-h] [--no-background] [--background] [--debug-mode]\n";
}

std::string help_text(const std::string& prog) {
    std::string out = usage_line(prog) + "\n範例程式\n\noptions:\n";
    out += "  -h, --help       show this help message and exit\n";
    for (const Switch& s : kSwitches) {
        std::string left = std::string("  --") + s.name;
        left.resize(19, ' ');
        out += left + s.help + "\n";
    }
    return out;
}

Arguments parse_arguments(const std::vector<std::string>& args) {
    const std::string prog = prog_name(args);
    // getopt_long wants mutable C strings and gives us unambiguous prefixes.
    std::vector<std::string> storage(args.begin(), args.end());
    if (storage.empty()) storage.push_back(prog);
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    enum { kNoBackground = 1, kBackground, kDebugMode };
    const option longopts[] = {
        {"no-background", no_argument, nullptr, kNoBackground},
        {"background", no_argument, nullptr, kBackground},
        {"debug-mode", no_argument, nullptr, kDebugMode},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };

    Arguments result;
    opterr = 0;
    optind = 0;  // a full re-initialisation, so the parser can run more than once
    const int argc = static_cast<int>(storage.size());
    // "+": stop at the first word that is not an option, like argparse reporting it.
    while (true) {
        int c = getopt_long(argc, argv.data(), "+h", longopts, nullptr);
        if (c == -1) break;
        switch (c) {
            case kNoBackground: result.no_background = true; break;
            case kBackground: result.background = true; break;
            case kDebugMode: result.debug_mode = true; break;
            case 'h':
                std::cout << help_text(prog);
                std::cout.flush();
                throw ExitRequest{0};
            default: {
                // An unknown short option is reported by its letter, anything else by its word.
                std::string word = optopt > ' ' && optopt < 127 ? std::string("-") + static_cast<char>(optopt)
                                                                : std::string(argv[optind - 1]);
                usage_error(prog, "unrecognized arguments: " + word);
            }
        }
    }
    if (optind < argc) {
        std::string rest;
        for (int i = optind; i < argc; ++i) rest += (rest.empty() ? "" : " ") + storage[static_cast<size_t>(i)];
        usage_error(prog, "unrecognized arguments: " + rest);
    }
    return result;
}

}  // namespace vantrel
