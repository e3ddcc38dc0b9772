// Starts a command and prints the milliseconds until a window with the given
// title is mapped on $DISPLAY; then ends the command.
//   window_probe TITLE COMMAND [ARGS...]

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

// Reads _NET_WM_NAME as UTF8_STRING, at most 1024 32-bit units, so up to 4096 bytes. If that is
// missing or empty, it falls back to XFetchName. If both fail, the result is empty and matches
// only an empty title.
std::string title_of(Display* d, Window w, Atom net_name, Atom utf8) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &actual, &format, &count, &after, &data) == Success &&
        data)
        out.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (out.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            out = name;
            XFree(name);
        }
    }
    return out;
}

// Only the root's direct children are checked, and a match needs the window to be viewable as well
// as the exact title.
bool mapped_with_title(Display* d, const std::string& title) {
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned int count = 0;
    // XQueryTree writes the root back into root; on failure nothing was allocated.
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return false;
    Atom net_name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
            title_of(d, children[i], net_name, utf8) == title)
            found = true;
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_probe TITLE COMMAND [ARGS...]\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "window_probe: no display\n");
        return 1;
    }
    // The clock starts before the spawn, so process start-up counts towards the figure.
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    // Only our figure goes to standard output: the command's console lines go away.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, argv[2], &actions, nullptr, argv + 2, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "window_probe: cannot start %s\n", argv[2]);
        return 1;
    }
    bool seen = false;
    // Polls for up to 20 seconds, sleeping 0.5 ms after each miss, so the figure can run past the
    // mapping by about one poll.
    while (!seen && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
        seen = mapped_with_title(d, argv[1]);
        if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The child is killed whether or not the window appeared, and waitpid reaps it so no zombie is
    // left.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(d);
    if (!seen) {
        std::fprintf(stderr, "window_probe: no window titled %s\n", argv[1]);
        return 1;
    }
    // Prints milliseconds with two decimals, for example 123.46.
    std::printf("%.2f\n", ms);
    return 0;
}
