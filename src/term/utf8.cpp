/*
 * Decodes UTF-8 one code point at a time and encodes code points back, turning every ill-formed
 * sequence into U+FFFD. The decoder checks the lead byte, then the second byte's range, then each
 * continuation byte, before it assembles the value.
 */
#include "term/utf8.h"

#include <utf8proc.h>

namespace kiv::term {

char32_t DecodeRune(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t lead = b(i);
  int n = SequenceLength(lead);
  if (n == 1) {
    i++;
    return lead;
  }
  // A truncated tail also lands here: for "\xE2\x82" at i=0, n is 3 and 0+3 > 2, so the result is
  // U+FFFD and i becomes 1.
  if (n == 0 || i + static_cast<size_t>(n) > s.size()) {
    i++;
    return kReplacement;
  }
  // The second byte's range depends on the lead, which rules out overlong
  // forms, surrogates and code points past U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  if (lead == 0xE0) lo = 0xA0;
  if (lead == 0xED) hi = 0x9F;
  if (lead == 0xF0) lo = 0x90;
  if (lead == 0xF4) hi = 0x8F;
  // E0 80 80 (an overlong form) fails because 0x80 < 0xA0, and ED A0 80 (a surrogate) fails
  // because 0xA0 > 0x9F.
  if (b(i + 1) < lo || b(i + 1) > hi) {
    i++;
    return kReplacement;
  }
  // 0x7F >> n keeps the lead's payload bits. For C3 A9, n is 2 and the mask is 0x1F, giving 0x03;
  // then (0x03 << 6) | 0x29 = U+00E9.
  char32_t r = lead & (0x7F >> n);
  for (int k = 1; k < n; k++) {
    uint8_t c = b(i + static_cast<size_t>(k));
    // On a bad continuation byte, i moves by one only, so decoding starts again at the byte after
    // the lead.
    if ((c & 0xC0) != 0x80) {
      i++;
      return kReplacement;
    }
    r = (r << 6) | (c & 0x3F);
  }
  i += static_cast<size_t>(n);
  return r;
}

void AppendRune(std::string& out, char32_t r) {
  if (!ValidRune(r)) r = kReplacement;
  if (r < 0x80) {
    out += static_cast<char>(r);
    return;
  }
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(r), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

}  // namespace kiv::term
