/*
 * Turns the program's argument list into three switch flags, or ends the program through
 * ExitRequest for help or a usage error. parse_arguments reads the words after the program name
 * once. Long switches match by full name or by a unique prefix. Words it cannot place are gathered
 * and refused together at the end. The help text and the usage line both use the name that
 * prog_name cuts from the path.
 */
#include "core/command_line.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>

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

// The last part of the program's path, e.g. "/opt/x/vantrel" gives "vantrel"; a bare name comes
// back as is, and an empty list gives the default.
std::string prog_name(const std::vector<std::string>& args) {
    if (args.empty()) return "vantrel";
    const std::string& path = args[0];
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Standard output is flushed first, so anything already printed shows before the error text.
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
        // Pads the switch to 19 columns, so "  --background" (14 characters) gets five spaces
        // before its help.
        left.resize(19, ' ');
        out += left + s.help + "\n";
    }
    return out;
}

Arguments parse_arguments(const std::vector<std::string>& args) {
    const std::string prog = prog_name(args);
    enum class Word { no_background, background, debug_mode, help };
    struct Long {
        std::string_view name;
        Word word;
    };
    static constexpr Long kLong[] = {
        {"no-background", Word::no_background},
        {"background", Word::background},
        {"debug-mode", Word::debug_mode},
        {"help", Word::help},
    };

    Arguments result;
    // Words that are no option are told only once every word has been seen,
    // so a help request anywhere still gets its help.
    std::vector<std::string> unknown;
    bool only_words = false;  // after "--"
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::optional<Word> word;
        // A lone "-" or a word without a leading dash is no option, and after "--" every word
        // counts as a plain word.
        if (only_words || arg.size() < 2 || arg[0] != '-') {
            unknown.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_words = true;
            continue;
        }
        if (arg[1] == '-') {
            std::string_view name = std::string_view(arg).substr(2);
            const bool has_value = name.find('=') != std::string_view::npos;
            name = name.substr(0, name.find('='));
            std::vector<Word> matches;
            // An exact name wins and ends the search. Otherwise each name the text begins gives a
            // match, so "--back" picks background alone, while an empty name, as in "--=1",
            // matches all four and becomes an unknown word.
            for (const Long& l : kLong) {
                if (l.name == name) {
                    matches = {l.word};
                    break;
                }
                if (l.name.starts_with(name)) matches.push_back(l.word);
            }
            if (matches.size() != 1) {
                unknown.push_back(arg);
                continue;
            }
            // A switch takes no value: refused where it stands.
            if (has_value) usage_error(prog, "unrecognized arguments: " + arg);
            word = matches.front();
        } else if (arg[1] == 'h') {
            // Only "-h" itself: joined short options such as "-hx" are refused at once.
            if (arg.size() > 2) usage_error(prog, "unrecognized arguments: " + arg);
            word = Word::help;
        } else {
            unknown.push_back(arg);
            continue;
        }
        switch (*word) {
            case Word::no_background: result.no_background = true; break;
            case Word::background: result.background = true; break;
            case Word::debug_mode: result.debug_mode = true; break;
            case Word::help:
                std::cout << help_text(prog);
                std::cout.flush();
                // Help ends parsing here, so later words, even unknown ones, are never reported.
                throw ExitRequest{0};
        }
    }
    if (!unknown.empty()) {
        std::string rest;
        // Joined by single spaces in the order given, e.g. "x --y" reports "unrecognized
        // arguments: x --y".
        for (const std::string& w : unknown) rest += (rest.empty() ? "" : " ") + w;
        usage_error(prog, "unrecognized arguments: " + rest);
    }
    return result;
}

}  // namespace vantrel
