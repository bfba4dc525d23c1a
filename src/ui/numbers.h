// Whole numbers as users type them into commands and prompts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kiv::ui {

// An optional sign and decimal digits, nothing else (blanks around are the
// caller's to trim). A value beyond the 64-bit range saturates, so a line
// number too long to hold still means "the last line"; nothing when the text
// is not a whole number.
std::optional<int64_t> parseWhole(std::string_view text);

}  // namespace kiv::ui
