#include "support/qivextra.h"

#include <future>
#include <iostream>
#include <memory>
#include <string_view>

#include "tk/error.h"
#include "tk/interp.h"
#include "tk/ui_thread.h"

namespace vantrel {

namespace {

void say(std::string_view line) { std::cout << line << std::endl; }

// The icon image of each kind of box, as tk_messageBox shows it.
const char* icon_of(const std::string& type) {
    if (type == "info") return "::tk::icons::information";
    if (type == "warning") return "::tk::icons::warning";
    if (type == "error") return "::tk::icons::error";
    return nullptr;
}

// One call: its hidden root (which owns the timer), the box on it, and who
// waits for the box to close.
//
// The box is laid out exactly as tk_messageBox lays it out, but it is not
// made by tk_messageBox: every tk_messageBox waits on the one variable
// tk::Priv(button), so the first box to close would end the wait of every
// other box open at the time (those would then destroy themselves). Each box
// here ends only its own wait, and a box asked for by another thread does not
// hold the UI thread at all.
struct BoxCall {
    std::string root;
    std::string box;       // empty until the box is made
    std::string timer;     // the `after` id
    std::string showing;   // the `after idle` id that puts the box up
    std::string wait_var;  // a UI-thread caller waits on this variable
    bool closed = false;
    std::promise<void> closed_promise;
    std::shared_future<void> closed_future = closed_promise.get_future().share();

    ~BoxCall() {
        // Torn down with the interpreter before it closed: the waiting thread is not left hanging.
        if (!closed) closed_promise.set_exception(std::make_exception_ptr(tk::LoopEndedError()));
    }
};

// Closes the box and runs the clean-up: the timer is dropped, focus and grab go
// back to where they were, the hidden root (with the box) is destroyed, and the
// waiter is released. Reached from the OK button, from the box's destruction by
// the timer, and from a failure while building; only the first call acts.
// Taken by value: destroying the root frees the commands that hold the call.
void finish(std::shared_ptr<BoxCall> call) {
    if (call->closed) return;
    call->closed = true;
    try {
        tk::Interp& tcl = tk::UiThread::interp();
        try {
            tcl("after", "cancel", call->timer);
            tcl("after", "cancel", call->showing);
        } catch (const std::exception&) {
        }
        if (!call->box.empty()) {
            try {
                tcl("::tk::RestoreFocusGrab", call->box, call->box + ".ok");
            } catch (const std::exception&) {
            }
        }
        try {
            tcl("destroy", call->root);
        } catch (const std::exception&) {
            // Destroyed already by its timer.
        }
        if (!call->wait_var.empty()) tcl("set", call->wait_var, 1);
    } catch (const std::exception&) {
    }
    call->closed_promise.set_value();
}

void build_box(tk::Interp& tcl, const std::shared_ptr<BoxCall>& call, const char* icon, const std::string& title,
               const std::string& message) {
    const std::string box = call->root + ".__tk__messagebox";
    const std::string bg = tcl("ttk::style", "lookup", ".", "-background").str();
    tcl("toplevel", box, "-class", "Dialog", "-bg", bg);
    call->box = box;
    // Closed by the timer: the root's destruction takes the box with it. The
    // box goes before its parent, so the root's commands still exist here.
    std::string on_destroy = tcl.command(tk::with_args([call](const tk::CallArgs& args) {
                                             if (args.str(1) == call->box) finish(call);
                                         }),
                                         call->root);
    tcl("bind", box, "<Destroy>", tk::Obj::list({on_destroy, "%W"}));

    const std::string ok = box + ".ok";
    tcl("wm", "title", box, title);
    tcl("wm", "iconname", box, "Dialog");
    tcl("wm", "protocol", box, "WM_DELETE_WINDOW", tk::Obj::list({ok, "invoke"}));
    tcl("wm", "attributes", box, "-type", "dialog");

    tcl("ttk::frame", box + ".bot");
    tcl("grid", "anchor", box + ".bot", "center");
    tcl("pack", box + ".bot", "-side", "bottom", "-fill", "both");
    tcl("ttk::frame", box + ".top");
    tcl("pack", box + ".top", "-side", "top", "-fill", "both", "-expand", 1);

    tcl("option", "add", "*Dialog.msg.wrapLength", "3i", "widgetDefault");
    tcl("option", "add", "*Dialog.msg.font", "TkCaptionFont", "widgetDefault");
    tcl("ttk::label", box + ".msg", "-anchor", "nw", "-justify", "left", "-text", message);
    tcl("ttk::label", box + ".bitmap", "-image", icon);
    tcl("grid", box + ".bitmap", box + ".msg", "-in", box + ".top", "-sticky", "news", "-padx", "2m", "-pady", "2m");
    tcl("grid", "configure", box + ".bitmap", "-sticky", "nw");
    tcl("grid", "columnconfigure", box + ".top", 1, "-weight", 1);
    tcl("grid", "rowconfigure", box + ".top", 0, "-weight", 1);

    std::string on_ok = tcl.command([call] { finish(call); }, call->root);
    // The button's text from Tk's own message catalogue, as on its boxes.
    tk::Obj ok_text = tcl.eval_constant_script("namespace eval ::tk {mc &OK}");
    tcl("::tk::AmpWidget", "ttk::button", ok, "-text", ok_text, "-command", on_ok);
    tcl(ok, "configure", "-default", "active");
    tcl("grid", ok, "-in", box + ".bot", "-row", 0, "-column", 0, "-padx", "3m", "-pady", "2m", "-sticky", "ew");
    tcl("grid", "columnconfigure", box + ".bot", 0, "-uniform", "buttons");

    tcl("bind", box, "<Alt-Key>", tk::Obj::list({"::tk::AltKeyInDialog", box, "%A"}));
    tcl("bind", box, "<FocusIn>", "if {[winfo class %W] in \"Button TButton\"} {%W configure -default active}");
    tcl("bind", box, "<FocusOut>", "if {[winfo class %W] in \"Button TButton\"} {%W configure -default normal}");
    tcl("bind", box, "<Return>", "if {[winfo class %W] in \"Button TButton\"} {%W invoke}");
    tcl("bind", box, "<Escape>", tk::Obj::list({ok, "invoke"}));

    // Put up once back in the event loop. Mapping a toplevel waits for the X
    // server, and work that other threads queued (another box among it) may
    // run inside that wait; the caller's request must not be held up by it.
    std::string show = tcl.command(
        [call] {
            if (call->closed) return;
            try {
                tk::Interp& tcl = tk::UiThread::interp();
                tcl("::tk::PlaceWindow", call->box, "widget", call->root);
                if (!call->closed) tcl("::tk::SetFocusGrab", call->box, call->box + ".ok");
            } catch (const std::exception& e) {
                if (call->closed) return;
                say(std::string("[qiv]Exception: ") + e.what());
                finish(call);
            }
        },
        call->root);
    call->showing = tcl("after", "idle", show).str();
}

// Steps on the UI thread up to the open box. Null when no box was shown (an
// unknown type, or a failure after the root was made, both reported here).
std::shared_ptr<BoxCall> open_box(const std::string& message, const std::string& title, const std::string& type,
                                  int timeout, bool ui_caller) {
    tk::Interp& tcl = tk::UiThread::interp();
    auto call = std::make_shared<BoxCall>();
    call->root = tcl.new_window_path(".", "qiv");
    // Outside the error handling below: a failure here reaches the caller.
    tcl("toplevel", call->root);
    tcl("wm", "withdraw", call->root);
    try {
        call->timer = tcl("after", timeout, tk::Obj::list({"destroy", call->root})).str();
        const char* icon = icon_of(type);
        if (!icon) {
            say("[qiv]Unknown usage. Use type 'info' or 'warning' or 'error' not " + type);
            finish(call);
            return nullptr;
        }
        if (ui_caller) call->wait_var = "::vantrel::qiv_closed(" + call->root + ")";
        build_box(tcl, call, icon, title, message);
        return call;
    } catch (const std::exception& e) {
        say(std::string("[qiv]Exception: ") + e.what());
        finish(call);
        return nullptr;
    }
}

}  // namespace

void qiv_message_with_timeout(const std::string& message, const std::string& title, const std::string& type,
                              int timeout) {
    if (!tk::UiThread::is_ui_thread()) {
        // The whole call runs on the UI thread; this thread waits for the box only.
        std::shared_future<void> closed = tk::UiThread::call([&] {
            std::shared_ptr<BoxCall> call = open_box(message, title, type, timeout, false);
            return call ? call->closed_future : std::shared_future<void>();
        });
        if (closed.valid()) closed.get();
        return;
    }
    std::shared_ptr<BoxCall> call = open_box(message, title, type, timeout, true);
    if (!call) return;
    tk::Interp& tcl = tk::UiThread::interp();
    // The box's modal wait: events go on, other boxes open and close meanwhile.
    if (!call->closed) tcl("vwait", call->wait_var);
    tcl("unset", "-nocomplain", call->wait_var);
}

void qiv_input_window(const std::string& main_window, const std::string& string_var, const std::string& title,
                      const std::string& input_info, const std::string& send_info) {
    tk::Interp& tcl = tk::UiThread::interp();
    const std::string w = tcl.new_window_path(main_window, "input_window");
    tcl("toplevel", w);
    tcl("wm", "title", w, title);
    tcl("wm", "geometry", w, "400x200");
    tcl("wm", "resizable", w, 0, 0);
    tcl("grab", "set", w);

    tcl("label", w + ".input_info", "-text", input_info, "-font", tk::Obj::list({"Noto Sans CJK TC", 15, "bold"}));
    tcl("grid", w + ".input_info", "-row", 0, "-column", 0, "-pady", 40);
    tcl("entry", w + ".input_box", "-width", 50, "-textvariable", string_var);
    tcl("grid", w + ".input_box", "-row", 1, "-column", 0, "-padx", 20, "-ipady", 3);
    // Whatever the entry holds stays in string_var for the caller.
    tcl("button", w + ".send_button", "-text", send_info, "-height", 1, "-width", 10, "-command",
        tk::Obj::list({"destroy", w}));
    tcl("grid", w + ".send_button", "-row", 2, "-column", 0, "-padx", 20, "-pady", 15, "-ipady", 3);
}

}  // namespace vantrel
