#pragma once
// A schedule pattern over UTF-8 text, with Unicode properties: \d is any
// decimal digit and \s any white space of any script. Text that is not valid
// UTF-8 never matches where it is invalid, and a match that fails counts as
// no match.

#include <cstddef>
#include <optional>
#include <string_view>

#include "support/regex.h"

namespace vantrel::scheduler {

class Pattern {
public:
    // Throws std::logic_error for a pattern that does not compile.
    explicit Pattern(std::string_view pattern);

    using Match = Regex::Match;
    // The first match at or after offset; with anchored only one that starts there.
    std::optional<Match> find(std::string_view subject, size_t offset = 0, bool anchored = false) const;

private:
    Regex regex_;
};

}  // namespace vantrel::scheduler
