#include "tk/interp.h"

#include <tcl.h>
#include <tk.h>

#include <cstring>

#include "platform/locale_text.h"
#include "tk/error.h"

namespace vantrel::tk {

namespace {

struct CommandState {
    Interp* interp;
    CommandFn fn;
};

// Exceptions never cross into C: they become the command's error result.
int trampoline(ClientData data, Tcl_Interp* raw, int objc, Tcl_Obj* const objv[]) {
    auto* state = static_cast<CommandState*>(data);
    try {
        Obj result = state->fn(CallArgs(*state->interp, objc, objv));
        Tcl_SetObjResult(raw, result.get());
        return TCL_OK;
    } catch (const std::exception& e) {
        Tcl_SetObjResult(raw, Obj(e.what()).get());
    } catch (...) {
        Tcl_SetObjResult(raw, Obj("unknown C++ exception").get());
    }
    return TCL_ERROR;
}

void delete_state(ClientData data) { delete static_cast<CommandState*>(data); }

struct OwnedCommand {
    Tcl_Interp* interp;
    std::string name;
};

void on_owner_event(ClientData data, XEvent* event) {
    if (event->type != DestroyNotify) return;
    auto* owned = static_cast<OwnedCommand*>(data);
    Tcl_DeleteCommand(owned->interp, owned->name.c_str());
    // The window is going away; its handler list goes with it.
    delete owned;
}

// Han text in Traditional Chinese glyphs whatever the locale says.
constexpr const char* kUiFamily = "Noto Sans CJK TC";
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
    if (system != locale_text::charset()) Tcl_SetSystemEncoding(nullptr, "utf-8");
}

std::unique_ptr<Interp> Interp::create_tcl() {
    Tcl_Interp* raw = Tcl_CreateInterp();
    if (Tcl_Init(raw) != TCL_OK) {
        std::string msg = Obj::borrow(Tcl_GetObjResult(raw)).str();
        Tcl_DeleteInterp(raw);
        throw TclError("cannot start Tcl: " + msg);
    }
    return std::unique_ptr<Interp>(new Interp(raw, false));
}

std::unique_ptr<Interp> Interp::create_tk() {
    auto interp = create_tcl();
    if (Tk_Init(interp->raw()) != TCL_OK) {
        std::string msg = Obj::borrow(Tcl_GetObjResult(interp->raw())).str();
        throw NoDisplayError("cannot open the X display: " + msg);
    }
    interp->has_tk_ = true;
    for (const char* font : kNamedFonts) interp->eval({"font", "configure", font, "-family", kUiFamily});
    return interp;
}

Interp::Interp(Tcl_Interp* interp, bool has_tk) : interp_(interp), has_tk_(has_tk) { Tcl_Preserve(interp_); }

Interp::~Interp() {
    if (!Tcl_InterpDeleted(interp_)) Tcl_DeleteInterp(interp_);
    Tcl_Release(interp_);
}

void Interp::raise() {
    std::string message = Obj::borrow(Tcl_GetObjResult(interp_)).str();
    Tcl_ResetResult(interp_);
    throw TclError(message);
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
    Tcl_CreateObjCommand(interp_, n.c_str(), trampoline, state, delete_state);
}

std::string Interp::command(CommandFn fn, std::string_view owner_window) {
    std::string name = "::vantrel::cmd" + std::to_string(++next_id_);
    if (next_id_ == 1) eval({"namespace", "eval", "::vantrel", ""});
    define(name, std::move(fn));
    if (!owner_window.empty() && has_tk_) {
        std::string path(owner_window);
        Tk_Window win = Tk_NameToWindow(interp_, path.c_str(), Tk_MainWindow(interp_));
        if (!win) {
            Tcl_DeleteCommand(interp_, name.c_str());
            raise();
        }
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
    std::string base(parent == "." ? "" : parent);
    return base + "." + std::string(stem) + std::to_string(++next_id_);
}

}  // namespace vantrel::tk
