/*
 * Builds SGR escape sequences in a stack buffer: a reset "0", one code per attribute in kAttrs
 * order, then the foreground and background colours through putColor. With truecolor off, a 24-bit
 * colour is sent as its nearest palette entry from rgbTo256.
 */
#include "term/color.h"

#include <cstdlib>

namespace kiv::term {

namespace {

// Writes decimal v at p, returns the end.
char* putInt(char* p, int v) {
  if (v < 0) {
    *p++ = '-';
    v = -v;
  }
  // Digits are produced lowest first and then copied out in reverse.
  char tmp[12];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

char* putStr(char* p, const char* s) {
  while (*s) *p++ = *s++;
  return p;
}

// ";" and the colour's code; base is 30 for the foreground, 40 for the
// background. At most 17 bytes.
char* putColor(char* p, Color c, int base, bool truecolor) {
  *p++ = ';';
  // A negative colour gives 39 or 49, the default foreground or background.
  if (c < 0) return putInt(p, base + 9);
  if (c < 8) return putInt(p, base + c);
  // Example: colour 9 as a foreground gives 91.
  if (c < 16) return putInt(p, base + 60 + (c - 8));
  // This writes 38 or 48, then either ";5;n" for a palette index or ";2;r;g;b" for 24-bit.
  p = putInt(p, base + 8);
  if (!IsRGB(c)) {
    p = putStr(p, ";5;");
    return putInt(p, c & 0xFF);
  }
  int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  if (!truecolor) {
    p = putStr(p, ";5;");
    return putInt(p, rgbTo256(r, g, b));
  }
  p = putStr(p, ";2;");
  p = putInt(p, r);
  *p++ = ';';
  p = putInt(p, g);
  *p++ = ';';
  return putInt(p, b);
}

int cubeLevel(int c) {
  // Examples: 120 gives (120 - 35) / 40 = 2, and 250 gives 5.
  if (c < 48) return 0;
  if (c < 115) return 1;
  return (c - 35) / 40;
}

}  // namespace

int rgbTo256(int r, int g, int b) {
  // Channels that all lie within 12 of each other count as grey. Example: r = 128 gives 232 + 24 *
  // 120 / 247 = 243.
  if (std::abs(r - g) < 12 && std::abs(g - b) < 12 && std::abs(r - b) < 12) {
    if (r < 8) return 16;
    if (r > 248) return 231;
    return 232 + 24 * (r - 8) / 247;
  }
  return 16 + 36 * cubeLevel(r) + 6 * cubeLevel(g) + cubeLevel(b);
}

void appendSgr(std::string& out, const Style& s, bool truecolor) {
  // The longest output is 3 bytes of reset, 14 for all attributes, 17 for each colour and 1 for
  // 'm', which is 52 bytes.
  char buf[64];
  char* p = putStr(buf, "\x1b[0");
  // SGR numbers in a fixed order, whatever the bit order.
  static constexpr struct {
    Attr bit;
    char code;
  } kAttrs[] = {{AttrBold, '1'},  {AttrDim, '2'},     {AttrItalic, '3'}, {AttrUnderline, '4'},
                {AttrBlink, '5'}, {AttrReverse, '7'}, {AttrStrike, '9'}};
  if (s.Attr != 0) {
    for (const auto& a : kAttrs) {
      if (s.Attr & a.bit) {
        *p++ = ';';
        *p++ = a.code;
      }
    }
  }
  // A default colour is left out because the leading reset already restores it.
  if (s.Fg >= 0) p = putColor(p, s.Fg, 30, truecolor);
  if (s.Bg >= 0) p = putColor(p, s.Bg, 40, truecolor);
  *p++ = 'm';
  out.append(buf, static_cast<size_t>(p - buf));
}

std::string sgr(const Style& s, bool truecolor) {
  std::string out;
  appendSgr(out, s, truecolor);
  return out;
}

}  // namespace kiv::term
