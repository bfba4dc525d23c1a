// Going to a line by number: the prompt and the step it shares with
// "/goto".
#pragma once

#include <string_view>

namespace kiv::ui {

class Context;

void promptGotoLine(Context& ctx);
// Moves to the line text names (clamped to the document), or alerts when
// text is no whole number.
void goToLine(Context& ctx, std::string_view text);
// Moves to line n (1-based), clamped to the document, and shows it.
void moveToLine(Context& ctx, int64_t n);

}  // namespace kiv::ui
