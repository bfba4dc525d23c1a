// Display widths of code points.
#pragma once

#include <string>
#include <string_view>

namespace kiv::term {

// Cells a code point takes on screen: 0, 1 or 2.
int RuneWidth(char32_t r);

// Display width of UTF-8 text (sum of RuneWidth).
int StringWidth(std::string_view text);

// text cut to at most width cells, ending in tail when it had to be cut.
std::string Truncate(std::string_view text, int width, std::string_view tail);

}  // namespace kiv::term
