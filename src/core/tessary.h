#pragma once
// The application object: one per process. Its constructor runs the whole
// program and returns when the main window is gone. Every attribute the
// windows and background threads share is declared here; the methods live
// with their subsystems.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "books/open_book.h"
#include "books/pacing_clock.h"
#include "core/command_line.h"
#include "core/daemon_thread.h"
#include "core/guarded.h"
#include "core/text_list.h"
#include "core/event.h"
#include "support/txe.h"
#include "platform/imaging.h"
#include "scheduler/clock.h"
#include "tk/interp.h"
#include "tk/themed/picture_button.h"
#include "tk/themed/themed_image.h"
#include "tk/ui_thread.h"

namespace vantrel {

// --- tray, window life cycle, control server ---
class TrayIcon;
struct TrayMenuEntry;

class Tessary {
public:
    // How far the constructor goes: the whole program, or (for tests) only
    // the state of its first steps, with or without the root window.
    enum class Stage { run, state, state_without_window };

    // Runs the program. argv: the process's arguments, the program name first.
    explicit Tessary(std::vector<std::string> argv, Stage until = Stage::run);
    Tessary(const Tessary&) = delete;
    Tessary& operator=(const Tessary&) = delete;

    // --- state, in the order the constructor sets it ---
    std::unique_ptr<tk::Interp> interp;  // owns the root window "."
    std::optional<tk::UiThread::Attachment> ui_attachment;
    std::string window = ".";
    std::unique_ptr<Textures> textures;
    std::unique_ptr<Themes> themes;
    // Guards the schedule lines and the two book lists between the UI thread,
    // which replaces them, and the scheduler thread, which reads them. The
    // lists are reachable only through it (core/guarded.h).
    SharedLock shared_lock;
    Guarded<TextList> book_name_list{shared_lock};
    Guarded<TextList> book_executable_list{shared_lock};  // index-aligned with the names
    std::optional<std::string> main_label_background_path;
    bool no_book_in_list = false;
    std::optional<std::string> booK_name;  // chosen last in the compact book list
    std::optional<std::string> main_label;
    std::optional<int> main_label_height;
    std::optional<int> main_label_width;
    std::vector<std::unique_ptr<tk::PictureButton>> btn_list;
    std::optional<std::string> tool_bar;
    DaemonThread auto_book_thread;
    Event stop_auto_book_thread_flag;
    // Set once the start-up's configuration step is done: the first scheduler
    // thread must not build its tasks before.
    Event first_config_read;
    Guarded<std::vector<std::string>> auto_open_list{shared_lock};
    bool start_background_only = false;
    bool no_background = false;
    bool debug_mode = true;
    std::optional<Arguments> args;
    std::unique_ptr<vantrel::OpenBook> OpenBook;

    // --- start-up ---
    void arguments_parser();
    void initialize_tray();
    void main();

    // --- configuration ---
    // Reads config.ini: fills OpenBook->books_dict, replaces auto_open_list and
    // returns the five results (struct defined in core/config_reader.h).
    struct ConfigValues read_config_file();
    void load_config();
    void refresh_config(const std::string& window, bool alert = true);
    void write_new_line_to_config(const std::string& new_data);
    void delete_match_startswith_value_in_config(const std::string& startswith_string);
    void create_config();
    void clean_config(const std::string& window);
    // With normal_name false, book_name and book_path are text widgets holding them.
    void add_book_to_config(const std::string& window, const std::string& book_name, const std::string& book_path,
                            bool normal_name = false, bool no_message = false);
    // add_book_to_config(window, name, path, true, true) for each (name, path)
    // in order, with one rewrite of the file for all of them.
    void add_books_to_config(const std::string& window, const std::vector<std::pair<std::string, std::string>>& books);
    // The start-up's configuration step: load the file, or write the template unread.
    void load_or_create_config();

    // --- main window and background ---
    void resize_main_label(bool do_resize_now = false);
    void reset_main_label();
    void change_tool_bar_color(const std::string& color);
    // A photo image of the picture at exactly width x height; callable from any
    // thread (the pixels are made there, the photo on the UI thread).
    std::string resize_picture(const std::string& img_path, int width, int height,
                               imaging::Filter method = imaging::Filter::lanczos);
    tk::ThemedImage resize_picture_ctk(const std::string& img_path, int width, int height,
                                       imaging::Filter method = imaging::Filter::lanczos);
    void open_browser();
    // The windows that the main buttons open.
    void edit_book();
    void lightweight_search_window();
    void cache_book();
    // The cache copy's worker: source_folder with everything below it into
    // cache_folder, reported on the dialog `window`, which it destroys at the end.
    void do_cache(const std::string& source_folder, const std::string& cache_folder, const std::string& window);
    // The compact book list, which nothing in the program opens.
    void open_book_window();
    void automatic_window();
    void about_window();
    void settings_window();
    // Writes the autostart entry that starts the program file of root_dir
    // hidden at login, then gives `window` the focus. Failures are thrown.
    void add_tessary_to_background_program(const std::string& window);

    // --- background thread bodies ---
    void tessary_tray_main();
    void auto_book_main();
    void tessary_socket_server();

    // The start's read of config.ini, begun before the root window is made so
    // that the two overlap; the first read of the file takes it.
    std::shared_ptr<struct EarlyConfigRead> early_config_read;
    void begin_early_config_read();
    // What the last load that ended well read and set; a reload of the same
    // bytes into the catalogue it left sets that again without parsing.
    std::shared_ptr<const struct LastConfigLoad> last_config_load;
    // The main window's pictures and icon, decoded and scaled on a thread of
    // their own while the toolkit starts, which takes about as long; the main
    // window takes them.
    std::shared_ptr<struct PreparedPictures> prepared_pictures;
    void begin_preparing_pictures();

    // An error of the steps that run once background threads exist. Those
    // threads may still use this object, so such an error is kept here for the
    // start-up block instead of unwinding (and destroying) the object.
    std::exception_ptr startup_failure;

    // --- tray, window life cycle, control server ---
    // Each may be called from any thread; the window work runs on the UI thread.
    void close_window();   // hides the main window
    void delete_window();  // destroys it, which ends the program
    // Destroys the main window, then runs before_end on the UI thread before
    // the event loop (and so the process) can end.
    void delete_window(const std::function<void()>& before_end);
    // Queues the de-iconify and returns at once. The arguments are ignored.
    void show_window(TrayIcon* icon = nullptr, const TrayMenuEntry* item = nullptr);
    void quit_tessary(TrayIcon* icon = nullptr, const TrayMenuEntry* item = nullptr);
    // Restarts the scheduler thread. From the tray thread it waits for the
    // restart; from the UI thread it hands the restart to a thread of its own.
    void reset_auto_book_thread();
    // The notification-area icon; set and used by the tray thread.
    std::shared_ptr<TrayIcon> tessary_tray;

    // --- books ---
    // Starts book_path as the program itself, with no arguments. A failure is
    // shown in a box (unless ignore_err), then `window` takes the focus; from
    // another thread both happen on the UI thread while the caller waits.
    void open_book(const std::string& window, const std::string& book_name, const std::string& book_path,
                   bool ignore_err = false);

    // --- quick search and disk search ---
    // The Tcl list variable of the newest quick search window's found books.
    std::string found_list;
    // The latest disk search's worker.
    DaemonThread search_thread;
    // Walks the tree under search_path on a worker for the files whose stem is
    // one of filter_list, under a modal window; appends their rows to found_list.
    void search_book(const std::string& in_window, const std::string& search_path,
                     const std::vector<std::string>& filter_list = {}, bool must_be_executable = true);
    // What the disk search's start wait and the status lines of the disk
    // search and the cache copy take their time from. Tests put their own here.
    std::shared_ptr<PacingClock> pacing_clock = steady_pacing_clock();

    // --- scheduler ---
    // The book chosen in a schedule dialog; every open dialog shares it.
    std::optional<std::string> now_book;
    // What scheduler threads and restarts read the time from and sleep on.
    // Tests put a fake here before any of them runs.
    std::shared_ptr<scheduler::Clock> scheduler_clock = scheduler::system_clock();
    // Held over a restart's steps, so restarts run one at a time.
    std::mutex auto_book_restart_lock;
    // A scheduler thread, not started.
    DaemonThread create_auto_book_thread_var();
    // The restart's steps on the calling thread, which must not be the UI thread.
    void restart_auto_book_thread();

private:
    void build_main_window();
    void show_background_picture(const std::string& photo);
    void clear_background();
    std::vector<std::string> argv_;
    // The photo the background canvas shows; the canvas owns it.
    std::string background_photo_;
    std::vector<std::unique_ptr<tk::PictureButton>> tool_buttons_;
    // The open quick search windows, and whether the newest of them, whose
    // list found_list names, is one.
    int quick_search_windows_ = 0;
    bool found_list_window_open_ = false;
};

}  // namespace vantrel
