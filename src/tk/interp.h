#pragma once
// The Tcl/Tk interpreter of the user-interface thread. Values reach it only as
// argument lists (Tcl_EvalObjv), so no text of ours is ever parsed as script.
// An Interp and every Obj belong to the thread that made them.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tk/obj.h"

struct Tcl_Interp;
typedef struct Tk_Window_* Tk_Window;

namespace vantrel::tk {

// The family of Tk's named fonts (TkDefaultFont and the rest) in every
// interpreter create_tk makes: Han text in Traditional Chinese glyphs
// whatever the locale says, and the Latin letters. The application's style
// takes it from here.
inline constexpr const char* kUiFamily = "Noto Sans CJK TC";

class Interp;

// The words a registered command was called with, the command name first.
class CallArgs {
public:
    CallArgs(Interp& interp, int objc, Tcl_Obj* const* objv) : interp_(interp), objc_(objc), objv_(objv) {}
    Interp& interp() const { return interp_; }
    size_t size() const { return static_cast<size_t>(objc_); }
    Obj operator[](size_t i) const;  // throws TclError when i is out of range
    std::string str(size_t i) const { return (*this)[i].str(); }

private:
    Interp& interp_;
    int objc_;
    Tcl_Obj* const* objv_;
};

using CommandFn = std::function<Obj(const CallArgs&)>;

class Interp {
public:
    // Once per process, before the first interpreter: lets Tcl find its library.
    static void init_library(const char* argv0);
    // A plain Tcl interpreter; tests and tools use it without a display.
    static std::unique_ptr<Interp> create_tcl();
    // Tcl plus Tk with its root window ".". Throws NoDisplayError without X.
    static std::unique_ptr<Interp> create_tk();

    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    // Runs one command given as words. Throws TclError with the interpreter's message.
    Obj eval(std::span<const Obj> words);
    Obj eval(std::initializer_list<Obj> words) { return eval(std::span<const Obj>(words.begin(), words.size())); }
    template <class... Words>
    Obj operator()(Words&&... words) {
        return eval({Obj(std::forward<Words>(words))...});
    }
    // Runs script text that is a constant of the program; never pass data here.
    Obj eval_constant_script(std::string_view script);

    // Registers fn under a fresh name and returns it. With an owner window the
    // command goes away when that window is destroyed; otherwise with the interpreter.
    std::string command(CommandFn fn, std::string_view owner_window = {});
    std::string command(std::function<void()> fn, std::string_view owner_window = {});
    // Registers fn under the given name, replacing what was there.
    void define(std::string_view name, CommandFn fn);

    void set_var(std::string_view name, const Obj& value);
    Obj var(std::string_view name);

    // A unique window path below parent ("." for the root).
    std::string new_window_path(std::string_view parent = ".", std::string_view stem = "w");

    // Runs the toolkit's event loop until the last main window is gone.
    void main_loop();

    // The Tk window at `path`. Throws TclError when there is none.
    Tk_Window window(std::string_view path);

    bool has_tk() const { return has_tk_; }
    Tcl_Interp* raw() const { return interp_; }

private:
    Interp(Tcl_Interp* interp, bool has_tk);
    [[noreturn]] void raise();
    Tcl_Interp* interp_;
    bool has_tk_;
    unsigned long next_id_ = 0;
};

// Adapts a void lambda that takes the call's words.
inline CommandFn with_args(std::function<void(const CallArgs&)> fn) {
    return [fn = std::move(fn)](const CallArgs& args) {
        fn(args);
        return Obj();
    };
}

}  // namespace vantrel::tk
