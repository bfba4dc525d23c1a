// Key strings: the text form of a key event ("ctrl+s") that the action
// table binds, and the form people read ("Ctrl+S").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "term/event.h"

namespace kiv::ui {

// The key string of an event ("ctrl+s", "alt+#", "shift+f3"); nothing for
// typing and for events that are not keys.
std::optional<std::string> keyID(const term::Event& e);

// "ctrl+shift+pgdn" as people read it: "Ctrl+Shift+PgDn".
std::string DisplayKey(std::string_view key);

}  // namespace kiv::ui
