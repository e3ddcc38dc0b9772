#pragma once
// Runs the built program as a user would: in a folder of its own, on an X
// server of its own, with its output caught in files.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace vantrel::e2e {

// A private Xvfb; its display name is ":N".
class XServer {
public:
    XServer();
    ~XServer();
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A temporary folder with its own copy of the program (the single-instance
// lock is per program file, so tests do not meet each other's copies).
class Sandbox {
public:
    Sandbox();
    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path program() const { return dir_ / "bin" / "vantrel"; }

private:
    vantrel::testing::TempFolder dir_{"vantrel-e2e"};
};

class App {
public:
    // Starts program with args in folder cwd on display (empty: no DISPLAY).
    App(const std::filesystem::path& program, const std::filesystem::path& cwd, const std::string& display,
        std::vector<std::string> args = {});
    ~App();  // kills the process when it still runs

    // The exit status, or nullopt when it is still running after the wait.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    std::string out() const;
    std::string err() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    // Its output and error streams, outside the folder it works in.
    vantrel::testing::TempFolder streams_{"vantrel-streams"};
    std::filesystem::path out_ = streams_ / "out", err_ = streams_ / "err";
};

// Polls pred until it holds or the time is up.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Sends a key to a window through xdotool, as typing would.
void press_key(const std::string& display, unsigned long window, const std::string& key);

}  // namespace vantrel::e2e
