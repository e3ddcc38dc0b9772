#pragma once
// Text for files that other programs of the user read, and file names, in the
// character set of the user's locale rather than in UTF-8.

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

// The character set the program writes such text and file names in: the
// locale's, but UTF-8 where the locale's is plain ASCII (the C and POSIX
// locales), which could carry no name or message of the program.
std::string system_charset();

// utf8 converted to `to_charset`. Throws EncodeError for text it cannot
// represent and std::system_error when the conversion is unknown.
std::string encode(std::string_view utf8, const std::string& to_charset);

// UTF-8 text from `bytes` in `from_charset`, each byte the set cannot read
// (or a character cut short at the end) shown as U+FFFD. Throws
// std::system_error when the conversion is unknown.
std::string decode(std::string_view bytes, const std::string& from_charset);

// encode(utf8, system_charset()).
inline std::string encode_for_locale(std::string_view utf8) { return encode(utf8, system_charset()); }

// A file name given as UTF-8 text, as the file system spells it: unchanged
// where the system's set is UTF-8, encode_for_locale otherwise.
std::string file_name_for_system(std::string_view utf8);

// UTF-8 text that shows a file name the file system gave: unchanged where the
// system's set is UTF-8, decode(native, system_charset()) elsewhere.
std::string file_name_text(std::string_view native);

}  // namespace vantrel::locale_text
