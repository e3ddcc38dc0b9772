// Files as wholes: whether one is there, its reading, its removal and the
// crash-safe rewrite, which leaves the old bytes or the new ones and no
// temporary, whatever fails and wherever the writer is killed.

#include "platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/errors.h"
#include "support/temp_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A private folder; file_ is the file the tests rewrite.
class Files : public ::testing::Test {
protected:
    // Installing an empty write function after each test keeps the failing, short or killing
    // writes a test installs from reaching the tests that follow.
    void TearDown() override { atomic_file_seam::set_write({}); }

    // Binary mode with truncation makes a rerun inside a loop replace the old bytes rather than
    // append; the stream closes at the end of the call, before the caller reads the file.
    static void put(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    void put(const std::string& bytes) { put(file_, bytes); }
    // A file that cannot be opened gives nullopt, so a missing file is told apart from an empty
    // one; istreambuf_iterator reads every byte without skipping whitespace.
    static std::optional<std::string> bytes_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::optional<std::string> bytes() const { return bytes_of(file_); }
    // Everything in the folder: a left temporary shows here.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        // Sorting makes the comparison independent of the order the directory happens to list its
        // entries in.
        std::sort(names.begin(), names.end());
        return names;
    }

    // dir_ must be declared before file_, since members are initialised in declaration order and
    // file_ is built from dir_.
    TempFolder dir_{"vantrel-files"};
    std::string file_ = (dir_ / "config.ini").string();
};

// A dangling link exists only as itself, and "file/below" fails under either rule because a
// regular file has nothing below it.
TEST_F(Files, ExistsSeesAnythingAndALinkByTheChosenRule) {
    put(dir_ / "file", "x");
    fs::create_directory(dir_ / "folder");
    fs::create_symlink("file", dir_ / "link");
    fs::create_symlink("missing", dir_ / "dangling");
    struct Case {
        const char* name;
        bool as_its_target, as_itself;
    } cases[] = {
        {"file", true, true},
        {"folder", true, true},
        {"link", true, true},
        {"dangling", false, true},
        {"missing", false, false},
        {"file/below", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir_ / c.name).string();
        // The call without a rule has to agree with as_its_target, so following the link is the
        // default.
        EXPECT_EQ(file_exists(path), c.as_its_target);
        EXPECT_EQ(file_exists(path, LinkCounts::as_its_target), c.as_its_target);
        EXPECT_EQ(file_exists(path, LinkCounts::as_itself), c.as_itself);
    }
}

TEST_F(Files, ReadGivesEveryByteOfAnySize) {
    // Sizes from empty up, including an exact 65536 and 3 MiB plus 7, so one case ends in a part
    // shorter than the others.
    for (size_t size : {size_t(0), size_t(1), size_t(65536), size_t(1000003), (size_t(3) << 20) + 7}) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        // The pattern i * 7 % 251 repeats every 251 bytes and includes zero bytes (i = 0, 251,
        // ...), so a part read twice, dropped or placed at the wrong offset gives different bytes.
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 % 251);
        put(content);
        EXPECT_EQ(read_file_bytes(file_), content);
        // In one piece, and in parts of every size from one byte up.
        for (size_t parallel_from : {kParallelReadFrom, size_t(1), size_t(4), size_t(1000), size + 1}) {
            SCOPED_TRACE(parallel_from);
            // With parallel_from at size + 1 the threshold lies above the file's size.
            EXPECT_EQ(read_file_shared(file_, parallel_from).bytes, content);
        }
    }
}

// file_holds must answer true only for the exact content: one byte more, one byte less, and one
// bit flipped at the first, middle and last byte all give false.
TEST_F(Files, HoldsOnlyTheSameBytes) {
    for (size_t size : {size_t(0), size_t(1), size_t(65536 + 3), (size_t(3) << 20) + 7}) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 % 251);
        put(content);
        std::vector<std::pair<std::string, std::string>> others = {{"one byte more", content + "x"}};
        // Only a non-empty content has a byte to drop or change; for size 1 all three positions
        // are byte 0, so the same change is checked three times.
        if (size > 0) {
            others.emplace_back("one byte less", content.substr(1));
            for (size_t at : {size_t(0), size / 2, size - 1}) {
                std::string changed = content;
                // XOR with 1 flips the lowest bit, so the changed byte always differs from the
                // original.
                changed[at] = static_cast<char>(changed[at] ^ 1);
                others.emplace_back("byte " + std::to_string(at) + " changed", changed);
            }
        }
        for (size_t parallel_from : {kParallelReadFrom, size_t(1), size_t(4), size + 1}) {
            SCOPED_TRACE(parallel_from);
            EXPECT_TRUE(file_holds(file_, content, parallel_from));
            for (const auto& [what, bytes] : others) EXPECT_FALSE(file_holds(file_, bytes, parallel_from)) << what;
        }
    }
}

TEST_F(Files, RemoveTakesALinkNotItsTarget) {
    put(dir_ / "target", "kept");
    fs::create_symlink("target", file_);
    // remove_file unlinks the link itself; the target still holds "kept".
    remove_file(file_);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file_)));
    EXPECT_EQ(bytes_of(dir_ / "target"), "kept");
    try {
        remove_file(file_);
        FAIL() << "a missing file was removed";
    } catch (const FileNotFoundError& e) {
        // The message is "No such file or directory: " followed by the path in single quotes.
        EXPECT_EQ(std::string(e.what()), "No such file or directory: '" + file_ + "'");
    }
    fs::create_directory(file_);
    // A folder is not removed: the call throws system_error and the folder is still there.
    EXPECT_THROW(remove_file(file_), std::system_error);
    EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(Files, KeepsPermissionBits) {
    for (mode_t mode : {0600, 0640, 0664, 0755}) {
        put("old");
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
        replace_file_contents(file_, "new");
        struct stat st;
        ASSERT_EQ(::stat(file_.c_str(), &st), 0);
        // Masking with 07777 compares the permission, setuid, setgid and sticky bits only, leaving
        // out the file type bits of st_mode.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(bytes(), "new");
    }
    // Four rewrites in a row leave only config.ini, so no temporary outlives a successful rewrite.
    EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
}

TEST_F(Files, ALinkStaysALinkAndItsTargetIsRewritten) {
    fs::create_directory(dir_ / "real");
    put(dir_ / "real" / "target.ini", "old");
    // The chain is config.ini to step by an absolute path, then step to real/target.ini by a path
    // relative to step's folder; both links must stay links while the file at the end gets the new
    // bytes.
    fs::create_symlink("real/target.ini", dir_ / "step");  // relative, two hops
    fs::create_symlink(dir_ / "step", file_);
    replace_file_contents(file_, "new");
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_TRUE(fs::is_symlink(dir_ / "step"));
    EXPECT_EQ(bytes_of(dir_ / "real" / "target.ini"), "new");
    // Neither the top folder nor real gains a temporary; the last check looks only at the first
    // entry found in real.
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.ini", "real", "step"}));
    EXPECT_EQ(fs::directory_iterator(dir_ / "real")->path().filename(), "target.ini");
}

TEST_F(Files, ADanglingLinkGetsItsTargetCreated) {
    fs::create_symlink("made.ini", file_);
    // The rewrite goes through the dangling link and creates made.ini beside it instead of
    // replacing the link with a plain file.
    replace_file_contents(file_, "new");
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(bytes_of(dir_ / "made.ini"), "new");
}

TEST_F(Files, AFailedWriteLeavesTheOldBytesAndNoTemporary) {
    const std::string old_bytes = "Add>{a}~{b}\r\n" + std::string(100000, '#');
    const std::string new_bytes(300000, 'x');
    // Fails at once, after a part, and after most of the content.
    for (size_t fail_after : {size_t(0), size_t(1), size_t(65536), size_t(299999)}) {
        SCOPED_TRACE(fail_after);
        put(old_bytes);
        size_t written = 0;
        // The hook lets through at most fail_after bytes in all, then fails with ENOSPC; with
        // fail_after 65536 and 300000 new bytes, the writes stop at 65536 and the next call
        // returns -1, which must surface as system_error carrying ENOSPC.
        atomic_file_seam::set_write([&](int fd, const void* buf, size_t count) -> ssize_t {
            // Once the budget is used every later call fails too, so a writer that retries cannot
            // get past it.
            if (written >= fail_after) {
                errno = ENOSPC;
                return -1;
            }
            // Clamping count to what remains makes the last call before the failure a short write.
            size_t n = std::min(count, fail_after - written);
            ssize_t done = ::write(fd, buf, n);
            // Only positive results count towards the budget; a -1 from the real write is passed
            // on as it is.
            if (done > 0) written += static_cast<size_t>(done);
            return done;
        });
        try {
            replace_file_contents(file_, new_bytes);
            FAIL() << "the write did not fail";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ENOSPC);
        }
        EXPECT_EQ(bytes(), old_bytes);
        EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
    }
}

TEST_F(Files, ShortWritesAreContinued) {
    put("old");
    // At most 7 bytes per call: 1000 bytes take 143 calls, 142 of 7 and one of 6, and the file is
    // whole only if the writer keeps calling until every byte is written.
    atomic_file_seam::set_write([](int fd, const void* buf, size_t count) { return ::write(fd, buf, count < 7 ? count : 7); });
    const std::string content(1000, 'z');
    replace_file_contents(file_, content);
    EXPECT_EQ(bytes(), content);
}

TEST_F(Files, ReadingAMissingFileIsFileNotFound) {
    // A missing path gives FileNotFoundError from all three readers; a folder at the path gives
    // system_error instead.
    EXPECT_THROW(read_file_bytes(file_), FileNotFoundError);
    EXPECT_THROW(read_file_shared(file_, 1), FileNotFoundError);
    EXPECT_THROW(file_holds(file_, ""), FileNotFoundError);
    fs::create_directory(file_);
    EXPECT_THROW(read_file_bytes(file_), std::system_error);
    EXPECT_THROW(read_file_shared(file_, 1), std::system_error);
    EXPECT_THROW(file_holds(file_, ""), std::system_error);
}

TEST_F(Files, AKilledWriterLeavesNoTemporary) {
    const std::string old_bytes = "Add>{a}~{b}\r\n";
    put(old_bytes);
    // The child writes half of the first count and then kills itself with SIGKILL, so no code in
    // the child runs afterwards and nothing there can remove a temporary.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Killed after the first part of the new content reached the file.
        atomic_file_seam::set_write([](int fd, const void* buf, size_t count) -> ssize_t {
            ssize_t n = ::write(fd, buf, count / 2);
            ::raise(SIGKILL);
            return n;
        });
        replace_file_contents(file_, std::string(100000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A normal exit would mean the kill never happened, and the checks below would not test a
    // killed writer.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(bytes(), old_bytes);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
}

// Only the two unlocked regular files named with a leading dot, the file's name and ".tmp-" are
// removed; the locked one, another file's, the one without the leading dot and the folder all
// stay.
TEST_F(Files, ARewriteRemovesStaleTemporariesOfItsFileOnly) {
    put("old");
    const std::vector<std::string> kept = {".config.ini.tmp-held", ".other.ini.tmp-1-2-3", "config.ini.tmp-1",
                                           ".config.ini.tmp-folder"};
    for (const char* stale : {".config.ini.tmp-1-2-3", ".config.ini.tmp-99"}) put(dir_ / stale, "stale");
    put(dir_ / ".config.ini.tmp-held", "a live writer's");
    put(dir_ / ".other.ini.tmp-1-2-3", "another file's");
    put(dir_ / "config.ini.tmp-1", "not a temporary");
    fs::create_directory(dir_ / ".config.ini.tmp-folder");
    // A live writer holds its temporary locked.
    const int held = ::open((dir_ / ".config.ini.tmp-held").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock takes an exclusive lock on a descriptor opened read-only, since flock does not depend
    // on the open mode; it is released by the close after the rewrite.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    replace_file_contents(file_, "new");
    ::close(held);
    std::vector<std::string> expected = kept;
    expected.push_back("config.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(bytes(), "new");
}

// Opening a FIFO for reading waits for a writer: the reader must refuse it
// at once. The read runs in a child, so a reader that waits fails the test
// by the alarm instead of holding the suite.
TEST_F(Files, ReadingAFifoIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    // The child exits 0 only when the read throws system_error with EINVAL, 2 for any other code
    // and 1 if the read returned; death by the alarm's SIGALRM does not match ExitedWithCode(0).
    EXPECT_EXIT(
        {
            ::alarm(30);
            try {
                read_file_bytes(file_);
            } catch (const std::system_error& e) {
                ::_exit(e.code().value() == EINVAL ? 0 : 2);
            }
            ::_exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantrel
