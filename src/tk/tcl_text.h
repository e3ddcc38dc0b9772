#pragma once
// Tcl 8.6 keeps text in its own form of UTF-8: U+0000 as the two bytes C0 80,
// and each character past U+FFFF as a surrogate pair, two three-byte
// sequences (ED A0 BD ED B3 9A for U+1F4DA). Text crosses between that form
// and real UTF-8 here and nowhere else.

#include <string>
#include <string_view>

namespace vantrel::tk {

// Real UTF-8 from Tcl's form: pairs become one four-byte character, C0 80
// becomes U+0000. Every other byte, a lone surrogate too, stays as it is, so
// what is not text stays visible to those who check it.
std::string utf8_from_tcl(std::string_view tcl_form);

// Tcl's form of UTF-8 text: four-byte characters become pairs, U+0000 becomes
// C0 80. Every other byte stays as it is.
std::string tcl_from_utf8(std::string_view utf8);

// False when tcl_from_utf8(utf8) would return `utf8` unchanged.
bool tcl_form_differs(std::string_view utf8);
// False when utf8_from_tcl(tcl_form) would return `tcl_form` unchanged.
bool utf8_form_differs(std::string_view tcl_form);

}  // namespace vantrel::tk
