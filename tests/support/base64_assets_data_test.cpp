/*
 * Tests the asset table in both directions: auto_extract, which parses lines of the form name_ext
 * = "base64" and writes each decoded file under assets in the working directory, and two tools
 * started as separate processes, the converter that turns an assets folder into build/data.txt and
 * the printer that base64-encodes that file. Each test runs in its own temporary folder. It
 * captures standard output to check the progress messages line by line, and it compares the
 * written files byte for byte with the source assets folder.
 */
#include "support/base64_assets_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace vantrel::base64_assets_data {
namespace {

namespace fs = std::filesystem;

// These are the expected progress messages, compared verbatim with what auto_extract prints.
// parsing starts each table line, unparsable marks a skipped line, and finished closes a run.
const std::string parsing = "[資源解碼器]解析格式中...";
const std::string unparsable = "無法解析該資訊格式！";
const std::string finished = "[資源解碼器]所有檔案已解碼並儲存至工具根目錄的assets檔案夾!";
const std::string converted = "[資源轉換器]所有資源已轉換成base64資料。";

// decoding names the entry without its extension, while written names the full file name.
std::string decoding(const std::string& name) {
    return "[資源解碼器] 資源 " + name + " 解析完成! 正在解碼base64...";
}
std::string written(const std::string& file) {
    return file + " 解壓完成!";
}

// These are the 21 files expected in assets after extracting the embedded table, and several tests
// count against them.
const std::set<std::string> asset_names = {
    "about.ico",     "about.png",      "add_book.ico",    "add_book.png",    "beach_ball.png",   "Tessary.ico",
    "clock.ico",     "clock.png",      "download.ico",    "download.png",    "download2.png",    "half_life.ico",
    "half_life.png", "IMG_0228.JPG",   "open_book.ico",   "open_book.png",   "refresh.png",      "search_icon.ico",
    "search_icon.png", "settings_icon.png", "transparent.png",
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // Reads the whole file in binary mode, so line endings and zero bytes come back unchanged.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every regular file below `folder`, by its path relative to it.
std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Keys are relative paths, so a file in a sub-folder shows up as "sub/about.ico" and
        // comparisons cover the whole tree.
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
    }
    return files;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each line feed, and a last line without one still counts. An empty text gives
    // no lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Standard output of the code under test, split into lines; fails the test
// when the last line is not ended.
class CoutCapture {
public:
    // buffer_ is declared before saved_, so it is built first and its buffer already exists when
    // cout is pointed at it. The old buffer is kept for the destructor to restore.
    CoutCapture() : saved_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(saved_); }
    std::vector<std::string> lines() const {
        const std::string text = buffer_.str();
        // The check does not stop the test, so the lines are still returned for the test's own
        // comparison.
        EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
        return split_lines(text);
    }

private:
    std::ostringstream buffer_;
    std::streambuf* saved_;
};

struct ToolRun {
    int status;
    std::string output;
};

ToolRun run_tool(const std::string& program) {
    // Wraps the path in single quotes so the shell keeps a path with spaces as one word.
    const std::string command = "'" + program + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start " + program);
    std::string output;
    char buffer[4096];
    // Reads until the end of the output, so the tool cannot block on a full pipe while pclose
    // waits for it.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // pclose returns the tool's wait status, which is 0 only after a normal exit with code 0.
    return {::pclose(pipe), output};
}

// Each test works in a fresh temporary folder as its working directory.
class AssetTable : public ::testing::Test {
protected:
    // Entering the temporary folder makes it the working directory, so the relative "assets" and
    // "build" paths all land inside it.
    void SetUp() override { folder_.enter(); }

    vantrel::testing::TempFolder folder_{"vantrel-assets"};
};

TEST_F(AssetTable, EmbeddedTableWritesEveryAssetWithItsExactBytes) {
    {
        // The inner scope ends the capture before the files are read, so only the extraction's
        // output is swallowed.
        CoutCapture quiet;
        auto_extract();
    }
    const auto files = files_in("assets");
    std::set<std::string> names;
    for (const auto& [name, bytes] : files) {
        names.insert(name);
        // Uses a plain == check so that a mismatch on large binary files does not print both
        // contents.
        EXPECT_TRUE(bytes == read_file(fs::path(VANTREL_SOURCE_ASSETS) / name)) << name << " differs from assets/";
    }
    // Set equality catches extra files as well as missing ones.
    EXPECT_EQ(names, asset_names);
}

TEST_F(AssetTable, EmbeddedTableReportsEachEntryAndItsFinalEmptyLineOnce) {
    CoutCapture capture;
    auto_extract();
    const auto lines = capture.lines();
    // Each asset gives three lines (parsing, decoding, written), and the table's final empty line
    // gives three more (parsing, unparsable, finished): 21 × 3 + 3 = 66.
    ASSERT_EQ(lines.size(), 21u * 3 + 3);
    std::set<std::string> reported;
    for (std::size_t i = 0; i < 21; ++i) {
        const std::string& last = lines[3 * i + 2];
        const std::string suffix = " 解壓完成!";
        ASSERT_TRUE(last.ends_with(suffix)) << last;
        // The file name is whatever precedes the suffix, e.g. "about.ico", and its stem "about"
        // must be what the decoding line named.
        const std::string file = last.substr(0, last.size() - suffix.size());
        EXPECT_EQ(lines[3 * i], parsing);
        EXPECT_EQ(lines[3 * i + 1], decoding(fs::path(file).stem().string()));
        reported.insert(file);
    }
    EXPECT_EQ(reported, asset_names);
    // The unparsable message may appear only for the trailing empty line, which shows that no
    // asset line was skipped.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), unparsable), 1);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{parsing, unparsable, finished}));
}

TEST_F(AssetTable, ExtractingAgainOverwritesTheAssetsAndLeavesOtherFilesAlone) {
    fs::create_directories("assets/sub");
    write_file("assets/about.ico", std::string(1 << 20, 'x'));  // longer than the real one
    write_file("assets/notes.txt", "keep");
    write_file("assets/sub/about.ico", "keep too");
    {
        CoutCapture quiet;
        auto_extract();
        // Running twice checks that a second extraction overwrites the existing files rather than
        // failing on them.
        auto_extract();
    }
    // Extraction must leave the working directory where it was.
    EXPECT_EQ(fs::current_path(), folder_);
    auto files = files_in("assets");
    EXPECT_EQ(files["notes.txt"], "keep");
    EXPECT_EQ(files["sub/about.ico"], "keep too");
    EXPECT_TRUE(files["about.ico"] == read_file(fs::path(VANTREL_SOURCE_ASSETS) / "about.ico"));
    // The plus two counts notes.txt and sub/about.ico, which match no asset at the top level.
    EXPECT_EQ(files.size(), asset_names.size() + 2);
}

struct LineCase {
    const char* what;
    std::string table;
    std::vector<std::string> output;
    std::map<std::string, std::string> files;  // everything in assets afterwards
};

TEST_F(AssetTable, EachLineIsExtractedOrSkippedByItsSyntax) {
    // Each case gives a table text, the exact lines printed and the complete contents of assets
    // afterwards. A skipped line writes nothing, and "no lines at all" prints only finished,
    // because parsing is printed once per line. Only the text between the first pair of quotes is
    // decoded, so "aGVs" gives "hel" and the joined second piece is dropped. Stray characters are
    // skipped, so "a!G k*=" still gives "hi".
    const LineCase cases[] = {
        {"empty content", "empty_txt = \"\"\n",
         {parsing, decoding("empty"), written("empty.txt"), finished}, {{"empty.txt", ""}}},
        {"text after the first closing quote", "note_txt = \"aGVs\" + \"bG8=\" tail\n",
         {parsing, decoding("note"), written("note.txt"), finished}, {{"note.txt", "hel"}}},
        {"name and extension keep their case", "IMG_0228_JPG = \"aGk=\"\n",
         {parsing, decoding("IMG_0228"), written("IMG_0228.JPG"), finished}, {{"IMG_0228.JPG", "hi"}}},
        {"the name ends at the last underscore", "search_icon_ico = \"aGk=\"\n",
         {parsing, decoding("search_icon"), written("search_icon.ico"), finished}, {{"search_icon.ico", "hi"}}},
        {"characters outside the alphabet", "odd_bin = \"a!G k*=\"\n",
         {parsing, decoding("odd"), written("odd.bin"), finished}, {{"odd.bin", "hi"}}},
        {"a leading blank", " lead_txt = \"aGk=\"\n", {parsing, unparsable, finished}, {}},
        {"a dot in the name", "a.b_txt = \"aGk=\"\n", {parsing, unparsable, finished}, {}},
        {"a hyphen in the name", "a-b_txt = \"aGk=\"\n", {parsing, unparsable, finished}, {}},
        {"no extension", "plain_ = \"aGk=\"\n", {parsing, unparsable, finished}, {}},
        {"no closing quote", "open_txt = \"aGk=\n", {parsing, unparsable, finished}, {}},
        {"an empty line", "\n", {parsing, unparsable, finished}, {}},
        {"no lines at all", "", {finished}, {}},
        {"CR LF line breaks and a last line without one", "a_txt = \"YQ==\"\r\nb_txt = \"Yg==\"",
         {parsing, decoding("a"), written("a.txt"), parsing, decoding("b"), written("b.txt"), finished},
         {{"a.txt", "a"}, {"b.txt", "b"}}},
        {"a later entry of the same name", "dup_txt = \"YWJj\"\ndup_txt = \"Yg==\"\n",
         {parsing, decoding("dup"), written("dup.txt"), parsing, decoding("dup"), written("dup.txt"), finished},
         {{"dup.txt", "b"}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing assets first keeps one case's files out of the next case's comparison.
        fs::remove_all("assets");
        // The capture is made inside the loop, so each case's output starts empty and cout is
        // restored at the end of every pass.
        CoutCapture capture;
        auto_extract(c.table);
        EXPECT_EQ(capture.lines(), c.output);
        EXPECT_EQ(files_in("assets"), c.files);
    }
}

TEST_F(AssetTable, AFailureEndsTheExtractionAndKeepsWhatWasWritten) {
    CoutCapture capture;
    // "YQ" is an incomplete group with no padding, so decoding the second line throws and the
    // third line is never reached.
    EXPECT_THROW(auto_extract("good_txt = \"YQ==\"\nbad_txt = \"YQ\"\nlater_txt = \"Yg==\"\n"), std::runtime_error);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{parsing, decoding("good"), written("good.txt"), parsing, decoding("bad")}));
    EXPECT_EQ(files_in("assets"), (std::map<std::string, std::string>{{"good.txt", "a"}}));
}

TEST_F(AssetTable, FolderAndFileFailuresReachTheCaller) {
    {
        // A plain file named assets makes creating the folder fail before any line is parsed, so
        // nothing is printed.
        write_file("assets", "a file where the folder belongs");
        CoutCapture quiet;
        EXPECT_THROW(auto_extract("a_txt = \"YQ==\"\n"), fs::filesystem_error);
        EXPECT_EQ(quiet.lines(), std::vector<std::string>{});
        // Removing the file lets the second half create its own assets folder.
        fs::remove("assets");
    }
    fs::create_directories("assets/b.txt");  // a folder where a file is to be written
    CoutCapture capture;
    EXPECT_THROW(auto_extract("a_txt = \"YQ==\"\nb_txt = \"Yg==\"\n"), fs::filesystem_error);
    // a.txt was written before the failure on b.txt and is kept.
    EXPECT_EQ(read_file("assets/a.txt"), "a");
    EXPECT_EQ(capture.lines().back(), decoding("b"));
}

// The converter reads assets recursively and writes one line per file. The last dot of each name
// becomes an underscore ("b.tar.gz" gives "b.tar_gz", "noext" gives "noext_"), and the bytes 0x00
// 0xFF encode as "AP8=".
TEST_F(AssetTable, ConverterWritesOneLinePerFileTopDown) {
    fs::create_directories("assets/sub/deeper");
    write_file("assets/a.txt", "hi");
    write_file("assets/b.tar.gz", "");
    write_file("assets/noext", "x");
    write_file("assets/sub/c.PNG", "abc");
    write_file("assets/sub/deeper/d.bin", std::string("\0\xff", 2));
    fs::create_directories("build");
    // A stale, longer data.txt must be replaced entirely rather than partly overwritten.
    write_file("build/data.txt", std::string(10000, 'z'));

    const ToolRun run = run_tool(VANTREL_AUTO_CONVERT);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, converted + "\n");
    const std::string text = read_file("build/data.txt");
    // Every line ends with a quote and a line feed, and no blank line follows the last one.
    ASSERT_TRUE(text.ends_with("\"\n") && !text.ends_with("\n\n")) << text;
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 5u);
    // The top folder's files first, in listing order, then each sub-folder's.
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.begin() + 3),
              (std::set<std::string>{"a_txt = \"aGk=\"", "b.tar_gz = \"\"", "noext_ = \"eA==\""}));
    // Sub-folder lines follow the top folder's lines, and the deeper folder's line comes last.
    EXPECT_EQ(lines[3], "c_PNG = \"YWJj\"");
    EXPECT_EQ(lines[4], "d_bin = \"AP8=\"");
}

TEST_F(AssetTable, ConverterWithoutAnAssetsFolderWritesAnEmptyTable) {
    const ToolRun run = run_tool(VANTREL_AUTO_CONVERT);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, converted + "\n");
    // The file is still created, only empty.
    EXPECT_EQ(read_file("build/data.txt"), "");
}

TEST_F(AssetTable, ConvertedAssetsExtractToTheSameBytesAndMatchTheEmbeddedTable) {
    fs::copy(VANTREL_SOURCE_ASSETS, "assets");
    ASSERT_EQ(run_tool(VANTREL_AUTO_CONVERT).status, 0);
    // Moving the copy aside lets extraction create a fresh assets folder to compare against the
    // untouched original.
    fs::rename("assets", "original");
    const std::string text = read_file("build/data.txt");
    {
        CoutCapture quiet;
        auto_extract(text);
    }
    EXPECT_TRUE(files_in("assets") == files_in("original"));

    // The embedded table is this same text (in the build folder's listing
    // order) with one more line feed.
    ASSERT_TRUE(data.ends_with("\"\n\n"));
    // Dropping the last character removes the extra line feed, so a text ending in quote, line
    // feed, line feed ends like the converter's output.
    auto embedded = split_lines(std::string(data.substr(0, data.size() - 1)));
    auto fresh = split_lines(text);
    // Sorting both lists makes this comparison independent of order, which the next test checks on
    // its own.
    std::sort(embedded.begin(), embedded.end());
    std::sort(fresh.begin(), fresh.end());
    EXPECT_TRUE(embedded == fresh);
    EXPECT_EQ(fresh.size(), asset_names.size());
}

TEST_F(AssetTable, EmbeddedTableListsTheAssetsInTableOrder) {
    const std::vector<std::string> table_order = {
        "about_ico",       "about_png",      "add_book_ico",    "add_book_png",    "beach_ball_png",
        "Tessary_ico",     "clock_ico",      "clock_png",       "download_ico",    "download_png",
        "download2_png",   "half_life_ico",  "half_life_png",   "IMG_0228_JPG",    "open_book_ico",
        "open_book_png",   "refresh_png",    "search_icon_ico", "search_icon_png", "settings_icon_png",
        "transparent_png",
    };
    std::vector<std::string> entries;
    // Only lines containing " = " count, so the table's trailing empty line is left out.
    for (const std::string& line : split_lines(std::string(data)))
        if (const std::size_t end = line.find(" = "); end != std::string::npos) entries.push_back(line.substr(0, end));
    EXPECT_EQ(entries, table_order);
    // The converter gives that order from any listing of the folder.
    fs::copy(VANTREL_SOURCE_ASSETS, "assets");
    // This name would sort first, yet it must come after the table's entries, so the order is not
    // taken from sorting by name.
    write_file("assets/a_first_by_name.txt", "x");
    ASSERT_EQ(run_tool(VANTREL_AUTO_CONVERT).status, 0);
    entries.clear();
    for (const std::string& line : split_lines(read_file("build/data.txt")))
        entries.push_back(line.substr(0, line.find(" = ")));
    std::vector<std::string> expected = table_order;
    expected.push_back("a_first_by_name_txt");
    EXPECT_EQ(entries, expected);
}

TEST_F(AssetTable, ExtractionReplacesALinkInsteadOfWritingItsTarget) {
    fs::create_directories("assets");
    write_file("outside.png", "not an asset");
    // clock.png links to a file outside assets, and about.ico links to a target that does not
    // exist.
    fs::create_symlink(fs::absolute("outside.png"), "assets/clock.png");
    fs::create_symlink("../missing-target", "assets/about.ico");  // dangling
    {
        CoutCapture quiet;
        auto_extract();
    }
    // The link's target stays untouched, and the dangling target is not created.
    EXPECT_EQ(read_file("outside.png"), "not an asset");
    EXPECT_FALSE(fs::exists("missing-target"));
    for (const char* name : {"clock.png", "about.ico"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fs::is_symlink(fs::path("assets") / name));
        EXPECT_TRUE(read_file(fs::path("assets") / name) == read_file(fs::path(VANTREL_SOURCE_ASSETS) / name));
    }
    // No temporary of the writer stays beside the assets.
    EXPECT_EQ(files_in("assets").size(), asset_names.size());
}

TEST_F(AssetTable, DataPrinterEncodesTheTableAsAWholeAndNeedsIt) {
    // Without build/data.txt the printer exits with a non-zero status.
    EXPECT_NE(run_tool(VANTREL_GET_DATA_BASE64).status, 0);
    fs::create_directories("build");
    write_file("build/data.txt", "a_txt = \"YQ==\"\n");
    const ToolRun run = run_tool(VANTREL_GET_DATA_BASE64);
    EXPECT_EQ(run.status, 0);
    // The whole file, its line feed included, is encoded as one value rather than line by line.
    EXPECT_EQ(run.output, "data_base64 = YV90eHQgPSAiWVE9PSIK\n");
}

}  // namespace
}  // namespace vantrel::base64_assets_data
