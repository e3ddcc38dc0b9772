// The tuned reader (block scanning, sampled list sizes, the path for lines
// with more than 16 marks, the reload that finds the stored records again)
// and the open-addressing catalogue against the plain ones, over random and
// mutated files. Fixed seeds: every run checks the same files.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "config_reference_reader.h"
#include "core/book_catalogue.h"
#include "core/config_reader.h"

namespace vantrel {
namespace {

using testing::ReferenceCatalogue;
using testing::ReferenceRead;

const std::optional<std::string> kBackground = std::string("#ffffff");
const std::string kToolBar = "#ffb60a";

class Files {
public:
    // A clean file has only lines the reader takes.
    explicit Files(unsigned seed, bool clean = false) : random_(seed), clean_(clean) {}

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    // Plain filler, and now and then a character the reader treats apart.
    std::string piece() {
        static const char* const plain[] = {
            "a", "Book", " ", "書", "\xF0\x9F\x93\x9A", "/opt/x", "C:\\a b\\c.exe", "\xC3\xA9", "\xE3\x80\x80",
            "#", "[x]", "AutoOpen", "Add",
        };
        static const char* const marks[] = {"{", "}", "\"", "~", ">"};
        if (!clean_ && below(40) == 0) return marks[below(std::size(marks))];
        return plain[below(std::size(plain))];
    }
    std::string text(size_t max_pieces) {
        std::string out;
        for (size_t n = below(max_pieces + 1); n > 0; --n) out += piece();
        return out;
    }
    std::string name() { return below(4) == 0 ? "Book " + std::to_string(below(40)) : text(6); }

    std::string line() {
        switch (below(12)) {
            case 0: return "";
            case 1: return "# " + text(8);
            case 2: return "SetBackground>{\"" + text(5) + "\"}";
            case 3: return "SetBackgroundColor>{\"#" + std::to_string(below(1000000)) + "\"}";
            case 4: return "SetToolBarColor>" + text(3);
            case 5: return "SetMainOptionsColor>{" + text(3) + "}";
            case 6: return "AutoOpen>[" + name() + "]~[FORMAT-B=2030-01-01 10:00]";
            case 7: {
                // More than 16 marks, and longer than a scanned chunk.
                std::string many;
                for (size_t n = 9 + below(20); n > 0; --n) many += "{}";
                return "Add>" + many + name() + "~{" + std::string(below(100), 'p') + "}" + many;
            }
            case 8:
                // Mostly a wrong count of ">" or "~", which ends the read.
                if (!clean_ && below(20) == 0) return "Add" + text(10);
                return "Add>" + name() + "~" + name() + (!clean_ && below(3) == 0 ? "~x" : "");
            default: return "Add>{" + name() + "}~{/books/" + text(4) + "}";
        }
    }
    std::string line_end() {
        static const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
        return ends[below(std::size(ends))];
    }
    std::string file(size_t lines) {
        std::string out;
        for (size_t i = 0; i < lines; ++i) out += line() + line_end();
        if (below(3) == 0) out += line();  // a last line without a break
        return out;
    }
    // A few bytes changed, put in or taken out.
    std::string mutated(std::string file) {
        static const char bytes[] = {'>', '~', '{', '}', '"', '\r', '\n', 'A', '\xFF', '\xED', '\x80', '\xE4'};
        for (size_t n = 1 + below(4); n > 0 && !file.empty(); --n) {
            const size_t at = below(file.size());
            switch (below(3)) {
                case 0: file[at] = bytes[below(sizeof bytes)]; break;
                case 1: file.insert(at, 1, bytes[below(sizeof bytes)]); break;
                default: file.erase(at, 1 + below(3)); break;
            }
        }
        return file;
    }

private:
    std::mt19937 random_;
    bool clean_;
};

ReferenceCatalogue entries_of(const BooksDict& dict) {
    ReferenceCatalogue out;
    for (const auto& [name, info] : dict) out.emplace_back(name, info.exec_path);
    return out;
}

std::map<std::string, int> outcomes;  // what the checked reads gave, for the report

// One way of reading, with what it keeps from read to read: its catalogue,
// the plain catalogue beside it, and its read object.
struct Reader {
    size_t in_parts_from;
    BooksDict dict;
    ReferenceCatalogue reference;
    ConfigRead read;
    void clear() {
        dict.clear();
        reference.clear();
    }
};

// The whole file in order, and runs of lines side by side however short it is.
std::vector<Reader> both_readers() {
    std::vector<Reader> readers(2);
    readers[0].in_parts_from = kConfigInPartsFrom;
    readers[1].in_parts_from = 1;
    return readers;
}

// Reads `file` with each reader and the plain one, into the kept catalogues and read objects.
void check_one(const std::string& file, std::vector<Reader>& readers) {
    SCOPED_TRACE(::testing::PrintToString(file.substr(0, 300)));
    for (Reader& r : readers) {
        SCOPED_TRACE(r.in_parts_from);
        const ReferenceRead want = testing::reference_parse(file, kBackground, kToolBar, &r.reference);
        std::optional<std::pair<std::string, std::string>> got_error;
        try {
            parse_config(SharedText::of(file), {kBackground, kToolBar}, &r.dict, r.read, r.in_parts_from);
        } catch (const ConfigEncodingError& e) {
            got_error = {"encoding", e.what()};
        } catch (const ConfigFormatError& e) {
            got_error = {"format", e.what()};
        }
        ASSERT_EQ(got_error, want.error);
        ++outcomes[want.error ? want.error->first : "read"];
        ASSERT_EQ(entries_of(r.dict), r.reference);
        if (want.error) continue;
        const ConfigRead& read = r.read;
        ASSERT_EQ(read.values.book_name_list, want.names);
        ASSERT_EQ(read.values.book_executable_list, want.paths);
        ASSERT_EQ(read.auto_open_lines, want.schedule);
        ASSERT_EQ(read.values.background_path, want.background_path);
        ASSERT_EQ(read.values.background_color, want.background_color);
        ASSERT_EQ(read.values.tool_bar_color, want.tool_bar_color);
        ASSERT_EQ(read.main_options_color, want.main_options_color);
    }
}

TEST(ConfigDifferential, RandomAndMutatedFilesReadAsThePlainReaderReadsThem) {
    Files files(20261216);
    std::vector<Reader> readers = both_readers();
    for (int round = 0; round < 1000; ++round) {
        const std::string file = files.file(files.below(150));
        check_one(file, readers);
        // A reload of the same file, then of a few changed copies of it.
        check_one(file, readers);
        for (int k = 0; k < 3; ++k) check_one(files.mutated(file), readers);
        if (round % 100 == 99)
            for (Reader& r : readers) r.clear();
    }
    // Each outcome must be met often, or the files miss the paths they are for.
    for (const char* outcome : {"read", "encoding", "format"}) {
        std::cout << outcome << ": " << outcomes[outcome] << " files\n";
        EXPECT_GE(outcomes[outcome], 100) << outcome;
    }
}

// Over 128 KiB the book lists are sized from samples; lines cross every
// block and chunk boundary.
TEST(ConfigDifferential, LargeFilesReadAsThePlainReaderReadsThem) {
    Files files(7, true);
    std::vector<Reader> readers = both_readers();
    for (int round = 0; round < 3; ++round) {
        const std::string file = files.file(6000);
        ASSERT_GT(file.size(), 128u * 1024);
        const size_t reads = outcomes["read"];
        check_one(file, readers);
        EXPECT_EQ(outcomes["read"], reads + readers.size()) << "a clean file must read whole";
        check_one(files.mutated(file), readers);
    }
}

TEST(ConfigDifferential, CatalogueOperationsMatchThePlainCatalogue) {
    Files files(42);
    BooksDict dict;
    ReferenceCatalogue reference;
    for (int op = 0; op < 20000; ++op) {
        const std::string name = "n" + std::to_string(files.below(700));
        const std::string path = "p" + std::to_string(files.below(5));
        switch (files.below(10)) {
            case 0: {
                const bool known =
                    std::any_of(reference.begin(), reference.end(), [&](auto& e) { return e.first == name; });
                ASSERT_EQ(dict.erase(name), known);
                std::erase_if(reference, [&](auto& e) { return e.first == name; });
                break;
            }
            case 1:
                if (files.below(20) == 0) {
                    dict.clear();
                    reference.clear();
                }
                break;
            case 2: {
                const BookView* found = dict.find(name);
                auto it = std::find_if(reference.begin(), reference.end(), [&](auto& e) { return e.first == name; });
                ASSERT_EQ(found != nullptr, it != reference.end());
                if (found) {
                    ASSERT_EQ(found->exec_path, it->second);
                }
                break;
            }
            default:
                dict.set(name, BookInfo{path});
                testing::reference_set(reference, name, path);
        }
        ASSERT_EQ(dict.size(), reference.size());
    }
    ASSERT_EQ(entries_of(dict), reference);
}

}  // namespace
}  // namespace vantrel
