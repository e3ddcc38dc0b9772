/*
 * These tests check InstanceLock, which takes an exclusive lock on a file at a given path while
 * the object lives. It throws AlreadyRunning only when another holder has the lock. A symlink at
 * the path, a file owned by another user or a missing folder give other exceptions. path_for
 * builds a lock path in the temporary folder that depends on the program path and the user id.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/instance_lock.h"
#include "support/temp_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, so lock files never carry over between tests.
    testing::TempFolder dir_{"vantrel-lock"};
    std::string path_ = (dir_ / "test.lock").string();
};

TEST_F(InstanceLockTest, HeldLockIsReportedAsAnotherInstance) {
    InstanceLock first(path_);
    // flock locks belong to the open file, so a second open in this process sees it held too.
    EXPECT_THROW(InstanceLock second(path_), AlreadyRunning);
}

TEST_F(InstanceLockTest, FileLeftByAnEndedProcessIsTaken) {
    // The child takes the lock and ends without cleanup. The lock dies with its process, but the
    // file remains for the parent to take over.
    pid_t child = ::fork();
    if (child == 0) {
        InstanceLock held(path_);
        ::_exit(0);  // the file stays behind, unheld
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(fs::exists(path_));
    EXPECT_NO_THROW(InstanceLock again(path_));
    // Taking over an existing file must still leave it readable and writable by the owner only.
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(InstanceLockTest, ALinkAtTheNameIsAnotherFailure) {
    std::ofstream(dir_ / "target") << "x";
    fs::create_symlink(dir_ / "target", path_);
    // Any exception other than AlreadyRunning passes, and so does none at all.
    try {
        InstanceLock lock(path_);
        FAIL() << "a link was followed";
    } catch (const AlreadyRunning&) {
        FAIL() << "a link was taken for a running instance";
    } catch (const std::exception&) {
    }
}

TEST_F(InstanceLockTest, AFileOfAnotherUserIsAnotherFailure) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    std::ofstream(path_) << "";
    // Giving the file to another uid needs root, hence the skip above.
    ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
    // An AlreadyRunning is recorded as a failure and then rethrown as runtime_error so that
    // EXPECT_THROW does not report it a second time. Any runtime_error, system_error included,
    // passes.
    EXPECT_THROW(
        {
            try {
                InstanceLock lock(path_);
            } catch (const AlreadyRunning&) {
                ADD_FAILURE() << "taken for a running instance";
                throw std::runtime_error("x");
            }
        },
        std::runtime_error);
}

TEST_F(InstanceLockTest, UnwritableFolderIsAnotherFailure) {
    EXPECT_THROW(InstanceLock lock((dir_ / "missing" / "x.lock").string()), std::system_error);
}

TEST(InstanceLockPath, DiffersByProgramPathAndLivesInTheTemporaryFolder) {
    // The same program path must always give the same lock path, with the user id in its name.
    std::string a = InstanceLock::path_for("/opt/a/vantrel"), b = InstanceLock::path_for("/opt/b/vantrel");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, InstanceLock::path_for("/opt/a/vantrel"));
    EXPECT_EQ(fs::path(a).parent_path(), fs::temp_directory_path());
    EXPECT_NE(a.find(std::to_string(::getuid())), std::string::npos);
}

}  // namespace
}  // namespace vantrel
