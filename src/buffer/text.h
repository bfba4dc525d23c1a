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

// Text as the buffer stores it: valid UTF-8 whose only line break is "\n"
// ("\r\n" and then a lone "\r" become "\n"). Returns text itself when it is
// already clean, else a view of scratch.
std::string_view CleanText(std::string_view text, std::string& scratch);

}  // namespace kiv::buffer
