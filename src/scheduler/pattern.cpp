#include "scheduler/pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vantrel::scheduler {

Pattern::Pattern(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE at = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &at, nullptr);
    if (!code_) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::logic_error("bad pattern at " + std::to_string(at) + ": " + reinterpret_cast<char*>(message));
    }
}

Pattern::~Pattern() { pcre2_code_free(code_); }

std::optional<Pattern::Match> Pattern::find(std::string_view subject, size_t offset, bool anchored) const {
    // Match data per call: one pattern serves several threads.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    if (!data) throw std::bad_alloc();
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                         anchored ? PCRE2_ANCHORED : 0, data.get(), nullptr);
    if (rc <= 0) return std::nullopt;  // no match (or a match failure, which counts as none)
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    Match match;
    uint32_t count = pcre2_get_ovector_count(data.get());
    for (uint32_t i = 0; i < count; ++i) {
        PCRE2_SIZE begin = ovector[2 * i], end = ovector[2 * i + 1];
        match.groups.push_back(begin == PCRE2_UNSET ? std::string_view() : subject.substr(begin, end - begin));
    }
    match.end = ovector[1];
    return match;
}

}  // namespace vantrel::scheduler
