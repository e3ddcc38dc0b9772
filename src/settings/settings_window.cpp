// The settings window: background picture or colour, tool-bar colour, and the
// maintenance actions (config.ini, autostart, scheduler restart, start folder).
// Each press of the tool bar's gear makes one more window with controls of its
// own; every window acts on the same application object and the same file.

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "core/config_lines.h"
#include "core/config_writers.h"
#include "core/errors.h"
#include "core/tessary.h"
#include "support/dialog_style.h"
#include "platform/imaging.h"
#include "tk/choosers.h"
#include "tk/message_box.h"
#include "tk/fixed_window.h"

namespace vantrel {

namespace {

using namespace style;

struct NamedColor {
    const char* name;
    const char* code;
};

// color_list and html_color_list, side by side.
constexpr std::array<NamedColor, 17> kColors{{
    {"紅色", "#ff0000"},   {"橙色", "#ff7b00"},   {"黃色", "#ffea00"},   {"綠色", "#09ff00"},
    {"藍色", "#001eff"},   {"紫色", "#6f00ff"},   {"深藍色", "#0a038a"}, {"深綠色", "#0a6300"},
    {"暗紅色", "#630000"}, {"水藍色", "#00a2ff"}, {"青色", "#00ffea"},   {"橘黃色", "#ffc800"},
    {"淡粉色", "#ff91fb"}, {"薄荷綠", "#91ffbf"}, {"奶白色", "#fff8cc"}, {"白色", "#ffffff"},
    {"黑色", "#000000"},
}};

constexpr const char* kPictureLimit =
    "由於介面工具的限制，主選項按鍵無法以背景圖片作為自己的背景"
    "(只在使用自訂背景圖片時如此，使用背景顏色時不受影響)。\n"
    "因此本程式讓你自行設定主選項按鍵的背景顏色，建議選用與背景圖片相近的顏色。";

// Its buttons, on the palette the dialogs share.
constexpr const char* kButton = "#ffffff";
constexpr const char* kHover = "#e8eefc";

// In pixels, so the layout does not follow the screen's resolution: four rows
// of two-line buttons and the captions fit the fixed 500x220 window only with
// this size and 3 pixels above and below each button.
tk::Obj window_font() { return style::ui_font(-12); }
constexpr int kButtonPady = 3;

// What one window's handlers share.
struct SettingsWindow {
    std::string settings, color_box, btn_change_main_window_btn_color;
};

// From the last dot of the last path component, dot included; empty when the
// component has no dot or only a leading one.
std::string file_extension(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return "";
    return std::string(name.substr(dot));
}

constexpr const char* kPicturePathRefused = "背景圖片路徑不能包含 >、{、}、雙引號或換行，且須為UTF-8文字!";

// xdg-open on a relative path of the working folder, not waited for. Like a
// shell open, a missing file fails here rather than in the opener.
void shell_open(const std::string& path) {
    if (!std::filesystem::exists(path)) throw FileNotFoundError("No such file or directory: '" + path + "'");
    platform::start_detached(platform::find_executable("xdg-open"), {"xdg-open", path});
}

}  // namespace

void Tessary::settings_window() {
    tk::Interp& tcl = *interp;
    auto d = std::make_shared<SettingsWindow>();
    const std::string& settings = d->settings = tcl.new_window_path(window, "settings");

    tk::make_fixed_window(tcl, settings, "設定", "500x220", textures->tessary, kSurface);

    const std::string layout = settings + ".settings_layout";
    tcl("frame", layout, "-background", kSurface);
    tcl("pack", layout, "-side", "top", "-fill", "x");
    for (int row = 0; row < 4; ++row) tcl("grid", "rowconfigure", layout, row, "-weight", 1);

    auto label = [&](const char* name, const char* text, int row, int column, int padx) {
        const std::string path = layout + "." + name;
        tcl("label", path, "-text", text, "-font", window_font(), "-background", kSurface, "-foreground", kMuted);
        tcl("grid", path, "-row", row, "-column", column, "-padx", padx, "-pady", 4);
    };
    auto button = [&](const char* name, const char* text, std::function<void()> command, bool two_lines = true) {
        const std::string path = layout + "." + name;
        tcl("button", path, "-text", text, "-width", 13, "-font", window_font(), "-padx", 2, "-pady", 0, "-relief", "groove",
            "-borderwidth", 1, "-highlightthickness", 0, "-background", kButton, "-foreground", kText,
            "-activebackground", kHover, "-activeforeground", kText, "-cursor", "hand2", "-command",
            tcl.command(std::move(command), settings));
        if (two_lines) tcl(path, "configure", "-height", 2);
        return path;
    };
    auto place = [&](const std::string& path, int row, int column, int padx) {
        tcl("grid", path, "-row", row, "-column", column, "-padx", padx, "-pady", kButtonPady);
    };
    auto separator = [&](const char* name, int column) {
        const std::string path = layout + "." + name;
        tcl("frame", path, "-background", "#999999", "-width", 2);
        tcl("grid", path, "-row", 0, "-column", column, "-rowspan", 6, "-sticky", "ns", "-padx", 5);
    };
    // The chosen colour's code, or none when the box's text is not one of the names.
    auto chosen_code = [this, d]() -> const char* {
        const long long index = (*interp)(d->color_box, "current").to_int();
        if (index < 0 || index >= static_cast<long long>(kColors.size())) return nullptr;
        return kColors[static_cast<size_t>(index)].code;
    };

    label("label_config_info", "設定檔", 0, 1, 10);
    place(button("btn", "清理設定檔", [this, d] { clean_config(d->settings); }), 1, 1, 10);
    place(button("btn10", "編輯設定檔", [] { shell_open("config.ini"); }), 2, 1, 10);
    separator("separator", 2);

    label("label_theme_info", "主題", 0, 3, 3);
    place(button("btn2", "更換背景圖片",
                 [this, d] {
                     tk::Interp& tcl = *interp;
                     // No type filter: it would add its extension to a typed name.
                     // The line keeps the name as text; the file system gets it
                     // in its own spelling when the picture is opened.
                     const std::string path = tk::choose_open_file(d->settings).text;
                     const std::string file_extension = vantrel::file_extension(path);
                     const auto& readable = imaging::readable_extensions();
                     if (std::find(readable.begin(), readable.end(), file_extension) == readable.end()) {
                         tk::show_error("錯誤", "不支援的圖片格式: " + file_extension);
                         focus_force(d->settings);
                         return;
                     }
                     if (!picture_line_text_ok(path)) {
                         tk::show_warning("警告", kPicturePathRefused);
                         focus_force(d->settings);
                         return;
                     }
                     main_label_background_path = path;
                     write_new_line_to_config(quoted_line("SetBackground>", path));
                     resize_main_label(true);
                     tk::show_info("資訊", "背景圖片更換成功!");
                     tk::show_warning("資訊", kPictureLimit);
                     tcl("grid", d->btn_change_main_window_btn_color, "-row", 4, "-column", 4, "-padx", 3, "-pady",
                         kButtonPady);
                     focus_force(d->settings);
                 }),
          1, 3, 3);
    place(button("btn3", "重置背景",
                 [this, d] {
                     delete_match_startswith_value_in_config("SetBackground>");
                     delete_match_startswith_value_in_config("SetBackgroundColor>");
                     reset_main_label();
                     tk::show_info("資訊", "背景重置成功!");
                     focus_force(d->settings);
                 }),
          1, 4, 3);
    label("label_color_box_info", "可用顏色列表", 2, 3, 10);

    d->color_box = layout + ".color_box";
    std::vector<tk::Obj> names;
    for (const NamedColor& c : kColors) names.emplace_back(c.name);
    tcl("ttk::combobox", d->color_box, "-width", 15, "-font", window_font(), "-values", tk::Obj::list(names), "-state",
        "normal");
    tcl("grid", d->color_box, "-row", 2, "-column", 4, "-padx", 3, "-pady", kButtonPady);

    place(button("btn4", "更改按鍵條顏色",
                 [this, chosen_code] {
                     const char* html_color_url = chosen_code();
                     if (!html_color_url) return;
                     change_tool_bar_color(html_color_url);
                     write_new_line_to_config(quoted_line("SetToolBarColor>", html_color_url));
                 }),
          3, 3, 3);
    place(button("btn5", "更改背景顏色",
                 [this, chosen_code] {
                     const char* html_color_url = chosen_code();
                     if (!html_color_url) return;
                     themes->main_label_background_color = html_color_url;
                     write_new_line_to_config(quoted_line("SetBackgroundColor>", html_color_url));
                     resize_main_label(true);
                 }),
          3, 4, 3);
    place(button("btn6", "重置按鍵條顏色",
                 [this, d] {
                     delete_match_startswith_value_in_config("SetToolBarColor>");
                     themes->tool_bar_color = Themes::kDefaultToolBarColor;
                     (*interp)(*tool_bar, "configure", "-background", themes->tool_bar_color);
                     tk::show_info("資訊", "按鍵條顏色重置成功!");
                     focus_force(d->settings);
                 }),
          4, 3, 3);
    // Placed by the first picture change of this window.
    d->btn_change_main_window_btn_color = button("btn_change_main_window_btn_color", "更改主選項顏色",
                                                 [this, chosen_code] {
                                                     const char* html_color_url = chosen_code();
                                                     if (!html_color_url) return;
                                                     themes->main_label_background_color = html_color_url;
                                                     write_new_line_to_config(
                                                         quoted_line("SetMainOptionsColor>", html_color_url));
                                                     resize_main_label(true);
                                                 });
    separator("separator2", 5);

    label("label_global_info", "全域設定", 0, 6, 10);
    place(button(
              "btn7", "將排程加入\n系統啟動項", [this, d] { add_tessary_to_background_program(d->settings); }, false),
          1, 6, 10);
    place(button("btn8", "重啟排程", [this] { reset_auto_book_thread(); }), 2, 6, 10);
    // The working folder is the start folder, root_dir.
    place(button("btn9", "打開工具根目錄", [] { shell_open("."); }), 3, 6, 10);
}

}  // namespace vantrel
