#pragma once
// A compiled PCRE2 pattern over UTF-8 text, with Unicode properties: \d is
// any decimal digit and \s any white space of any script. Text that is not
// valid UTF-8 never matches where it is invalid.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace vantrel::scheduler {

class Pattern {
public:
    explicit Pattern(std::string_view pattern);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Group 0 is the whole match; a group that took no part is empty.
    struct Match {
        std::vector<std::string_view> groups;
        size_t end = 0;  // byte offset just past the match
    };
    // The first match at or after offset; with anchored only one that starts there.
    std::optional<Match> find(std::string_view subject, size_t offset = 0, bool anchored = false) const;

private:
    pcre2_real_code_8* code_;
};

}  // namespace vantrel::scheduler
