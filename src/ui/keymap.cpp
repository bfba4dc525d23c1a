#include "ui/keymap.h"

namespace kiv::ui {

// The binding table arrives with the actions; until then nothing is bound.
std::span<const Binding> Bindings() { return {}; }

std::string DisplayKey(std::string_view key) { return std::string(key); }

}  // namespace kiv::ui
