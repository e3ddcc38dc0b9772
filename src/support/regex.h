#pragma once
// One compiled PCRE2 pattern (8-bit code units), freed with the object. A
// pattern serves several threads at once: each match has its own match data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace vantrel {

// A pattern that does not compile, or a match that failed other than by
// finding nothing; what() is PCRE2's own message.
class RegexError : public std::runtime_error {
public:
    RegexError(int code, size_t offset);
    int code() const { return code_; }
    size_t offset() const { return offset_; }  // into the pattern, for a compile error

private:
    int code_;
    size_t offset_;
};

class Regex {
public:
    enum Option : uint32_t {
        kAnchored = 1,  // matches only where the search starts
        // UTF-8 with Unicode properties (\d any decimal digit, \s any white
        // space); a subject that is not valid UTF-8 never matches where it is invalid.
        kUnicode = 2,
    };

    explicit Regex(std::string_view pattern, uint32_t options = 0);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // Group 0 is the whole match; a group that took no part is empty.
    struct Match {
        std::vector<std::string_view> groups;
        size_t end = 0;  // byte offset just past the match
    };
    // The first match at or after offset; with anchored only one that starts
    // there. Throws RegexError when the match fails other than by finding nothing.
    std::optional<Match> find(std::string_view subject, size_t offset = 0, bool anchored = false) const;

    // The number of the group (?P<name>...); throws RegexError when there is none.
    int group_number(const char* name) const;

private:
    pcre2_real_code_8* code_;
};

}  // namespace vantrel
