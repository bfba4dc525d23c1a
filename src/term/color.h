// Colours, text attributes and styles, and the SGR sequences that set them.
#pragma once

#include <cstdint>
#include <string>

namespace kiv::term {

// Negative: the terminal's default colour. 0-15: the standard and bright
// colours. 16-255: the 256-colour palette. 0x1000000 | R<<16 | G<<8 | B: a
// 24-bit colour.
using Color = int32_t;

inline constexpr Color ColorDefault = -1;
inline constexpr Color kRGBFlag = 0x1000000;

constexpr Color RGB(uint8_t r, uint8_t g, uint8_t b) { return kRGBFlag | (r << 16) | (g << 8) | b; }
constexpr bool IsRGB(Color c) { return c >= 0 && (c & kRGBFlag) != 0; }

// Text attributes, a bit set.
using Attr = uint16_t;
inline constexpr Attr AttrBold = 0x01;
inline constexpr Attr AttrDim = 0x02;
inline constexpr Attr AttrItalic = 0x04;
inline constexpr Attr AttrUnderline = 0x08;
inline constexpr Attr AttrReverse = 0x10;
inline constexpr Attr AttrStrike = 0x20;
inline constexpr Attr AttrBlink = 0x40;

struct Style {
  Color Fg = ColorDefault;
  Color Bg = ColorDefault;
  term::Attr Attr = 0;

  bool operator==(const Style&) const = default;
};

// The nearest entry of the 256-colour palette: the grey ramp for greys, the
// 6x6x6 cube otherwise.
int rgbTo256(int r, int g, int b);

// The SGR sequence of a style, starting from a reset: "\x1b[0;1;38;2;1;2;3m".
// Without truecolor, 24-bit colours go out as their nearest palette entry.
std::string sgr(const Style& s, bool truecolor);
void appendSgr(std::string& out, const Style& s, bool truecolor);

}  // namespace kiv::term
