/*
 * Wraps Regex in Unicode mode: a compile error becomes std::logic_error naming its offset, and an
 * error raised while matching counts as no match.
 */
#include "scheduler/pattern.h"

#include <stdexcept>
#include <string>

namespace vantrel::scheduler {

Pattern::Pattern(std::string_view pattern) try : regex_(pattern, Regex::kUnicode) {
} catch (const RegexError& e) {
    throw std::logic_error("bad pattern at " + std::to_string(e.offset()) + ": " + e.what());
}

std::optional<Pattern::Match> Pattern::find(std::string_view subject, size_t offset, bool anchored) const {
    try {
        return regex_.find(subject, offset, anchored);
    } catch (const RegexError&) {
        return std::nullopt;
    }
}

}  // namespace vantrel::scheduler
