#pragma once
// The look the dialogs share: calm surfaces, one accent colour, and a
// monospaced family whose Han glyphs are Traditional Chinese and which has
// the Latin letters too.

#include "tk/obj.h"

namespace vantrel::style {

inline constexpr const char* kFamily = "Noto Sans Mono CJK TC";
inline constexpr const char* kSurface = "#f6f7f9";
inline constexpr const char* kField = "#ffffff";
inline constexpr const char* kBorder = "#d5d9e0";
inline constexpr const char* kText = "#1f2937";
inline constexpr const char* kMuted = "#5b6472";
inline constexpr const char* kAccent = "#2563eb";

inline tk::Obj font(int size) { return tk::Obj::list({kFamily, size}); }

}  // namespace vantrel::style
