#pragma once
// Schedule lines of config.ini, "AutoOpen>[book]~[value]", and their two
// values: weekly "FORMAT-A=Week:{}Hour:{}Min:{}" and one-time
// "FORMAT-B=%Y-%m-%d %H:%M" (local time, to the minute).

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::scheduler {

// A date and time to the minute.
struct Moment {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool operator==(const Moment&) const = default;
};
// Whether the fields form a real date and time (years 1-9999).
bool is_real_moment(const Moment& m);

struct ScheduleTask {
    std::string book_name;
    std::string type;  // "A" weekly, "B" one-time
    // Weekly: compared by value, so numbers out of range simply never match.
    int week = 0, hour = 0, minute = 0;
    Moment datetime;  // one-time
    bool operator==(const ScheduleTask&) const = default;
};

// A one-time value that is not a real moment in the layout.
class ScheduleValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The task of one schedule line; nothing for a line of another shape. Throws
// ScheduleValueError for a one-time value that does not parse.
std::optional<ScheduleTask> parse_schedule_line(std::string_view line);

// The tasks of the lines, in order. A line whose one-time value does not
// parse is left out with a report on `report`, so one bad line cannot
// silence the others.
std::vector<ScheduleTask> parse_schedule_lines(const std::vector<std::string>& lines, std::ostream& report);

// "AutoOpen>[{book}]~[{value}]"
std::string schedule_line(std::string_view book_name, std::string_view value);

// --- what the schedule dialog's entries turn into ---

// An integer as typed: optional sign, decimal digits of any script, white
// space around. The result is its plain decimal form ("-0" and "007" are "0"
// and "7"); nothing when the text is not such an integer.
std::optional<std::string> integer_text(std::string_view text);

struct ConvertedTime {
    std::string value;    // the schedule value
    std::string display;  // how the dialog's box names the moment
    bool operator==(const ConvertedTime&) const = default;
};
enum class ConvertFailure {
    wrong_part_count,  // the user is told the format could not be parsed
    not_an_integer,    // the add ends quietly
    no_such_moment,    // the add ends quietly
};
using ConvertResult = std::variant<ConvertedTime, ConvertFailure>;

// "week:hour:minute", with no range test.
ConvertResult convert_weekly(std::string_view text);
// "year:month:day:hour:minute", which must be a real moment.
ConvertResult convert_one_time(std::string_view text);

}  // namespace vantrel::scheduler
