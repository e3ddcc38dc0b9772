/*
 * Builds the program's asset paths under a root directory, replaces each with the name found on
 * disk, and checks colour text. The Textures constructor joins every path with path_join, then
 * walks all() and rewrites each member in place through its pointer, stopping with
 * FileNotFoundError at the first one that cannot be resolved. Themes only carries the defaults set
 * in its declaration.
 */
#include "support/txe.h"

#include <stdexcept>

#include "core/errors.h"
#include "platform/folder_listing.h"

namespace vantrel {

// Adds a '/' only when a is empty or lacks one: ("res", "a.png") gives "res/a.png", ("res/",
// "a.png") gives the same, and ("", "a.png") gives "/a.png".
std::string path_join(std::string_view a, std::string_view b) {
    std::string out(a);
    if (out.empty() || out.back() != '/') out += '/';
    out += b;
    return out;
}

// Joins left to right, so ("r", "assets", "x.png") gives "r/assets/x.png", the same path the
// two-part form makes from "assets/x.png".
std::string path_join(std::string_view a, std::string_view b, std::string_view c) {
    return path_join(path_join(a, b), c);
}

Textures::Textures(const std::string& root_dir)
    : half_life_icon(path_join(root_dir, "assets/half_life.ico")),
      tessary(path_join(root_dir, "assets/tessary.ico")),
      open_book_picture(path_join(root_dir, "assets", "open_book.png")),
      open_book_icon(path_join(root_dir, "assets", "open_book.ico")),
      add_book_picture(path_join(root_dir, "assets", "add_book.png")),
      add_book_icon(path_join(root_dir, "assets", "add_book.ico")),
      setting_icon(path_join(root_dir, "assets", "settings_icon.png")),
      refresh_icon(path_join(root_dir, "assets", "refresh.png")),
      import_icon(path_join(root_dir, "assets", "download2.png")),
      search_picture(path_join(root_dir, "assets", "search_icon.png")),
      search_icon(path_join(root_dir, "assets", "search_icon.ico")),
      beach_ball_icon(path_join(root_dir, "assets", "beach_ball.png")),
      transparent(path_join(root_dir, "assets", "transparent.png")),
      download_picture(path_join(root_dir, "assets", "download.png")),
      download_icon(path_join(root_dir, "assets", "download.ico")),
      clock_picture(path_join(root_dir, "assets", "clock.png")),
      clock_icon(path_join(root_dir, "assets", "clock.ico")),
      about_picture(path_join(root_dir, "assets", "about.png")),
      about_icon(path_join(root_dir, "assets", "about.ico")) {
    // Each path becomes the name the file really has, so every later open finds
    // it: the embedded table writes "Tessary.ico" while the program asks for
    // "tessary.ico".
    for (std::string* path : all()) {
        std::optional<std::string> real = resolve_path_nocase(*path);
        if (!real) throw FileNotFoundError("資源 " + *path + " 遺失");
        *path = std::move(*real);
    }
}

// Pointers into this object, valid only while it lives; the constructor's loop follows this order,
// and so does the choice of which missing file is reported first.
std::vector<std::string*> Textures::all() {
    return {&half_life_icon,   &tessary,       &open_book_picture, &open_book_icon, &add_book_picture,
            &add_book_icon,    &setting_icon,  &refresh_icon,      &import_icon,    &search_picture,
            &search_icon,      &beach_ball_icon, &transparent,     &download_picture, &download_icon,
            &clock_picture,    &clock_icon,    &about_picture,     &about_icon};
}

Themes::Themes(const std::string&) {}

bool check_text_valid_hex_code(std::string_view text) {
    // An empty text throws out_of_range instead of returning false.
    if (text.empty()) throw std::out_of_range("check_text_valid_hex_code: empty text");
    if (text[0] != '#') return false;
    if (text.size() != 4) return false;
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace vantrel
