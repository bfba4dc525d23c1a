// The menu bar: seven drop-down menus on the top row. The closed bar is
// drawn and clicked through the workspace; an open menu is a layer of its
// own that takes every key, and every press, until it closes.
#pragma once

#include <string>
#include <vector>

#include "term/event.h"
#include "term/screen.h"
#include "ui/actions.h"
#include "ui/layer.h"

namespace kiv::ui {

struct MenuItem {
  std::string Label;  // "": a separator
  ui::Action Action = ActNone;
  // When set, the item shows a tick while it holds.
  bool (*Check)(const Context& ctx) = nullptr;
  // When set and false, the item is greyed and cannot be chosen.
  bool (*Enabled)(const Context& ctx) = nullptr;
};

struct Menu {
  std::string Title;
  char32_t Hotkey = 0;  // lower case
  std::vector<MenuItem> Items;
};

// The seven menus, in order.
const std::vector<Menu>& Menus();

// Whether the item can be chosen now: its action has a handler and its
// predicate, if any, holds.
bool itemEnabled(const Context& ctx, const MenuItem& item);

// Where the menus' titles sit on the bar row: column and width of each.
struct TitleSpot {
  int X = 0, W = 0;
};
std::vector<TitleSpot> menuTitles();
// The drop-down of menu m on a screen of W by H cells, below the bar row.
term::Rect dropRect(int m, int W, int H);

class MenuBar : public Layer {
 public:
  explicit MenuBar(int menu) { open(menu); }

  int active = 0;  // the open menu
  int sel = 0;     // its selected item

  // Opens menu m with its first item that is not a separator selected.
  void open(int m);
  // Runs the selected item: closes the menu, then runs its action; a
  // separator or a greyed item leaves the menu open and does nothing.
  void activate(Context& ctx);

  bool Key(Context& ctx, const term::Event& e) override;
  bool Mouse(Context& ctx, const term::Event& e) override;
  bool WantsHover() const override { return true; }
  bool Paste(Context&, std::string_view) override { return true; }
  void Draw(const Context& ctx, term::Screen& scr) const override;
  std::optional<CursorSpot> Cursor(const Context&) const override { return CursorSpot{}; }

 private:
  // The next selectable item from sel in direction dir, round the ends.
  int step(int from, int dir) const;
};

// Shows the bar when it is hidden and opens the first menu.
void openMenuBar(Context& ctx);
// Alt and a menu's hotkey while the bar is shown opens that menu; true
// when one opened.
bool menuHotkey(Context& ctx, const term::Event& e);
// A press on the bar row while no menu is open; true when it took it.
bool menuRowMouse(Context& ctx, const term::Event& e);

}  // namespace kiv::ui
