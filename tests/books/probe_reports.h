#pragma once
// Reads what the launch probe reported about each start of it.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::testing {

struct ProbeRun {
    pid_t pid = -1;
    bool own_session = false;
    std::string cwd;
    std::string mark;
    std::vector<int> fds;
    std::vector<std::string> streams;  // what descriptors 0, 1 and 2 are
    std::vector<std::string> args;     // argv, argv[0] first
};

// Polls pred until it holds or `limit` has passed; false then.
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A folder the probe reports into, named in the environment of every process
// started from now on.
class ProbeReports {
public:
    explicit ProbeReports(std::filesystem::path dir) : dir_(std::move(dir)) {
        std::filesystem::create_directories(dir_);
        ::setenv("VANTREL_PROBE_DIR", dir_.c_str(), 1);
        ::setenv("VANTREL_PROBE_MARK", "inherited environment", 1);
    }
    ~ProbeReports() {
        ::unsetenv("VANTREL_PROBE_DIR");
        ::unsetenv("VANTREL_PROBE_MARK");
        ::unsetenv("VANTREL_PROBE_HOLD");
    }

    std::vector<ProbeRun> runs() const {
        std::vector<ProbeRun> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            if (entry.path().extension() != ".txt") continue;
            std::ifstream in(entry.path());
            ProbeRun run;
            std::string line;
            while (std::getline(in, line)) {
                auto space = line.find(' ');
                std::string key = line.substr(0, space);
                std::string value = space == std::string::npos ? "" : line.substr(space + 1);
                if (key == "pid") run.pid = std::stoi(value);
                if (key == "own_session") run.own_session = value == "yes";
                if (key == "cwd") run.cwd = value;
                if (key == "mark") run.mark = value;
                if (key == "fd") run.fds.push_back(std::stoi(value));
                if (key == "arg") run.args.push_back(value);
                if (key == "stream") run.streams.push_back(value);
            }
            out.push_back(run);
        }
        return out;
    }
    // Waits until at least `count` reports are there.
    bool wait_for(size_t count) const {
        return eventually([&] { return runs().size() >= count; });
    }
    void clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) std::filesystem::remove(entry.path());
    }

private:
    std::filesystem::path dir_;
};

// The state letter of a process ("Z" for a zombie nobody reaped), 0 when it is gone.
inline char process_state(pid_t pid) {
    // Plain read(): a process reaped between open and read fails with ESRCH,
    // which an ifstream turns into an exception.
    std::string all;
    int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0) return 0;
    auto paren = all.rfind(')');
    if (paren == std::string::npos || paren + 2 >= all.size()) return 0;
    return all[paren + 2];
}

}  // namespace vantrel::testing
