#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// The colours of the desktop that a design may name instead of a value.
enum class TSystemColor : std::uint8_t { kNone, kBtnFace, kBtnHighlight, kBtnShadow, kWindowText };

// A colour by value, or one of the desktop's: the back end then draws what
// the user's theme (high contrast included) has for it at the time, and r, g,
// b are only the design system's default for it.
struct TColor {
  std::uint8_t r = 0, g = 0, b = 0;
  TSystemColor system = TSystemColor::kNone;
  friend bool operator==(const TColor&, const TColor&) = default;
};

// The system palette of the design's system: what a control is drawn in
// unless the design says otherwise.
inline constexpr TColor clBtnFace{0xF0, 0xF0, 0xF0, TSystemColor::kBtnFace};
inline constexpr TColor clBtnHighlight{0xFF, 0xFF, 0xFF, TSystemColor::kBtnHighlight};
inline constexpr TColor clBtnShadow{0xA0, 0xA0, 0xA0, TSystemColor::kBtnShadow};
inline constexpr TColor clWindowText{0x00, 0x00, 0x00, TSystemColor::kWindowText};

// Character sets a stored font may name. A Unicode toolkit draws every text
// in any of them; a back end on a code-page system picks its glyphs by it.
enum class TFontCharset { kDefault, kRussian };

// A font as a design stores it: a negative height is the character height in
// pixels, a positive one the cell height.
struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  bool Bold = false;
  bool Italic = false;
  TColor Color = clWindowText;
  TFontCharset Charset = TFontCharset::kDefault;
  friend bool operator==(const TFont&, const TFont&) = default;
};

// Left, top, width and height in pixels. A window's are its outer frame's on
// the screen; a control's are client coordinates of its parent.
struct TBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  friend bool operator==(const TBounds&, const TBounds&) = default;
};

// An icon: one picture per size, each as XPM text (the lines of an XPM file's
// array), the form a drawing script writes and a 16-colour icon fits.
struct TIcon {
  std::vector<const char* const*> Xpm;
};

}  // namespace app
