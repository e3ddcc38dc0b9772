/*
 * Reads a chain of TraceFrame exceptions nested by traced and turns it into its innermost error,
 * that error's message, or a Python-style traceback. collect rethrows each exception_ptr to
 * inspect it. It records each frame and follows the frame's nested pointer until it reaches an
 * error that is not a frame, or a frame with nothing nested. All three public functions share that
 * walk.
 */
#include "core/errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

namespace vantrel {

TraceFrame::TraceFrame(std::string where, const std::source_location& loc)
    : std::runtime_error(where), where_(std::move(where)), loc_(loc) {}

namespace {

std::string demangled(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns malloc'd memory, hence std::free; a nonzero status or null result
    // falls back to the mangled name.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Paths as the build saw them; keep them from the source tree's top on.
std::string short_path(const char* file) {
    std::string_view f(file);
    // rfind takes the last "/src/", and at + 1 keeps "src/…": "/home/b/x/src/core/a.cpp" gives
    // "src/core/a.cpp", and a path without it is kept whole.
    size_t at = f.rfind("/src/");
    return std::string(at == std::string_view::npos ? f : f.substr(at + 1));
}

// Walks the nesting: each TraceFrame wraps the next error down.
void collect(std::exception_ptr error, std::vector<const TraceFrame*>& frames, std::exception_ptr& inner) {
    try {
        std::rethrow_exception(error);
    } catch (const TraceFrame& frame) {
        frames.push_back(&frame);
        const auto* nested = dynamic_cast<const std::nested_exception*>(&frame);
        if (nested && nested->nested_ptr()) return collect(nested->nested_ptr(), frames, inner);
        // A frame with nothing nested is itself the innermost error.
        inner = error;
    } catch (...) {
        inner = error;
    }
}

}  // namespace

std::exception_ptr innermost(std::exception_ptr error) {
    std::vector<const TraceFrame*> frames;
    std::exception_ptr inner;
    collect(error, frames, inner);
    return inner;
}

std::string message_of(std::exception_ptr error) {
    try {
        std::rethrow_exception(innermost(error));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string traceback_of(std::exception_ptr error) {
    std::vector<const TraceFrame*> frames;
    std::exception_ptr inner;
    collect(error, frames, inner);
    std::string out = "Traceback (most recent call last):\n";
    for (const TraceFrame* f : frames) {
        out += "  File \"" + short_path(f->location().file_name()) + "\", line " +
               std::to_string(f->location().line()) + ", in " + f->where() + "\n";
    }
    try {
        std::rethrow_exception(inner);
    } catch (const std::exception& e) {
        // Prints the demangled dynamic type, e.g. "std::runtime_error: message".
        out += demangled(typeid(e)) + ": " + e.what();
    } catch (...) {
        out += "unknown error";
    }
    return out;
}

}  // namespace vantrel
