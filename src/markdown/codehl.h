// Colouring of fenced code for the HTML export: the code as escaped HTML
// with recognised tokens wrapped in <span class="tok-…"> elements.
#pragma once

#include <string>
#include <string_view>

namespace kiv::markdown {

// Appends the highlighted code; a language without a definition ("text",
// "none") gives the escaped code.
void HighlightCode(std::string& out, std::string_view code, std::string_view lang);
std::string HighlightCode(std::string_view code, std::string_view lang);

// The language a fence name is another name for ("sh" for "shell"), in any
// case; empty when the name is no alias.
std::string_view LanguageOfAlias(std::string_view name);

}  // namespace kiv::markdown
