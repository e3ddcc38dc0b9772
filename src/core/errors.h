#pragma once
// The program's own error kinds, and a readable account of where an error
// passed on its way up (C++ exceptions carry no traceback of their own).

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel {

// A file the program needs does not exist.
class FileNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends the process with a status (help text, usage error). Deliberately not a
// std::exception: handlers that catch errors let it pass.
struct ExitRequest {
    int status;
};

// One hop of an error on its way up, wrapped around the error by std::throw_with_nested.
class TraceFrame : public std::runtime_error {
public:
    TraceFrame(std::string where, const std::source_location& loc);
    const std::string& where() const { return where_; }
    const std::source_location& location() const { return loc_; }

private:
    std::string where_;
    std::source_location loc_;
};

// Runs fn; an error leaving it gains a frame naming `where`.
template <class F>
decltype(auto) traced(std::string_view where, F&& fn, std::source_location loc = std::source_location::current()) {
    try {
        return std::forward<F>(fn)();
    } catch (const ExitRequest&) {
        throw;
    } catch (...) {
        std::throw_with_nested(TraceFrame(std::string(where), loc));
    }
}

// The original error inside any frames.
std::exception_ptr innermost(std::exception_ptr error);
// True when the original error is of kind E.
template <class E>
bool is_kind(std::exception_ptr error) {
    try {
        std::rethrow_exception(innermost(error));
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}
// The original error's message.
std::string message_of(std::exception_ptr error);
// The frames from outermost to innermost, then the error's kind and message.
std::string traceback_of(std::exception_ptr error);

}  // namespace vantrel
