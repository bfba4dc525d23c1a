#pragma once

namespace kiv::ui {

class Context;

// The theme list: moving through it shows each theme at once, Enter keeps
// one, Esc goes back to the theme before.
void showThemePicker(Context& ctx);

}  // namespace kiv::ui
