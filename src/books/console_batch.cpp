#include "books/console_batch.h"

#include <cstdio>

namespace vantrel {

namespace {
constexpr size_t kBatch = 64 * 1024;
}

void ConsoleBatch::add(std::string_view line) {
    pending_ += line;
    pending_ += '\n';
    if (pending_.size() >= kBatch) flush();
}

void ConsoleBatch::flush() {
    if (pending_.empty()) return;
    // One locked write of standard output's stream: the program's other
    // console lines go through the same stream.
    ::flockfile(stdout);
    std::fwrite(pending_.data(), 1, pending_.size(), stdout);
    std::fflush(stdout);
    ::funlockfile(stdout);
    pending_.clear();
}

}  // namespace vantrel
