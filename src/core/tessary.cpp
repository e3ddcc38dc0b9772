/*
 * Builds the application object in stages, in an order the later steps rely on. A full run starts
 * the early config read and picture preparation, makes the Tk root window and attaches the UI
 * thread, loads textures and themes, then parses arguments, builds OpenBook, starts the background
 * threads and runs main. The test stages stop after building OpenBook's window. Errors after
 * background threads exist are kept in startup_failure instead of unwinding the object;
 * ExitRequest is rethrown.
 */
#include "core/tessary.h"

#include "core/errors.h"
#include "core/globals.h"
#include "tk/ui_thread.h"

namespace vantrel {

Tessary::Tessary(std::vector<std::string> argv, Stage until) : argv_(std::move(argv)) {
    // Only a full run starts these, so that they overlap with the toolkit's start.
    if (until == Stage::run) {
        begin_early_config_read();
        begin_preparing_pictures();
    }
    if (until != Stage::state_without_window) {
        traced("Tessary: root window", [&] {
            interp = tk::Interp::create_tk();
            (*interp)("wm", "title", window, "Vantrel");
            (*interp)("wm", "geometry", window, "1280x800");
            // Requests of other threads queue up from now on and run once the loop does.
            ui_attachment.emplace(*interp);
        });
    }
    traced("Tessary: textures", [&] { textures = std::make_unique<Textures>(globals::root_dir); });
    themes = std::make_unique<Themes>(globals::root_dir);
    // Created but not started here; initialize_tray starts it, and not at all with no_background.
    auto_book_thread = DaemonThread([this] { auto_book_main(); });
    // Test stages stop here: no arguments are parsed, no threads start and no loop runs.
    if (until != Stage::run) {
        OpenBook = std::make_unique<vantrel::OpenBook>(*this);
        OpenBook->build_window();
        return;
    }
    traced("Tessary.arguments_parser", [&] { arguments_parser(); });
    traced("OpenBook", [&] { OpenBook = std::make_unique<vantrel::OpenBook>(*this); });
    try {
        traced("Tessary.initialize_tray", [&] { initialize_tray(); });
        traced("Tessary.main", [&] { main(); });
    } catch (const ExitRequest&) {
        // Let through so that main can end the process with the request's status.
        throw;
    } catch (...) {
        startup_failure = std::current_exception();
    }
}

void Tessary::arguments_parser() {
    args = parse_arguments(argv_);
    if (args->background) {
        start_background_only = true;
        (*interp)("wm", "withdraw", window);
    }
    if (args->no_background) no_background = true;
    if (args->debug_mode) debug_mode = true;
}

void Tessary::initialize_tray() {
    // With no_background, none of the tray, scheduler or socket server threads starts.
    if (no_background) return;
    start_daemon([this] { tessary_tray_main(); });
    auto_book_thread.start();
    start_daemon([this] { tessary_socket_server(); });
}

}  // namespace vantrel
