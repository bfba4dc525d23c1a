// Text helpers every layer shares: white space, trimming, UTF-8 code points
// and the word and character counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::sys {

// ASCII white space: space and '\t' to '\r'.
constexpr bool IsAsciiSpace(char32_t r) { return r == ' ' || (r >= '\t' && r <= '\r'); }
// White space as word counts see it: ASCII white space, NEL, no-break space
// and the Unicode separators (Zs, Zl, Zp).
bool IsUnicodeSpace(char32_t r);

// s without the ASCII white space at either end.
std::string_view Trim(std::string_view s);
// s without blanks (space, tab) at either end.
std::string_view TrimBlanks(std::string_view s);
// s without Unicode white space at either end; bytes that are not UTF-8
// are not space.
std::string_view TrimUnicode(std::string_view s);

// Decodes one code point of UTF-8 at s[i], advancing i; a byte that starts
// no valid sequence (overlong, surrogate, past U+10FFFF, cut short) gives
// U+FFFD and advances by one.
char32_t DecodeUtf8(std::string_view s, size_t& i);
// Appends the UTF-8 form of r.
void AppendUtf8(std::string& out, char32_t r);

// Words, code points and line feeds of text. A word starts at a code point
// that is not white space after one that is, or at the start; a byte that
// is not UTF-8 counts as one code point that is not space. Unicode: the
// spaces of IsUnicodeSpace, else ASCII white space only. Eight ASCII bytes
// are counted at a time: text is nearly all ASCII.
struct TextCounts {
  int64_t Words = 0;
  int64_t Chars = 0;
  int64_t LineFeeds = 0;
};
class WordCounter {
 public:
  explicit WordCounter(bool unicode) : unicode_(unicode) {}
  // Counts s as going on from the text counted before.
  void Add(std::string_view s);
  const TextCounts& Counts() const { return c_; }

 private:
  void rune(char32_t r);
  void ascii8(uint64_t x);

  TextCounts c_;
  bool unicode_;
  bool space_ = true;  // the last code point counted was white space
};
// The counts of s alone.
TextCounts CountText(std::string_view s, bool unicode);

}  // namespace kiv::sys
