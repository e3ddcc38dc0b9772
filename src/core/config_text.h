#pragma once
// The configuration file as text: strict UTF-8, any of LF, CR LF or a lone CR
// ending a line when read, CR LF when written.

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel {

// The configuration could not be read as such.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The bytes are not valid UTF-8.
class ConfigEncodingError : public ConfigError {
public:
    using ConfigError::ConfigError;
};
// A line of a known kind has the wrong shape.
class ConfigFormatError : public ConfigError {
public:
    using ConfigError::ConfigError;
};

// Throws ConfigEncodingError at the first byte that strict UTF-8 rejects
// (overlong forms, surrogates and values past U+10FFFF included). The offset
// in its message counts from `base` (where `bytes` starts in the whole text).
void check_utf8(std::string_view bytes, size_t base = 0);

// Every CR LF and every lone CR becomes LF.
std::string normalize_line_ends(std::string_view text);
// Every line end (LF, CR LF or a lone CR) becomes CR LF.
std::string to_crlf(std::string_view text);

// `text` without leading and trailing characters of the Unicode White_Space
// property. `text` must be valid UTF-8.
std::string_view strip_white_space(std::string_view text);

// At most `max_bytes` of `text`, cut at a character boundary, for messages.
std::string_view excerpt(std::string_view text, size_t max_bytes = 200);

}  // namespace vantrel
