// The plain editing keys on a view, in their simplest correct form: each is
// one undo step, replaces the selection and leaves the cursor after it.
#pragma once

#include <string_view>

#include "editor/view.h"

namespace kiv::ui {

void typeText(editor::View& v, std::string_view text);
void typeNewline(editor::View& v);
void typeBackspace(editor::View& v);
void typeDelete(editor::View& v);
// Undo or redo; false when there was nothing to do.
bool undoStep(editor::View& v, bool redo);

}  // namespace kiv::ui
