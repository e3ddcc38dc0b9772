#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "core/tessary.h"

extern char** environ;

namespace vantrel {

// The default browser through xdg-open: not waited for, nothing shown, its
// chatter kept off our console; a thread of its own reaps it.
void Tessary::open_browser() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSID);
    char program[] = "xdg-open";
    std::string page = VANTREL_START_PAGE;
    char* argv[] = {program, page.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program, &actions, &attrs, argv, environ);
    posix_spawnattr_destroy(&attrs);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace vantrel
