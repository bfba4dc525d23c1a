// Character classes of code points that every layer agrees on.
#pragma once

namespace kiv::sys {

// A blank: space or tab, the only white space inside a line that Markdown
// and the editor treat as indentation and separators.
constexpr bool IsBlank(char32_t r) { return r == ' ' || r == '\t'; }

}  // namespace kiv::sys
