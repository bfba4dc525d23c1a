/*
 * Checks and repairs UTF-8. Utf8SeqLen judges one sequence strictly, and FirstInvalid scans for
 * the first bad byte. ToValidUtf8, AsText and CleanText each use them to copy the valid part in
 * one piece before treating what follows.
 */
#include "buffer/text.h"

#include "buffer/line.h"
#include "sys/runes.h"

#include <cstdint>
#include <cstring>

namespace kiv::buffer {

// Needs i < s.size(). The second-byte limits exclude overlong forms after E0 and F0, surrogates
// after ED and values past U+10FFFF after F4. C0, C1 and F5 upward never start a sequence, and one
// cut off by the end of s gives 0.
size_t Utf8SeqLen(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char b = at(0);
  if (b < 0x80) return 1;
  size_t left = s.size() - i;
  auto cont = [&](size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return k < left && at(k) >= lo && at(k) <= hi;
  };
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = b == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

size_t FirstInvalid(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // Eight ASCII bytes at a time.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      // The mask tests the high bit of all eight bytes at once; memcpy avoids an unaligned read.
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    size_t len = Utf8SeqLen(s, i);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

std::string ToValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  size_t i = 0;
  while (i < s.size()) {
    size_t bad = i + FirstInvalid(s.substr(i));
    out.append(s.data() + i, bad - i);
    if (bad >= s.size()) break;
    out += "\xEF\xBF\xBD";
    // Skipping every byte that starts no valid sequence makes a whole run one replacement:
    // "a\xFF\xFEb" becomes "a", one U+FFFD and "b".
    i = bad;
    while (i < s.size() && Utf8SeqLen(s, i) == 0) ++i;
  }
  return out;
}

std::string AsText(std::string_view s) {
  size_t bad = FirstInvalid(s);
  std::string out(s.substr(0, bad));
  for (size_t i = bad; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out += s[i++];
    } else {
      AppendRune(out, sys::TextRune(DecodeRune(s, i)));
    }
  }
  return out;
}

std::string_view CleanText(std::string_view text, std::string& scratch) {
  const bool valid = FirstInvalid(text) == text.size();
  if (valid && text.find('\r') == std::string_view::npos) return text;
  scratch.clear();
  scratch.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r') {
      scratch += '\n';
      // "\r\n" is consumed as one break; a lone "\r" also gives "\n".
      i += i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else if (b < 0x80 || valid) {
      scratch += text[i++];
    } else if (size_t len = Utf8SeqLen(text, i)) {
      scratch.append(text.substr(i, len));
      i += len;
    } else {
      // A byte that is not UTF-8, or the form a kept one travels in.
      AppendRune(scratch, DecodeRune(text, i));
    }
  }
  return scratch;
}

}  // namespace kiv::buffer
