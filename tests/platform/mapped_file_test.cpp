// A file mapped for reading shows exactly its bytes, and stays what it was
// when config.ini is replaced the way the program's writers replace it. What
// cannot be mapped gives nothing, for the ordinary read to report.

#include "platform/mapped_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vantrel-mapped-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string put(const std::string& name, const std::string& bytes) {
        const std::string p = (dir_ / name).string();
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }
    fs::path dir_;
};

TEST_F(MappedFileTest, ShowsTheBytesAndKeepsThemWhenTheFileIsReplaced) {
    // Not a multiple of the page size, CR LF and characters of four bytes included.
    std::string bytes = "#Vantrel\r\n";
    for (int i = 0; i < 700; ++i) bytes += "Add>{書 \xF0\x9F\x93\x9A " + std::to_string(i) + "}~{/b/" + std::to_string(i) + "}\r\n";
    const std::string path = put("config.ini", bytes);
    std::optional<platform::MappedFile> mapped = platform::MappedFile::open(path);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->bytes(), bytes);
    // A rewrite renames a new file over the old one.
    put("config.ini.new", "Add>{other}~{/o}\r\n");
    fs::rename(dir_ / "config.ini.new", path);
    EXPECT_EQ(mapped->bytes(), bytes);
    platform::MappedFile moved = std::move(*mapped);
    EXPECT_EQ(moved.bytes(), bytes);
    EXPECT_TRUE(mapped->bytes().empty());
}

TEST_F(MappedFileTest, GivesNothingForWhatItCannotMap) {
    const std::string empty = put("empty.ini", "");
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
    fs::create_symlink(dir_ / "gone", dir_ / "dangling");
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing", (dir_ / "missing.ini").string()},
        {"empty", empty},
        {"a FIFO without a writer", fifo},
        {"a folder", (dir_ / "folder").string()},
        {"a dangling link", (dir_ / "dangling").string()},
    };
    for (const Case& c : cases) EXPECT_FALSE(platform::MappedFile::open(c.path)) << c.what;
}

}  // namespace
}  // namespace vantrel::testing
