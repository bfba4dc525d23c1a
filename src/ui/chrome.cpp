// The rows around the text: the tab strip and the status line (the menu row
// is menu.cpp's).
#include <string>

#include "term/width.h"
#include "ui/workspace.h"

namespace kiv::ui {

// Fills the row in the inactive style, then draws each tab that tabHits lays out, skipping its
// close-button hits so each tab is drawn once. A tab spans L+2 cells: the marker at x+1, the name
// from x+3 clipped at x+L, and "×" at x+L.
void drawTabs(const Context& ctx, term::Screen& scr, const term::Rect& r) {
  const Theme& th = ctx.CurrentTheme();
  const Documents& d = ctx.Docs();
  scr.Fill(r, U' ', th.TabInactive);
  int drawn = 0, x = r.X;
  for (const TabHit& h : tabHits(d, r)) {
    if (h.close) continue;
    const buffer::Buffer& b = *d.At(h.index).Buf;
    const char* marker = b.Modified() ? "●" : b.ReadOnly() ? "■" : " ";
    const int L = h.rect.W, y = h.rect.Y;
    x = h.rect.X;
    const bool current = h.index == d.Current();
    const term::Style& ts = current ? th.TabActive : th.TabInactive;
    scr.Fill({x, y, L + 2, 1}, U' ', ts);
    term::Style ms = ts;
    // A modified tab's marker takes the modified colours, but keeps the inactive background unless
    // the tab is the current one.
    if (b.Modified()) ms = {th.TabModified.Fg, current ? th.TabModified.Bg : th.TabInactive.Bg, th.TabModified.Attr};
    scr.SetString(x + 1, y, marker, ms);
    scr.SetStringClipped(x + 3, y, b.DisplayName(), ts, x + L);
    scr.SetString(x + L, y, "×", {th.MenuDim.Fg, ts.Bg, ts.Attr});
    x += L + 2;
    drawn++;
  }
  // Counts the documents that tabHits had no room for: with 5 open and 3 drawn, " +2 " follows the
  // last tab, but only if it ends within r.W.
  int left = d.Count() - drawn;
  if (left > 0) {
    std::string note = fmt::format(" +{} ", left);
    if (x + term::StringWidth(note) <= r.W) scr.SetString(x, r.Y, note, th.TabInactive);
  }
}

// A status message, when there is one, fills the left side in its kind's style; otherwise the
// document name and its flags do. The right side is drawn only when it fits wholly inside the row,
// so on a narrow screen it is dropped rather than cut.
void drawStatus(const Context& ctx, term::Screen& scr, const term::Rect& r) {
  const Theme& th = ctx.CurrentTheme();
  const int y = r.Y, W = r.W;
  scr.Fill(r, U' ', th.StatusBar);
  const buffer::Buffer& b = ctx.Docs().buf();
  const StatusMessage& m = ctx.Message();
  if (!m.Text.empty()) {
    const term::Style& ms = m.Kind == msgOK ? th.StatusOK : m.Kind == msgAlert ? th.StatusAlert : th.StatusKey;
    scr.SetString(0, y, fmt::format(" {} ", term::Truncate(m.Text, W - 2, "…")), ms);
  } else {
    std::string left = fmt::format(" {}", b.DisplayName());
    if (b.Modified()) left += " ●";
    if (b.ReadOnly()) left += " [read-only]";
    scr.SetStringClipped(0, y, left, {th.Text.Fg, th.StatusBar.Bg, th.StatusBar.Attr}, W);
  }
  const editor::View& v = ctx.Docs().view();
  std::string pos = fmt::format("Ln {}/{}  Col {}", v.Cursor.Line + 1, b.LineCount(), v.CursorDisplayCol() + 1);
  if (v.HasSelection()) {
    auto c = v.SelectionStats();
    // The line and column are shown 1-based. A one-character selection reads "1 char, 1 line
    // selected" before them.
    if (c.Chars >= 1) {
      pos = fmt::format("{} char{}, {} line{} selected  {}", c.Chars, c.Chars == 1 ? "" : "s", c.Lines,
                        c.Lines == 1 ? "" : "s", pos);
    }
  }
  std::string right = fmt::format(" {}  {}  {}  {} Help ", pos, b.LineEnding == "\r\n" ? "CRLF" : "LF",
                                  ctx.Docs().Opts().Wrap ? "Wrap" : "No wrap", ActionKey(ActHelp));
  int rw = term::StringWidth(right);
  if (rw < W) scr.SetString(W - rw, y, right, th.StatusBar);
}

}  // namespace kiv::ui
