#pragma once
// The program's console lines. Each goes out whole, in one write of the
// stream under one lock and flushed at once, so lines of threads writing at
// the same time never run into each other. Callable from any thread.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vantrel {

namespace console {

// `line` and a line end, on standard output.
void say(std::string_view line);
// The same on standard error.
void say_error(std::string_view line);

// Whole lines, each with its own line end, written together to `out` in one
// piece. say() is write_lines(std::cout, line + '\n').
void write_lines(std::ostream& out, std::string_view lines);

}  // namespace console

// Console lines gathered and written together through console::write_lines:
// many lines per write, never part of one. What has gathered goes out once
// it reaches flush_at bytes, on flush() and at the end.
class ConsoleBatch {
public:
    static constexpr size_t kDefaultBatch = 64 * 1024;
    explicit ConsoleBatch(std::ostream& out, size_t flush_at = kDefaultBatch) : out_(out), flush_at_(flush_at) {}
    // A batch of standard output's lines.
    ConsoleBatch();
    ConsoleBatch(const ConsoleBatch&) = delete;
    ConsoleBatch& operator=(const ConsoleBatch&) = delete;
    ~ConsoleBatch() { flush(); }

    // The line and its line end.
    void add(std::string_view line);
    // Writes what has gathered.
    void flush();

private:
    std::ostream& out_;
    size_t flush_at_;
    std::string pending_;
};

}  // namespace vantrel
