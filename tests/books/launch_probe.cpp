// A stand-in for a book's program. It writes what it was started with into
// $VANTREL_PROBE_DIR/<pid>.txt: its arguments, working folder, session, open
// descriptors, what its standard streams are and $VANTREL_PROBE_MARK. With
// $VANTREL_PROBE_HOLD set it then stays until that file exists (or its report
// folder is gone).

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    // Descriptors first, before this program opens any of its own.
    std::vector<int> fds;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            int fd = std::atoi(e->d_name);
            if (fd != ::dirfd(d)) fds.push_back(fd);
        }
        ::closedir(d);
    }
    const char* dir = std::getenv("VANTREL_PROBE_DIR");
    if (!dir) return 3;
    const std::string pid = std::to_string(::getpid());
    const std::filesystem::path part = std::filesystem::path(dir) / (pid + ".part");
    {
        std::ofstream out(part);
        out << "pid " << pid << "\n";
        out << "own_session " << (::getsid(0) == ::getpid() ? "yes" : "no") << "\n";
        out << "cwd " << std::filesystem::current_path().string() << "\n";
        const char* mark = std::getenv("VANTREL_PROBE_MARK");
        out << "mark " << (mark ? mark : "") << "\n";
        for (int fd : fds) out << "fd " << fd << "\n";
        for (int fd = 0; fd < 3; ++fd) {
            std::error_code ec;
            auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
            out << "stream " << target.string() << "\n";
        }
        for (int i = 0; i < argc; ++i) out << "arg " << argv[i] << "\n";
    }
    std::filesystem::rename(part, std::filesystem::path(dir) / (pid + ".txt"));
    // Held until released, or until the test that started it has cleaned up.
    if (const char* hold = std::getenv("VANTREL_PROBE_HOLD"))
        while (!std::filesystem::exists(hold) && std::filesystem::exists(dir))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}
