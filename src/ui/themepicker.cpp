#include "ui/app.h"

namespace kiv::ui {

void App::showThemePicker() {
  auto d = std::make_unique<Dialog>();
  d->kind = dlgList;
  d->title = "Theme";
  d->prompt = "Arrows preview · Enter keeps it · Esc restores";
  for (const std::string& n : SortedThemeNames()) d->items.push_back({n, ThemeDescription(n), n, 0});
  d->refilter();
  d->focusList = true;
  for (int i = 0; i < static_cast<int>(d->filtered.size()); i++) {
    if (d->items[static_cast<size_t>(d->filtered[static_cast<size_t>(i)])].Value == theme->Name) d->sel = i;
  }
  d->onSelect = [](App& a, const dlgItem& it) { a.setTheme(ThemeByName(it.Value)); };
  d->onPick = [](App& a, const dlgItem& it) {
    a.setTheme(ThemeByName(it.Value));
    a.notifyf(msgOK, "Theme: {}", a.theme->Name);
  };
  d->onCancel = [before = theme->Name](App& a) { a.setTheme(ThemeByName(before)); };
  dialog = std::move(d);
}

}  // namespace kiv::ui
