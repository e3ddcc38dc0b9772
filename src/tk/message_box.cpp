#include "tk/message_box.h"

#include <sys/syscall.h>
#include <tk.h>
#include <unistd.h>

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "tk/interp.h"
#include "tk/ticker.h"
#include "tk/ui_thread.h"

namespace vantrel::tk {

namespace {

// The icon image of each kind of box, as tk_messageBox shows it.
const char* image_of(const std::string& icon) {
    if (icon == "info") return "::tk::icons::information";
    if (icon == "error") return "::tk::icons::error";
    if (icon == "question") return "::tk::icons::question";
    return "::tk::icons::warning";
}

// One box: its hidden root (which owns the timer and the box's commands), the
// box on it, and who waits for it to close.
struct BoxCall {
    bool yes_no = false;
    std::function<void(const std::string&)> on_failure;
    std::string root;
    std::string box;       // empty until the box is made
    std::shared_ptr<Ticker> ticker;  // the time it closes by, when it closes by itself
    std::optional<Ticker::Id> timer;
    std::string showing;   // the `after idle` id that puts the box up
    std::string show_command;
    std::string wait_var;  // a UI-thread caller waits on this variable
    bool closed = false;
    std::string answer;
    std::function<void(const std::string&)> on_closed;  // for a box nobody waits for
    std::exception_ptr failure;
    std::promise<std::string> closed_promise;
    std::shared_future<std::string> closed_future = closed_promise.get_future().share();

    const char* cancel() const { return yes_no ? "no" : "ok"; }
    std::string focus() const { return box + (yes_no ? ".yes" : ".ok"); }

    ~BoxCall() {
        // Torn down with the interpreter before it closed: the waiting thread is not left hanging.
        if (closed) return;
        closed_promise.set_exception(std::make_exception_ptr(LoopEndedError()));
        if (on_closed) {
            try {
                on_closed(cancel());
            } catch (const std::exception&) {
            }
        }
    }
};

// Closes the box: the timer is dropped, focus and grab go back to where they
// were, the hidden root (with the box) is destroyed, and the waiter is
// released. Reached from a button, from the box's destruction, and from a
// failure; only the first call acts. Both taken by value: destroying the root
// frees the commands that hold the call and the answer.
void finish(std::shared_ptr<BoxCall> call, std::string answer) {
    if (call->closed) return;
    call->closed = true;
    call->answer = answer;
    try {
        Interp& tcl = UiThread::interp();
        try {
            if (call->timer) call->ticker->cancel(*call->timer);
            if (!call->showing.empty()) tcl("after", "cancel", call->showing);
        } catch (const std::exception&) {
        }
        if (!call->box.empty()) {
            try {
                tcl("::tk::RestoreFocusGrab", call->box, call->focus());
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
    if (call->failure && !call->on_failure)
        call->closed_promise.set_exception(call->failure);
    else
        call->closed_promise.set_value(answer);
    if (call->on_closed) {
        try {
            call->on_closed(answer);
        } catch (const std::exception&) {
        }
    }
}

// A failure once the root exists: reported, and the box closes.
void fail(const std::shared_ptr<BoxCall>& call, const std::exception& e) {
    if (call->closed) return;
    if (call->on_failure)
        call->on_failure(e.what());
    else
        call->failure = std::current_exception();
    finish(call, call->cancel());
}

// Waits for a parent's first map, then puts the box up again.
struct ParentMapWait {
    std::weak_ptr<BoxCall> call;
    Tk_Window parent;
};

void on_parent_structure(ClientData data, XEvent* event) {
    if (event->type != MapNotify && event->type != DestroyNotify) return;
    auto* wait = static_cast<ParentMapWait*>(data);
    Tk_DeleteEventHandler(wait->parent, StructureNotifyMask, on_parent_structure, data);
    std::shared_ptr<BoxCall> call = wait->call.lock();
    delete wait;
    if (!call || call->closed) return;
    try {
        call->showing = UiThread::interp()("after", "idle", call->show_command).str();
    } catch (const std::exception& e) {
        fail(call, e);
    }
}

// Puts the box up over its parent's window. A transient of a window that is
// not mapped yet would be withdrawn by Tk, and mapped before its parent it
// would lie beneath it: so a parent still to appear is waited for first.
void show_box(const std::shared_ptr<BoxCall>& call, const std::string& parent) {
    if (call->closed) return;
    try {
        Interp& tcl = UiThread::interp();
        const std::string top = tcl("winfo", "toplevel", parent).str();
        const bool mapped = tcl("winfo", "ismapped", top).str() == "1";
        if (!mapped && top != call->root && tcl("wm", "state", top).str() == "normal") {
            Tk_Window win = tcl.window(top);
            Tk_CreateEventHandler(win, StructureNotifyMask, on_parent_structure, new ParentMapWait{call, win});
            return;
        }
        if (mapped) tcl("wm", "transient", call->box, top);
        tcl("::tk::PlaceWindow", call->box, "widget", parent);
        // Its X window may be older than the parent's: mapping alone would
        // leave it at its place in the stacking order, beneath.
        tcl("raise", call->box);
        if (!call->closed) tcl("::tk::SetFocusGrab", call->box, call->focus());
    } catch (const std::exception& e) {
        fail(call, e);
    }
}

// The box as tk_messageBox lays it out, on the call's root.
void build_box(Interp& tcl, const std::shared_ptr<BoxCall>& call, const BoxRequest& request) {
    const std::string box = call->root + ".__tk__messagebox";
    const std::string parent = request.parent.empty() ? call->root : request.parent;
    const std::string bg = tcl("ttk::style", "lookup", ".", "-background").str();
    tcl("toplevel", box, "-class", "Dialog", "-bg", bg);
    // Mapped only when it is put up, never on its own at the next idle time.
    tcl("wm", "withdraw", box);
    call->box = box;
    // Destroyed by its timer or by anything else: the root's destruction takes
    // the box with it, and the box goes first, so the root's commands still exist.
    std::string on_destroy = tcl.command(with_args([call](const CallArgs& args) {
                                             if (args.str(1) == call->box) finish(call, call->cancel());
                                         }),
                                         call->root);
    tcl("bind", box, "<Destroy>", Obj::list({on_destroy, "%W"}));

    const std::string cancel = box + "." + call->cancel();
    tcl("wm", "title", box, request.title);
    tcl("wm", "iconname", box, "Dialog");
    tcl("wm", "protocol", box, "WM_DELETE_WINDOW", Obj::list({cancel, "invoke"}));
    tcl("wm", "attributes", box, "-type", "dialog");

    tcl("ttk::frame", box + ".bot");
    tcl("grid", "anchor", box + ".bot", "center");
    tcl("pack", box + ".bot", "-side", "bottom", "-fill", "both");
    tcl("ttk::frame", box + ".top");
    tcl("pack", box + ".top", "-side", "top", "-fill", "both", "-expand", 1);

    tcl("option", "add", "*Dialog.msg.wrapLength", "3i", "widgetDefault");
    tcl("option", "add", "*Dialog.msg.font", "TkCaptionFont", "widgetDefault");
    tcl("ttk::label", box + ".msg", "-anchor", "nw", "-justify", "left", "-text", request.message);
    tcl("ttk::label", box + ".bitmap", "-image", image_of(request.icon));
    tcl("grid", box + ".bitmap", box + ".msg", "-in", box + ".top", "-sticky", "news", "-padx", "2m", "-pady", "2m");
    tcl("grid", "configure", box + ".bitmap", "-sticky", "nw");
    tcl("grid", "columnconfigure", box + ".top", 1, "-weight", 1);
    tcl("grid", "rowconfigure", box + ".top", 0, "-weight", 1);

    struct Button {
        const char* name;
        const char* label;  // a key of Tk's own message catalogue
    };
    const std::vector<Button> buttons =
        call->yes_no ? std::vector<Button>{{"yes", "&Yes"}, {"no", "&No"}} : std::vector<Button>{{"ok", "&OK"}};
    int column = 0;
    for (const Button& b : buttons) {
        const std::string name = b.name;
        const std::string button = box + "." + name;
        std::string chosen = tcl.command([call, name] { finish(call, name); }, call->root);
        Obj text = tcl("namespace", "eval", "::tk", Obj::list({"mc", b.label}));
        tcl("::tk::AmpWidget", "ttk::button", button, "-text", text, "-command", chosen);
        // The first button is the default one.
        tcl(button, "configure", "-default", column == 0 ? "active" : "normal");
        tcl("grid", button, "-in", box + ".bot", "-row", 0, "-column", column, "-padx", "3m", "-pady", "2m", "-sticky",
            "ew");
        tcl("grid", "columnconfigure", box + ".bot", column, "-uniform", "buttons");
        ++column;
    }

    tcl("bind", box, "<Alt-Key>", Obj::list({"::tk::AltKeyInDialog", box, "%A"}));
    tcl("bind", box, "<FocusIn>", "if {[winfo class %W] in \"Button TButton\"} {%W configure -default active}");
    tcl("bind", box, "<FocusOut>", "if {[winfo class %W] in \"Button TButton\"} {%W configure -default normal}");
    tcl("bind", box, "<Return>", "if {[winfo class %W] in \"Button TButton\"} {%W invoke}");
    tcl("bind", box, "<Escape>", Obj::list({cancel, "invoke"}));

    // Put up once back in the event loop. Mapping a toplevel waits for the X
    // server, and work that other threads queued (another box among it) may
    // run inside that wait; the caller's request must not be held up by it.
    call->show_command = tcl.command([call, parent] { show_box(call, parent); }, call->root);
    call->showing = tcl("after", "idle", call->show_command).str();
}

// Steps on the UI thread up to the open box. A failure before the root exists
// reaches the caller; after it, it closes the box (see BoxRequest::on_failure).
std::shared_ptr<BoxCall> open_box(const BoxRequest& request, bool ui_caller,
                                  std::function<void(const std::string&)> closed = {}) {
    Interp& tcl = UiThread::interp();
    auto call = std::make_shared<BoxCall>();
    call->yes_no = request.yes_no;
    call->on_failure = request.on_failure;
    call->root = tcl.new_window_path(".", "box");
    tcl("toplevel", call->root);
    tcl("wm", "withdraw", call->root);
    // Only now: a failure before this point is the caller's, not a closed box.
    call->on_closed = std::move(closed);
    if (ui_caller) call->wait_var = "::vantrel::box_closed(" + call->root + ")";
    try {
        if (request.timeout_ms > 0) {
            call->ticker = ticker();
            call->timer = call->ticker->after(std::chrono::milliseconds(request.timeout_ms),
                                              [root = call->root] { UiThread::interp()("destroy", root); });
        }
        build_box(tcl, call, request);
    } catch (const std::exception& e) {
        fail(call, e);
    }
    return call;
}

// Without a UI loop: only the main thread may stand a box on a root of its
// own (start-up, the hand-off), one box at a time; a worker's request after
// the end fails.
std::string box_without_loop(const BoxRequest& request) {
    if (::getpid() != static_cast<pid_t>(::syscall(SYS_gettid))) throw LoopEndedError();
    auto interp = Interp::create_tk();
    (*interp)("wm", "withdraw", ".");
    return (*interp)("tk_messageBox", "-icon", request.icon, "-type", request.yes_no ? "yesno" : "ok", "-title",
                     request.title, "-message", request.message)
        .str();
}

}  // namespace

std::string run_box(const BoxRequest& request) {
    if (!UiThread::is_ui_thread()) {
        if (!UiThread::running()) {
            if (request.timeout_ms > 0) throw LoopEndedError();
            return box_without_loop(request);
        }
        // The whole box lives on the UI thread; this thread only waits for it.
        std::shared_future<std::string> closed =
            UiThread::call([&] { return open_box(request, false)->closed_future; });
        return closed.get();
    }
    std::shared_ptr<BoxCall> call = open_box(request, true);
    Interp& tcl = UiThread::interp();
    // The box's modal wait: events go on, other boxes open and close meanwhile.
    if (!call->closed) tcl("vwait", call->wait_var);
    tcl("unset", "-nocomplain", call->wait_var);
    if (call->failure && !call->on_failure) std::rethrow_exception(call->failure);
    return call->answer;
}

void start_box(const BoxRequest& request, std::function<void(const std::string&)> closed) {
    if (!UiThread::is_ui_thread() && !UiThread::running()) throw LoopEndedError();
    UiThread::call([&] { open_box(request, false, std::move(closed)); });
}

namespace {

// A standard box over `parent`, or over the main window when none is given.
BoxRequest standard_box(const char* icon, std::string_view title, std::string_view text, std::string_view parent) {
    BoxRequest request;
    request.icon = icon;
    request.title = title;
    request.message = text;
    request.parent = parent.empty() ? "." : std::string(parent);
    return request;
}

}  // namespace

void show_message(BoxKind kind, std::string_view title, std::string_view text, std::string_view parent) {
    const char* icon = kind == BoxKind::warning ? "warning" : kind == BoxKind::error ? "error" : "info";
    run_box(standard_box(icon, title, text, parent));
}

bool ask_yes_no(std::string_view title, std::string_view text, std::string_view parent) {
    BoxRequest request = standard_box("question", title, text, parent);
    request.yes_no = true;
    return run_box(request) == "yes";
}

}  // namespace vantrel::tk
