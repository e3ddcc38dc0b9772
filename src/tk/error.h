#pragma once
#include <stdexcept>
#include <string>

namespace vantrel::tk {

// An error reported by the interpreter: a failed command or conversion.
class TclError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
