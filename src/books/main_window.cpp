#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/globals.h"
#include "core/tessary.h"
#include "platform/locale_text.h"
#include "support/console.h"
#include "support/dialog_style.h"
#include "platform/memory.h"
#include "tk/frame_property.h"
#include "tk/message_box.h"
#include "tk/photo.h"
#include "tk/ui_thread.h"
#include "tk/window_shown.h"

namespace vantrel {

namespace {

// The buttons' face font. Han text must keep Traditional Chinese glyphs, which
// the monospaced Noto CJK TC family gives together with the Latin letters.
tk::Obj button_font(int size) { return style::bold_font(size); }

struct MainButton {
    const char* text;
    std::string Textures::*picture;
    int picture_size;
    int font_size;
    void (Tessary::*command)();  // none: the open-book window
};

const MainButton kButtons[] = {
    {"OpenBook", &Textures::open_book_picture, 100, 18, nullptr},
    {"新增電子書", &Textures::add_book_picture, 100, 15, &Tessary::edit_book},
    {"快速搜索", &Textures::search_picture, 100, 15, &Tessary::lightweight_search_window},
    {"打開瀏覽器", &Textures::beach_ball_icon, 95, 15, &Tessary::open_browser},
    {"緩存電子書檔案", &Textures::download_picture, 95, 15, &Tessary::cache_book},
    {"排程", &Textures::clock_picture, 100, 15, &Tessary::automatic_window},
};

struct ToolButton {
    std::string Textures::*picture;
    int width, height;
    const char* side;
    void (*command)(Tessary&);
};

constexpr int kToolPictureSize = 32;

const ToolButton kTools[] = {
    {&Textures::about_picture, 70, 40, "right", [](Tessary& app) { app.about_window(); }},
    {&Textures::setting_icon, 70, 35, "left", [](Tessary& app) { app.settings_window(); }},
    {&Textures::refresh_icon, 70, 35, "left", [](Tessary& app) { app.refresh_config(app.window, true); }},
};

}  // namespace

struct PreparedPictures {
    struct Scaled {
        std::string path;
        int size;
        std::optional<tk::ThemedImage> image;
    };
    std::vector<Scaled> scaled;
    std::string icon_path;
    std::optional<imaging::Rgba> icon;
    std::thread thread;

    ~PreparedPictures() { wait(); }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    // What the thread left of the icon at path, taken out.
    std::optional<imaging::Rgba> take_icon(const std::string& path) {
        wait();
        if (path != icon_path) return std::nullopt;
        return std::exchange(icon, std::nullopt);
    }
    // What the thread left of that file at that size, taken out.
    std::optional<tk::ThemedImage> take(const std::string& path, int size) {
        wait();
        for (Scaled& s : scaled)
            if (s.path == path && s.size == size && s.image) return std::exchange(s.image, std::nullopt);
        return std::nullopt;
    }
};

void Tessary::begin_preparing_pictures() {
    auto prepared = std::make_shared<PreparedPictures>();
    try {
        // Its own look-up of the assets: the window's, made after the root
        // window, is the one that reports a missing file.
        prepared->thread = std::thread([p = prepared.get()] {
            try {
                const Textures assets(globals::root_dir);
                for (const MainButton& b : kButtons) p->scaled.push_back({assets.*(b.picture), b.picture_size, {}});
                for (const ToolButton& t : kTools) p->scaled.push_back({assets.*(t.picture), kToolPictureSize, {}});
                p->icon_path = assets.tessary;
                if (std::optional<imaging::Picture> icon = imaging::open_without_module(p->icon_path))
                    p->icon = icon->pixels();
                for (PreparedPictures::Scaled& s : p->scaled)
                    if (std::optional<imaging::Picture> picture = imaging::open_without_module(s.path))
                        s.image.emplace(*picture, s.size, s.size);
            } catch (...) {
                // What is missing is made on the UI thread, which meets the failure itself.
            }
        });
    } catch (const std::system_error&) {
        return;  // no thread: the window makes its pictures itself
    }
    prepared_pictures = std::move(prepared);
}

void Tessary::main() {
    tk::Interp& tcl = *interp;

    console::say("[info]正在設定icon中...");
    try {
        std::optional<imaging::Rgba> prepared;
        if (prepared_pictures) prepared = prepared_pictures->take_icon(textures->tessary);
        if (!prepared) prepared = imaging::open(textures->tessary).pixels();
        std::string icon = tk::create_photo(tcl, *prepared);
        tcl("wm", "iconphoto", window, "-default", icon);
    } catch (const std::exception& e) {
        tk::show_error("錯誤", std::string("預設ico文件遺失。 ") + e.what());
    }

    tcl("grid", "rowconfigure", window, 0, "-weight", 1, "-minsize", 750);
    tcl("grid", "rowconfigure", window, 1, "-weight", 0, "-minsize", 50);
    tcl("grid", "columnconfigure", window, 0, "-weight", 1, "-minsize", 1280);

    // The X11 counterpart of a dark title bar: desktops that honour the hint draw it dark.
    auto title_bar_failed = [](const std::string& why) { console::say("[err]設定黑色標題欄失敗 " + why); };
    try {
        tk::set_frame_property(tcl, window, "_GTK_THEME_VARIANT", "dark", title_bar_failed);
    } catch (const std::exception& e) {
        title_bar_failed(e.what());
    }

    load_or_create_config();
    first_config_read.set();

    // The catalogue keeps one record per name, and the start's load is its
    // first: it holds fewer records than there are book lines exactly when a
    // name repeats. No walk over the names is needed.
    size_t book_lines = 0;
    {
        SharedLock::Held held(shared_lock);
        book_lines = book_name_list.in(held).size();
    }
    if (OpenBook->books_dict.size() < book_lines) {
        tk::show_warning("警告", "已在設定檔中檢測到重名的電子書!");
        tk::show_info("資訊", "多個重名電子書可能會導致本程式無法正常解析或取得電子書資訊。請檢查設定檔並刪除重名的項目。");
    }

    console::say("[info]主版面加載中...");
    build_main_window();

    tcl("bind", window, "<Configure>", tcl.command([this] { resize_main_label(); }));
    // The hidden open-book window is made as soon as the main window shows:
    // before it, its fonts would keep the main window off the screen. Then
    // the memory that the start freed goes back (the pictures were decoded on
    // threads of their own, whose freed memory the allocator keeps for them):
    // an idle window need not hold it, and returning it before the map would
    // only delay the map.
    tk::when_first_shown(tcl, window, [this] {
        OpenBook->build_window();
        platform::return_free_memory();
    });
    tcl.main_loop();
    tk::UiThread::detach();
}

void Tessary::build_main_window() {
    tk::Interp& tcl = *interp;
    main_label = ".main_label";
    tcl("canvas", *main_label, "-borderwidth", 0, "-highlightthickness", 0, "-background",
        themes->main_label_background_color.value_or("#ffffff"));
    tcl("grid", *main_label, "-row", 0, "-column", 0, "-sticky", "nsew");

    if (main_label_background_path) {
        console::say("[info]檢測到可用背景! 套用中...");
        // A name the system's character set cannot spell names no file.
        std::string path;
        try {
            path = locale_text::file_name_for_system(*main_label_background_path);
        } catch (const locale_text::EncodeError&) {
        }
        std::string photo;
        // A path that cannot be examined (a link loop, a name too long, a
        // folder that may not be entered) counts as nothing there.
        std::error_code unexaminable;
        if (path.empty() || !std::filesystem::exists(path, unexaminable)) {
            tk::show_error("錯誤", "指定背景文件不存在!");
            main_label_background_path.reset();
        } else {
            try {
                photo = resize_picture(path, 1280, 750);
            } catch (const std::exception&) {
                tk::show_warning("警告", "指定的背景圖片可能已損壞");
                main_label_background_path.reset();
            }
        }
        if (!photo.empty()) {
            try {
                show_background_picture(photo);
            } catch (const std::exception& e) {
                tk::show_error("錯誤", std::string("設定背景失敗! ") + e.what());
            }
        }
    }

    // Each picture is the prepared one, or made here when none was.
    auto picture = [&](std::string Textures::*member, int size) {
        const std::string& path = (*textures).*member;
        if (prepared_pictures)
            if (std::optional<tk::ThemedImage> made = prepared_pictures->take(path, size)) return std::move(*made);
        return resize_picture_ctk(path, size, size);
    };
    std::vector<tk::ThemedImage> pictures;
    for (const MainButton& b : kButtons) pictures.push_back(picture(b.picture, b.picture_size));

    main_label_width = static_cast<int>(tcl("winfo", "width", *main_label).to_int());
    main_label_height = static_cast<int>(tcl("winfo", "height", *main_label).to_int());
    const std::string fill = tcl(*main_label, "cget", "-background").str();

    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const MainButton& b = kButtons[i];
        tk::PictureButtonOptions options;
        options.text = b.text;
        options.image = pictures[i];
        options.font = button_font(b.font_size);
        options.fill_color = fill;
        options.text_color = "black";
        if (b.command)
            options.command = [this, command = b.command] { (this->*command)(); };
        else
            options.command = [this] { OpenBook->open_book_main_window(); };
        btn_list.push_back(std::make_unique<tk::PictureButton>(tcl, *main_label, std::move(options)));
        tcl("grid", btn_list.back()->path(), "-row", 0, "-column", static_cast<int>(i), "-padx", 30, "-pady", 10);
    }

    tool_bar = ".tool_bar";
    tcl("frame", *tool_bar, "-background", themes->tool_bar_color);
    tcl("grid", *tool_bar, "-row", 1, "-column", 0, "-sticky", "nsew");

    for (const ToolButton& t : kTools) {
        tk::PictureButtonOptions options;
        options.image = picture(t.picture, kToolPictureSize);
        options.width = t.width;
        options.height = t.height;
        options.command = [this, command = t.command] { command(*this); };
        tool_buttons_.push_back(std::make_unique<tk::PictureButton>(tcl, *tool_bar, std::move(options)));
        tcl("pack", tool_buttons_.back()->path(), "-side", t.side, "-padx", 10, "-pady", 5);
    }
    prepared_pictures.reset();
}

}  // namespace vantrel
