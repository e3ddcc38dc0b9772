/*
 * Writes console text whole under one process-wide lock, either directly or gathered by
 * ConsoleBatch until it reaches a threshold.
 */
#include "support/console.h"

#include <iostream>
#include <mutex>
#include <ostream>

namespace vantrel {

namespace console {

namespace {
std::mutex& console_lock() {
    // One mutex for standard output and standard error alike, made on first use.
    static std::mutex lock;
    return lock;
}
}  // namespace

void write_lines(std::ostream& out, std::string_view lines) {
    if (lines.empty()) return;
    const std::lock_guard<std::mutex> hold(console_lock());
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    out.flush();
}

void say(std::string_view line) { write_lines(std::cout, std::string(line) + '\n'); }

void say_error(std::string_view line) { write_lines(std::cerr, std::string(line) + '\n'); }

}  // namespace console

ConsoleBatch::ConsoleBatch() : ConsoleBatch(std::cout) {}

void ConsoleBatch::add(std::string_view line) {
    pending_ += line;
    pending_ += '\n';
    // With the default threshold, the add that brings pending_ to 65536 bytes or more writes it
    // all.
    if (pending_.size() >= flush_at_) flush();
}

void ConsoleBatch::flush() {
    if (pending_.empty()) return;
    console::write_lines(out_, pending_);
    pending_.clear();
}

}  // namespace vantrel
