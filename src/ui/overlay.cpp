/*
 * Shows a help page as a scrolling list of styled lines in a centred box; the constructor sizes
 * the key column, box() places the frame, and lastTop() bounds scrolling. Key and Mouse move top
 * without an upper bound, and Settle clamps it before Draw, which clamps again for itself.
 */
#include "ui/overlay.h"

#include <algorithm>

#include <fmt/format.h>

#include "term/width.h"
#include "ui/context.h"
#include "ui/keymap.h"
#include "ui/widgets.h"

namespace kiv::ui {

using term::Event;

Overlay::Overlay(std::string t, std::vector<olLine> ls) : title(std::move(t)), lines(std::move(ls)) {
  int widest = 0;
  for (const auto& l : lines) {
    if (l.kind == olKey) widest = std::max(widest, term::StringWidth(l.a));
  }
  // Widest key plus a two-cell gap, capped at 30: a widest key of 12 cells gives 14.
  keyWidth = std::min(widest + 2, 30);
  footer = "↑↓ PgUp PgDn Home End scroll  ·  Esc or Enter closes";
}

term::Rect Overlay::box(int W, int H) {
  int w = std::max(std::min(W - 6, 96), 1);
  // Two rows are left above and below unless that leaves under 6, then the full height: H 24 gives
  // 20 at Y 2, H 8 stays 8.
  int h = std::max(H - 4 < 6 ? H : H - 4, 1);
  return {(W - w) / 2, (H - h) / 2, w, h};
}

// Text rows are the box height less 4 (frame and a blank row each side); with 50 lines and H 24, h
// is 20 and the last top is 34. W is 1 since only the height matters.
int Overlay::lastTop(int H) const { return std::max(0, static_cast<int>(lines.size()) - box(1, H).H + 4); }

void Overlay::Settle(Context&, int, int h) { top = std::clamp(top, 0, lastTop(h)); }

void Overlay::Draw(const Context& ctx, term::Screen& scr) const {
  const Theme& th = ctx.CurrentTheme();
  const term::Rect rect = box(scr.Width(), scr.Height());
  const int h = rect.H;
  drawFrame(scr, th, rect, title);
  const int n = static_cast<int>(lines.size());
  const int last = lastTop(scr.Height());
  const int first = std::clamp(top, 0, last);
  const int x = rect.X + 3, limit = rect.X + rect.W - 3;
  for (int i = 0; i < h - 4; i++) {
    int li = first + i;
    if (li >= n) break;
    const olLine& l = lines[static_cast<size_t>(li)];
    int y = rect.Y + 2 + i;
    switch (l.kind) {
      case olBlank:
        break;
      case olHeading:
        scr.SetStringClipped(x, y, l.a, th.DialogTitle, limit);
        break;
      case olAccent:
        scr.SetStringClipped(x, y, l.a, {th.MenuHot.Fg, th.Dialog.Bg, th.Dialog.Attr}, limit);
        break;
      case olText:
        scr.SetStringClipped(x, y, l.a, th.Dialog, limit);
        break;
      case olDim:
        scr.SetStringClipped(x, y, l.a, th.MenuDim, limit);
        break;
      case olKey: {
        term::Style ks{th.MenuHot.Fg, th.Dialog.Bg, static_cast<term::Attr>(th.Dialog.Attr | term::AttrBold)};
        // The key is cut at the key column's end so the description, which starts there, is never
        // overwritten.
        int keyEnd = std::min(limit, rect.X + keyWidth + 3);
        scr.SetStringClipped(x, y, l.a, ks, keyEnd);
        scr.SetStringClipped(rect.X + keyWidth + 3, y, l.b, th.Dialog, limit);
        break;
      }
      case olRule:
        scr.Fill({x, y, std::max(0, limit - x), 1}, U'─', th.DialogBorder);
        break;
    }
  }
  // The scroll percentage shows only when lines overflow; last > 0 keeps the division defined, and
  // first 17 of last 34 reads " 50% ".
  if (n > h - 4 && last > 0) {
    std::string pct = fmt::format(" {}% ", first * 100 / last);
    int pw = term::StringWidth(pct);
    scr.SetStringClipped(rect.X + rect.W - 2 - pw, rect.Y, pct, th.MenuDim, rect.X + rect.W - 1);
  }
  std::string f = fmt::format(" {} ", footer);
  int fx = std::max(rect.X + 1, rect.X + (rect.W - term::StringWidth(f)) / 2);
  scr.SetStringClipped(fx, rect.Y + rect.H - 1, f, th.MenuDim, rect.X + rect.W - 1);
}

bool Overlay::Key(Context& ctx, const Event& e) {
  const term::Rect a = ctx.Area();
  const int h = box(a.W, a.H).H;
  // A page is one row less than the h - 4 visible, so one line stays in view across PgDn.
  const int rows = h < 6 ? 1 : h - 5;
  // Letter shortcuts count only without Alt or Ctrl, so those chords reach the keymap below.
  const bool plain = e.Key == term::KeyRune && (e.Mod & (term::ModAlt | term::ModCtrl)) == 0;
  if (e.Key == term::KeyUp || (plain && e.Rune == U'k')) {
    top = std::max(0, top - 1);
  } else if (e.Key == term::KeyDown || (plain && e.Rune == U'j')) {
    top++;
  } else if (e.Key == term::KeyPgUp) {
    top = std::max(0, top - rows);
  } else if (e.Key == term::KeyPgDn || (plain && e.Rune == U' ')) {
    top += rows;
  } else if (e.Key == term::KeyHome || (plain && e.Rune == U'g')) {
    top = 0;
  } else if (e.Key == term::KeyEnd || (plain && e.Rune == U'G')) {
    top = static_cast<int>(lines.size());
  } else if (e.Key == term::KeyEnter || e.Key == term::KeyEsc || (plain && (e.Rune == U'q' || e.Rune == U'Q'))) {
    ctx.Pop(this);
  } else if (auto k = keyID(e)) {
    const Action a = ActionForKey(*k);
    // Any other bound key is swallowed: the page keeps every key while open.
    if (a != ActHelp && a != ActKeys) return true;
    // From one help page the other's key goes to it (which replaces this
    // one); a page's own key closes it.
    if (page != ActNone && a != page) {
      ctx.Do(a);
    } else {
      ctx.Pop(this);
    }
  }
  return true;
}

bool Overlay::Mouse(Context& ctx, const Event& e) {
  if (e.Action != term::MousePress) return true;
  if (e.Button == term::WheelUp) {
    top = std::max(0, top - 3);
  } else if (e.Button == term::WheelDown) {
    top += 3;
  } else if (e.Button == term::ButtonLeft && Shown) {
    const term::Rect a = ctx.Area();
    if (!box(a.W, a.H).Contains(e.X, e.Y)) ctx.Pop(this);
  }
  return true;
}

}  // namespace kiv::ui
