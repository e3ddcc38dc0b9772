#include <filesystem>
#include <future>
#include <iostream>
#include <system_error>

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
    void (Tessary::*command)();
};

}  // namespace

void Tessary::main() {
    tk::Interp& tcl = *interp;

    console::say("[info]正在設定icon中...");
    try {
        std::string icon = tk::create_photo(tcl, imaging::open(textures->tessary).pixels());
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

    static const MainButton kButtons[] = {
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
        std::function<void()> command;
    };
    const ToolButton tools[] = {
        {&Textures::about_picture, 70, 40, "right", [this] { about_window(); }},
        {&Textures::setting_icon, 70, 35, "left", [this] { settings_window(); }},
        {&Textures::refresh_icon, 70, 35, "left", [this] { refresh_config(window, true); }},
    };

    // The pictures are small PNGs, read and scaled here one after another:
    // threads of their own would cost more to start than they save, and the
    // allocator would keep their freed memory for the life of the window.
    std::vector<tk::ThemedImage> pictures;
    for (const MainButton& b : kButtons)
        pictures.push_back(resize_picture_ctk((*textures).*(b.picture), b.picture_size, b.picture_size));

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

    for (size_t i = 0; i < std::size(tools); ++i) {
        const ToolButton& t = tools[i];
        tk::PictureButtonOptions options;
        options.image = resize_picture_ctk((*textures).*(t.picture), 32, 32);
        options.width = t.width;
        options.height = t.height;
        options.command = t.command;
        tool_buttons_.push_back(std::make_unique<tk::PictureButton>(tcl, *tool_bar, std::move(options)));
        tcl("pack", tool_buttons_.back()->path(), "-side", t.side, "-padx", 10, "-pady", 5);
    }
}

}  // namespace vantrel
