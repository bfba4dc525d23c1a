#include "term/width.h"

#include <algorithm>

#include "term/utf8.h"
#include "term/width_tables.h"

namespace kiv::term {

namespace {

bool inTable(char32_t r, const widthtables::Range* table, size_t n) {
  const widthtables::Range* end = table + n;
  const widthtables::Range* it =
      std::upper_bound(table, end, r, [](char32_t v, const widthtables::Range& g) { return v < g.lo; });
  return it != table && r <= (it - 1)->hi;
}

}  // namespace

int RuneWidth(char32_t r) {
  if (r < 0x20 || (r >= 0x7f && r <= 0x9f)) return 0;
  if (r < 0x300) return 1;
  if (inTable(r, widthtables::kZeroWidth, widthtables::kZeroWidthCount)) return 0;
  if (inTable(r, widthtables::kWide, widthtables::kWideCount)) return 2;
  return 1;
}

int StringWidth(std::string_view text) {
  int w = 0;
  for (size_t i = 0; i < text.size();) w += RuneWidth(DecodeRune(text, i));
  return w;
}

std::string Truncate(std::string_view text, int width, std::string_view tail) {
  if (width < 1) return "";
  if (StringWidth(text) <= width) return std::string(text);
  int room = std::max(0, width - StringWidth(tail));
  std::string out;
  int used = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t r = DecodeRune(text, i);
    int w = RuneWidth(r);
    if (used + w > room) break;
    used += w;
    AppendRune(out, r);
  }
  out += tail;
  return out;
}

}  // namespace kiv::term
