#pragma once
// Asset paths and style defaults shared by every window.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The platform's path join: one separator between parts unless the first already ends with one.
std::string path_join(std::string_view a, std::string_view b);
std::string path_join(std::string_view a, std::string_view b, std::string_view c);

class Textures {
public:
    // Throws FileNotFoundError("資源 {} 遺失") naming the first missing file.
    explicit Textures(const std::string& root_dir);

    std::string half_life_icon;
    std::string tessary;
    std::string open_book_picture;
    std::string open_book_icon;
    std::string add_book_picture;
    std::string add_book_icon;
    std::string setting_icon;
    std::string refresh_icon;
    std::string import_icon;
    std::string search_picture;
    std::string search_icon;
    std::string beach_ball_icon;
    std::string transparent;
    std::string download_picture;
    std::string download_icon;
    std::string clock_picture;
    std::string clock_icon;
    std::string about_picture;
    std::string about_icon;

    // The attributes in the order they are set.
    std::vector<std::string*> all();
};

class Themes {
public:
    explicit Themes(const std::string& root_dir);

    std::vector<std::string> window_style_list{"light", "dark"};
    std::string window_style = "light";
    std::string button_style = "default";
    std::vector<std::string> button_style_list{"default", "dark", "light", "original blue"};
    // The tool bar's colour until the configuration sets one, and after a reset.
    static constexpr const char* kDefaultToolBarColor = "#ffb60a";
    std::string tool_bar_color = kDefaultToolBarColor;
    // Absent after the background reset until a colour is set again.
    std::optional<std::string> main_label_background_color = std::string("#ffffff");
};

// Kept as it has always behaved: it accepts no text at all, and an empty text is an error.
bool check_text_valid_hex_code(std::string_view text);

}  // namespace vantrel
