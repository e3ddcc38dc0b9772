#pragma once
// Text for files that other programs of the user read in the character set
// of the user's locale rather than in UTF-8.

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::locale_text {

// A character, or a byte that is not UTF-8, that the character set has no
// counterpart for.
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The character set of the process's LC_CTYPE locale (nl_langinfo(CODESET)),
// which Tcl sets from the environment when it starts.
std::string charset();

// utf8 converted to `to_charset`. Throws EncodeError for text it cannot
// represent and std::system_error when the conversion is unknown.
std::string encode(std::string_view utf8, const std::string& to_charset);

// encode(utf8, charset()).
inline std::string encode_for_locale(std::string_view utf8) { return encode(utf8, charset()); }

}  // namespace vantrel::locale_text
