#include "tk/message_box.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "tk/interp.h"
#include "tk/ui_thread.h"

namespace vantrel::tk {

namespace {

const char* icon_of(BoxKind kind) {
    switch (kind) {
        case BoxKind::warning: return "warning";
        case BoxKind::error: return "error";
        case BoxKind::info: break;
    }
    return "info";
}

std::string run_box(Interp& interp, const char* icon, const char* type, const std::string& title,
                    const std::string& text, const std::string& parent) {
    std::vector<Obj> words{"tk_messageBox", "-icon", icon, "-type", type, "-title", title, "-message", text};
    if (!parent.empty()) {
        words.emplace_back("-parent");
        words.emplace_back(parent);
    }
    return interp.eval(words).str();
}

std::string box(const char* icon, const char* type, std::string_view title, std::string_view text,
                std::string_view parent) {
    std::string t(title), m(text), p(parent);
    if (UiThread::is_ui_thread()) return run_box(UiThread::interp(), icon, type, t, m, p);
    if (UiThread::running()) return UiThread::call([&] { return run_box(UiThread::interp(), icon, type, t, m, p); });
    // No UI loop: only the main thread may stand a box on a root of its own
    // (start-up, the hand-off); a worker's request after the end fails.
    if (::getpid() != static_cast<pid_t>(::syscall(SYS_gettid))) throw LoopEndedError();
    auto interp = Interp::create_tk();
    interp->eval({"wm", "withdraw", "."});
    return run_box(*interp, icon, type, t, m, {});
}

}  // namespace

void show_message(BoxKind kind, std::string_view title, std::string_view text, std::string_view parent) {
    box(icon_of(kind), "ok", title, text, parent);
}

bool ask_yes_no(std::string_view title, std::string_view text, std::string_view parent) {
    return box("question", "yesno", title, text, parent) == "yes";
}

}  // namespace vantrel::tk
