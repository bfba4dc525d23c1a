// Colour themes and their registry.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/editorhl.h"
#include "term/color.h"

namespace kiv::ui {

inline constexpr int kTokenKinds = 30;

struct Theme {
  std::string Name;
  bool Dark = true;

  term::Style Bg, Text, Gutter, GutterActive, CursorLine, Selection;
  term::Style StatusBar, StatusKey, StatusAlert, StatusOK;
  term::Style MenuBar, MenuHot, MenuOpen, MenuItem, MenuSel, MenuDim;
  term::Style TabActive, TabInactive, TabModified;
  term::Style Dialog, DialogTitle, DialogBorder, Field, FieldFocus, Button, ButtonFocus;
  term::Style Match, MatchCurrent;
  term::Style Scrollbar, ScrollThumb, Divider;
  // One style per highlight token kind, indexed by kind.
  std::array<term::Style, kTokenKinds> Syntax{};

  // The style of a token kind; Text for a kind the theme does not know.
  const term::Style& SyntaxStyle(int kind) const {
    return kind >= 0 && kind < kTokenKinds ? Syntax[static_cast<size_t>(kind)] : Text;
  }
};

// Registered theme names, in registry order.
const std::vector<std::string>& ThemeNames();
// Registered names in name order: the order themes are listed and cycled in.
const std::vector<std::string>& SortedThemeNames();
// The one-line description of a registered theme; "" for others.
std::string ThemeDescription(std::string_view name);
bool IsTheme(std::string_view name);
// The theme of that name; "midnight" for a name not registered.
const Theme& ThemeByName(std::string_view name);
// The theme after name in name order, wrapping to the first.
const Theme& NextTheme(std::string_view name);

}  // namespace kiv::ui
