/*
 * Classifies white space, trims strings, decodes and encodes UTF-8, and counts words, code points
 * and line feeds. WordCounter::Add reads the input in eight-byte words and sends any word whose
 * bytes are all ASCII to ascii8; otherwise it decodes a single code point with DecodeUtf8 and
 * hands it to rune. Both paths update the same counts and the space_ flag, so a word split across
 * the two paths, or across calls to Add, is counted once.
 */
#include "sys/text.h"

#include <bit>
#include <cstring>

#include <utf8proc.h>

namespace kiv::sys {

bool IsUnicodeSpace(char32_t r) {
  // Below U+0100 the answer needs no table lookup: ASCII white space, NEL (0x85) and no-break
  // space (0xA0).
  if (r < 0x100) return IsAsciiSpace(r) || r == 0x85 || r == 0xA0;
  auto c = utf8proc_category(static_cast<utf8proc_int32_t>(r));
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsAsciiSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && IsAsciiSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view TrimUnicode(std::string_view s) {
  // A byte that is not UTF-8 decodes to U+FFFD, which is not space, so it
  // ends the trimming as any other character would.
  size_t start = 0;
  while (start < s.size()) {
    // Decoding into a copy means start moves only past code points that are space.
    size_t j = start;
    if (!IsUnicodeSpace(DecodeUtf8(s, j))) break;
    start = j;
  }
  size_t end = start;
  // DecodeUtf8 advances i before end = i runs, so end sits just after the last code point that is
  // not space. For "  ab  " that gives start 2 and end 4, so the result is "ab". Text that is all
  // space keeps end == start, which gives an empty view.
  for (size_t i = start; i < s.size();) {
    if (!IsUnicodeSpace(DecodeUtf8(s, i))) end = i;
  }
  return s.substr(start, end - start);
}

char32_t DecodeUtf8(std::string_view s, size_t& i) {
  // Offsets are relative to i. The caller must ensure i < s.size().
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b = at(0);
  if (b < 0x80) {
    ++i;
    return b;
  }
  // cont also checks k < left, so a sequence cut short by the end of s fails and falls through to
  // U+FFFD.
  const size_t left = s.size() - i;
  auto cont = [&](size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return k < left && at(k) >= lo && at(k) <= hi;
  };
  auto low6 = [&](size_t k) { return static_cast<char32_t>(at(k) & 0x3F); };
  // Leads C0 and C1 are excluded because they could only give overlong forms. Example: C3 A9 gives
  // (0x03 << 6) | 0x29 = U+00E9.
  if (b >= 0xC2 && b <= 0xDF && cont(1)) {
    const char32_t r = (static_cast<char32_t>(b & 0x1F) << 6) | low6(1);
    i += 2;
    return r;
  }
  // After E0 the second byte must be at least A0, which rules out overlong forms. After ED it must
  // be at most 9F, which rules out the surrogates.
  if (b >= 0xE0 && b <= 0xEF && cont(1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) && cont(2)) {
    const char32_t r = (static_cast<char32_t>(b & 0x0F) << 12) | (low6(1) << 6) | low6(2);
    i += 3;
    return r;
  }
  // After F0 the second byte must be at least 90, which rules out overlong forms. After F4 it must
  // be at most 8F, which keeps the result at or below U+10FFFF.
  if (b >= 0xF0 && b <= 0xF4 && cont(1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) && cont(2) &&
      cont(3)) {
    const char32_t r = (static_cast<char32_t>(b & 0x07) << 18) | (low6(1) << 12) | (low6(2) << 6) | low6(3);
    i += 4;
    return r;
  }
  // A failed sequence consumes only its lead byte, so the bytes after it are decoded afresh.
  ++i;
  return 0xFFFD;
}

void AppendUtf8(std::string& out, char32_t r) {
  // The length is chosen by range. Example: U+00E9 goes out as C3 A9.
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

void WordCounter::rune(char32_t r) {
  c_.Chars++;
  c_.LineFeeds += r == '\n';
  const bool s = unicode_ ? IsUnicodeSpace(r) : IsAsciiSpace(r);
  // A word starts at a code point that is not space when the one before it was. space_ starts
  // true, so text that begins with a letter counts a word.
  c_.Words += !s && space_;
  space_ = s;
}

// Each byte's answer in its top bit, no carry between bytes (every byte is
// below 0x80).
void WordCounter::ascii8(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
  auto equal = [&](unsigned char b) {
    // Each byte of y is below 0x80, so adding 0x7F sets the top bit exactly where y is nonzero.
    // Inverting then leaves the top bit set only where x held b; for example, a 0x20 byte tested
    // against ' ' gives y = 0, and 0x7F has a clear top bit.
    const uint64_t y = x ^ (ones * b);  // zero where x holds b
    return ~(y + ones * 0x7F) & high;
  };
  // '\t' to '\r': at least 9 and not at least 14.
  const uint64_t range = (x + ones * (0x80 - 9)) & ~(x + ones * (0x80 - 14)) & high;
  const uint64_t sp = equal(' ') | range;
  // On little-endian the first byte of the text is the lowest byte of x. Shifting left moves each
  // flag onto the byte that follows it, and the lowest byte takes space_ from the code point
  // before this word.
  const uint64_t before = (sp << 8) | (space_ ? 0x80 : 0);  // each byte's predecessor
  c_.Chars += 8;
  c_.LineFeeds += std::popcount(equal('\n'));
  // These are the bytes that are not space and whose predecessor is space: each one starts a word.
  c_.Words += std::popcount(~sp & high & before);
  // The top byte is the last of the eight, so its flag carries over to whatever comes next.
  space_ = (sp >> 63) != 0;
}

void WordCounter::Add(std::string_view s) {
  size_t i = 0;
  // ascii8's shift needs text order to match byte significance, so other byte orders use only the
  // loop that decodes code point by code point.
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= s.size()) {
      uint64_t x;
      std::memcpy(&x, s.data() + i, 8);
      // ascii8 is used only when all eight bytes are below 0x80.
      if ((x & 0x8080808080808080) == 0) {
        ascii8(x);
        i += 8;
        continue;
      }
      rune(DecodeUtf8(s, i));  // one code point, which may end beyond these eight bytes
    }
  }
  while (i < s.size()) rune(DecodeUtf8(s, i));
}

TextCounts CountText(std::string_view s, bool unicode) {
  // The counter is fresh, so the counts cover s alone.
  WordCounter w(unicode);
  w.Add(s);
  return w.Counts();
}

}  // namespace kiv::sys
