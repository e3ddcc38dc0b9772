#include "books/book_launch.h"

#include <system_error>

#include "books/open_book.h"
#include "core/tessary.h"
#include "platform/process.h"
#include "support/console.h"
#include "tk/message_box.h"
#include "tk/ui_thread.h"

namespace vantrel {

namespace launch {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// What to start for a name that names no executable file: a path is still
// handed to the system, so that its own error (not found, not a program,
// access refused) is the one reported; a bare name is not run from the
// current folder, as PATH lookup never would.
std::string unresolved(const std::string& name) { return name.find('/') == std::string::npos ? std::string() : name; }

}  // namespace

std::vector<std::string> split_arguments(std::string_view rest) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = rest.size();
    while (i < n && blank(rest[i])) ++i;
    if (i == n) return args;
    std::string arg;
    int quotes = 0;          // odd: inside quotes
    size_t backslashes = 0;  // just before the current character
    while (i < n) {
        char c = rest[i];
        if (blank(c) && quotes == 0) {
            args.push_back(std::move(arg));
            arg.clear();
            backslashes = 0;
            while (i < n && blank(rest[i])) ++i;
            if (i == n) return args;
        } else if (c == '\\') {
            arg += c;
            ++backslashes;
            ++i;
        } else if (c == '"') {
            if (backslashes % 2 == 0) {
                // 2n backslashes and a quote: n backslashes; the quote opens or closes.
                arg.erase(arg.size() - backslashes / 2);
                ++quotes;
            } else {
                // 2n+1 backslashes and a quote: n backslashes and a literal quote.
                arg.erase(arg.size() - backslashes / 2 - 1);
                arg += '"';
            }
            ++i;
            backslashes = 0;
            // A run of quotes: every third one is literal.
            while (i < n && rest[i] == '"') {
                if (++quotes == 3) {
                    arg += '"';
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2) quotes = 0;
        } else {
            arg += c;
            backslashes = 0;
            ++i;
        }
    }
    args.push_back(std::move(arg));
    return args;
}

Command parse_command_line(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && blank(text[begin])) ++begin;
    Command command;
    std::string_view rest;
    if (begin < text.size() && text[begin] == '"') {
        size_t close = text.find('"', begin + 1);
        std::string name(
            text.substr(begin + 1, close == std::string_view::npos ? std::string_view::npos : close - begin - 1));
        command.program = platform::find_executable(name);
        if (command.program.empty()) command.program = unresolved(name);
        command.argv.push_back(std::move(name));
        if (close != std::string_view::npos) rest = text.substr(close + 1);
    } else {
        // Up to each blank in turn, then the whole text.
        std::vector<size_t> ends;
        for (size_t i = begin + 1; i < text.size(); ++i)
            if (blank(text[i]) && !blank(text[i - 1])) ends.push_back(i);
        if (text.size() > begin && !blank(text.back())) ends.push_back(text.size());
        size_t chosen = std::string_view::npos;
        for (size_t end : ends) {
            command.program = platform::find_executable(std::string(text.substr(begin, end - begin)));
            if (!command.program.empty()) {
                chosen = end;
                break;
            }
        }
        if (chosen == std::string_view::npos && !ends.empty()) {
            // Nothing to run: report on the first name that exists, else the first one tried.
            chosen = ends.front();
            for (size_t end : ends)
                if (platform::is_regular_file(std::string(text.substr(begin, end - begin)))) {
                    chosen = end;
                    break;
                }
            command.program = unresolved(std::string(text.substr(begin, chosen - begin)));
        }
        if (chosen != std::string_view::npos) {
            command.argv.emplace_back(text.substr(begin, chosen - begin));
            rest = text.substr(chosen);
        }
    }
    for (std::string& arg : split_arguments(rest)) command.argv.push_back(std::move(arg));
    return command;
}

Command program_only(const std::string& path) {
    std::string program = platform::find_executable(path);
    if (program.empty()) program = unresolved(path);
    return Command{program, {path}};
}

std::string describe(const std::exception& failure) {
    if (auto* e = dynamic_cast<const std::system_error*>(&failure))
        return "[Errno " + std::to_string(e->code().value()) + "] " + e->code().message();
    return failure.what();
}

}  // namespace launch

void OpenBook::execute_book(const std::string& exec_path) {
    console::say("[OpenBook]Exec info : " + exec_path);
    try {
        launch::Command command = launch::parse_command_line(exec_path);
        platform::start_detached(command.program, command.argv);
    } catch (const std::exception& e) {
        const std::string text =
            "指定的電子書/程式無法打開，錯誤代碼:\n" + launch::describe(e) + "\n執行檔案路徑: " + exec_path;
        console::say("[err] OpenBook>" + text);
        tk::UiThread::call([&] {
            tk::show_error("錯誤", text);
            tk::UiThread::interp()("focus", "-force", window);
        });
    }
}

void Tessary::open_book(const std::string& window, const std::string& book_name, const std::string& book_path,
                        bool ignore_err) {
    try {
        launch::Command command = launch::program_only(book_path);
        platform::start_detached(command.program, command.argv);
    } catch (const std::exception& e) {
        if (ignore_err) return;
        const std::string text = "無法開啟電子書 " + book_name + " \n 未知錯誤: " + launch::describe(e);
        // The box and the focus on the UI thread; a scheduler thread waits for both.
        tk::UiThread::call([&] {
            tk::show_error("錯誤", text);
            tk::UiThread::interp()("focus", "-force", window);
        });
    }
}

}  // namespace vantrel
