// Colour themes and their registry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiv::ui {

// Registered theme names, in registry order.
const std::vector<std::string>& ThemeNames();
// The one-line description of a registered theme; "" for others.
std::string ThemeDescription(std::string_view name);
bool IsTheme(std::string_view name);

}  // namespace kiv::ui
