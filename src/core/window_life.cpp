// Hiding, showing and ending the main window, and the tray thread that offers
// them. The window is only ever touched on the UI thread.


#include "core/tessary.h"
#include "core/tray.h"
#include "support/console.h"
#include "tk/error.h"
#include "tk/ui_thread.h"

namespace vantrel {

void Tessary::close_window() {
    tk::UiThread::call([this] { (*interp)("wm", "withdraw", window); });
}

void Tessary::delete_window() { delete_window({}); }

void Tessary::delete_window(const std::function<void()>& before_end) {
    // One task: the event loop ends once the root window is gone, and the
    // process right after it, so before_end must run before this task returns.
    tk::UiThread::call([&] {
        (*interp)("destroy", window);
        if (before_end) before_end();
    });
}

void Tessary::show_window(TrayIcon*, const TrayMenuEntry*) {
    // Queued without waiting: the de-iconify runs at the loop's next turn. It
    // shows a hidden or iconified window; one already shown may lie under
    // others, so it is also brought to the front and given the focus.
    if (!tk::UiThread::post([this] {
            tk::Interp& tcl = *interp;
            tcl("wm", "deiconify", window);
            tcl("raise", window);
            // Back to the widget of the window that had the focus last.
            tcl("focus", "-force", tcl("focus", "-lastfor", window));
        }))
        throw tk::LoopEndedError();
}

void Tessary::quit_tessary(TrayIcon*, const TrayMenuEntry*) {
    // Destroying the root window destroys every window and ends the toolkit's loop.
    tk::UiThread::call([this] { (*interp)("destroy", window); });
}

void Tessary::tessary_tray_main() {
    tk::UiThread::call([this] {
        std::string close = interp->command([this] { close_window(); }, window);
        (*interp)("wm", "protocol", window, "WM_DELETE_WINDOW", close);
    });
    std::vector<TrayMenuEntry> menu{
        {"打開視窗", [this](TrayIcon& icon, const TrayMenuEntry& item) { show_window(&icon, &item); }},
        {"重新啟動排程", [this](TrayIcon&, const TrayMenuEntry&) { reset_auto_book_thread(); }},
        {"退出", [this](TrayIcon& icon, const TrayMenuEntry& item) { quit_tessary(&icon, &item); }},
    };
    imaging::Picture picture = imaging::open(textures->tessary);
    tessary_tray = std::make_shared<TrayIcon>("Vantrel", tray_pictures(picture), "Vantrel", std::move(menu));
    console::say("[info]背景程式已創建");
    tessary_tray->run();
}

}  // namespace vantrel
