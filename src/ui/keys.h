// Key strings of events and the bindings the application routes through.
// The numbers are the action numbers of the full binding table, so the
// dispatcher keeps working when that table takes over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "term/event.h"

namespace kiv::ui::act {

inline constexpr int None = 0, New = 1, Open = 2, Save = 3, SaveAs = 4, Reload = 5, Close = 6, Quit = 7;
inline constexpr int Undo = 10, Redo = 11, SelectAll = 15, Indent = 21, Outdent = 22;
inline constexpr int NextTab = 66, PrevTab = 67, CenterLine = 68;
inline constexpr int ToggleWrap = 70, ToggleNumbers = 71, ToggleWhitespace = 72, ToggleMenu = 73, Zen = 74;
inline constexpr int CycleTheme = 76, Redraw = 78, Help = 84, Escape = 89;

}  // namespace kiv::ui::act

namespace kiv::ui {

// The binding string of a key event ("ctrl+s", "shift+f3"); nothing for
// typing and for events that are not keys.
std::optional<std::string> keyString(const term::Event& e);
// The action bound to a key string, act::None when unbound.
int boundAction(std::string_view key);
// The display form of the action's first key ("Ctrl+Q"); "" when unbound.
std::string actionKey(int action);

}  // namespace kiv::ui
