/*
 * Starts the processes an end-to-end test needs, all through posix_spawn: a private Xvfb, a copy
 * of the program in its own folder, and xdotool for key presses. spawn points each child's
 * standard input at /dev/null, sends its output to files, and sets its working folder and
 * environment. environment_with supplies that environment, replacing any inherited DISPLAY.
 * XServer learns its display name from a pipe Xvfb writes to. App keeps the exit status once wait
 * has reaped the child, and both destructors signal and reap a process they have not reaped.
 */
#include "app_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "private_network.h"

extern char** environ;

namespace vantrel::e2e {

namespace fs = std::filesystem;

namespace {

// Drops every DISPLAY entry (rfind at 0 is a prefix test) and adds one only for a non-empty
// display, so an empty string starts the child with no DISPLAY at all.
std::vector<std::string> environment_with(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) == 0) continue;
        env.push_back(entry);
    }
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return env;
}

// The pointers point into words' own buffers, so words must outlive the result; the trailing
// nullptr ends the list as exec-style calls need.
std::vector<char*> c_strings(std::vector<std::string>& words) {
    std::vector<char*> out;
    for (std::string& w : words) out.push_back(w.data());
    out.push_back(nullptr);
    return out;
}

// A file that cannot be opened yields an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// argv and env are taken by value so the c_strings pointers refer to these copies, which live
// until posix_spawn returns.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const fs::path& cwd, const fs::path& out,
            const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn_file_actions_addchdir_np exists in glibc 2.29+.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    auto a = c_strings(argv);
    auto e = c_strings(env);
    pid_t pid = -1;
    // posix_spawn returns an error number rather than setting errno; only success or failure is
    // used here.
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}


}  // namespace

XServer::XServer() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    ::fcntl(fds[1], F_SETFD, 0);  // the server writes its display number here
    std::vector<std::string> argv{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                                  "-nolisten",     "tcp"};
    // In a network namespace of its own the server's abstract socket is private,
    // so display numbers start again at 0; a socket file or lock file in /tmp
    // would then meet another namespace's server of the same number. So would
    // the keymap the server compiles into /tmp/server-N.xkm: two servers of
    // one number then fail at random ("Failed to activate virtual core
    // keyboard"). A number of this process's own keeps them apart.
    if (in_private_network()) {
        static std::atomic<int> servers{0};
        // For example, pid 4321 and its third server give 1000000 + 69136 + 2 = 1069138; the
        // counter wraps at 16, so one process reuses a number only after 16 servers.
        long number = 1'000'000L + static_cast<long>(::getpid()) * 16 + servers++ % 16;
        // The display name goes right after the program path, before the options.
        argv.insert(argv.begin() + 1, ":" + std::to_string(number));
        argv.insert(argv.end(), {"-nolisten", "unix", "-nolock"});
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto a = c_strings(argv);
    int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) throw std::runtime_error("cannot start Xvfb");
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
}

XServer::~XServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

Sandbox::Sandbox() {
    fs::create_directories(dir_ / "bin");
    fs::copy_file(VANTREL_BINARY, program());
}

// argv[0] is the program path, which spawn also uses as the file to run.
App::App(const fs::path& program, const fs::path& cwd, const std::string& display, std::vector<std::string> args) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, environment_with(display), cwd, out_, err_);
}

// A status is recorded only once wait has reaped the child; otherwise the child is killed and
// reaped here.
App::~App() {
    if (!status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> App::wait(std::chrono::milliseconds limit) {
    if (status_) return status_;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // A child ended by a signal gets 128 plus its number, e.g. 137 for SIGKILL (9), as a
            // shell reports it.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        // The deadline is checked after a waitpid, so even a zero limit looks once.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string App::out() const { return read_file(out_); }
std::string App::err() const { return read_file(err_); }

// pred is checked before any sleep, so one that already holds returns at once.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

void press_key(const std::string& display, unsigned long window, const std::string& key) {
    std::string id = std::to_string(window);
    std::vector<std::string> argv{"/usr/bin/xdotool", "windowfocus", "--sync", id, "key", "--clearmodifiers", key};
    std::vector<std::string> env = environment_with(display);
    fs::path null = "/dev/null";
    // Waits for xdotool to finish but ignores its exit status; its output goes to /dev/null.
    pid_t pid = spawn(argv, env, fs::current_path(), null, null);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace vantrel::e2e
