// The cache dialog: a folder of books, with everything below it, copied into
// the cache folder by a worker that shows each file on the dialog and logs the
// files it could not copy. The worker does not wait on the UI thread for each
// file: the status line shows the newest file once per frame, and the console
// lines go out in batches. A second thread reads the next files ahead of the
// copy, which itself takes them one after another in the walk's order.

#include "books/cache_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "books/status_line.h"
#include "core/config_writers.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "support/console.h"
#include "support/dialog_style.h"
#include "support/txe.h"
#include "platform/fd.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/locale_text.h"
#include "tk/choosers.h"
#include "tk/message_box.h"
#include "tk/fixed_window.h"
#include "tk/ui_thread.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

using namespace style;



// Two copies at once would write the same files over each other.
std::atomic<bool> copy_running{false};

struct CopyClaim {
    ~CopyClaim() { copy_running = false; }
};

// What the dialog's handlers share.
struct CacheDialog {
    std::string cache_view;
    std::string path;  // "" when the chooser was cancelled
    std::string cache_folder;
    std::string progress;
};

// The top-down walk of one copy and the failures it met.
class CacheWalk {
public:
    CacheWalk(std::string label, StatusLine& status, FolderId cache)
        : label_(std::move(label)), status_(status), cache_(cache) {}
    // Also when the walk ends early: the status line then names the last file.
    ~CacheWalk() { status_.settle(); }

    // Copies the folder at `path` (as the walk spells it) into dst_dir, then
    // each of its folders below. Throws when a destination folder cannot be made.
    void folder(const std::string& path, const std::string& dst_dir) {
        std::vector<std::string> folders;
        {
            std::optional<OpenFolder> source = OpenFolder::open(path);
            // The cache is never walked: below a source that holds it, the walk
            // would meet the copies this run is making.
            if (!source || source->id() == cache_) return;
            std::optional<FolderListing> listing = source->list(regular_);
            if (!listing) return;
            make_folder(dst_dir);
            // The files are made relative to their folder; when it cannot be
            // opened, each by its whole path, and each fails as it would.
            const platform::Fd dst(::open(dst_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            const mode_t as_created = dst.valid() ? permission_bits_as_created(dst.get(), umask_) : 0;
            read_ahead_->folder(source->fd(), listing->files, regular_);
            for (size_t i = 0; i < listing->files.size(); ++i) {
                const std::string& file = listing->files[i];
                const std::string src_file = path_join(path, file), dst_file = path_join(dst_dir, file);
                copy(src_file, {source->fd(), file, src_file}, regular_[i],
                     {dst.valid() ? dst.get() : AT_FDCWD, dst.valid() ? file : dst_file, dst_file}, as_created);
                read_ahead_->taken();
            }
            folders = std::move(listing->folders);
        }
        // Each folder's descriptors are let go before its folders are walked,
        // so that however deep the tree, few are open.
        for (const std::string& sub : folders) folder(path_join(path, sub), path_join(dst_dir, sub));
    }

    // After the walk: the read-ahead holds no source folder open while the
    // boxes wait for the user.
    void walked() { read_ahead_.reset(); }

    std::vector<std::string> errors;
    std::string error_log;
    ConsoleBatch console;

private:
    // mkdir alone for the usual new folder; missing parents and a folder
    // already there take the full way, which also throws its failure.
    static void make_folder(const std::string& dir) {
        if (::mkdir(dir.c_str(), 0777) != 0) fs::create_directories(dir);
    }

    void copy(const std::string& src_file, const FileAt& src, bool regular, const FileAt& dst, mode_t as_created) {
        const std::string status = "拷貝" + locale_text::file_name_text(src_file) + "...";
        try {
            if (status_.show(status)) console.flush();  // the console keeps up with the label
            // Once the dialog is gone, the status request itself fails with the toolkit's word.
            if (status_.gone())
                tk::UiThread::call([&] { tk::UiThread::interp()(label_, "configure", "-text", status); });
            console.add(status);
            copy_file_at(src, regular, dst, as_created);
        } catch (const std::exception& e) {
            std::string line =
                "無法移動檔案 " + locale_text::file_name_text(src_file) + " 錯誤: " + locale_text::file_name_text(e.what());
            error_log += line + "\r\n";
            errors.push_back(std::move(line));
        }
    }

    std::string label_;
    StatusLine& status_;
    FolderId cache_;
    const int umask_ = process_umask();
    std::vector<bool> regular_;  // of the folder being copied
    std::optional<ReadAhead> read_ahead_{std::in_place};
};

void focus_on(const std::string& window) {
    tk::UiThread::call([&] { focus_force(window); });
}

}  // namespace

bool cache_copy_running() { return copy_running; }

void Tessary::cache_book() {
    tk::Interp& tcl = *interp;
    auto d = std::make_shared<CacheDialog>();
    const std::string& w = d->cache_view = tcl.new_window_path(window, "cache_view");

    tk::make_fixed_window(tcl, w, "緩存電子書檔案", "500x320", textures->download_icon, kSurface);

    const std::string message = w + ".sel_a_path_message";
    tcl("label", message, "-text",
        "請先選擇要緩存的電子書路徑\n(檔案夾內可包含多個電子書)\n所有檔案將緩存到工具根目錄的cache資料夾", "-font",
        font(10), "-foreground", kText, "-background", kSurface);
    tcl("pack", message, "-anchor", "n", "-padx", 10, "-pady", 10);

    d->path = tk::choose_directory().native;
    tcl("focus", "-force", w);

    d->cache_folder = path_join(globals::root_dir, "cache");
    fs::create_directories(d->cache_folder);

    const std::string start_btn = w + ".start_btn";
    auto start_progress = [this, d] {
        bool idle = false;
        if (!copy_running.compare_exchange_strong(idle, true)) return;
        try {
            (*interp)(d->progress, "start", 5);
            start_daemon([this, path = d->path, cache_folder = d->cache_folder, cache_view = d->cache_view] {
                CopyClaim claim;
                do_cache(path, cache_folder, cache_view);
            });
        } catch (...) {
            copy_running = false;
            throw;
        }
    };
    tcl("button", start_btn, "-text", "開始緩存", "-padx", 10, "-pady", 10, "-borderwidth", 2, "-relief", "groove",
        "-background", "#fcf003", "-foreground", "black", "-activebackground", "#ffe84d", "-activeforeground",
        "black", "-font", font(10), "-highlightthickness", 0, "-cursor", "hand2", "-command",
        tcl.command(start_progress, w));
    tcl("pack", start_btn);

    d->progress = w + ".progress";
    tcl("ttk::style", "configure", "Cache.Horizontal.TProgressbar", "-troughcolor", "#e3e6eb", "-background", kAccent,
        "-borderwidth", 0, "-thickness", 10);
    tcl("ttk::progressbar", d->progress, "-length", 350, "-mode", "determinate", "-style",
        "Cache.Horizontal.TProgressbar");
    tcl("pack", d->progress, "-side", "bottom", "-pady", 10);
}

void Tessary::do_cache(const std::string& source_folder, const std::string& cache_folder, const std::string& window) {
    const std::string dest_path = path_join(cache_folder, last_component(source_folder));
    fs::create_directories(dest_path);

    // A label of its own: a dialog whose last copy ended early keeps that
    // copy's status line, and its button can start another copy.
    std::optional<StatusLine> status;
    const std::string label = tk::UiThread::call([&] {
        tk::Interp& tcl = tk::UiThread::interp();
        std::string label = tcl.new_window_path(window, "label");
        // Wrapped, so that a long path stays inside the fixed-size dialog.
        tcl("label", label, "-text", "等待中....", "-font", font(10), "-anchor", "center", "-wraplength", 470,
            "-foreground", kText, "-background", kSurface);
        tcl("pack", label);
        status.emplace(tcl, label, pacing_clock);
        return label;
    });

    CacheWalk walk(label, *status, id_of(cache_folder));
    walk.folder(source_folder, dest_path);
    walk.walked();
    walk.console.flush();

    if (walk.errors.empty()) {
        tk::show_info("資訊", "緩存成功!");
        focus_on(window);
    } else {
        tk::show_warning("警告", "某些文件緩存失敗。");
        focus_on(window);
        const std::string logs = path_join(globals::root_dir, "logs");
        fs::create_directories(logs);
        try {
            // Encoded before the file is touched: text the character set cannot
            // carry leaves the previous log as it was.
            replace_file_contents(path_join(logs, "error.txt"), locale_text::encode_for_locale(walk.error_log));
            tk::show_warning("警告", "請檢查logs/error.txt以獲得更多資訊。");
            focus_on(window);
        } catch (const std::exception& e) {
            tk::show_error("錯誤", std::string("儲存日誌失敗! ") + e.what());
            focus_on(window);
        }
    }
    tk::UiThread::call([&] { tk::UiThread::interp()("destroy", window); });
}

}  // namespace vantrel
