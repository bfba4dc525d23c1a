// Actions and the key binding table.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kiv::ui {

struct Binding {
  std::vector<std::string> Keys;  // in order of preference; the first is shown
  int Action = 0;
  std::string Label;
  std::string Category;
};

// Every bound action, in the order the help and key reference list them.
std::span<const Binding> Bindings();

// "ctrl+shift+pgdn" as people read it: "Ctrl+Shift+PgDn".
std::string DisplayKey(std::string_view key);

}  // namespace kiv::ui
