// Grapheme clusters: what a reader takes for one character, made of one or
// more code points (a flag, a family emoji, a letter with its accents). The
// cursor moves and deletes by cluster and each cluster takes one place on
// screen; positions still count code points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::term {

// True when a cluster boundary lies between prev and next, given the first
// code point of the cluster prev belongs to. state carries what the rules
// need from earlier pairs: 0 at the start of a cluster's scan.
//
// The clusters are the extended grapheme clusters of Unicode, except that a
// code point shown as a mark (see Mark) always stands alone so that it can
// be seen and stepped over: a zero-width joiner counts as part of a cluster
// only inside an emoji sequence, a tag character only inside an emoji tag
// sequence (a subdivision flag), a zero-width non-joiner never.
bool GraphemeBreak(char32_t first, char32_t prev, char32_t next, int32_t& state);

// A code point before which a cluster boundary lies unless a Prepend
// character precedes it: where a backward search for boundaries may start.
bool ClusterStartsHere(char32_t r);

// Cells a cluster takes: the width of its first code point, 2 for an emoji
// presentation sequence (a variation selector 16, a flag, an emoji with
// modifiers or joiners), and 1 for a cluster of marks with no base.
// Terminals differ here; this is the common choice.
// emoji: the cluster holds a variation selector 16, a joiner, a skin tone
// or a tag after its first code point.
int ClusterWidthOf(char32_t first, char32_t second, bool emoji, int64_t length);

// A code point after the first that makes its cluster an emoji sequence.
constexpr bool EmojiExtender(char32_t r) {
  return r == 0xFE0F || r == 0x200D || (r >= 0x1F3FB && r <= 0x1F3FF) || (r >= 0xE0020 && r <= 0xE007F);
}

// The Prepend characters, the only ones that join what follows them, are
// all among these.
constexpr bool MayPrepend(char32_t r) {
  return r >= 0x600 && (r <= 0x605 || r == 0x6DD || r == 0x70F || r == 0x890 || r == 0x891 || r == 0x8E2 ||
                        r == 0xD4E || r >= 0x110BD);
}

// Where the cluster that starts at i of s (n code points) ends.
template <class Seq>
int64_t ClusterEnd(const Seq& s, int64_t i, int64_t n) {
  if (i >= n) return n;
  const char32_t first = s[i];
  int64_t j = i + 1;
  if (j == n) return j;
  // Nothing below U+0300 joins what comes before it, unless that is a
  // Prepend character (a CR LF pair never lies inside a line).
  if (s[j] < 0x300 && !MayPrepend(first)) return j;
  int32_t state = 0;
  char32_t prev = first;
  while (j < n && !GraphemeBreak(first, prev, s[j], state)) prev = s[j++];
  return j;
}

// The start of the cluster holding code point i - 1: where Left goes from i.
template <class Seq>
int64_t PrevBoundary(const Seq& s, int64_t i, int64_t n) {
  if (i <= 0) return 0;
  if (i > n) return n;
  // Back to a certain boundary, then forward cluster by cluster. A run of
  // joining code points longer than any real cluster is cut short.
  constexpr int64_t kLongest = 256;
  int64_t p = i - 1;
  while (p > 0 && i - p < kLongest && (!ClusterStartsHere(s[p]) || MayPrepend(s[p - 1]))) --p;
  for (;;) {
    int64_t e = ClusterEnd(s, p, n);
    if (e >= i) return p;
    p = e;
  }
}

// The end of the cluster holding code point i: where Right goes from i.
template <class Seq>
int64_t NextBoundary(const Seq& s, int64_t i, int64_t n) {
  if (i >= n) return n;
  if (i < 0) return 0;
  return ClusterEnd(s, PrevBoundary(s, i + 1, n), n);
}

// i moved back to the start of the cluster it lies inside; a boundary stays.
template <class Seq>
int64_t SnapBack(const Seq& s, int64_t i, int64_t n) {
  if (i <= 0 || i >= n) return i < 0 ? 0 : (i > n ? n : i);
  return PrevBoundary(s, i + 1, n);
}

// Cells taken by the cluster [i, e) of s.
template <class Seq>
int ClusterWidth(const Seq& s, int64_t i, int64_t e) {
  if (e - i == 1) return ClusterWidthOf(s[i], 0, false, 1);
  bool emoji = false;
  for (int64_t k = i + 1; k < e && !emoji; ++k) emoji = EmojiExtender(s[k]);
  return ClusterWidthOf(s[i], s[i + 1], emoji, e - i);
}

// Display width of text counted by cluster, marks at their width.
int TextWidth(std::u32string_view text);

}  // namespace kiv::term
