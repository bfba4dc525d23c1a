/*
 * Finds grapheme cluster boundaries and widths on top of utf8proc's boundary classes and its
 * stateful break rule. GraphemeBreak adds local exceptions for joiners, tags and raw bytes.
 * ClusterStartsHere marks safe points for a backward search. ClusterWidthOf chooses the cells a
 * cluster takes. TextWidth adds up widths by walking clusters with the header's ClusterEnd and
 * ClusterWidth.
 */
#include "term/grapheme.h"

#include <utf8proc.h>

#include "sys/runes.h"
#include "term/width.h"

namespace kiv::term {

namespace {

int boundclass(char32_t r) {
  // A value past U+10FFFF gets Other without a property lookup.
  if (r > 0x10FFFF) return UTF8PROC_BOUNDCLASS_OTHER;
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(r))->boundclass;
}

bool pictographic(char32_t r) {
  int c = boundclass(r);
  // The older emoji boundary classes count as pictographic too.
  return c == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC || c == UTF8PROC_BOUNDCLASS_E_ZWG ||
         c == UTF8PROC_BOUNDCLASS_E_BASE || c == UTF8PROC_BOUNDCLASS_E_BASE_GAZ ||
         c == UTF8PROC_BOUNDCLASS_GLUE_AFTER_ZWJ;
}

bool regionalIndicator(char32_t r) { return r >= 0x1F1E6 && r <= 0x1F1FF; }
bool tag(char32_t r) { return r >= 0xE0000 && r <= 0xE007F; }

}  // namespace

bool GraphemeBreak(char32_t first, char32_t prev, char32_t next, int32_t& state) {
  // The joiners and tags that would hide inside an ordinary character, and
  // a byte that is not UTF-8, which nothing joins.
  if (next == 0x200C || sys::IsRawByte(prev) || sys::IsRawByte(next)) return true;
  // A zero-width joiner joins only a cluster that began with a pictographic code point; anywhere
  // else it stands alone.
  if (next == 0x200D && !pictographic(first)) return true;
  // Tags join only a cluster that starts with U+1F3F4, the base of the subdivision flags.
  if (tag(next) && first != 0x1F3F4) return true;
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                          static_cast<utf8proc_int32_t>(next), &state);
}

bool ClusterStartsHere(char32_t r) {
  // Nothing below U+0300 joins what comes before it, and neither does a raw byte.
  if (r < 0x300 || sys::IsRawByte(r)) return true;
  int c = boundclass(r);
  return c == UTF8PROC_BOUNDCLASS_OTHER || c == UTF8PROC_BOUNDCLASS_CONTROL || c == UTF8PROC_BOUNDCLASS_CR ||
         c == UTF8PROC_BOUNDCLASS_LF;
}

int ClusterWidthOf(char32_t first, char32_t second, bool emoji, int64_t length) {
  int w = RuneWidth(first);
  // A cluster whose first code point has zero width, such as a lone mark, still gets one cell.
  if (w == 0) return 1;
  if (length < 2 || w >= 2) return w;
  // An emoji presentation sequence or a pair of regional indicators (a flag) takes two cells.
  if ((emoji && (pictographic(first) || second == 0xFE0F)) || (regionalIndicator(first) && regionalIndicator(second))) {
    return 2;
  }
  return w;
}

int TextWidth(std::u32string_view text) {
  int w = 0;
  const auto n = static_cast<int64_t>(text.size());
  for (int64_t i = 0; i < n;) {
    int64_t e = ClusterEnd(text, i, n);
    w += ClusterWidth(text, i, e);
    i = e;
  }
  return w;
}

}  // namespace kiv::term
