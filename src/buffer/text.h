// UTF-8 clean-up shared by editing and loading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::buffer {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF
// included).
size_t Utf8SeqLen(std::string_view s, size_t i);

// Offset of the first byte that is not part of valid UTF-8, or s.size().
size_t FirstInvalid(std::string_view s);

// s with every maximal run of invalid bytes replaced by one U+FFFD.
std::string ToValidUtf8(std::string_view s);

// Text from the buffer (Buffer::Text, TextRange, LineText) as valid UTF-8
// for readers outside it (the clipboard, a field): a kept byte becomes one
// U+FFFD.
std::string AsText(std::string_view s);

// Text as the buffer takes it: UTF-8 whose only line break is "\n" ("\r\n"
// and then a lone "\r" become "\n"), and whose bytes that are not UTF-8 are
// each in the form LineView::AppendUtf8 gives a kept byte, so that counting
// code points agrees with the lines made from it. Returns text itself when
// it is already clean, else a view of scratch.
std::string_view CleanText(std::string_view text, std::string& scratch);

}  // namespace kiv::buffer
