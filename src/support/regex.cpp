/*
 * Wraps PCRE2's 8-bit API. The constructor maps the class's option bits to compile flags and keeps
 * the compiled code. find() makes fresh match data sized for the pattern on each call and turns
 * the offset vector into views of the subject. Failures other than finding nothing become a
 * RegexError carrying PCRE2's code and message.
 */
#include "support/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <new>
#include <string>

namespace vantrel {

namespace {

std::string message_of(int code) {
    PCRE2_UCHAR buffer[256];
    // A code PCRE2 does not know, or a message too long for the buffer, gives a negative result,
    // and a generic text is used instead.
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "PCRE2 error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

}  // namespace

RegexError::RegexError(int code, size_t offset) : std::runtime_error(message_of(code)), code_(code), offset_(offset) {}

Regex::Regex(std::string_view pattern, uint32_t options) {
    uint32_t flags = 0;
    if (options & kAnchored) flags |= PCRE2_ANCHORED;
    if (options & kUnicode) flags |= PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    int error = 0;
    PCRE2_SIZE at = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error, &at, nullptr);
    if (!code_) throw RegexError(error, at);
}

Regex::~Regex() { pcre2_code_free(code_); }

std::optional<Regex::Match> Regex::find(std::string_view subject, size_t offset, bool anchored) const {
    const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    if (!data) throw std::bad_alloc();
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                               anchored ? PCRE2_ANCHORED : 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) throw RegexError(rc, 0);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    Match match;
    const uint32_t count = pcre2_get_ovector_count(data.get());
    match.groups.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const PCRE2_SIZE begin = ovector[2 * i], end = ovector[2 * i + 1];
        // An unset group, such as the second one in (a)|(b) matching "a", gives an empty view.
        match.groups.push_back(begin == PCRE2_UNSET ? std::string_view() : subject.substr(begin, end - begin));
    }
    // ovector[1] is the end of group 0, the whole match.
    match.end = ovector[1];
    return match;
}

int Regex::group_number(const char* name) const {
    const int number = pcre2_substring_number_from_name(code_, reinterpret_cast<PCRE2_SPTR>(name));
    // The number is negative when the pattern has no group of that name.
    if (number < 0) throw RegexError(number, 0);
    return number;
}

}  // namespace vantrel
