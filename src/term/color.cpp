#include "term/color.h"

#include <cstdlib>

namespace kiv::term {

namespace {

void appendInt(std::string& out, int v) {
  char buf[12];
  char* end = buf + sizeof buf;
  char* p = end;
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *--p = '-';
  out.append(p, static_cast<size_t>(end - p));
}

// ";" and the colour's code; base is 30 for the foreground, 40 for the
// background.
void appendColor(std::string& out, Color c, int base, bool truecolor) {
  out += ';';
  if (c < 0) {
    appendInt(out, base + 9);
  } else if (c < 8) {
    appendInt(out, base + c);
  } else if (c < 16) {
    appendInt(out, base + 60 + (c - 8));
  } else if (!IsRGB(c)) {
    appendInt(out, base + 8);
    out += ";5;";
    appendInt(out, c & 0xFF);
  } else {
    int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    appendInt(out, base + 8);
    if (truecolor) {
      out += ";2;";
      appendInt(out, r);
      out += ';';
      appendInt(out, g);
      out += ';';
      appendInt(out, b);
    } else {
      out += ";5;";
      appendInt(out, rgbTo256(r, g, b));
    }
  }
}

int cubeLevel(int c) {
  if (c < 48) return 0;
  if (c < 115) return 1;
  return (c - 35) / 40;
}

}  // namespace

int rgbTo256(int r, int g, int b) {
  if (std::abs(r - g) < 12 && std::abs(g - b) < 12 && std::abs(r - b) < 12) {
    if (r < 8) return 16;
    if (r > 248) return 231;
    return 232 + 24 * (r - 8) / 247;
  }
  return 16 + 36 * cubeLevel(r) + 6 * cubeLevel(g) + cubeLevel(b);
}

void appendSgr(std::string& out, const Style& s, bool truecolor) {
  out += "\x1b[0";
  // SGR numbers in a fixed order, whatever the bit order.
  static constexpr struct {
    Attr bit;
    const char* code;
  } kAttrs[] = {{AttrBold, ";1"},   {AttrDim, ";2"},     {AttrItalic, ";3"}, {AttrUnderline, ";4"},
                {AttrBlink, ";5"},  {AttrReverse, ";7"}, {AttrStrike, ";9"}};
  if (s.Attr != 0) {
    for (const auto& a : kAttrs) {
      if (s.Attr & a.bit) out.append(a.code, 2);
    }
  }
  if (s.Fg >= 0) appendColor(out, s.Fg, 30, truecolor);
  if (s.Bg >= 0) appendColor(out, s.Bg, 40, truecolor);
  out += 'm';
}

std::string sgr(const Style& s, bool truecolor) {
  std::string out;
  appendSgr(out, s, truecolor);
  return out;
}

}  // namespace kiv::term
