// A process killed in the middle of rewriting config.ini leaves the old or
// the new content, never a mix, and the next read takes it.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "config_fixture.h"
#include "config_rewrite_contents.h"
#include "core/config_reader.h"
#include "core/config_file.h"
#include "platform/files.h"

extern char** environ;

namespace vantrel {
namespace {

using testing::ConfigFolder;

class ConfigCrash : public ConfigFolder {};

TEST_F(ConfigCrash, KilledRewritesLeaveOldOrNewContent) {
    const std::string a = to_crlf(testing::rewrite_content('A'));
    const std::string b = to_crlf(testing::rewrite_content('B'));
    put(a);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay_us(0, 3000);
    int seen_a = 0, seen_b = 0;
    for (int round = 0; round < 300; ++round) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(VANTREL_REWRITE_HELPER), globals::config.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, VANTREL_REWRITE_HELPER, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char ready = 0;
        ASSERT_EQ(::read(out[0], &ready, 1), 1) << "the helper did not start";
        ::close(out[0]);
        // Not a timing check: only a random moment for the kill.
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::optional<std::string> now = bytes();
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": a mixed file of " << (now ? now->size() : 0)
                                          << " bytes";
        (now == a ? seen_a : seen_b)++;
        // Temporaries the kills left beside it are never read in its place.
        ConfigRead read = parse_config(read_file_bytes(globals::config), {});
        ASSERT_EQ(read.values.book_name_list.size(), 4000u);
        EXPECT_EQ(read.values.book_name_list.front(), now == a ? "A0" : "B0");
    }
    std::cout << "old content " << seen_a << " times, new content " << seen_b << " times, "
              << entries().size() - 1 << " temporaries left by kills\n";
    // Whatever the kills left, the next rewrite leaves nothing but the file.
    write_config_text(globals::config, testing::rewrite_content('C'));
    EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
}

}  // namespace
}  // namespace vantrel
