#include "core/config_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "core/config_lines.h"
#include "platform/in_parts.h"
#include "support/utf8.h"

namespace vantrel {

namespace {

ConfigFormatError format_error(size_t line, const char* what, std::string_view text) {
    std::string message = "configuration line " + std::to_string(line) + " " + what + ": ";
    message += excerpt(text);
    return ConfigFormatError(message);
}

[[noreturn]] void bad_line(size_t line, const char* what, std::string_view text) {
    throw format_error(line, what, text);
}

#if defined(__SSE2__)
constexpr size_t kBlock = 16;

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bit i set when byte i of the block is one of Cs.
template <char... Cs>
inline uint32_t block_mask(__m128i block) {
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, _mm_set1_epi8(Cs)))), ...);
    return static_cast<uint32_t>(_mm_movemask_epi8(hit));
}
#endif

// Position of the first of the characters Cs in text at or after `from`, or npos.
template <char... Cs>
size_t find_any(std::string_view text, size_t from) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = from;
#if defined(__SSE2__)
    for (; i + kBlock <= n; i += kBlock)
        if (uint32_t hit = block_mask<Cs...>(load16(p + i))) return i + static_cast<size_t>(std::countr_zero(hit));
#endif
    for (; i < n; ++i)
        if (((p[i] == Cs) || ...)) return i;
    return std::string_view::npos;
}

// Book lines ("Add" at a line's start) that start in text[from, to).
size_t count_book_starts(std::string_view text, size_t from, size_t to) {
    size_t count = from == 0 && text.starts_with("Add");
    for (size_t i = from; i < to; ++i) {
        const bool end = text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        count += end && text.compare(i + 1, 3, "Add") == 0;
    }
    return count;
}

// About how many book lines `text` has, to size the two book lists once: a
// long text is sampled at a few places instead of read through an extra
// time. Lines of other kinds reserve nothing.
size_t book_count_estimate(std::string_view text) {
    constexpr size_t kSamples = 16, kSample = 2048;
    const size_t n = text.size();
    if (n <= kSamples * kSample * 4) return count_book_starts(text, 0, n);
    size_t books = 0;
    for (size_t k = 0; k < kSamples; ++k) {
        size_t from = (n - kSample) / (kSamples - 1) * k;
        books += count_book_starts(text, from, from + kSample);
    }
    // A little over the sampled density, so an even text needs no regrowth.
    return books * n / (kSamples * kSample) * 9 / 8 + 16;
}

// One line as the scanner found it.
constexpr size_t kMaxMarks = 16;
struct Line {
    size_t start = 0, end = 0;  // in the text, line end excluded
    // Offsets in the line of every ">", "~", "{", "}" and double quote, in
    // order; past kMaxMarks of them only `overflow` is set.
    size_t at[kMaxMarks];
    size_t count = 0;
    bool overflow = false;
    // The bytes above 0x7F lie in [wide_from, wide_to) of the text.
    bool wide = false;
    size_t wide_from = 0, wide_to = 0;
};

// Splits the text into lines (LF, CR LF or a lone CR ends one). Each chunk of
// 64 bytes is classified once, into bit masks of line ends, marks and bytes
// above 0x7F; a line is then read off the masks a bit at a time.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : p_(text.data()), n_(text.size()) {
        if (n_ > 0) load(0);
    }

    bool next(Line& line) {
        if (pos_ >= n_) return false;
        if (pos_ >= base_ + kChunk) load(pos_ - pos_ % kChunk);
        line.start = pos_;
        line.count = 0;
        line.overflow = false;
        line.wide = false;
        for (;;) {
            const uint64_t from = ~uint64_t{0} << (pos_ - base_);
            const uint64_t ends = ends_ & from;
            const uint64_t inside = from & (ends ? (ends & (0 - ends)) - 1 : ~uint64_t{0});
            if (uint64_t high = high_ & inside) {
                if (!line.wide) line.wide_from = base_ + static_cast<size_t>(std::countr_zero(high));
                line.wide = true;
                line.wide_to = base_ + kChunk - static_cast<size_t>(std::countl_zero(high));
            }
            for (uint64_t marks = marks_ & inside; marks; marks &= marks - 1) {
                if (line.count == kMaxMarks) {
                    line.overflow = true;
                    break;
                }
                line.at[line.count++] = base_ + static_cast<size_t>(std::countr_zero(marks)) - line.start;
            }
            if (ends) {
                line.end = base_ + static_cast<size_t>(std::countr_zero(ends));
                pos_ = line.end + 1;
                if (p_[line.end] == '\r' && pos_ < n_ && p_[pos_] == '\n') ++pos_;
                return true;
            }
            if (base_ + kChunk >= n_) {
                line.end = pos_ = n_;
                return true;
            }
            pos_ = base_ + kChunk;
            load(pos_);
        }
    }

private:
    static constexpr size_t kChunk = 64;

    void load(size_t base) {
        base_ = base;
        if (base + kChunk <= n_) {
            classify(p_ + base);
        } else {
            // The last, short chunk: padded with bytes that classify as nothing.
            char tail[kChunk] = {};
            std::memcpy(tail, p_ + base, n_ - base);
            classify(tail);
        }
    }
    void classify(const char* p) {
#if defined(__SSE2__)
        ends_ = marks_ = high_ = 0;
        for (size_t k = 0; k < kChunk; k += kBlock) {
            __m128i block = load16(p + k);
            ends_ |= uint64_t{block_mask<'\n', '\r'>(block)} << k;
            marks_ |= uint64_t{block_mask<'>', '~', '{', '}', '"'>(block)} << k;
            high_ |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(block))} << k;
        }
#else
        ends_ = marks_ = high_ = 0;
        for (size_t k = 0; k < kChunk; ++k) {
            char c = p[k];
            uint64_t bit = uint64_t{1} << k;
            if (c == '\n' || c == '\r') ends_ |= bit;
            if (c == '>' || c == '~' || c == '{' || c == '}' || c == '"') marks_ |= bit;
            if (static_cast<unsigned char>(c) & 0x80) high_ |= bit;
        }
#endif
    }

    const char* p_;
    size_t n_;
    size_t pos_ = 0;   // where the next line starts
    size_t base_ = 0;  // where the classified chunk starts
    uint64_t ends_ = 0, marks_ = 0, high_ = 0;
};

// Fills a list front to back, reusing the strings it already holds; finish()
// drops the ones left over.
class List {
public:
    explicit List(std::vector<std::string>& list) : list_(list) {}
    void put(const char* p, size_t n) {
        if (used_ < list_.size())
            list_[used_].assign(p, n);
        else
            list_.emplace_back(p, n);
        ++used_;
    }
    void finish() { list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(used_), list_.end()); }

private:
    std::vector<std::string>& list_;
    size_t used_ = 0;
};

// Appends line[a, b) without the marked characters that `drop` names: a
// view of the line when none fall inside, else a copy.
template <typename Drop>
void append_without_marks(TextList& out, std::string_view line, size_t a, size_t b, const Line& marks, Drop drop) {
    size_t lo = 0;
    while (lo < marks.count && marks.at[lo] < a) ++lo;
    size_t hi = lo;
    while (hi < marks.count && marks.at[hi] < b) ++hi;
    // Dropped characters at the ends are skipped first: the usual value is
    // then one piece of the line.
    while (lo < hi && marks.at[lo] == a && drop(line[a])) ++lo, ++a;
    while (hi > lo && marks.at[hi - 1] == b - 1 && drop(line[b - 1])) --hi, --b;
    size_t k = lo;
    while (k < hi && !drop(line[marks.at[k]])) ++k;
    if (k == hi) {
        out.push_view(line.substr(a, b - a));
        return;
    }
    thread_local std::string text;
    text.clear();
    for (; k < hi; ++k) {
        size_t at = marks.at[k];
        if (!drop(line[at])) continue;
        text.append(line.data() + a, at - a);
        a = at + 1;
    }
    text.append(line.data() + a, b - a);
    out.push_copy(text);
}

struct Brace {
    bool operator()(char c) const { return c == '{' || c == '}'; }
};
struct BraceOrQuote {
    bool operator()(char c) const { return c == '{' || c == '}' || c == '"'; }
};

// The text after the line's one ">"; any other count of ">" is an error.
std::string_view after_only_gt(std::string_view line, size_t line_no) {
    size_t gt = find_any<'>'>(line, 0);
    if (gt == std::string_view::npos || find_any<'>'>(line, gt + 1) != std::string_view::npos)
        bad_line(line_no, "needs exactly one \">\"", line);
    return line.substr(gt + 1);
}

std::string cleaned_value(std::string_view line, size_t line_no) { return path_value(after_only_gt(line, line_no)); }

bool starts(std::string_view line, std::string_view prefix) { return line.starts_with(prefix); }

// The usual book line, Add>{name}~{path} with nothing else to drop: its
// marks are exactly ">{}~{}", the last at the line's end.
bool plain_book_line(std::string_view line, const Line& m) {
    const size_t* at = m.at;
    return m.count == 6 && !m.overflow && line[at[0]] == '>' && at[1] == at[0] + 1 && line[at[1]] == '{' &&
           line[at[2]] == '}' && at[3] == at[2] + 1 && line[at[3]] == '~' && at[4] == at[3] + 1 &&
           line[at[4]] == '{' && at[5] + 1 == line.size() && line[at[5]] == '}';
}

}  // namespace

ConfigRead parse_config(std::string_view bytes, const ConfigStart& start, BooksDict* catalogue) {
    ConfigRead read;
    parse_config(bytes, start, catalogue, read);
    return read;
}

void parse_config(std::string_view bytes, const ConfigStart& start, BooksDict* catalogue, ConfigRead& read) {
    parse_config(SharedText::of(std::string(bytes)), start, catalogue, read);
}

namespace {

// The settings a run of lines sets: each the last one met.
struct Settings {
    std::optional<std::string> background_path, background_color, tool_bar_color, main_options_color;

    void apply_to(ConfigRead& read) const {
        if (background_path) read.values.background_path = background_path;
        if (background_color) read.values.background_color = background_color;
        if (tool_bar_color) read.values.tool_bar_color = *tool_bar_color;
        if (main_options_color) read.main_options_color = main_options_color;
    }
};

// What one run of whole lines yields.
struct LinesRead {
    LinesRead(TextList& names_to, TextList& paths_to, std::vector<std::string>& schedule_to)
        : names(names_to), paths(paths_to), schedule(schedule_to) {}
    TextList& names;
    TextList& paths;
    List schedule;
    Settings settings;
    // The first book value without exactly one "~"; no book after it is kept.
    std::optional<ConfigFormatError> bad_book;
    // How many leading books equal the records of `stored`, when given.
    size_t same = 0;
};

// Reads the lines of `text` into `out`, lines counted from 1 and bytes from
// 0 at its start. Throws at a bad byte or a wrong count of ">".
void read_lines(std::string_view text, const BooksDict* stored_in, LinesRead& out) {
    TextList& names = out.names;
    TextList& paths = out.paths;
    Settings& settings = out.settings;
    std::optional<ConfigFormatError>& bad_book = out.bad_book;
    const char* data = text.data();
    LineScanner scanner(text);
    Line l;
    size_t line_no = 0;
    // A reload mostly finds the catalogue's records again, in order: how many
    // leading books equal its leading records, compared while they are at hand.
    const BooksDict::Record* stored = stored_in ? std::to_address(stored_in->begin()) : nullptr;
    const size_t stored_count = stored_in ? stored_in->size() : 0;
    size_t& same = out.same;
    auto compare_last = [&] {
        const size_t k = names.size() - 1;
        if (same != k || k >= stored_count) return;
        // Records and their paths' bytes are fetched ahead.
        if (k + 16 < stored_count) __builtin_prefetch(&stored[k + 16]);
        if (k + 8 < stored_count) __builtin_prefetch(stored[k + 8].second.exec_path.data());
        if (stored[k].first == names.back() && stored[k].second.exec_path == paths.back()) same = k + 1;
    };
    while (scanner.next(l)) {
        ++line_no;
        std::string_view line(data + l.start, l.end - l.start);
        // A line end cannot fall inside a character, so checking line by line
        // is checking the whole text. Around its bytes above 0x7F a line holds
        // only ASCII, which is valid and cannot cut a character short.
        if (l.wide) {
            std::string_view wide(data + l.wide_from, l.wide_to - l.wide_from);
            if (!is_plain_utf8(wide)) check_utf8(wide, l.wide_from);
        }

        if (starts(line, "Add")) {
            if (plain_book_line(line, l)) {
                if (bad_book) continue;
                names.push_view(line.substr(l.at[1] + 1, l.at[2] - l.at[1] - 1));
                paths.push_view(line.substr(l.at[4] + 1, l.at[5] - l.at[4] - 1));
                compare_last();
                continue;
            }
            size_t gt = std::string_view::npos, tilde = std::string_view::npos;
            bool tildes_ok = true;
            if (!l.overflow) {
                for (size_t k = 0; k < l.count; ++k) {
                    size_t at = l.at[k];
                    if (line[at] == '>') {
                        if (gt != std::string_view::npos) bad_line(line_no, "needs exactly one \">\"", line);
                        gt = at;
                    } else if (line[at] == '~' && gt != std::string_view::npos) {
                        if (tilde == std::string_view::npos)
                            tilde = at;
                        else
                            tildes_ok = false;
                    }
                }
                if (gt == std::string_view::npos) bad_line(line_no, "needs exactly one \">\"", line);
            } else {
                gt = find_any<'>'>(line, 0);
                if (gt == std::string_view::npos) bad_line(line_no, "needs exactly one \">\"", line);
                for (size_t at = find_any<'>', '~'>(line, gt + 1); at != std::string_view::npos;
                     at = find_any<'>', '~'>(line, at + 1)) {
                    if (line[at] == '>') bad_line(line_no, "needs exactly one \">\"", line);
                    if (tilde == std::string_view::npos)
                        tilde = at;
                    else
                        tildes_ok = false;
                }
            }
            if (bad_book) continue;
            if (tilde == std::string_view::npos || !tildes_ok) {
                bad_book = format_error(line_no, "needs exactly one \"~\" after \">\"", line);
                continue;
            }
            if (!l.overflow) {
                append_without_marks(names, line, gt + 1, tilde, l, Brace{});
                append_without_marks(paths, line, tilde + 1, line.size(), l, BraceOrQuote{});
            } else {
                names.push_copy(name_value(line.substr(gt + 1, tilde - gt - 1)));
                paths.push_copy(path_value(line.substr(tilde + 1)));
            }
            compare_last();
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (starts(line, "AutoOpen")) {
            out.schedule.put(line.data(), line.size());
        } else if (line[0] == 'S') {
            if (starts(line, "SetBackgroundColor"))
                settings.background_color = cleaned_value(line, line_no);
            else if (starts(line, "SetBackground"))
                settings.background_path = cleaned_value(line, line_no);
            else if (starts(line, "SetToolBarColor>"))
                settings.tool_bar_color = cleaned_value(line, line_no);
            else if (starts(line, "SetMainOptionsColor>"))
                settings.main_options_color = cleaned_value(line, line_no);
        }
    }
    out.schedule.finish();
}

// Where the file is cut into `parts` runs of whole lines: just after a line
// feed near each even share (a lone carriage return ends a line too, but a
// line feed never falls inside one). Fewer runs when the lines are few.
std::vector<size_t> line_runs(std::string_view text, size_t parts) {
    std::vector<size_t> cuts{0};
    for (size_t k = 1; k < parts; ++k) {
        const size_t lf = text.find('\n', std::max(text.size() / parts * k, cuts.back()));
        if (lf == std::string_view::npos || lf + 1 >= text.size()) break;
        cuts.push_back(lf + 1);
    }
    cuts.push_back(text.size());
    return cuts;
}

// The line pass over runs of the file read side by side, each into lists of
// its own that then follow the first run's. False, with `read` of no use,
// when any run meets a line that does not read: only a read of the whole
// file in order tells which failure counts and what it left stored.
bool read_lines_in_parts(const SharedText& file, const std::vector<size_t>& cuts, ConfigRead& read) {
    const size_t parts = cuts.size() - 1;
    std::vector<TextList> names(parts - 1), paths(parts - 1);
    std::vector<std::vector<std::string>> schedules(parts - 1);
    std::vector<std::optional<LinesRead>> runs(parts);
    try {
        platform::in_parts(parts, [&](size_t k) {
            const std::string_view text = file.text.substr(cuts[k], cuts[k + 1] - cuts[k]);
            if (k == 0) {
                runs[0].emplace(read.values.book_name_list, read.values.book_executable_list, read.auto_open_lines);
            } else {
                TextList& n = names[k - 1];
                TextList& p = paths[k - 1];
                n.keep(file);
                p.keep(file);
                const size_t books = book_count_estimate(text);
                n.reserve(books);
                p.reserve(books);
                runs[k].emplace(n, p, schedules[k - 1]);
            }
            read_lines(text, nullptr, *runs[k]);
        });
    } catch (const ConfigError&) {
        return false;
    }
    if (std::any_of(runs.begin(), runs.end(), [](const auto& r) { return r->bad_book.has_value(); })) return false;
    for (size_t k = 1; k < parts; ++k) {
        read.values.book_name_list.append(std::move(names[k - 1]));
        read.values.book_executable_list.append(std::move(paths[k - 1]));
        std::move(schedules[k - 1].begin(), schedules[k - 1].end(), std::back_inserter(read.auto_open_lines));
    }
    for (const auto& run : runs) run->settings.apply_to(read);
    return true;
}

}  // namespace

void parse_config(const SharedText& file, const ConfigStart& start, BooksDict* catalogue, ConfigRead& read,
                  size_t in_parts_from) {
    const std::string_view bytes = file.text;
    ConfigValues& values = read.values;
    auto restart = [&] {
        values.background_path.reset();
        values.background_color = start.background_color;
        values.tool_bar_color = start.tool_bar_color;
        read.main_options_color.reset();
        // The usual book value is a piece of the file: the lists view the
        // file's text instead of copying it.
        values.book_name_list.clear();
        values.book_executable_list.clear();
        values.book_name_list.keep(file);
        values.book_executable_list.keep(file);
        const size_t books = book_count_estimate(bytes);
        if (values.book_name_list.capacity() < books) values.book_name_list.reserve(books);
        if (values.book_executable_list.capacity() < books) values.book_executable_list.reserve(books);
    };
    restart();

    // Line pass. Book values are split here too, but a bad one only counts
    // once every line has passed. A big file's runs of lines are read side by side.
    if (bytes.size() >= std::max<size_t>(in_parts_from, 1)) {
        const std::vector<size_t> cuts = line_runs(bytes, platform::part_count());
        if (cuts.size() > 2 && read_lines_in_parts(file, cuts, read)) {
            const TextList& names = values.book_name_list;
            const TextList& paths = values.book_executable_list;
            if (catalogue) catalogue->set_paths(names, paths, catalogue->leading_records_of(names, paths));
            return;
        }
        // A line that does not read: the whole file again, in order.
        restart();
    }
    LinesRead whole(values.book_name_list, values.book_executable_list, read.auto_open_lines);
    read_lines(bytes, catalogue, whole);
    whole.settings.apply_to(read);

    // Book pass: the books before a bad book value reach the catalogue.
    if (catalogue) catalogue->set_paths(values.book_name_list, values.book_executable_list, whole.same);
    if (whole.bad_book) throw *whole.bad_book;
}

}  // namespace vantrel
