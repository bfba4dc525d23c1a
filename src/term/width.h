// Display widths of code points.
#pragma once

#include <string>
#include <string_view>

namespace kiv::term {

// Cells a code point takes on screen: 0, 1 or 2. Controls (C0, DEL and C1)
// and combining or format marks are 0; East Asian wide characters and emoji
// shown as pictures are 2.
int RuneWidth(char32_t r);

// Display width of UTF-8 text (sum of RuneWidth; invalid bytes count as
// U+FFFD).
int StringWidth(std::string_view text);

// text cut to at most width cells, ending in tail when it had to be cut. The
// result can be wider than width when tail alone is.
std::string Truncate(std::string_view text, int width, std::string_view tail);

}  // namespace kiv::term
