#pragma once
// One file of the cache copy: its content and permission bits, the content
// moved by the kernel where it can.

#include <string>

namespace vantrel {

// Copies the file at src (a link is followed) to dst, replacing what dst
// holds; dst gets src's permission bits, not its times. Throws
// std::filesystem::filesystem_error naming both paths, also when dst is src
// itself.
void copy_file_contents(const std::string& src, const std::string& dst);

}  // namespace vantrel
