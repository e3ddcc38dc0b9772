#pragma once
// A worker's console lines, written in whole pieces: many lines per write,
// and never part of a line, so lines of other threads stay whole beside them.

#include <string>
#include <string_view>

namespace vantrel {

class ConsoleBatch {
public:
    ConsoleBatch() = default;
    ConsoleBatch(const ConsoleBatch&) = delete;
    ConsoleBatch& operator=(const ConsoleBatch&) = delete;
    ~ConsoleBatch() { flush(); }

    // The line and its line end; written once enough has gathered.
    void add(std::string_view line);
    // Writes what has gathered.
    void flush();

private:
    std::string pending_;
};

}  // namespace vantrel
