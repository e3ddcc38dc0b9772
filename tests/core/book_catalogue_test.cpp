// The catalogue on its own, and as reloads of the reader leave it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/book_catalogue.h"
#include "core/config_reader.h"

namespace vantrel {
namespace {

using Entries = std::vector<BooksDict::Entry>;

Entries entries(const BooksDict& books) { return {books.begin(), books.end()}; }

// "Add>{name}~{path}" lines for names[i] at paths[i].
std::string book_lines(const std::vector<std::string>& names, const std::vector<std::string>& paths) {
    std::string text;
    // Each row ends in "\r\n", and paths[i] is read for every index of names, so paths must be at
    // least as long as names.
    for (size_t i = 0; i < names.size(); ++i) text += "Add>{" + names[i] + "}~{" + paths[i] + "}\r\n";
    return text;
}

// Setting a name that is already known replaces its record where it stands. So "b", set first with
// "/b1" and again last with "/b2", keeps first place and holds "/b2". Lookups match exactly: "B"
// and "" are not found. erase reports whether the name was there, so the second erase of "a" is
// false. Setting an erased name again appends it at the end. After clear() the catalogue takes new
// names as a fresh one does.
TEST(BooksDict, KeepsFirstPositionsAndLastRecords) {
    BooksDict books;
    books.set("b", {"/b1"});
    books.set("a", {"/a"});
    books.set("c", {"/c"});
    books.set("b", {"/b2"});
    EXPECT_EQ(entries(books), (Entries{{"b", {"/b2"}}, {"a", {"/a"}}, {"c", {"/c"}}}));
    ASSERT_NE(books.find("b"), nullptr);
    EXPECT_EQ(books.find("b")->exec_path, "/b2");
    EXPECT_EQ(books.find("B"), nullptr);
    EXPECT_EQ(books.find(""), nullptr);

    EXPECT_TRUE(books.erase("a"));
    EXPECT_FALSE(books.erase("a"));
    EXPECT_EQ(entries(books), (Entries{{"b", {"/b2"}}, {"c", {"/c"}}}));
    // The records behind the erased one moved up and are still found.
    ASSERT_NE(books.find("c"), nullptr);
    EXPECT_EQ(books.find("c")->exec_path, "/c");
    books.set("a", {"/a2"});
    EXPECT_EQ(entries(books), (Entries{{"b", {"/b2"}}, {"c", {"/c"}}, {"a", {"/a2"}}}));

    books.clear();
    EXPECT_TRUE(books.empty());
    EXPECT_FALSE(books.contains("b"));
    books.set("x", {"/x"});
    EXPECT_EQ(entries(books), (Entries{{"x", {"/x"}}}));
}

TEST(BooksDict, FindsEveryNameAcrossRehashes) {
    // Names that differ only late, of every length up to a few words.
    BooksDict books;
    std::vector<std::string> names;
    // Each name is i % 29 copies of 'n' followed by the number. For example, i=30 gives "n30" and
    // i=28 gives 28 n's then "28", so lengths run from 1 to about 32 and names differ only near
    // their ends. The empty name appended next must be stored and found like any other.
    for (int i = 0; i < 3000; ++i) names.push_back(std::string(static_cast<size_t>(i % 29), 'n') + std::to_string(i));
    names.push_back("");
    for (size_t i = 0; i < names.size(); ++i) books.set(names[i], {std::to_string(i)});
    ASSERT_EQ(books.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const BookView* info = books.find(names[i]);
        ASSERT_NE(info, nullptr) << names[i];
        EXPECT_EQ(info->exec_path, std::to_string(i));
        // begin() is indexed like an array: position i holds names[i], because names are set in
        // that order and none repeats.
        EXPECT_EQ(books.begin()[static_cast<std::ptrdiff_t>(i)].first, names[i]);
    }
    // "n3000" would be the name of i=3000, which the loop stops short of, so it is absent. Adding
    // "x" to a stored name must not find the shorter one.
    EXPECT_FALSE(books.contains("n3000"));
    EXPECT_FALSE(books.contains(names[5] + "x"));
    // Erasing from the front renumbers every record behind it.
    ASSERT_TRUE(books.erase(names[0]));
    for (size_t i = 1; i < names.size(); ++i) ASSERT_TRUE(books.contains(names[i])) << names[i];
}

TEST(BooksDict, SetPathsAsSetOneByOne) {
    using Strings = std::vector<std::string>;
    Strings many, many_paths;
    for (int i = 0; i < 2000; ++i) {
        many.push_back("b" + std::to_string(i));
        many_paths.push_back("/" + std::to_string(i));
    }
    // Each case starts two catalogues from before. One gets set_paths, the other gets set for each
    // pair in turn, and the two must match in order, names and paths.
    struct Case {
        const char* what;
        Entries before;
        Strings names, paths;
        // stored is what the caller asserts about leading pairs. "the same again" passes 2 for
        // identical lists, while "the same, not known to be" passes 0 for the same input, and both
        // must end alike.
        size_t stored;  // leading pairs equal to the leading records
    } cases[] = {
        {"into an empty catalogue, a name twice", {}, {"a", "b", "a"}, {"/1", "/2", "/3"}, 0},
        {"the same again", {{"a", {"/1"}}, {"b", {"/2"}}}, {"a", "b"}, {"/1", "/2"}, 2},
        {"the same, not known to be", {{"a", {"/1"}}, {"b", {"/2"}}}, {"a", "b"}, {"/1", "/2"}, 0},
        {"new paths, names in reverse", {{"a", {"/1"}}, {"b", {"/2"}}, {"c", {"/3"}}}, {"c", "b", "a"},
         {"/c", "/b", "/a"}, 0},
        {"a new name between known ones", {{"a", {"/1"}}, {"b", {"/2"}}}, {"a", "x", "b", "y", "x"},
         {"/1", "/x", "/b", "/y", "/x2"}, 1},
        {"a known name after new ones", {{"a", {"/1"}}}, {"x", "y", "a"}, {"/x", "/y", "/a"}, 0},
        {"many new names grow the table", {{"b7", {"/old"}}}, many, many_paths, 0},
        {"paths shorter, longer, empty and back", {{"a", {"/12345"}}, {"b", {"/1"}}, {"c", {"/c"}}},
         {"a", "b", "c", "a"}, {"/1", "/123456789", "", "/abcdefgh"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BooksDict books, expected;
        for (const auto& [name, info] : c.before) {
            books.set(name, info);
            expected.set(name, info);
        }
        // Duplicates within names follow set: the later "a" or "x" overwrites the path but keeps
        // the first position, as in "/3" for "a" in the first case.
        books.set_paths(c.names, c.paths, c.stored);
        for (size_t i = 0; i < c.names.size(); ++i) expected.set(c.names[i], {c.paths[i]});
        EXPECT_EQ(entries(books), entries(expected));
        for (const auto& [name, info] : expected) {
            ASSERT_NE(books.find(name), nullptr) << name;
            EXPECT_EQ(*books.find(name), info);
        }
    }
}

// A big first load fills the catalogue on several threads unless a name
// repeats; either way it holds what setting the books one by one gives.
TEST(BooksDict, ABigFirstLoadAsSetOneByOne) {
    // One thousand and one past kFilledInPartsFrom, so this load is large enough for the
    // several-thread fill the comment above describes. Every seventh name gets a suffix so name
    // lengths vary.
    const size_t n = BooksDict::kFilledInPartsFrom + 1001;
    auto name = [](size_t i) { return "書 " + std::to_string(i) + (i % 7 == 0 ? " (卷)" : ""); };
    struct Case {
        const char* what;
        // Each repeat overwrites names[at] with names[earlier]. For {40, 39} the catalogue keeps
        // name(39) at position 39 with path "/books/40", and has one record fewer.
        std::vector<std::pair<size_t, size_t>> repeats;  // (at, the earlier book whose name it takes)
    } cases[] = {
        {"no name twice", {}},
        {"a name twice close together", {{40, 39}}},
        {"the first name again at the end", {{n - 1, 0}}},
        {"names of the first quarter again in the last", {{n - 5, 3}, {n - 9, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names, paths;
        for (size_t i = 0; i < n; ++i) {
            names.push_back(name(i));
            paths.push_back("/books/" + std::to_string(i));
        }
        for (const auto& [at, earlier] : c.repeats) names[at] = names[earlier];
        // TextList is the list form the first load takes; set_paths is called here with only the
        // two lists.
        TextList name_list, path_list;
        for (size_t i = 0; i < n; ++i) {
            name_list.push_copy(names[i]);
            path_list.push_copy(paths[i]);
        }
        BooksDict books, expected;
        books.set_paths(name_list, path_list);
        for (size_t i = 0; i < n; ++i) expected.set(names[i], {paths[i]});
        // Each repeat removes one record: n names with one repeat give n - 1 records.
        ASSERT_EQ(books.size(), n - c.repeats.size());
        EXPECT_EQ(entries(books), entries(expected));
        for (const auto& [book, info] : expected) {
            ASSERT_NE(books.find(book), nullptr) << book;
            EXPECT_EQ(*books.find(book), info);
        }
        EXPECT_EQ(books.find("書 x"), nullptr);
        // It goes on as any catalogue does.
        ASSERT_TRUE(books.erase(names[1]));
        EXPECT_EQ(books.find(names[1]), nullptr);
        ASSERT_NE(books.find(names[2]), nullptr);
    }
}

// Changed paths take the old text's place or move to fresh room, and once
// most of the text is dead the records move together: through all of it
// every record reads as a plain map of the same steps says.
TEST(BooksDict, RecordsSurviveChangedPathsErasuresAndCompaction) {
    BooksDict books;
    // The model mirrors the catalogue's rules: setting a known name updates its pair in place, a
    // new name is appended, and an erase removes the pair while the others keep their order.
    std::vector<std::pair<std::string, std::string>> model;
    auto set = [&](const std::string& name, const std::string& path) {
        books.set(name, {path});
        auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == name; });
        if (at != model.end())
            at->second = path;
        else
            model.emplace_back(name, path);
    };
    auto erase = [&](const std::string& name) {
        EXPECT_TRUE(books.erase(name)) << name;
        std::erase_if(model, [&](const auto& e) { return e.first == name; });
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(books.size(), model.size());
        for (size_t i = 0; i < model.size(); ++i) {
            // Position, name and path are all compared, so a record that moved, or a path read
            // from the wrong text, fails here.
            EXPECT_EQ(books.begin()[static_cast<std::ptrdiff_t>(i)].first, model[i].first);
            const BookView* found = books.find(model[i].first);
            ASSERT_NE(found, nullptr) << model[i].first;
            EXPECT_EQ(found->exec_path, model[i].second);
        }
    };
    for (int i = 0; i < 400; ++i) set("書 " + std::to_string(i), "/" + std::to_string(i));
    check("filled");
    // Each round makes every path longer: well over a block of dead text.
    for (int round = 1; round <= 16; ++round) {
        for (int i = 0; i < 400; ++i) set("書 " + std::to_string(i), std::string(round * 40, 'p') + std::to_string(i));
        // Every 37th name from round onwards drops back to the short "/s" right after growing. For
        // example, round 1 touches names 1, 38, 75 and so on, so shrinking and growing paths mix
        // in each round.
        for (int i = round; i < 400; i += 37) set("書 " + std::to_string(i), "/s");
    }
    check("after longer and shorter paths");
    // Every third name from 0 is erased: 0, 3, ..., 399, which is 134 names. The next loop sets
    // them again, so they go to the end of the order.
    for (int i = 0; i < 400; i += 3) erase("書 " + std::to_string(i));
    check("after erasures");
    for (int i = 0; i < 400; i += 3) set("書 " + std::to_string(i), "/back");
    check("after names came back");
    // Moving out and back must carry every record and its text along, so check still finds each
    // path.
    BooksDict moved = std::move(books);
    books = std::move(moved);
    check("after moves");
}

// The same start values are passed to every parse_config below, so only the file text differs
// between a reload and its reference.
const ConfigStart kStart{std::string("#ffffff"), "#ffb60a"};

// A reload reads into the results of the read before and finds the
// catalogue that read left: it must end as a fresh read does.
TEST(CatalogueReload, SameAsAFreshRead) {
    std::vector<std::string> names, paths;
    for (int i = 0; i < 300; ++i) {
        names.push_back("書 " + std::to_string(i));
        paths.push_back("/books/" + std::to_string(i) + "/open.sh");
    }
    const std::string all = book_lines(names, paths);
    auto without = [&](size_t at) {
        auto n = names, p = paths;
        n.erase(n.begin() + static_cast<std::ptrdiff_t>(at));
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(at));
        return book_lines(n, p);
    };
    auto with_path = [&](size_t at, const std::string& path) {
        auto p = paths;
        p[at] = path;
        return book_lines(names, p);
    };
    auto reversed = [&] {
        std::vector<std::string> n(names.rbegin(), names.rend()), p(paths.rbegin(), paths.rend());
        return book_lines(n, p);
    };
    struct Case {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"the same file", all, all},
        {"a book gone from the middle", all, without(150)},
        {"a book gone from the front", all, without(0)},
        {"one path changed", all, with_path(299, "/elsewhere")},
        {"a path that gets longer", all, with_path(3, std::string(100, 'p'))},
        {"the books in reverse", all, reversed()},
        {"a repeated name", all, all + "Add>{書 5}~{/five}\r\nAdd>{新}~{/new}\r\n"},
        {"books of other kinds of line", "Add>{\"q\"}~{\"/q\"}\r\nAdd>{a} ~ {b}\r\n" + all,
         "AutoOpen>[a]~[b]\r\nAdd>{a} ~ {b}\r\nAdd>{\"q\"}~{\"/q2\"}\r\n" + all},
        {"fewer lines than before", all, "Add>x~y\r\nAutoOpen>[x]~[1]\r\n"},
        {"more lines than before", "Add>x~y\r\n", "AutoOpen>[x]~[1]\r\n" + all},
        {"an empty file", all, ""},
        {"the other lines gone", "SetBackground>{/p}\r\nSetMainOptionsColor>{#1}\r\nSetToolBarColor>{#2}\r\n" + all, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BooksDict books;
        ConfigRead read = parse_config(c.before, kStart, &books);
        // The reference: a read without a catalogue, its books then set one by one.
        const ConfigRead expected = parse_config(c.after, kStart);
        // The reference starts as a copy of the catalogue after the first read and only sets the
        // new file's books. So names missing from the new file keep their records. For example,
        // after "an empty file" all 300 books remain, and a reload must leave them the same way.
        BooksDict expected_books = books;
        for (size_t i = 0; i < expected.values.book_name_list.size(); ++i)
            expected_books.set(expected.values.book_name_list[i],
                               BookInfo{std::string(expected.values.book_executable_list[i])});

        // Passing read hands the first read's results in to be read into; the test then checks
        // that read now equals a fresh read of after.
        parse_config(c.after, kStart, &books, read);
        EXPECT_EQ(read.values.book_name_list, expected.values.book_name_list);
        EXPECT_EQ(read.values.book_executable_list, expected.values.book_executable_list);
        EXPECT_EQ(read.auto_open_lines, expected.auto_open_lines);
        EXPECT_EQ(read.values.background_path, expected.values.background_path);
        EXPECT_EQ(read.values.background_color, expected.values.background_color);
        EXPECT_EQ(read.values.tool_bar_color, expected.values.tool_bar_color);
        EXPECT_EQ(read.main_options_color, expected.main_options_color);
        EXPECT_EQ(entries(books), entries(expected_books));
        for (const auto& [name, info] : expected_books) {
            const BookView* found = books.find(name);
            ASSERT_NE(found, nullptr) << name;
            EXPECT_EQ(*found, info);
        }
    }
}

// A first read's catalogue views the text of the read's book lists, both
// the file's and the lists' own copies of values with marks inside: no change
// to the catalogue writes into that text, and the records outlive the lists.
TEST(CatalogueReload, AFirstReadsRecordsLeaveItsListsAsRead) {
    // The third line's braces and quotes inside values are dropped in the read lists ("c1",
    // "/xyz"), so those are copies the lists own. "a" appears twice, and the catalogue keeps it
    // first with the later path "/67890".
    const std::string file = "Add>{a}~{/12345}\r\nAdd>{b}~{/b}\r\nAdd>{c{1}}~{/x\"y\"z}\r\nAdd>{a}~{/67890}\r\n";
    const std::vector<std::string> names{"a", "b", "c1", "a"}, paths{"/12345", "/b", "/xyz", "/67890"};
    const std::string big(size_t{1} << 20, 'p');
    struct Case {
        const char* what;
        std::function<void(BooksDict&)> change;
        Entries after;
    } cases[] = {
        {"a shorter path", [](BooksDict& b) { b.set("a", {"/1"}); }, {{"a", {"/1"}}, {"b", {"/b"}}, {"c1", {"/xyz"}}}},
        {"a shorter copied path", [](BooksDict& b) { b.set("c1", {"/X"}); },
         {{"a", {"/67890"}}, {"b", {"/b"}}, {"c1", {"/X"}}}},
        {"paths of the same length", [](BooksDict& b) { b.set("b", {"/B"}), b.set("c1", {"/XYZ"}); },
         {{"a", {"/67890"}}, {"b", {"/B"}}, {"c1", {"/XYZ"}}}},
        {"a longer path, then a shorter one", [](BooksDict& b) { b.set("b", {"/bbbbbbbb"}), b.set("b", {"/b2"}); },
         {{"a", {"/67890"}}, {"b", {"/b2"}}, {"c1", {"/xyz"}}}},
        {"an erasure", [](BooksDict& b) { b.erase("b"); }, {{"a", {"/67890"}}, {"c1", {"/xyz"}}}},
        {"a compaction", [&big](BooksDict& b) { b.set("a", {big}), b.set("a", {big + "2"}), b.set("a", {"/a"}); },
         {{"a", {"/a"}}, {"b", {"/b"}}, {"c1", {"/xyz"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BooksDict books;
        // Held in an optional so the lists can be destroyed with reset() while the catalogue is
        // still in use.
        std::optional<ConfigRead> read = parse_config(file, kStart, &books);
        c.change(books);
        EXPECT_EQ(read->values.book_name_list, names);
        EXPECT_EQ(read->values.book_executable_list, paths);
        // The lists are gone from here on; the records must still read their own text.
        read.reset();
        EXPECT_EQ(entries(books), c.after);
        // Setting one more name after the lists are gone must leave "c1" intact. Every case's
        // after list ends with the "c1" record.
        books.set("d", {"/d"});
        ASSERT_NE(books.find("c1"), nullptr);
        EXPECT_EQ(*books.find("c1"), c.after.back().second);
    }
}

TEST(CatalogueReload, FailuresAfterChanges) {
    const std::string before = "Add>{a}~{/a}\r\nAdd>{b}~{/b}\r\n";
    std::string many_new;
    for (int i = 0; i < 500; ++i) many_new += "Add>{n" + std::to_string(i) + "}~{/n}\r\n";
    struct Case {
        const char* what;
        std::string after;
        Entries kept;
    } cases[] = {
        // A fault of the line pass comes after paths changed and names were
        // added: none of that stays.
        {"a bad picture line", "Add>{b}~{/b2}\r\nAdd>{c}~{/c}\r\n" + many_new + "SetBackground>{x>y}\r\n",
         {{"a", {"/a"}}, {"b", {"/b"}}}},
        {"a bad byte", "Add>{a}~{/a2}\r\n" + many_new + "# \xFF\r\n", {{"a", {"/a"}}, {"b", {"/b"}}}},
        {"a second > in a book line", "Add>{a}~{/a2}\r\nAdd>{c}~{/c>}\r\n", {{"a", {"/a"}}, {"b", {"/b"}}}},
        // A bad book value: the books before it stay, those after it do not.
        {"a book without ~", "Add>{b}~{/b2}\r\nAdd>{c}~{/c}\r\nAdd>{d}\r\nAdd>{e}~{/e}\r\n",
         {{"a", {"/a"}}, {"b", {"/b2"}}, {"c", {"/c"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BooksDict books;
        ConfigRead read = parse_config(before, kStart, &books);
        EXPECT_THROW(parse_config(c.after, kStart, &books, read), ConfigError);
        EXPECT_EQ(entries(books), c.kept);
        for (const auto& [name, info] : c.kept) {
            ASSERT_NE(books.find(name), nullptr) << name;
            EXPECT_EQ(*books.find(name), info);
        }
        EXPECT_FALSE(books.contains("n1"));
        EXPECT_FALSE(books.contains("e"));
        // The catalogue still takes the next read.
        parse_config("Add>{z}~{/z}\r\n", kStart, &books, read);
        ASSERT_NE(books.find("z"), nullptr);
        EXPECT_EQ(books.find("z")->exec_path, "/z");
    }
}

}  // namespace
}  // namespace vantrel
