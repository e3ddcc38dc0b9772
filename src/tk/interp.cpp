/*
 * Wraps one Tcl interpreter for C++ callers. The factories make a plain Tcl or a Tk interpreter
 * and install a background-error reporter; eval and the variable calls turn a failing result into
 * TclError through raise. define and command register C++ callables that Tcl reaches through
 * trampoline, which turns exceptions back into Tcl errors. Command names and window paths share
 * the next_id_ counter, and a command given an owner window is deleted by on_owner_event when that
 * window is destroyed.
 */
#include "tk/interp.h"

#include <tcl.h>
#include <tk.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <typeinfo>

#include "platform/locale_text.h"
#include "tk/error.h"

namespace vantrel::tk {

namespace {

// Allocated by define and handed to Tcl, which frees it through delete_state when the command is
// deleted or replaced.
struct CommandState {
    Interp* interp;
    CommandFn fn;
};

std::string demangled(const std::type_info& type) {
    int status = 0;
    // The demangler returns a malloc'd buffer, freed here with std::free; on failure the mangled
    // name is returned instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Exceptions never cross into C: they become the command's error result. A
// failed evaluation inside keeps its code and call chain; any other error is
// of the kind CXX and its C++ type.
int trampoline(ClientData data, Tcl_Interp* raw, int objc, Tcl_Obj* const objv[]) {
    auto* state = static_cast<CommandState*>(data);
    try {
        Obj result = state->fn(CallArgs(*state->interp, objc, objv));
        Tcl_SetObjResult(raw, result.get());
        return TCL_OK;
    } catch (const TclError& e) {
        Tcl_SetObjResult(raw, Obj(e.what()).get());
        // An empty chain means the TclError was thrown by C++ code rather than by raise, so only
        // its message is set before returning TCL_ERROR.
        if (!e.error_info().empty()) {
            // The inner chain, then this command, as Tcl itself would go on.
            Obj words = Obj::borrow(Tcl_NewListObj(objc, objv));
            // An inner chain "boom\n    while executing..." for the words "cmd a" ends up as that
            // chain plus "invoked from within" and the quoted "cmd a".
            std::string info = e.error_info() + "\n    invoked from within\n\"" + words.str() + "\"";
            Obj options = Obj::list(
                {"-code", "error", "-errorcode", e.error_code().empty() ? "NONE" : e.error_code(), "-errorinfo", info});
            // With -code error the options make this return TCL_ERROR, carrying the code and chain
            // built above.
            return Tcl_SetReturnOptions(raw, options.get());
        }
    } catch (const std::exception& e) {
        Tcl_SetObjResult(raw, Obj(e.what()).get());
        // The error code becomes a two-word list, e.g. {CXX std::out_of_range}.
        Tcl_SetObjErrorCode(raw, Obj::list({"CXX", demangled(typeid(e))}).get());
    } catch (...) {
        Tcl_SetObjResult(raw, Obj("unknown C++ exception").get());
        Tcl_SetObjErrorCode(raw, Obj::list({"CXX", "unknown"}).get());
    }
    return TCL_ERROR;
}

std::string option_of(Tcl_Obj* options, const char* key) {
    Tcl_Obj* value = nullptr;
    Obj k(key);
    // A missing options dict, a dict that fails to parse, or an absent key all give "".
    if (!options || Tcl_DictObjGet(nullptr, options, k.get(), &value) != TCL_OK || !value) return "";
    return Obj::borrow(value).str();
}

// The toolkit's report of an error that ended an event handler: its kind,
// message and chain of calls on standard error. No box, no focus change; the
// program goes on.
Obj report_background_error(const CallArgs& args) {
    // Word 0 is the command name; the message is word 1 and the options dict word 2, each treated
    // as empty when absent.
    const std::string message = args.size() > 1 ? args.str(1) : "";
    Tcl_Obj* options = args.size() > 2 ? args[2].get() : nullptr;
    std::string code = option_of(options, "-errorcode");
    std::string info = option_of(options, "-errorinfo");
    std::cerr << "background error: " << message << "\nerrorcode: " << (code.empty() ? "NONE" : code) << "\n"
              << (info.empty() ? message : info) << "\n"
              << std::flush;
    return Obj();
}

void delete_state(ClientData data) { delete static_cast<CommandState*>(data); }

struct OwnedCommand {
    Tcl_Interp* interp;
    std::string name;
};

// Structure events other than a destroy, such as map or configure, leave the command in place.
void on_owner_event(ClientData data, XEvent* event) {
    if (event->type != DestroyNotify) return;
    auto* owned = static_cast<OwnedCommand*>(data);
    Tcl_DeleteCommand(owned->interp, owned->name.c_str());
    // The window is going away; its handler list goes with it.
    delete owned;
}

// create_tk sets the family of each of these to kUiFamily.
constexpr const char* kNamedFonts[] = {"TkDefaultFont", "TkTextFont",    "TkMenuFont",         "TkHeadingFont",
                                       "TkCaptionFont", "TkTooltipFont", "TkSmallCaptionFont", "TkIconFont"};

}  // namespace

Obj CallArgs::operator[](size_t i) const {
    if (i >= size()) throw TclError("wrong # args");
    return Obj::borrow(objv_[i]);
}

void Interp::init_library(const char* argv0) {
    Tcl_FindExecutable(argv0);
    // Tcl reads file names as Latin-1 under a plain ASCII locale; the program
    // takes them as UTF-8 there, and so must the choosers that list them.
    const std::string system = locale_text::system_charset();
    // Tcl's system encoding is switched to UTF-8 only when the two charset names differ.
    if (system != locale_text::charset()) Tcl_SetSystemEncoding(nullptr, "utf-8");
}

std::unique_ptr<Interp> Interp::create_tcl() {
    Tcl_Interp* raw = Tcl_CreateInterp();
    // The message is read before the interpreter is deleted, since deletion takes the result with
    // it.
    if (Tcl_Init(raw) != TCL_OK) {
        std::string msg = Obj::borrow(Tcl_GetObjResult(raw)).str();
        Tcl_DeleteInterp(raw);
        throw TclError("cannot start Tcl: " + msg);
    }
    // The constructor is private, so make_unique cannot reach it.
    auto interp = std::unique_ptr<Interp>(new Interp(raw, false));
    // One handler for every error that ends an event handler; Tk's own would open a box.
    interp->eval({"namespace", "eval", "::vantrel", ""});
    interp->define("::vantrel::report_background_error", report_background_error);
    interp->eval({"interp", "bgerror", "", "::vantrel::report_background_error"});
    return interp;
}

std::unique_ptr<Interp> Interp::create_tk() {
    auto interp = create_tcl();
    if (Tk_Init(interp->raw()) != TCL_OK) {
        std::string msg = Obj::borrow(Tcl_GetObjResult(interp->raw())).str();
        // Throwing here lets the unique_ptr destroy the half-made interpreter.
        throw NoDisplayError("cannot open the X display: " + msg);
    }
    // Set only after Tk_Init succeeds; command() checks it before tying a command to a window.
    interp->has_tk_ = true;
    for (const char* font : kNamedFonts) interp->eval({"font", "configure", font, "-family", kUiFamily});
    return interp;
}

// The preserve, paired with the release in the destructor, keeps the interpreter's memory valid
// even if a script deletes it first.
Interp::Interp(Tcl_Interp* interp, bool has_tk) : interp_(interp), has_tk_(has_tk) { Tcl_Preserve(interp_); }

Interp::~Interp() {
    // An interpreter already deleted is not deleted a second time.
    if (!Tcl_InterpDeleted(interp_)) Tcl_DeleteInterp(interp_);
    Tcl_Release(interp_);
}

void Interp::raise() {
    std::string message = Obj::borrow(Tcl_GetObjResult(interp_)).str();
    // The options are read before Tcl_ResetResult, which clears the error code and chain.
    Obj options = Obj::borrow(Tcl_GetReturnOptions(interp_, TCL_ERROR));
    std::string code = option_of(options.get(), "-errorcode");
    std::string info = option_of(options.get(), "-errorinfo");
    Tcl_ResetResult(interp_);
    throw TclError(message, std::move(code), std::move(info));
}

Obj Interp::eval(std::span<const Obj> words) {
    std::vector<Tcl_Obj*> raw;
    raw.reserve(words.size());
    for (const Obj& w : words) raw.push_back(w.get());
    Tcl_Preserve(interp_);
    int rc = Tcl_EvalObjv(interp_, static_cast<int>(raw.size()), raw.data(), TCL_EVAL_GLOBAL);
    Tcl_Release(interp_);
    if (rc != TCL_OK) raise();
    return Obj::borrow(Tcl_GetObjResult(interp_));
}

Obj Interp::eval_constant_script(std::string_view script) {
    Obj text(script);
    if (Tcl_EvalObjEx(interp_, text.get(), TCL_EVAL_GLOBAL) != TCL_OK) raise();
    return Obj::borrow(Tcl_GetObjResult(interp_));
}

void Interp::define(std::string_view name, CommandFn fn) {
    auto* state = new CommandState{this, std::move(fn)};
    std::string n(name);
    // An existing command of the same name is replaced, and its delete callback frees its own
    // state.
    Tcl_CreateObjCommand(interp_, n.c_str(), trampoline, state, delete_state);
}

Tk_Window Interp::window(std::string_view path) {
    const std::string name(path);
    // Looked up from the main window; on failure Tk leaves an error message that raise turns into
    // a TclError.
    Tk_Window win = Tk_NameToWindow(interp_, name.c_str(), Tk_MainWindow(interp_));
    if (!win) raise();
    return win;
}

std::string Interp::command(CommandFn fn, std::string_view owner_window) {
    // With the counter at 3, this command is "::vantrel::cmd4" and a later new_window_path(".",
    // "w") gives ".w5".
    std::string name = "::vantrel::cmd" + std::to_string(++next_id_);
    define(name, std::move(fn));
    if (!owner_window.empty() && has_tk_) {
        Tk_Window win;
        try {
            win = window(owner_window);
        } catch (const TclError&) {
            // The command just defined is removed so a failed owner lookup leaves no ownerless
            // command behind.
            Tcl_DeleteCommand(interp_, name.c_str());
            throw;
        }
        // The OwnedCommand is freed by on_owner_event once the window's destroy arrives.
        Tk_CreateEventHandler(win, StructureNotifyMask, on_owner_event, new OwnedCommand{interp_, name});
    }
    return name;
}

std::string Interp::command(std::function<void()> fn, std::string_view owner_window) {
    return command(
        [fn = std::move(fn)](const CallArgs&) {
            fn();
            return Obj();
        },
        owner_window);
}

void Interp::set_var(std::string_view name, const Obj& value) {
    Obj n(name);
    // TCL_LEAVE_ERR_MSG leaves the failure message in the result for raise to read.
    if (!Tcl_ObjSetVar2(interp_, n.get(), nullptr, value.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)) raise();
}

Obj Interp::var(std::string_view name) {
    Obj n(name);
    Tcl_Obj* v = Tcl_ObjGetVar2(interp_, n.get(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    if (!v) raise();
    return Obj::borrow(v);
}

void Interp::main_loop() { Tk_MainLoop(); }

std::string Interp::new_window_path(std::string_view parent, std::string_view stem) {
    // The root "." becomes "" so paths get a single dot: parent "." gives ".w5", parent ".a" gives
    // ".a.w5".
    std::string base(parent == "." ? "" : parent);
    return base + "." + std::string(stem) + std::to_string(++next_id_);
}

}  // namespace vantrel::tk
