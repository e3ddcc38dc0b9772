// One file of the cache copy: content and permission bits, within one file
// system (copied by the kernel) and across two (the read/write loop), and the
// files it refuses.

#include "platform/file_copy.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "support/temp_folder.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

class FileCopyTest : public ::testing::Test {
protected:
    static void put(const fs::path& p, const std::string& bytes, fs::perms perms) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        fs::permissions(p, perms);
    }
    static std::string bytes_of(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A folder on another file system than dir_, or "" when there is none.
    fs::path elsewhere() {
        struct stat a, b;
        if (::stat("/dev/shm", &b) != 0 || ::stat(dir_.c_str(), &a) != 0 || a.st_dev == b.st_dev) return {};
        try {
            return other_.emplace("vantrel-copy", "/dev/shm");
        } catch (const std::system_error&) {
            return {};
        }
    }

    TempFolder dir_{"vantrel-copy"};
    std::optional<TempFolder> other_;
};

TEST_F(FileCopyTest, CopiesContentAndPermissionBitsOverWhatWasThere) {
    std::string big(3 * 1024 * 1024 + 7, '\0');  // more than one buffer of the loop
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    struct Case {
        const char* what;
        std::string bytes;
        fs::perms perms;
        std::string before;  // at the destination; "" for none
    } cases[] = {
        {"empty", "", fs::perms(0644), ""},
        {"small, executable", "#!/bin/sh\n", fs::perms(0755), ""},
        {"large, private", big, fs::perms(0600), ""},
        {"over a longer file", "short", fs::perms(0640), std::string(100000, 'x')},
    };
    const fs::path far = elsewhere();
    for (const fs::path& to_folder : {dir_.path(), far}) {
        if (to_folder.empty()) continue;  // no second file system here
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " into " + to_folder.string());
            const fs::path src = dir_ / "src", dst = to_folder / "dst";
            put(src, c.bytes, c.perms);
            fs::remove(dst);
            if (!c.before.empty()) put(dst, c.before, fs::perms(0666));
            copy_file_contents(src, dst);
            EXPECT_EQ(bytes_of(dst), c.bytes);
            EXPECT_EQ(fs::status(dst).permissions(), c.perms);
        }
    }
    if (far.empty()) GTEST_SKIP() << "no second file system (/dev/shm) for the read/write loop";
}

TEST_F(FileCopyTest, BitsAreExactWhetherMadeWithThemOrChangedAfter) {
    // Under umask 022 a new file keeps 0755 as asked, but not 0666 or a set-id
    // bit: those are changed after. A file already there keeps its own bits
    // on opening, so it is always changed.
    const mode_t old_umask = ::umask(022);
    const int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    const mode_t as_created = permission_bits_as_created(dir, process_umask());
    EXPECT_EQ(as_created, mode_t{0755});
    for (const mode_t mode : {0644, 0755, 0600, 0444, 0666, 0777, 04755, 01700}) {
        for (const bool there : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (there ? " over a file" : " new"));
            const std::string src = "src", dst = "dst", src_path = dir_ / src, dst_path = dir_ / dst;
            put(src_path, "bytes", fs::perms(mode));
            fs::remove(dst_path);
            if (there) put(dst_path, "older and longer", fs::perms(0600));
            copy_file_at({dir, src, src_path}, true, {dir, dst, dst_path}, as_created);
            struct stat st;
            ASSERT_EQ(::stat(dst_path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(bytes_of(dst_path), "bytes");
        }
    }
    ::close(dir);
    ::umask(old_umask);
}

TEST_F(FileCopyTest, RefusesWhatIsNoRegularFileAndTheFileItself) {
    put(dir_ / "a", "a", fs::perms(0644));
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir_ / "folder");
    struct Case {
        const char* src;
        const char* dst;
        std::string error;
    } cases[] = {
        {"missing", "out", "No such file or directory"},
        {"fifo", "out", "Operation not supported"},  // refused without opening it
        {"folder", "out", "Operation not supported"},
        {"a", "a", "File exists"},  // onto itself
        {"a", "folder", "Operation not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.src) + " -> " + c.dst);
        try {
            copy_file_contents(dir_ / c.src, dir_ / c.dst);
            ADD_FAILURE() << "copied";
        } catch (const fs::filesystem_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.error), std::string::npos) << what;
            EXPECT_NE(what.find((dir_ / c.src).string()), std::string::npos) << what;
        }
    }
    EXPECT_EQ(bytes_of(dir_ / "a"), "a");
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

}  // namespace
}  // namespace vantrel::testing
