#include "term/width.h"

#include <utf8proc.h>

namespace kiv::term {

// Interim rules straight from utf8proc; replaced by the generated tables.
int RuneWidth(char32_t r) {
  if (r < 0x20 || (r >= 0x7f && r < 0xa0)) return 0;
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(r));
  return w < 0 ? 0 : (w > 2 ? 2 : w);
}

int StringWidth(std::string_view text) {
  int w = 0;
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) { cp = 0xFFFD; n = 1; }
    w += RuneWidth(static_cast<char32_t>(cp));
    p += n;
    left -= n;
  }
  return w;
}

std::string Truncate(std::string_view text, int width, std::string_view tail) {
  if (width <= 0) return "";
  if (StringWidth(text) <= width) return std::string(text);
  int room = width - StringWidth(tail);
  std::string out;
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  int used = 0;
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) { cp = 0xFFFD; n = 1; }
    int w = RuneWidth(static_cast<char32_t>(cp));
    if (used + w > room) break;
    used += w;
    out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    p += n;
    left -= n;
  }
  out += tail;
  return out;
}

}  // namespace kiv::term
