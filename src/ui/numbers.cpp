/*
 * Reads a typed whole number into an int64_t, checking the characters itself and leaving
 * std::from_chars only the unsigned digits.
 */
#include "ui/numbers.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace kiv::ui {

std::optional<int64_t> parseWhole(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // With digits alone, from_chars fails only on overflow; reading unsigned also catches
  // 9223372036854775808, which fits uint64_t but not int64_t, and clamps it.
  if (ec == std::errc::result_out_of_range || v > kMax) {
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

}  // namespace kiv::ui
