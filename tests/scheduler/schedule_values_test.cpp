// Schedule lines as config.ini holds them, and the dialog's entries as they
// become schedule values.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>

#include "scheduler/schedule_values.h"

namespace vantrel::scheduler {

// Readable failures.
static void PrintTo(const ScheduleTask& t, std::ostream* os) {
    *os << "{" << t.book_name << " " << t.type << " week " << t.week << " hour " << t.hour << " minute " << t.minute
        << " at " << t.datetime.year << "-" << t.datetime.month << "-" << t.datetime.day << " " << t.datetime.hour
        << ":" << t.datetime.minute << "}";
}
// These overloads make gtest print readable values when an EXPECT_EQ fails. A ConvertFailure is
// printed as its integer value.
static void PrintTo(const ConvertedTime& c, std::ostream* os) { *os << "{" << c.value << " | " << c.display << "}"; }
static void PrintTo(ConvertFailure f, std::ostream* os) { *os << "failure " << static_cast<int>(f); }

namespace {

// A weekly task has type "A" and a default datetime. A one-time task has type "B", zeros in the
// weekly fields, and the given moment.
ScheduleTask weekly(std::string book, int week, int hour, int minute) {
    return {std::move(book), "A", week, hour, minute, {}};
}
ScheduleTask one_time(std::string book, Moment m) { return {std::move(book), "B", 0, 0, 0, m}; }

// Lines that do not match the pattern, or that name a kind other than "A" or "B", give an empty
// optional. For weekly values, a missing key counts as 0, a repeated key keeps its last value, an
// oversized number clamps to INT_MAX, and no range is checked.
TEST(ScheduleLine, ParsesWhatTheLinePatternAndTheTwoValueKindsAllow) {
    struct Case {
        std::string line;
        std::optional<ScheduleTask> task;
    } cases[] = {
        {"AutoOpen>[S本]~[FORMAT-A=Week:7Hour:14Min:5]", weekly("S本", 7, 14, 5)},
        {" \t AutoOpen>[b]~[FORMAT-A=Week:1 Hour:9 Min:30]\u3000", weekly("b", 1, 9, 30)},
        {"AutoOpen>[b]~[FORMAT-A=Min:30Week:1Hour:9]", weekly("b", 1, 9, 30)},
        {"AutoOpen>[b]~[FORMAT-A=Week:2]", weekly("b", 2, 0, 0)},
        {"AutoOpen>[b]~[FORMAT-A=Week:1Week:4,Hour:08]", weekly("b", 4, 8, 0)},  // the last Week counts
        {"AutoOpen>[b]~[FORMAT-A=Week:-1Hour:3]", weekly("b", 0, 3, 0)},         // no key for a sign
        {"AutoOpen>[b]~[FORMAT-A=week:1Hour:3]", weekly("b", 0, 3, 0)},          // keys are case-sensitive
        {"AutoOpen>[b]~[FORMAT-A=Week:0Hour:24Min:60]", weekly("b", 0, 24, 60)},  // no range check
        {"AutoOpen>[b]~[FORMAT-A=Week:99999999999999]", weekly("b", INT_MAX, 0, 0)},
        // Digits of other scripts: full-width, Devanagari, and a mathematical
        // run of five sets back to back (U+1D7F9 is the monospace three).
        {"AutoOpen>[b]~[FORMAT-A=Week:\uFF13Hour:\u0967\u096FMin:\U0001D7F9]", weekly("b", 3, 19, 3)},
        {"AutoOpen>[a]b]~[FORMAT-A=Week:1]", weekly("a]b", 1, 0, 0)},
        {"AutoOpen>[]~[FORMAT-A=Week:1]", weekly("", 1, 0, 0)},
        // The value runs to the last "]"; what follows it is ignored.
        {"AutoOpen>[a]~[FORMAT-A=Week:1]Hour:5", weekly("a", 1, 0, 0)},
        {"AutoOpen>[a]~[FORMAT-A=Week:1]Hour:5]", weekly("a", 1, 5, 0)},
        // A name holding ]~[FORMAT- is cut there.
        {"AutoOpen>[a]~[FORMAT-A=b]~[FORMAT-A=Week:1]", weekly("a", 1, 0, 0)},
        {"AutoOpen>[b]~[FORMAT-B=2024-04-27 14:05]", one_time("b", {2024, 4, 27, 14, 5})},
        {"AutoOpen>[b]~[FORMAT-B=2024-4-27 14:5]", one_time("b", {2024, 4, 27, 14, 5})},
        {"AutoOpen>[b]~[FORMAT-B=2024-04-27 \t 4:05]", one_time("b", {2024, 4, 27, 4, 5})},
        {"AutoOpen>[b]~[FORMAT-B=2024-02-29 00:00]", one_time("b", {2024, 2, 29, 0, 0})},
        {"AutoOpen>[b]~[FORMAT-B=0999-01-01 00:00]", one_time("b", {999, 1, 1, 0, 0})},
        // Not schedule lines.
        {"AutoOpen>[b]~[FORMAT-a=Week:1]", std::nullopt},
        {"AutoOpen>[b]~[FORMAT-C=Week:1]", std::nullopt},
        {"AutoOpen>[b]~[FORMAT-A:Week:1]", std::nullopt},
        {"AutoOpen>[b]~[FORMAT-A=Week:1", std::nullopt},
        {"#AutoOpen>[b]~[FORMAT-A=Week:1]", std::nullopt},
        {"AutoOpen>b~[FORMAT-A=Week:1]", std::nullopt},
        {"AutoOpen", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // An empty optional means "not a schedule line". That is different from the
        // ScheduleValueError thrown in the next test for a one-time value that fails.
        EXPECT_EQ(parse_schedule_line(c.line), c.task);
    }
}

// A line that matches the pattern with a "B" value that is not a real YYYY-MM-DD HH:MM moment
// throws instead of giving nullopt. Because the value runs to the last "]", the line ending
// "14:05]x]" carries the value "2024-04-27 14:05]x", which is rejected.
TEST(ScheduleLine, AOneTimeValueMustBeARealMomentInTheLayout) {
    for (const char* value : {"2024-02-30 10:00", "2023-02-29 10:00", "2024-04-27 14:05:00", "2024-13-01 00:00",
                              "2024-00-01 00:00", "2024-04-00 00:00", "2024-04-31 00:00", "2024-04-27 24:00",
                              "2024-04-27 14:60", "0000-01-01 00:00", "24-04-27 14:05", "2024-04-2714:05",
                              " 2024-04-27 14:05", "2024-04-27 14:05 ", "2024-04-27", "\uFF12024-04-27 14:05",
                              "2024-04-27 14:05]x"}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(parse_schedule_line(std::string("AutoOpen>[b]~[FORMAT-B=") + value + "]"), ScheduleValueError);
    }
}

TEST(ScheduleLines, ABadOneTimeLineIsReportedAndLeftOutWhileTheOthersStay) {
    std::ostringstream report;
    // The bad one-time lines are reported and skipped, while the others are still parsed in order.
    // The "#" line is dropped without a report.
    auto tasks = parse_schedule_lines({"AutoOpen>[x]~[FORMAT-B=2024-02-30 10:00]", "AutoOpen>[a]~[FORMAT-A=Week:1]",
                                       "# AutoOpen>[c]~[FORMAT-A=Week:1]", "AutoOpen>[y]~[FORMAT-B=2024-04-27 14:05:00]",
                                       "AutoOpen>[b]~[FORMAT-B=2024-04-27 14:05]"},
                                      report);
    EXPECT_EQ(tasks, (std::vector<ScheduleTask>{weekly("a", 1, 0, 0), one_time("b", {2024, 4, 27, 14, 5})}));
    const std::string text = report.str();
    EXPECT_NE(text.find("AutoOpen>[x]~[FORMAT-B=2024-02-30 10:00]"), std::string::npos) << text;
    EXPECT_NE(text.find("AutoOpen>[y]~[FORMAT-B=2024-04-27 14:05:00]"), std::string::npos) << text;
    // Each report takes one line, so the two bad lines give exactly two newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

// Each converter returns either a ConvertedTime (the value written after the book name, plus the
// display text) or a ConvertFailure. Weekly entries need three colon-separated integers.
// Whitespace and a "+" are dropped and "-0" becomes 0, there is no range check, and huge numbers
// are kept digit for digit. A full-width colon is not a separator, so "7：14：5" has one part.
TEST(DialogConverters, TurnEntriesIntoValuesOrEndTheAdd) {
    using F = ConvertFailure;
    struct Case {
        bool weekly;
        std::string text;
        ConvertResult result;
    } cases[] = {
        {true, "7:14:5", ConvertedTime{"FORMAT-A=Week:7Hour:14Min:5", "每個星期7的 14點 5分"}},
        {true, "07:14:05", ConvertedTime{"FORMAT-A=Week:7Hour:14Min:5", "每個星期7的 14點 5分"}},
        {true, " 7 : 14 :\t5 ", ConvertedTime{"FORMAT-A=Week:7Hour:14Min:5", "每個星期7的 14點 5分"}},
        {true, "\uFF17:\uFF11\uFF14:\uFF15", ConvertedTime{"FORMAT-A=Week:7Hour:14Min:5", "每個星期7的 14點 5分"}},
        {true, "9:25:61", ConvertedTime{"FORMAT-A=Week:9Hour:25Min:61", "每個星期9的 25點 61分"}},
        {true, "-1:+2:-0", ConvertedTime{"FORMAT-A=Week:-1Hour:2Min:0", "每個星期-1的 2點 0分"}},
        {true, "123456789012345678901:0:0",
         ConvertedTime{"FORMAT-A=Week:123456789012345678901Hour:0Min:0", "每個星期123456789012345678901的 0點 0分"}},
        {true, "7\uFF1A14\uFF1A5", F::wrong_part_count},
        {true, "7:14", F::wrong_part_count},
        {true, "7:14:5:0", F::wrong_part_count},
        {true, "", F::wrong_part_count},
        {true, "請輸入格式A...", F::wrong_part_count},
        {true, "a:b:c", F::not_an_integer},
        {true, "7:1 4:5", F::not_an_integer},
        {true, "7:14:", F::not_an_integer},
        {true, "7:+-1:5", F::not_an_integer},
        {true, "7:1_4:5", F::not_an_integer},
        {false, "2024:4:27:14:5", ConvertedTime{"FORMAT-B=2024-04-27 14:05", "2024年 4月:27日:14點:5分"}},
        {false, "2024:04:27:14:05", ConvertedTime{"FORMAT-B=2024-04-27 14:05", "2024年 4月:27日:14點:5分"}},
        {false, "2024:2:29:0:0", ConvertedTime{"FORMAT-B=2024-02-29 00:00", "2024年 2月:29日:0點:0分"}},
        {false, "999:1:1:0:0", ConvertedTime{"FORMAT-B=0999-01-01 00:00", "999年 1月:1日:0點:0分"}},
        {false, "2000:1:1:0:0", ConvertedTime{"FORMAT-B=2000-01-01 00:00", "2000年 1月:1日:0點:0分"}},
        {false, "2024:2:30:10:0", F::no_such_moment},
        {false, "2023:2:29:10:0", F::no_such_moment},
        {false, "2024:4:27:24:0", F::no_such_moment},
        {false, "2024:4:27:23:60", F::no_such_moment},
        {false, "0:1:1:0:0", F::no_such_moment},
        {false, "10000:1:1:0:0", F::no_such_moment},
        {false, "-2024:1:1:0:0", F::no_such_moment},
        {false, "99999999999999999999:1:1:0:0", F::no_such_moment},
        {false, "2024:4:x:14:5", F::not_an_integer},
        {false, "2024:4:27:14", F::wrong_part_count},
        {false, "請輸入格式B...", F::wrong_part_count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.weekly ? convert_weekly(c.text) : convert_one_time(c.text), c.result);
    }
}

TEST(DialogConverters, WhatTheDialogWritesReadsBack) {
    struct Case {
        std::string book, text;
        bool weekly;
        ScheduleTask task;
    } cases[] = {
        {"S本", "7:14:5", true, weekly("S本", 7, 14, 5)},
        {"a]b", "3:8:0", true, weekly("a]b", 3, 8, 0)},
        {"{x} $y [z]", "2024:4:27:14:5", false, one_time("{x} $y [z]", {2024, 4, 27, 14, 5})},
        {"b", "12:1:1:0:0", false, one_time("b", {12, 1, 1, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConvertResult r = c.weekly ? convert_weekly(c.text) : convert_one_time(c.text);
        ASSERT_TRUE(std::holds_alternative<ConvertedTime>(r));
        // The value a converter makes, written by schedule_line() and parsed again, gives the same
        // task. This holds for book names with "]", braces, "$" and square brackets, and for a
        // year as small as 12.
        EXPECT_EQ(parse_schedule_line(schedule_line(c.book, std::get<ConvertedTime>(r).value)), c.task);
    }
}

}  // namespace
}  // namespace vantrel::scheduler
