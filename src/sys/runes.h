// Character classes of code points that every layer agrees on.
#pragma once

namespace kiv::sys {

// A blank: space or tab, the only white space inside a line that Markdown
// and the editor treat as indentation and separators.
constexpr bool IsBlank(char32_t r) { return r == ' ' || r == '\t'; }

// A byte of a file that is not part of valid UTF-8 is kept in the line as a
// value of its own, one per byte, so that a save writes it back as it was.
// The values are the low surrogates U+DC80 to U+DCFF, which no valid UTF-8
// decodes to and which no key or paste produces.
constexpr char32_t RawByte(unsigned char b) { return 0xDC00 + b; }
constexpr bool IsRawByte(char32_t r) { return r >= 0xDC80 && r <= 0xDCFF; }
constexpr unsigned char RawByteValue(char32_t r) { return static_cast<unsigned char>(r - 0xDC00); }
// r as text readers take it: a kept byte reads as U+FFFD.
constexpr char32_t TextRune(char32_t r) { return IsRawByte(r) ? 0xFFFD : r; }

}  // namespace kiv::sys
