// The menu bar on a headless terminal: opening, moving, choosing, ticks,
// greyed items, placement and the mouse.
#include <gtest/gtest.h>

#include "ui/fixture.h"
#include "ui/menu.h"
#include "ui/theme.h"

namespace kiv::ui::testing {
namespace {

MenuBar* openMenu(App& a) { return dynamic_cast<MenuBar*>(a.Top()); }

const std::string& selectedLabel(App& a) {
  MenuBar* m = openMenu(a);
  static const std::string none = "<closed>";
  if (!m) return none;
  return Menus()[static_cast<size_t>(m->active)].Items[static_cast<size_t>(m->sel)].Label;
}

term::Event motion(int x, int y) {
  term::Event e = mouse(term::ButtonNone, x, y);
  e.Action = term::MouseMotion;
  return e;
}

// Keys from a fresh document, and where the menu is afterwards.
TEST(MenuBar, KeyNavigation) {
  struct step {
    const char* what;
    std::vector<term::Event> keys;
    const char* menu;  // nullptr: closed
    const char* item;
  };
  const step cases[] = {
      {"F10 opens the first menu", {key(term::KeyF10)}, "File", "New"},
      {"Down skips separators", {key(term::KeyF10), key(term::KeyDown), key(term::KeyDown)}, "File", "Save"},
      {"Right wraps round the end", {rune(U'h', term::ModAlt), key(term::KeyRight)}, "File", "New"},
      {"Left wraps round the start", {key(term::KeyF10), key(term::KeyLeft)}, "Help", "Help"},
      {"Up from the first wraps to the last", {rune(U'e', term::ModAlt), key(term::KeyUp)}, "Edit", "Outdent"},
      {"Down from the last wraps to the first",
       {rune(U'e', term::ModAlt), key(term::KeyEnd), key(term::KeyDown)}, "Edit", "Undo"},
      {"Home after End", {rune(U'e', term::ModAlt), key(term::KeyEnd), key(term::KeyHome)}, "Edit", "Undo"},
      {"Alt and a letter switches menus", {key(term::KeyF10), rune(U'V', term::ModAlt)}, "View", "Preview pane"},
      {"a letter no label starts with", {rune(U'v', term::ModAlt), rune(U'q')}, "View", "Preview pane"},
      {"Undo is greyed on a fresh document", {rune(U'e', term::ModAlt), key(term::KeyEnter)}, "Edit", "Undo"},
      {"Redo is greyed with nothing undone", {rune(U'e', term::ModAlt), rune(U'r')}, "Edit", "Redo"},
      {"Esc closes", {key(term::KeyF10), key(term::KeyEsc)}, nullptr, nullptr},
      {"a letter chooses the item", {rune(U'v', term::ModAlt), rune(U'z')}, nullptr, nullptr},
  };
  for (const step& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = headlessApp(80, 24);
    for (const term::Event& e : c.keys) a->handle(e);
    MenuBar* m = openMenu(*a);
    if (!c.menu) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Menus()[static_cast<size_t>(m->active)].Title, c.menu);
    EXPECT_EQ(selectedLabel(*a), c.item);
  }
}

TEST(MenuBar, ChoosingRunsTheActionAfterClosing) {
  auto a = headlessApp(80, 24);
  a->handle(rune(U'v', term::ModAlt));
  a->handle(rune(U'z'));
  EXPECT_EQ(openMenu(*a), nullptr);
  EXPECT_TRUE(a->Shown().Zen);
  // F10 shows the bar again, even in zen mode.
  a->handle(key(term::KeyF10));
  EXPECT_TRUE(a->Shown().Menu);
  EXPECT_EQ(row(*a, 0).find(" File "), 1u) << frame(*a);

  // Undo turns on once there is something to undo.
  auto b = headlessApp(80, 24);
  typeString(*b, "ab");
  b->handle(rune(U'e', term::ModAlt));
  b->handle(key(term::KeyEnter));
  EXPECT_EQ(openMenu(*b), nullptr);
  EXPECT_EQ(b->Docs().buf().Text(), "\n");
}

TEST(MenuBar, TicksGreyedItemsAndKeys) {
  auto a = headlessApp(80, 24);
  a->handle(rune(U'v', term::ModAlt));
  const Theme& th = a->CurrentTheme();
  auto [x, y] = find(*a, "Word wrap");
  ASSERT_GE(x, 0) << frame(*a);
  EXPECT_EQ(a->Screen().At(x - 2, y).Rune, a->Docs().Opts().Wrap ? U'✓' : U' ');
  a->handle(key(term::KeyEsc));
  a->Docs().Opts().Wrap = !a->Docs().Opts().Wrap;
  a->handle(rune(U'v', term::ModAlt));
  a->draw();
  EXPECT_EQ(a->Screen().At(x - 2, y).Rune, a->Docs().Opts().Wrap ? U'✓' : U' ');
  // The selected item's row, and its key, in the selection's style.
  EXPECT_NE(row(*a, 2).find("F4"), std::string::npos) << frame(*a);
  EXPECT_EQ(a->Screen().At(x, 2).Style, th.MenuSel);
  EXPECT_EQ(a->Screen().At(x, y).Style, th.MenuItem);
  a->handle(key(term::KeyEsc));
  a->handle(rune(U'e', term::ModAlt));
  auto [ux, uy] = find(*a, "Undo");
  EXPECT_EQ(a->Screen().At(ux, uy).Style, th.MenuSel);  // selected, though greyed
  auto [rx, ry] = find(*a, "Redo");
  EXPECT_EQ(a->Screen().At(rx, ry).Style, th.MenuDim);
}

TEST(MenuBar, DropDownStaysOnNarrowScreens) {
  auto a = headlessApp(40, 24);
  const term::Rect r = dropRect(5, 40, 24);
  EXPECT_EQ(r.X + r.W, 39);  // ends one column before the edge
  a->handle(rune(U'v', term::ModAlt));
  a->draw();
  EXPECT_EQ(a->Screen().At(38, 1).Rune, U'╮') << frame(*a);
  EXPECT_EQ(a->Screen().At(r.X, 1).Rune, U'╭');
  // A short screen: the menu is cut to the rows left, never past them.
  const term::Rect s = dropRect(1, 80, 8);
  EXPECT_EQ(s.Y + s.H, 8);
  auto b = headlessApp(80, 8);
  b->handle(rune(U'e', term::ModAlt));
  EXPECT_NE(frame(*b).find("Cut"), std::string::npos) << frame(*b);
  // The hint on the right only when the titles leave room for it.
  EXPECT_NE(row(*b, 0).find("F10 menu  ·  Ctrl+P commands"), std::string::npos) << row(*b, 0);
  EXPECT_EQ(row(*a, 0).find("menu"), std::string::npos) << row(*a, 0);
  // Screens too small for any of it: drawn and clicked without harm.
  for (auto [w, h] : {std::pair{10, 3}, std::pair{1, 1}, std::pair{30, 2}}) {
    auto c = headlessApp(w, h);
    c->handle(key(term::KeyF10));
    c->draw();
    for (int y = 0; y < h; y++) c->handle(motion(0, y));
    c->handle(key(term::KeyDown));
    c->draw();
    EXPECT_NE(openMenu(*c), nullptr);
  }
}

TEST(MenuBar, Mouse) {
  auto a = headlessApp(80, 24);
  typeString(*a, "hello");
  // A click on a title with no menu open opens it; on the open title closes it.
  click(*a, "Edit");
  ASSERT_NE(openMenu(*a), nullptr);
  EXPECT_EQ(openMenu(*a)->active, 1);
  click(*a, "Format");
  EXPECT_EQ(openMenu(*a)->active, 2);
  click(*a, "Format");
  EXPECT_EQ(openMenu(*a), nullptr);
  // Elsewhere on the bar row: nothing opens, the editor does not move.
  a->handle(mouse(term::ButtonLeft, 70, 0));
  EXPECT_EQ(openMenu(*a), nullptr);
  EXPECT_EQ(a->Docs().view().Cursor.Col, 5);

  // Moving over another title switches menus; over an item selects it.
  click(*a, "File");
  a->draw();
  a->handle(motion(35, 0));
  EXPECT_EQ(openMenu(*a)->active, 5);
  auto [x, y] = find(*a, "Line numbers");
  a->handle(motion(x, y));
  EXPECT_EQ(selectedLabel(*a), "Line numbers");
  // A separator cannot be selected.
  a->handle(motion(x, y + 3));
  EXPECT_EQ(selectedLabel(*a), "Line numbers");

  // A press outside closes the menu and leaves the editor alone.
  a->handle(mouse(term::ButtonLeft, 70, 10));
  EXPECT_EQ(openMenu(*a), nullptr);
  EXPECT_EQ(a->Docs().view().Cursor.Col, 5);

  // A click on an item runs it.
  const bool numbers = a->Docs().Opts().LineNumbers;
  click(*a, "View");
  click(*a, "Line numbers");
  EXPECT_EQ(openMenu(*a), nullptr);
  EXPECT_NE(a->Docs().Opts().LineNumbers, numbers);
}

// The terminal reports a pointer moving with no button held only while an
// open menu, which follows it, is on top.
TEST(MenuBar, HoverReportedOnlyWhileOpen) {
  auto a = headlessApp(80, 24);
  frame(*a);
  EXPECT_FALSE(a->Tty().MouseHover());
  a->handle(key(term::KeyF10));
  frame(*a);
  EXPECT_TRUE(a->Tty().MouseHover());
  a->handle(key(term::KeyEsc));
  frame(*a);
  EXPECT_FALSE(a->Tty().MouseHover());
}

TEST(MenuBar, ClickBeforeTheDropDownWasDrawnIsIgnored) {
  auto a = headlessApp(80, 24);
  const bool numbers = a->Docs().Opts().LineNumbers;
  a->handle(rune(U'v', term::ModAlt));
  a->handle(mouse(term::ButtonLeft, 40, 4));  // where "Line numbers" will be
  EXPECT_NE(openMenu(*a), nullptr);
  EXPECT_EQ(a->Docs().Opts().LineNumbers, numbers);
}

TEST(MenuBar, HotkeysOnlyWhileTheBarIsShown) {
  Config cfg;
  cfg.NoMenu = true;
  auto a = headlessApp(80, 24, cfg);
  typeString(*a, "word");
  a->handle(key(term::KeyLeft));
  a->handle(rune(U'i', term::ModAlt));  // the binding: italic
  EXPECT_EQ(openMenu(*a), nullptr);
  EXPECT_EQ(a->Docs().buf().Text(), "*word*\n");
  a->handle(key(term::KeyF9));
  a->handle(rune(U'i', term::ModAlt));
  ASSERT_NE(openMenu(*a), nullptr);
  EXPECT_EQ(selectedLabel(*a), "Link…");
}

// A menu the table names for an action is the one that lists it.
TEST(MenuBar, MenusAgreeWithTheActionTable) {
  for (const Menu& m : Menus()) {
    for (const MenuItem& it : m.Items) {
      if (it.Label.empty()) continue;
      const ActionRow* r = FindAction(it.Action);
      ASSERT_NE(r, nullptr) << it.Label;
      if (!r->Menu.empty()) {
        EXPECT_EQ(r->Menu, m.Title) << it.Label;
      }
    }
  }
  for (const ActionRow& r : Actions()) {
    if (r.Menu.empty()) continue;
    bool listed = false;
    for (const Menu& m : Menus()) {
      for (const MenuItem& it : m.Items) listed = listed || (m.Title == r.Menu && it.Action == r.Action);
    }
    EXPECT_TRUE(listed) << r.Label;
  }
}

}  // namespace
}  // namespace kiv::ui::testing
