/*
 * Builds the fixed table of drop-down menus and lays out, draws and drives them. Title columns and
 * drop-down boxes are worked out again from the table on each call, so drawing and hit-testing
 * agree with no stored geometry. A MenuBar layer holds only the open menu and its selected item;
 * keys and the mouse move these, and activate pops the layer before it runs the chosen action. The
 * entry points at the end open, reuse or switch that one layer.
 */
#include "ui/menu.h"

#include <utf8proc.h>

#include <algorithm>

#include <fmt/format.h>

#include "term/width.h"
#include "ui/commandbar.h"
#include "ui/context.h"
#include "ui/documents.h"
#include "ui/workspace.h"

namespace kiv::ui {

using term::Event;

namespace {

// Folds a code point to lower case so that hotkeys and first letters match whatever case arrives;
// the stored hotkeys are already lower case.
char32_t lower(char32_t r) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r))); }

const editor::Options& opts(const Context& ctx) { return ctx.Docs().Opts(); }

// An empty label, which every consumer treats as a separator that can never be selected.
MenuItem sep() { return {}; }

}  // namespace

const std::vector<Menu>& Menus() {
  // Built on the first call and then shared; the order here is the order on the bar, and the index
  // is what active, titleAt and the hotkey loops pass around. Check and Enabled are plain function
  // pointers, so their lambdas capture nothing.
  static const std::vector<Menu> menus = {
      {"File",
       U'f',
       {{"New", ActNew},
        {"Open…", ActOpen},
        sep(),
        {"Save", ActSave},
        {"Save As…", ActSaveAs},
        {"Reload from disk", ActReload},
        sep(),
        {"Preview in browser", ActBrowse},
        {"Export to HTML…", ActExport},
        sep(),
        {"Close document", ActClose},
        {"Quit", ActQuit}}},
      {"Edit",
       U'e',
       {{"Undo", ActUndo, nullptr, [](const Context& c) { return c.Docs().buf().CanUndo(); }},
        {"Redo", ActRedo, nullptr, [](const Context& c) { return c.Docs().buf().CanRedo(); }},
        sep(),
        {"Cut", ActCut},
        {"Copy", ActCopy},
        {"Paste", ActPaste},
        sep(),
        {"Select all", ActSelectAll},
        {"Select line", ActSelectLine},
        sep(),
        {"Duplicate line", ActDuplicateLine},
        {"Delete line", ActDeleteLine},
        {"Move line up", ActMoveLineUp},
        {"Move line down", ActMoveLineDown},
        sep(),
        {"Indent", ActIndent},
        {"Outdent", ActOutdent}}},
      {"Format",
       U'o',
       {{"Bold", ActBold},
        {"Italic", ActItalic},
        {"Strikethrough", ActStrikethrough},
        {"Highlight", ActHighlight},
        {"Inline code", ActCodeSpan},
        {"Inline math", ActMath},
        {"Comment", ActComment},
        sep(),
        {"Heading 1", ActHeading1},
        {"Heading 2", ActHeading2},
        {"Heading 3", ActHeading3},
        {"Cycle heading level", ActCycleHeading},
        {"Remove heading", ActRemoveHeading},
        sep(),
        {"Bullet list", ActBulletList},
        {"Numbered list", ActNumberedList},
        {"Task list", ActTaskList},
        {"Toggle checkbox", ActToggleTask},
        {"Block quote", ActQuote}}},
      {"Insert",
       U'i',
       {{"Link…", ActLink},
        {"Wikilink…", ActWikiLink},
        {"Image…", ActImage},
        sep(),
        {"Code block…", ActCodeBlock},
        {"Table…", ActTable},
        {"Callout…", ActCallout},
        {"Footnote", ActFootnote},
        {"Horizontal rule", ActRule},
        {"Hard line break", ActHardBreak},
        sep(),
        {"Reformat table", ActFormatTable},
        {"Renumber lists", ActRenumber}}},
      {"Go",
       U'g',
       {{"Find…", ActFind},
        {"Find next", ActFindNext},
        {"Find previous", ActFindPrev},
        {"Replace…", ActReplace},
        sep(),
        {"Go to line…", ActGotoLine},
        {"Document outline…", ActOutline},
        {"Next heading", ActNextHeading},
        {"Previous heading", ActPrevHeading},
        sep(),
        {"Next document", ActNextTab},
        {"Previous document", ActPrevTab},
        {"Centre cursor line", ActCenterLine}}},
      {"View",
       U'v',
       {{"Preview pane", ActTogglePreview, [](const Context& c) { return c.Shown().Preview; }},
        {"Word wrap", ActToggleWrap, [](const Context& c) { return opts(c).Wrap; }},
        {"Line numbers", ActToggleNumbers, [](const Context& c) { return opts(c).LineNumbers; }},
        {"Whitespace markers", ActToggleWhitespace, [](const Context& c) { return opts(c).ShowWhitespace; }},
        {"Typewriter mode", ActTypewriter, [](const Context& c) { return opts(c).TypewriterMode; }},
        sep(),
        {"Menu bar", ActToggleMenu, [](const Context& c) { return c.Shown().Menu; }},
        {"Zen mode", ActZen, [](const Context& c) { return c.Shown().Zen; }},
        sep(),
        {"Graph view", ActGraph},
        {"Local graph", ActLocalGraph},
        {"Backlinks…", ActBacklinks},
        {"Rescan vault", ActReindex},
        sep(),
        {"Theme…", ActPickTheme},
        {"Cycle theme", ActCycleTheme},
        {"Redraw screen", ActRedraw}}},
      {"Help",
       U'h',
       {{"Help", ActHelp},
        {"Keyboard reference", ActKeys},
        {"Command bar", ActCommandBar},
        sep(),
        {"Document statistics", ActStats},
        {"About kiv", ActAbout}}},
  };
  return menus;
}

bool itemEnabled(const Context& ctx, const MenuItem& item) {
  const ActionRow* r = FindAction(item.Action);
  // An action with no row, or a row with no Run handler, greys the item whatever its predicate
  // says; otherwise an item with no Enabled is always live.
  if (!r || !r->Run) return false;
  return !item.Enabled || item.Enabled(ctx);
}

std::vector<TitleSpot> menuTitles() {
  std::vector<TitleSpot> out;
  // Column 0 stays blank and each title gets a space on either side: File is at X 1 with W 6, Edit
  // at 7, and Format at 13 with W 8.
  int x = 1;
  for (const Menu& m : Menus()) {
    const int w = term::StringWidth(m.Title) + 2;
    out.push_back({x, w});
    x += w;
  }
  return out;
}

namespace {

int titleAt(int x) {
  // Returns -1 for column 0 and for anything past the last title; callers read that as empty bar.
  const std::vector<TitleSpot> t = menuTitles();
  for (size_t i = 0; i < t.size(); i++) {
    if (x >= t[i].X && x < t[i].X + t[i].W) return static_cast<int>(i);
  }
  return -1;
}

// m must index Menus(); open keeps active in range, and callers filter out titleAt's -1 before
// passing it.
const Menu& menuAt(int m) { return Menus()[static_cast<size_t>(m)]; }

void drawBar(const Context& ctx, term::Screen& scr, const term::Rect& r, int active) {
  const Theme& th = ctx.CurrentTheme();
  scr.Fill(r, U' ', th.MenuBar);
  const std::vector<TitleSpot> spots = menuTitles();
  // end follows the right edge of the last title, so the hint is placed only where it cannot
  // overlap the titles.
  int end = r.X;
  for (size_t i = 0; i < spots.size(); i++) {
    const Menu& m = Menus()[i];
    const int x = r.X + spots[i].X;
    const bool open = static_cast<int>(i) == active;
    const term::Style& st = open ? th.MenuOpen : th.MenuBar;
    scr.Fill({x, r.Y, spots[i].W, 1}, U' ', st);
    scr.SetString(x + 1, r.Y, m.Title, st);
    end = x + spots[i].W;
    // The open title gets no hotkey accent.
    if (open) continue;
    // The hotkey letter, where the title first has it.
    int col = x + 1;
    // The titles are ASCII, so each byte is one column and col stays in step with k.
    for (size_t k = 0; k < m.Title.size(); k++) {
      const char32_t c = static_cast<unsigned char>(m.Title[k]);
      if (lower(c) == m.Hotkey) {
        scr.SetCell(col, r.Y, c, th.MenuHot);
        break;
      }
      col++;
    }
  }
  const std::string hint = fmt::format("{} menu  ·  {} commands ", ActionKey(ActMenu), ActionKey(ActCommandBar));
  const int start = r.X + r.W - term::StringWidth(hint);
  // The hint is right-aligned with its trailing space, and dropped unless more than two columns
  // are free: on an 80-column row a 30-column hint starts at 50, five past the titles' end at 45.
  if (start - end > 2) scr.SetString(start, r.Y, hint, th.MenuDim);
}

}  // namespace

term::Rect dropRect(int m, int W, int H) {
  const Menu& menu = menuAt(m);
  int w = 24;
  for (const MenuItem& it : menu.Items) {
    if (it.Label.empty()) continue;
    w = std::max(w, term::StringWidth(it.Label) + term::StringWidth(ActionKey(it.Action)) + 8);
  }
  int x = menuTitles()[static_cast<size_t>(m)].X;
  // Slid left so the box ends before the screen's last column, then pinned at 0 when it is wider
  // than the screen.
  if (x + w > W - 1) x = W - w - 1;
  x = std::max(x, 0);
  const int top = 1;
  // Items plus two border rows, cut to the rows below the bar: File's 12 items want 14 rows, a
  // 10-row screen gives 9, and a 1-row screen gives 0, which Draw checks.
  const int h = std::min(static_cast<int>(menu.Items.size()) + 2, std::max(H - top, 0));
  return {x, top, w, h};
}

// Drawn by the workspace when no menu is open.
void drawMenuRow(const Context& ctx, term::Screen& scr, const term::Rect& r) { drawBar(ctx, scr, r, -1); }

// ---------------------------------------------------------------- the layer

void MenuBar::open(int m) {
  const int n = static_cast<int>(Menus().size());
  // Wraps in both directions, so Left on the first menu reaches the last: m = -1 gives ((-1 % 7) +
  // 7) % 7 = 6, Help.
  active = ((m % n) + n) % n;
  const auto& items = menuAt(active).Items;
  sel = 0;
  for (size_t i = 0; i < items.size(); i++) {
    if (!items[i].Label.empty()) {
      sel = static_cast<int>(i);
      break;
    }
  }
}

int MenuBar::step(int from, int dir) const {
  const auto& items = menuAt(active).Items;
  const int n = static_cast<int>(items.size());
  for (int k = 1; k <= n; k++) {
    // Visits every other index once, wrapping, and gives from back when none is selectable. In
    // File, Down from Open (1) skips the separator at 2 and lands on Save (3).
    const int i = ((from + dir * k) % n + n) % n;
    if (!items[static_cast<size_t>(i)].Label.empty()) return i;
  }
  return from;
}

void MenuBar::activate(Context& ctx) {
  const MenuItem& it = menuAt(active).Items[static_cast<size_t>(sel)];
  if (it.Label.empty() || !itemEnabled(ctx, it)) return;
  const ui::Action a = it.Action;
  // The action is read out first and nothing of this layer is used after Pop, so the action runs
  // against the layers below.
  ctx.Pop(this);
  ctx.Do(a);
}

bool MenuBar::Key(Context& ctx, const Event& e) {
  const auto& items = menuAt(active).Items;
  const int n = static_cast<int>(items.size());
  // Every key is taken: an open menu is modal, so none reaches the bound actions or the editor.
  switch (e.Key) {
    case term::KeyEsc:
      ctx.Pop(this);
      break;
    case term::KeyUp:
      sel = step(sel, -1);
      break;
    case term::KeyDown:
      sel = step(sel, 1);
      break;
    case term::KeyLeft:
      open(active - 1);
      break;
    case term::KeyRight:
      open(active + 1);
      break;
    case term::KeyHome:
      // Stepping forward from the last index wraps to 0, so Home finds the first selectable item;
      // End steps back from 0 to the last.
      sel = step(n - 1, 1);
      break;
    case term::KeyEnd:
      sel = step(0, -1);
      break;
    case term::KeyEnter:
      activate(ctx);
      break;
    case term::KeyRune: {
      // Ctrl chords are swallowed, not passed on.
      if (e.Mod & term::ModCtrl) break;
      const char32_t c = lower(e.Rune);
      if (e.Mod & term::ModAlt) {
        const auto& ms = Menus();
        for (size_t i = 0; i < ms.size(); i++) {
          if (ms[i].Hotkey == c) {
            open(static_cast<int>(i));
            break;
          }
        }
        break;
      }
      // A plain letter runs the first item whose label starts with it and stops there. In Edit, m
      // always gives Move line up, never Move line down, and a greyed first match runs nothing.
      for (int i = 0; i < n; i++) {
        const std::string& label = items[static_cast<size_t>(i)].Label;
        if (label.empty() || lower(static_cast<unsigned char>(label[0])) != c) continue;
        sel = i;
        activate(ctx);
        break;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

bool MenuBar::Mouse(Context& ctx, const Event& e) {
  const term::Rect a = ctx.Area();
  // On the bar row a press on another title opens that menu, and a press on the open title or on
  // empty bar closes it; motion alone switches menus as the pointer crosses titles.
  if (e.Y == 0) {
    const int t = titleAt(e.X);
    if (e.Action == term::MousePress && e.Button == term::ButtonLeft) {
      if (t < 0 || t == active) {
        ctx.Pop(this);
      } else {
        open(t);
      }
      return true;
    }
    if (e.Action == term::MouseMotion) {
      if (t >= 0 && t != active) open(t);
      return true;
    }
  }
  // Other events on row 0 fall through, but the drop-down starts at row 1, so they end at the
  // final check and change nothing.
  const term::Rect d = dropRect(active, a.W, a.H);
  if (d.Contains(e.X, e.Y)) {
    // What the user has not seen yet cannot be chosen.
    if (!Shown) return true;
    // The first item sits one row below the top border, so with d.Y at 1 a press on row 2 is item
    // 0.
    const int i = e.Y - d.Y - 1;
    const auto& items = menuAt(active).Items;
    // Border cells and separators are taken but do nothing; the bottom bound keeps i within the
    // rows drawn, and those never exceed the item count.
    const bool inside = e.X > d.X && e.X < d.X + d.W - 1 && i >= 0 && e.Y < d.Y + d.H - 1;
    if (!inside || items[static_cast<size_t>(i)].Label.empty()) return true;
    sel = i;
    // Motion over an item only moves the highlight; a left press runs the item.
    if (e.Action == term::MousePress && e.Button == term::ButtonLeft) activate(ctx);
    return true;
  }
  // A press outside the bar and the box closes the menu and is used up, so it does not also reach
  // the editor.
  if (e.Action == term::MousePress) ctx.Pop(this);
  return true;
}

void MenuBar::Draw(const Context& ctx, term::Screen& scr) const {
  const Theme& th = ctx.CurrentTheme();
  const int W = scr.Width(), H = scr.Height();
  drawBar(ctx, scr, {0, 0, W, 1}, active);
  const term::Rect d = dropRect(active, W, H);
  if (d.H < 1) return;
  scr.Fill(d, U' ', th.MenuItem);
  if (d.W > 1 && d.H > 1) scr.DrawBox(d, th.DialogBorder);
  scr.DrawShadow(d);
  const auto& items = menuAt(active).Items;
  // right is the border column; the tick sits just inside the left border, with the label two
  // columns after it.
  const int inX = d.X + 1, inW = d.W - 2, right = d.X + d.W - 1;
  for (size_t i = 0; i < items.size(); i++) {
    const int y = d.Y + 1 + static_cast<int>(i);
    // On a short screen the items below the bottom border are not drawn, which matches the rows
    // Mouse accepts.
    if (y >= d.Y + d.H - 1) break;
    const MenuItem& it = items[i];
    if (it.Label.empty()) {
      scr.Fill({inX, y, inW, 1}, U'─', th.MenuDim);
      continue;
    }
    const bool selected = static_cast<int>(i) == sel;
    term::Style st = itemEnabled(ctx, it) ? th.MenuItem : th.MenuDim;
    if (selected) {
      st = th.MenuSel;
      scr.Fill({inX, y, inW, 1}, U' ', st);
    }
    scr.SetCell(inX, y, it.Check && it.Check(ctx) ? U'✓' : U' ', st);
    const int labelEnd = scr.SetStringClipped(inX + 2, y, it.Label, st, right);
    const std::string& k = ActionKey(it.Action);
    if (k.empty()) continue;
    // The key ends two columns in from the border and is left out unless four or more columns
    // separate it from the label.
    const int kx = right - 2 - term::StringWidth(k);
    if (kx - labelEnd >= 4) scr.SetString(kx, y, k, selected ? th.MenuSel : th.MenuDim);
  }
}

// ---------------------------------------------------------------- entry points

namespace {

MenuBar* openMenu(Context& ctx) {
  // An open menu is switched, not stacked with a second one.
  for (const auto& l : ctx.Above()) {
    if (auto* m = dynamic_cast<MenuBar*>(l.get())) return m;
  }
  return nullptr;
}

void openAt(Context& ctx, int m) {
  if (MenuBar* bar = openMenu(ctx)) {
    bar->open(m);
    return;
  }
  // A command line being typed gives way to the menu, as to Esc: left
  // open, it would sit under the menu and outlast the item run from it.
  for (const auto& l : ctx.Above()) {
    if (auto* bar = dynamic_cast<CommandBar*>(l.get())) {
      ctx.Pop(bar);
      break;
    }
  }
  ctx.Push(std::make_unique<MenuBar>(m));
}

bool barShown(Context& ctx) {
  const term::Rect a = ctx.Area();
  // True when the current layout gives the bar row some area.
  return !layoutFor(a.W, a.H, ctx.Shown(), ctx.Docs()).menu.Empty();
}

}  // namespace

void openMenuBar(Context& ctx) {
  // Set first so the bar row stays shown after the menu closes.
  ctx.Shown().Menu = true;
  openAt(ctx, 0);
}

bool menuHotkey(Context& ctx, const Event& e) {
  // Only Alt without Ctrl, and only while the bar is on screen; false lets the key go on to its
  // binding.
  if (e.Key != term::KeyRune || (e.Mod & term::ModAlt) == 0 || (e.Mod & term::ModCtrl) != 0) return false;
  if (!barShown(ctx)) return false;
  const char32_t c = lower(e.Rune);
  const auto& ms = Menus();
  for (size_t i = 0; i < ms.size(); i++) {
    if (ms[i].Hotkey != c) continue;
    openAt(ctx, static_cast<int>(i));
    return true;
  }
  return false;
}

bool menuRowMouse(Context& ctx, const Event& e) {
  if (e.Y != 0 || !barShown(ctx)) return false;
  if (e.Action != term::MousePress || e.Button != term::ButtonLeft) return false;
  // A left press anywhere on a shown bar row is taken, even between titles where nothing opens;
  // other events, or a hidden bar, are left to the caller.
  if (int t = titleAt(e.X); t >= 0) openAt(ctx, t);
  return true;
}

}  // namespace kiv::ui
