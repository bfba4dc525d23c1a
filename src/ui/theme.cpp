#include "ui/theme.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kiv::ui {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kThemes{{
    {"midnight", "dark · low contrast chrome"},
    {"paper", "light · warm paper tones"},
    {"gruvbox", "dark · retro warm"},
    {"ocean", "dark · cool blues"},
    {"mono", "dark · greyscale, weight only"},
    {"terminal", "your terminal's own 16 colours"},
}};

}  // namespace

const std::vector<std::string>& ThemeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (auto& [n, d] : kThemes) v.emplace_back(n);
    return v;
  }();
  return names;
}

std::string ThemeDescription(std::string_view name) {
  for (auto& [n, d] : kThemes) {
    if (n == name) return std::string(d);
  }
  return "";
}

bool IsTheme(std::string_view name) {
  return std::any_of(kThemes.begin(), kThemes.end(), [&](auto& t) { return t.first == name; });
}

}  // namespace kiv::ui
