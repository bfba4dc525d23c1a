// TeX-like math without a typesetting engine: to HTML with a few classed
// spans for the exported page, and to one line of Unicode text for the
// terminal preview.
#pragma once

#include <string>
#include <string_view>

namespace kiv::markdown {

// Appends the math as HTML (already escaped).
void renderMath(std::string& out, std::string_view tex);

// The math as a single line of plain Unicode text.
std::string MathToText(std::string_view tex);

}  // namespace kiv::markdown
