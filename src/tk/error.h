#pragma once
#include <stdexcept>
#include <string>

namespace vantrel::tk {

// An error reported by the interpreter: a failed command or conversion. When
// it comes from a failed evaluation it keeps the interpreter's error code and
// call chain, so a handler it leaves can report where it began.
class TclError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    TclError(const std::string& message, std::string error_code, std::string error_info)
        : std::runtime_error(message), error_code_(std::move(error_code)), error_info_(std::move(error_info)) {}
    const std::string& error_code() const { return error_code_; }
    const std::string& error_info() const { return error_info_; }

private:
    std::string error_code_, error_info_;
};

// The toolkit could not reach an X display.
class NoDisplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UiThread::call made after the event loop has ended (or before it began).
class LoopEndedError : public std::runtime_error {
public:
    LoopEndedError() : std::runtime_error("the user-interface event loop is not running") {}
};

}  // namespace vantrel::tk
