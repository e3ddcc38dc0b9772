#pragma once
// Base64 with the standard alphabet and "=" padding, no line breaks.

#include <string>
#include <string_view>

namespace vantrel::base64 {

std::string encode(std::string_view bytes);

// Lenient decoding: characters outside the alphabet are skipped, and a complete
// padding sequence ends the input (whatever follows it is ignored). Throws
// std::runtime_error when the data characters do not end on a whole group.
std::string decode(std::string_view text);

}  // namespace vantrel::base64
