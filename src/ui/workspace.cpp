/*
 * Computes the window layout and runs the bottom layer. Settle sizes the current view from
 * layoutFor; Draw recomputes the layout from the screen size to paint the parts; Cursor recomputes
 * it from ctx.Area() to place the terminal cursor. Keys go first to menu hotkeys, then to bound
 * actions, then to editKey. Mouse events go to the menu row and then to the MouseHandler. The
 * handler's scrolledAway flag, cleared by Saw, decides whether Settle pulls the view back to the
 * cursor.
 */
#include "ui/workspace.h"

#include <algorithm>

#include "term/width.h"
#include "ui/files.h"
#include "ui/keymap.h"
#include "ui/menu.h"

namespace kiv::ui {

using term::Event;

namespace {

// Counts decimal digits; zero and negative numbers give 1.
int digits(int64_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    d++;
  }
  return d;
}

}  // namespace

Layout layoutFor(int W, int H, const Chrome& shown, const Documents& docs) {
  return layoutFor(W, H, shown, docs, docs.buf());
}

// Takes the menu and tab rows from the top, then the status row and the bar from the bottom, each
// only when the window is tall enough; the rest is the content area, at least one row. With W 100
// and H 30, a menu, two documents, a status line and no bar, content is rows 2 to 28.
Layout layoutFor(int W, int H, const Chrome& shown, const Documents& docs, const buffer::Buffer& shownBuf) {
  Layout l;
  int top = 0;
  if (shown.Menu && H > 4) {
    l.menu = {0, 0, W, 1};
    top = 1;
  }
  if (shown.Tabs && docs.Count() >= 2 && H > 5) {
    l.tabs = {0, top, W, 1};
    top++;
  }
  int usable = H;
  if (shown.Status && H > 3) {
    l.status = {0, H - 1, W, 1};
    usable--;
  }
  if (shown.BarRows > 0) {
    // The text keeps at least one row.
    int n = std::min(shown.BarRows, usable - top - 1);
    if (n > 0) {
      l.bar = {0, usable - n, W, n};
      usable -= n;
    }
  }
  int contentH = std::max(1, usable - top);
  int editorW = W;
  // The preview takes half the width, or 80 columns once W exceeds 161, plus one separating
  // column: W 100 gives pw 50 and editorW 49.
  if (shown.Preview && W >= 60) {
    int pw = W > 161 ? 80 : W / 2;
    l.preview = {W - pw, top, pw, contentH};
    editorW -= pw + 1;
  }
  int gw = 0;
  if (docs.Opts().LineNumbers) {
    int d = digits(shownBuf.LineCount());
    // The gutter is the digit count plus two, at least 4: 1,234 lines give 6. It is dropped when
    // the editor would keep fewer than 10 text columns.
    gw = d < 2 ? 4 : d + 2;
    if (editorW < gw + 10) gw = 0;
  }
  if (gw > 0) l.gutter = {0, top, gw, contentH};
  l.editor = {gw, top, std::max(1, editorW - gw), contentH};
  // The scroll bar needs at least 4 rows and 2 columns, and appears only when the buffer has more
  // lines than the editor has rows.
  l.scrollbar = l.editor.H >= 4 && l.editor.W >= 2 && shownBuf.LineCount() > l.editor.H;
  // Text laid out under the scroll bar would be hidden, so the view wraps
  // and scrolls one column short of it.
  l.textWidth = l.scrollbar ? std::max(1, l.editor.W - 1) : l.editor.W;
  return l;
}

std::vector<TabHit> tabHits(const Documents& docs, const term::Rect& strip) {
  const int n = docs.Count(), cur = docs.Current();
  std::vector<int> label(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const buffer::Buffer& b = *docs.At(i).Buf;
    // The marker is ● for a modified document, ■ for a read-only one, and a blank otherwise.
    const char* marker = b.Modified() ? "●" : b.ReadOnly() ? "■" : " ";
    label[static_cast<size_t>(i)] = term::StringWidth(fmt::format(" {} {} ", marker, b.DisplayName()));
  }
  // The current tab is always shown: the tabs before it are left out from
  // the first on until it fits, and a name too long for the strip is cut.
  auto L = [&](int i) { return label[static_cast<size_t>(i)]; };
  int first = 0, upTo = cur >= 0 && cur < n ? L(cur) + 2 : 0;
  for (int i = 0; i < cur && i < n; i++) upTo += L(i) + 2;
  while (first < cur && upTo > strip.W) upTo -= L(first++) + 2;
  std::vector<TabHit> out;
  int x = strip.X;
  for (int i = first; i < n; i++) {
    int w = L(i);
    // A current label wider than the strip is cut so that it and its two gap columns fit.
    if (i == cur) w = std::min(w, strip.W - 2);
    if (w < 1 || x + w + 2 > strip.X + strip.W) break;
    out.push_back({{x, strip.Y, w, 1}, i, false});
    // The first gap column after each label is its close hit; the second stays blank.
    out.push_back({{x + w, strip.Y, 1, 1}, i, true});
    x += w + 2;
  }
  return out;
}

void afterEdit(Context& ctx) { ctx.Docs().view().EnsureVisible(); }

bool readOnlyGuard(Context& ctx) {
  if (!ctx.Docs().buf().ReadOnly()) return false;
  ctx.Notify(msgAlert, "This document is read-only.");
  return true;
}

// ---------------------------------------------------------------- the frame

void Workspace::Settle(Context& ctx, int w, int h) {
  Documents& d = ctx.Docs();
  const Layout l = layoutFor(w, h, ctx.Shown(), d);
  editor::View& v = d.view();
  // Only a change of text width or height counts as a resize. A resize always brings the view to
  // the cursor; otherwise that happens only when the mouse has not scrolled away.
  const bool resized = l.textWidth != v.Width || l.editor.H != v.Height;
  v.Width = l.textWidth;
  v.Height = l.editor.H;
  if (resized || !mouse_.scrolledAway) v.EnsureVisible();
  preview_.Settle(ctx, w, h);
}

void Workspace::Draw(const Context& ctx, term::Screen& scr) const {
  const Layout l = layoutFor(scr.Width(), scr.Height(), ctx.Shown(), ctx.Docs());
  scr.Fill({0, 0, scr.Width(), scr.Height()}, U' ', ctx.CurrentTheme().Bg);
  if (!l.menu.Empty()) drawMenuRow(ctx, scr, l.menu);
  if (!l.tabs.Empty()) drawTabs(ctx, scr, l.tabs);
  drawEditor(ctx, scr, l);
  preview_.Draw(ctx, scr);
  if (!l.status.Empty()) drawStatus(ctx, scr, l.status);
}

std::optional<CursorSpot> Workspace::Cursor(const Context& ctx) const {
  const term::Rect a = ctx.Area();
  const Layout l = layoutFor(a.W, a.H, ctx.Shown(), ctx.Docs());
  const editor::View& v = ctx.Docs().view();
  auto p = v.CursorScreenPos();
  // A hidden cursor yields a default CursorSpot rather than an empty optional.
  if (!p.Visible) return CursorSpot{};
  int x = l.editor.X + p.X, y = l.editor.Y + p.Y;
  // At the end of a row that fills the view the cursor sits just past its
  // right edge; show it on the last column, as a terminal does with its own
  // cursor there, rather than losing it while the user types.
  if (x == l.editor.X + v.Width && x > l.editor.X) --x;
  if (!l.editor.Contains(x, y)) return CursorSpot{};
  // A read-only document shows an underline cursor; an editable one shows a bar.
  return CursorSpot{true, x, y, ctx.Docs().buf().ReadOnly() ? term::CursorUnderline : term::CursorBar};
}

// ---------------------------------------------------------------- events

void Workspace::Saw(const Event& e) {
  // Mouse, resize and focus events leave scrolledAway as it is, so a view scrolled by the mouse
  // stays put until some other event arrives.
  if (e.Kind != term::EventMouse && e.Kind != term::EventResize && e.Kind != term::EventFocus) mouse_.scrolledAway = false;
}

bool Workspace::Paste(Context& ctx, std::string_view text) {
  if (!readOnlyGuard(ctx)) {
    ctx.Docs().view().PasteText(text);
    afterEdit(ctx);
  }
  return true;
}

// Every key is reported as handled, even one that editKey ignores.
bool Workspace::Key(Context& ctx, const Event& e) {
  if (menuHotkey(ctx, e)) return true;
  if (auto k = keyID(e)) {
    if (Action a = ActionForKey(*k); a != ActNone) {
      ctx.Do(a);
      return true;
    }
  }
  editKey(ctx, e);
  return true;
}

bool Workspace::Mouse(Context& ctx, const Event& e) {
  if (menuRowMouse(ctx, e)) return true;
  return mouse_.Handle(ctx, e, preview_);
}

void Workspace::editKey(Context& ctx, const Event& e) {
  // Keys whose code is above KeyPgDn do nothing here, not even EnsureVisible.
  if (e.Key > term::KeyPgDn) return;
  editor::View& v = ctx.Docs().view();
  const bool shift = e.Mod & term::ModShift, ctrl = e.Mod & term::ModCtrl;
  // Edits pass through the read-only guard and afterEdit. When the guard refuses, the case returns
  // before the final EnsureVisible; movement keys never check read-only.
  auto edit = [&](auto op) {
    if (readOnlyGuard(ctx)) return false;
    op();
    afterEdit(ctx);
    return true;
  };
  switch (e.Key) {
    case term::KeyRune:
      // A rune typed with Ctrl or Alt and taken by no binding inserts nothing, but still ends in
      // EnsureVisible.
      if (e.Mod & (term::ModAlt | term::ModCtrl)) break;
      if (!edit([&] { v.InsertRune(e.Rune); })) return;
      break;
    case term::KeyEnter:
      if (!edit([&] { v.InsertNewline(); })) return;
      break;
    case term::KeyBackspace:
      if (!edit([&] { v.Backspace(); })) return;
      break;
    case term::KeyDelete:
      if (!edit([&] { v.Delete(); })) return;
      break;
    case term::KeyUp:
      ctrl ? v.MoveParagraph(-1, shift) : v.MoveUp(shift);
      break;
    case term::KeyDown:
      ctrl ? v.MoveParagraph(1, shift) : v.MoveDown(shift);
      break;
    case term::KeyLeft:
      ctrl ? v.MoveWordLeft(shift) : v.MoveLeft(shift);
      break;
    case term::KeyRight:
      ctrl ? v.MoveWordRight(shift) : v.MoveRight(shift);
      break;
    case term::KeyHome:
      ctrl ? v.MoveDocStart(shift) : v.MoveHome(shift);
      break;
    case term::KeyEnd:
      ctrl ? v.MoveDocEnd(shift) : v.MoveEnd(shift);
      break;
    case term::KeyPgUp:
      v.MovePage(-1, shift);
      break;
    case term::KeyPgDn:
      v.MovePage(1, shift);
      break;
    default:
      break;
  }
  v.EnsureVisible();
}

}  // namespace kiv::ui
