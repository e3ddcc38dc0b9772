#pragma once
// The look the windows share: calm surfaces, one accent colour, and two font
// families whose Han glyphs are Traditional Chinese and which have the Latin
// letters too: a monospaced one, and the proportional one of Tk's named fonts.

#include "tk/interp.h"
#include "tk/obj.h"

namespace vantrel::style {

inline constexpr const char* kFamily = "Noto Sans Mono CJK TC";
inline constexpr const char* kUiFamily = tk::kUiFamily;
inline constexpr const char* kSurface = "#f6f7f9";
inline constexpr const char* kField = "#ffffff";
inline constexpr const char* kBorder = "#d5d9e0";
inline constexpr const char* kText = "#1f2937";
inline constexpr const char* kMuted = "#5b6472";
inline constexpr const char* kAccent = "#2563eb";

// Sizes as Tk takes them: points, or pixels when negative.
inline tk::Obj font(int size) { return tk::Obj::list({kFamily, size}); }
inline tk::Obj bold_font(int size) { return tk::Obj::list({kFamily, size, "bold"}); }
inline tk::Obj ui_font(int size) { return tk::Obj::list({kUiFamily, size}); }
inline tk::Obj ui_bold_font(int size) { return tk::Obj::list({kUiFamily, size, "bold"}); }

}  // namespace vantrel::style
