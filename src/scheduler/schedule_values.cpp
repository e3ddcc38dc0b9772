#include "scheduler/schedule_values.h"

#include <climits>
#include <cstdio>
#include <optional>

#include "core/config_text.h"
#include "scheduler/pattern.h"
#include "support/console.h"
#include "support/utf8.h"

namespace vantrel::scheduler {

namespace {

// The code points of valid UTF-8 text (a matched run of digits).
std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const std::optional<Utf8Char> c = utf8_char_at(s, i);
        if (!c) break;
        out.push_back(c->code);
        i += c->length;
    }
    return out;
}

std::string encode(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

bool is_decimal_digit(char32_t c) {
    static const Pattern digit(R"(\A\d\z)");
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return digit.find(encode(c)).has_value();
}

// The value of a character that \d matched. Unicode encodes decimal digits
// only as whole runs of 0-9, so a digit's value is its distance from the
// start of its run, modulo 10 (some runs hold several sets back to back).
int digit_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    char32_t start = c;
    while (start > 0 && is_decimal_digit(start - 1)) --start;
    return static_cast<int>((c - start) % 10);
}

// The plain decimal form of a run of \d digits: ASCII, no leading zeros.
std::string plain_digits(std::string_view digits) {
    std::string out;
    for (char32_t c : code_points(digits)) {
        int v = digit_value(c);
        if (out.empty() && v == 0) continue;
        out += static_cast<char>('0' + v);
    }
    return out.empty() ? "0" : out;
}

// Plain decimal text as an int; past INT_MAX it stays at INT_MAX, which
// no field of a clock reading can equal.
int saturated(std::string_view plain) {
    long long v = 0;
    for (char d : plain) {
        v = v * 10 + (d - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(v);
}

// Plain decimal text, possibly signed, as a small int; nothing when it is
// too long to be any field of a moment.
std::optional<int> small_int(const std::string& plain) {
    if (plain.size() > 6) return std::nullopt;
    return std::stoi(plain);
}

std::vector<std::string_view> split_colons(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(':', start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// The integers of all parts, or nothing when one is not an integer.
std::optional<std::vector<std::string>> integers(const std::vector<std::string_view>& parts) {
    std::vector<std::string> out;
    for (std::string_view part : parts) {
        std::optional<std::string> n = integer_text(part);
        if (!n) return std::nullopt;
        out.push_back(std::move(*n));
    }
    return out;
}

std::string one_time_value(const Moment& m) {
    // Four digits of year even below 1000, so the value reads back.
    char text[64];
    std::snprintf(text, sizeof text, "FORMAT-B=%04d-%02d-%02d %02d:%02d", m.year, m.month, m.day, m.hour, m.minute);
    return text;
}

Moment parse_one_time(std::string_view value) {
    static const Pattern layout(R"(\A([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})\s+([0-9]{1,2}):([0-9]{1,2})\z)");
    auto m = layout.find(value, 0, true);
    if (!m) throw ScheduleValueError("'" + std::string(value) + "' is not in the layout %Y-%m-%d %H:%M");
    auto field = [&](int i) { return std::stoi(std::string(m->groups[i])); };
    Moment moment{field(1), field(2), field(3), field(4), field(5)};
    if (!is_real_moment(moment)) throw ScheduleValueError("'" + std::string(value) + "' is no real date and time");
    return moment;
}

}  // namespace

bool is_real_moment(const Moment& m) {
    if (m.year < 1 || m.year > 9999 || m.month < 1 || m.month > 12) return false;
    if (m.hour < 0 || m.hour > 23 || m.minute < 0 || m.minute > 59) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (m.year % 4 == 0 && m.year % 100 != 0) || m.year % 400 == 0;
    int last = days[m.month - 1] + (m.month == 2 && leap ? 1 : 0);
    return m.day >= 1 && m.day <= last;
}

std::optional<ScheduleTask> parse_schedule_line(std::string_view line) {
    // The book name takes as little as it can, the value as much: up to the last "]".
    static const Pattern line_shape(R"(AutoOpen>\[(.*?)\]~\[FORMAT-(A|B)=(.*)\])");
    static const Pattern weekly_key(R"((Week|Hour|Min):(\d+))");

    auto m = line_shape.find(strip_white_space(line), 0, true);
    if (!m) return std::nullopt;
    ScheduleTask task;
    task.book_name = std::string(m->groups[1]);
    task.type = std::string(m->groups[2]);
    std::string_view value = m->groups[3];
    if (task.type == "A") {
        // Any order, any text between; the last occurrence of a key counts.
        size_t at = 0;
        while (auto key = weekly_key.find(value, at)) {
            int n = saturated(plain_digits(key->groups[2]));
            if (key->groups[1] == "Week") task.week = n;
            else if (key->groups[1] == "Hour") task.hour = n;
            else task.minute = n;
            at = key->end;
        }
    } else {
        task.datetime = parse_one_time(value);
    }
    return task;
}

std::vector<ScheduleTask> parse_schedule_lines(const std::vector<std::string>& lines, std::ostream& report) {
    std::vector<ScheduleTask> tasks;
    for (const std::string& line : lines) {
        try {
            if (auto task = parse_schedule_line(line)) tasks.push_back(std::move(*task));
        } catch (const ScheduleValueError& e) {
            console::write_lines(report, "[排程] 略過無法解析的排程: " + line + " (" + e.what() + ")\n");
        }
    }
    return tasks;
}

std::string schedule_line(std::string_view book_name, std::string_view value) {
    std::string line = "AutoOpen>[";
    line += book_name;
    line += "]~[";
    line += value;
    line += "]";
    return line;
}

std::optional<std::string> integer_text(std::string_view text) {
    static const Pattern integer(R"(\A\s*([+-]?)(\d+)\s*\z)");
    auto m = integer.find(text, 0, true);
    if (!m) return std::nullopt;
    std::string digits = plain_digits(m->groups[2]);
    if (m->groups[1] == "-" && digits != "0") return "-" + digits;
    return digits;
}

ConvertResult convert_weekly(std::string_view text) {
    std::vector<std::string_view> parts = split_colons(text);
    if (parts.size() != 3) return ConvertFailure::wrong_part_count;
    auto n = integers(parts);
    if (!n) return ConvertFailure::not_an_integer;
    const std::string &week = (*n)[0], &hour = (*n)[1], &minute = (*n)[2];
    return ConvertedTime{"FORMAT-A=Week:" + week + "Hour:" + hour + "Min:" + minute,
                         "每個星期" + week + "的 " + hour + "點 " + minute + "分"};
}

ConvertResult convert_one_time(std::string_view text) {
    std::vector<std::string_view> parts = split_colons(text);
    if (parts.size() != 5) return ConvertFailure::wrong_part_count;
    auto n = integers(parts);
    if (!n) return ConvertFailure::not_an_integer;
    int field[5];
    for (int i = 0; i < 5; ++i) {
        std::optional<int> v = small_int((*n)[i]);
        if (!v) return ConvertFailure::no_such_moment;
        field[i] = *v;
    }
    Moment m{field[0], field[1], field[2], field[3], field[4]};
    if (!is_real_moment(m)) return ConvertFailure::no_such_moment;
    const std::vector<std::string>& s = *n;
    return ConvertedTime{one_time_value(m), s[0] + "年 " + s[1] + "月:" + s[2] + "日:" + s[3] + "點:" + s[4] + "分"};
}

}  // namespace vantrel::scheduler
