/*
 * Measures how many terminal cells text takes and makes invisible or controlling code points
 * visible. RuneWidth gives each code point's width, and that width equals the length of its Mark
 * string when it has one. Printable and Truncate decode the text to code points and walk it one
 * grapheme cluster at a time with ClusterEnd, so they never split a cluster. StringWidth takes a
 * byte-count shortcut for plain printable ASCII.
 */
#include "term/width.h"

#include <algorithm>

#include "sys/runes.h"
#include "term/grapheme.h"
#include "term/utf8.h"
#include "term/width_tables.h"

namespace kiv::term {

namespace {

// Binary search over sorted, non-overlapping ranges. upper_bound finds the first range whose lo is
// above r, and r is inside only if the range before it reaches r.
bool inTable(char32_t r, const widthtables::Range* table, size_t n) {
  const widthtables::Range* end = table + n;
  const widthtables::Range* it =
      std::upper_bound(table, end, r, [](char32_t v, const widthtables::Range& g) { return v < g.lo; });
  return it != table && r <= (it - 1)->hi;
}

// Invisible format characters: the bidirectional controls, the zero-width
// characters, the invisible operators, interlinear annotation and the tags.
bool invisibleFormat(char32_t r) {
  // 0x61C is the smallest code point listed below, so anything lower returns early.
  if (r < 0x61C) return false;
  return r == 0x61C || r == 0x180E || (r >= 0x200B && r <= 0x200F) || (r >= 0x202A && r <= 0x202E) ||
         (r >= 0x2060 && r <= 0x2064) || (r >= 0x2066 && r <= 0x206F) || r == 0xFEFF ||
         (r >= 0xFFF9 && r <= 0xFFFB) || (r >= 0xE0000 && r <= 0xE007F);
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out += DecodeRune(text, i);
  return out;
}

}  // namespace

bool HasMark(char32_t r) {
  return r < 0x20 || (r >= 0x7f && r <= 0x9f) || invisibleFormat(r) || sys::IsRawByte(r);
}

std::string Mark(char32_t r) {
  // Caret notation adds 0x40, so 0x01 becomes "^A" and 0x1B becomes "^[".
  if (r < 0x20) return {'^', static_cast<char>(r + 0x40)};
  if (r == 0x7f) return "^?";
  if (sys::IsRawByte(r)) {
    // Upper case, unlike a code point's number: the byte itself.
    static constexpr char kUpper[] = "0123456789ABCDEF";
    const unsigned char b = sys::RawByteValue(r);
    return {'<', kUpper[b >> 4], kUpper[b & 15], '>'};
  }
  if (!HasMark(r)) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  // Digits are added until the value runs out and at least 2 (below 0x100) or 4 digits exist. So
  // 0x85 gives "85", 0x202E gives "202e" and 0xE0041 gives "e0041".
  for (char32_t v = r; v != 0 || digits.size() < (r < 0x100 ? 2u : 4u); v >>= 4) digits.insert(digits.begin(), kHex[v & 15]);
  return "<" + digits + ">";
}

int RuneWidth(char32_t r) {
  // Each width here matches its mark: "^A" is 2, "<85>" is 4, "<202e>" is 6, "<e0041>" is 7 and
  // "<E9>" is 4.
  if (r < 0x20 || r == 0x7f) return 2;
  if (r >= 0x80 && r <= 0x9f) return 4;
  if (r < 0x300) return 1;
  if (invisibleFormat(r)) return r < 0x10000 ? 6 : 7;
  if (sys::IsRawByte(r)) return 4;
  if (inTable(r, widthtables::kZeroWidth, widthtables::kZeroWidthCount)) return 0;
  if (inTable(r, widthtables::kWide, widthtables::kWideCount)) return 2;
  return 1;
}

std::string Printable(std::string_view text) {
  std::u32string r = decode(text);
  const auto n = static_cast<int64_t>(r.size());
  std::string out;
  for (int64_t i = 0; i < n;) {
    int64_t e = ClusterEnd(r, i, n);
    // Only a cluster's first code point is tested. When it has a mark, the mark is written and i
    // jumps to the cluster's end; a joiner or tag later in a cluster is copied unchanged.
    if (HasMark(r[i])) {
      out += Mark(r[i]);
    } else {
      for (int64_t k = i; k < e; ++k) AppendRune(out, r[k]);
    }
    i = e;
  }
  return out;
}

int StringWidth(std::string_view text) {
  bool ascii = true;
  // Any byte outside 0x20–0x7E, including every byte of a multibyte sequence, turns the shortcut
  // off.
  for (char c : text) ascii = ascii && c >= 0x20 && c < 0x7f;
  if (ascii) return static_cast<int>(text.size());
  return TextWidth(decode(text));
}

std::string Truncate(std::string_view text, int width, std::string_view tail) {
  if (width < 1) return "";
  if (StringWidth(text) <= width) return std::string(text);
  // Room is left for the tail: width 10 with tail "..." leaves 7 cells for the text.
  int room = std::max(0, width - StringWidth(tail));
  std::u32string r = decode(text);
  const auto n = static_cast<int64_t>(r.size());
  std::string out;
  int used = 0;
  for (int64_t i = 0; i < n;) {
    int64_t e = ClusterEnd(r, i, n);
    int w = ClusterWidth(r, i, e);
    // Stops at the first cluster that does not fit, so a wide character at the edge is dropped
    // whole rather than split.
    if (used + w > room) break;
    used += w;
    for (int64_t k = i; k < e; ++k) AppendRune(out, r[k]);
    i = e;
  }
  out += tail;
  return out;
}

}  // namespace kiv::term
