/*
 * Opens the theme list in name order, each row with its description. Moving the selection applies
 * a theme at once, picking keeps it and confirms it, and cancel puts back the theme in use when
 * the list opened.
 */
#include "ui/themepicker.h"

#include <memory>

#include "ui/context.h"
#include "ui/dialog.h"

namespace kiv::ui {

void showThemePicker(Context& ctx) {
  auto d = std::make_unique<ListDialog>();
  d->title = "Theme";
  d->prompt = "Arrows preview · Enter keeps it · Esc restores";
  for (const std::string& n : SortedThemeNames()) d->list.items.push_back({n, ThemeDescription(n), n, 0});
  d->refilter();
  d->focusList = true;
  // Starts the selection on the row of the current theme's name.
  for (int i = 0; i < static_cast<int>(d->list.filtered.size()); i++) {
    if (d->list.items[static_cast<size_t>(d->list.filtered[static_cast<size_t>(i)])].Value == ctx.CurrentTheme().Name) {
      d->list.sel = i;
    }
  }
  d->onSelect = [](Context& c, const ListItem& it) { c.SetTheme(ThemeByName(it.Value)); };
  d->onPick = [](Context& c, const ListItem& it) {
    c.SetTheme(ThemeByName(it.Value));
    c.Notifyf(msgOK, "Theme: {}", c.CurrentTheme().Name);
  };
  // The name is captured when the list opens, so previews made while browsing do not change what
  // Esc restores.
  d->onCancel = [before = ctx.CurrentTheme().Name](Context& c) { c.SetTheme(ThemeByName(before)); };
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui
