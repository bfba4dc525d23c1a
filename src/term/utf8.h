// UTF-8 helpers shared by the decoder, the screen and the width functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::term {

inline constexpr char32_t kReplacement = 0xFFFD;

// True for a Unicode scalar value (not a surrogate, not past U+10FFFF).
inline bool ValidRune(char32_t r) { return r <= 0x10FFFF && (r < 0xD800 || r > 0xDFFF); }

// Decodes the code point at s[i] and moves i past it. A byte that does not
// start a well-formed sequence (overlong, surrogate, truncated, stray) gives
// U+FFFD and moves i by one.
char32_t DecodeRune(std::string_view s, size_t& i);

// Appends r as UTF-8; an invalid code point is written as U+FFFD.
void AppendRune(std::string& out, char32_t r);

// Length of the sequence a lead byte starts (2-4), 1 for ASCII, 0 for a byte
// that cannot start one.
inline int SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace kiv::term
