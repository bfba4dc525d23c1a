// The editor area: the gutter, the coloured rows and the scroll bar.
#include <algorithm>
#include <string>

#include "buffer/search.h"
#include "ui/workspace.h"

namespace kiv::ui {

namespace {

// More matches than this on one screen are not coloured.
constexpr size_t kMaxMatches = 4097;

struct rowPainter {
  const Context& ctx;
  term::Screen& scr;
  const Layout& l;
  const Tab& t;
  const Theme& th;
  const editor::Options& opts;

  void row(const editor::VisualRow& row, int y, const std::vector<buffer::Range>& matches) const;
};

void rowPainter::row(const editor::VisualRow& row, int y, const std::vector<buffer::Range>& matches) const {
  const editor::View& v = *t.View;
  const buffer::Buffer& b = *t.Buf;
  const term::Rect& rGutter = l.gutter;
  const term::Rect& rEditor = l.editor;
  const bool sel = v.HasSelection();
  const bool cursorLine = !sel && row.Line == v.Cursor.Line;
  const term::Style base = cursorLine ? th.CursorLine : th.Text;
  const term::Style gutter = cursorLine ? th.GutterActive : th.Gutter;
  if (!rGutter.Empty()) {
    scr.Fill({rGutter.X, y, rGutter.W, 1}, U' ', gutter);
    const int right = rGutter.X + rGutter.W - 2;  // numbers end two columns before the edge
    if (row.First) {
      std::string num = std::to_string(row.Line + 1);
      scr.SetString(std::max(rGutter.X, right - static_cast<int>(num.size())), y, num, gutter);
    } else {
      term::Style cont = th.Gutter;
      cont.Attr |= term::AttrDim;
      scr.SetString(right - 1, y, "↪", cont);
    }
  }
  scr.Fill({rEditor.X, y, rEditor.W, 1}, U' ', base);

  std::vector<markdown::Span> spans;
  // The highlighter's cache catches up with the buffer's edits as rows are
  // drawn; what the view shows does not change.
  if (opts.Highlight) spans = t.HL->SpansFor(*t.View, row.Line);
  const buffer::LineView runes = b.LineRunes(row.Line);
  const int64_t lineLen = runes.size();
  const buffer::Pos s0 = v.SelStart(), s1 = v.SelEnd();
  const int right = rEditor.X + std::min(rEditor.W, v.Width);

  // Text scrolled off to the left is skipped from the columns the view
  // keeps, not walked.
  const editor::View::RowWalk from = v.walkStart(row, v.LeftCol);
  int64_t x = rEditor.X + from.X - v.LeftCol;
  int64_t dcol = from.X;  // as the view measures the row, for tab stops
  size_t si = 0, mi = 0;
  const int64_t end = std::min(row.Seg.End, lineLen);
  std::u32string cluster;
  for (int64_t c = from.Col, next; c < end && x < right; c = next) {
    char32_t r = runes[c];
    const editor::Glyph g = v.glyphAt(runes, c, dcol);
    next = g.End;
    int w = g.Width;
    term::Style st = base;
    while (si < spans.size() && spans[si].End <= c) si++;
    if (si < spans.size() && spans[si].Start <= c) {
      const term::Style& ss = th.SyntaxStyle(spans[si].Kind);
      st.Fg = ss.Fg;
      st.Attr = ss.Attr;
      if (spans[si].Kind == markdown::TokHighlight || spans[si].Kind == markdown::TokTrailingSpace) st.Bg = ss.Bg;
    }
    const buffer::Pos here{row.Line, c};
    while (mi < matches.size() && matches[mi].End <= here) mi++;
    if (mi < matches.size() && matches[mi].Start <= here && here < matches[mi].End) {
      if (v.HasLastFind && matches[mi].Start == v.LastFind.Start) {
        st.Fg = th.MatchCurrent.Fg;
        st.Bg = th.MatchCurrent.Bg;
      } else {
        st.Bg = th.Match.Bg;
      }
    }
    if (sel && s0 <= here && here < s1) {
      // Its attribute too: a theme of the terminal's own colours selects
      // by reverse video.
      st.Fg = th.Selection.Fg;
      st.Bg = th.Selection.Bg;
      st.Attr |= th.Selection.Attr;
    }
    if (x >= rEditor.X) {
      const int cx = static_cast<int>(x);
      if (r == U'\t') {
        for (int k = 0; k < w && cx + k < right; k++) {
          if (k == 0 && opts.ShowWhitespace) {
            scr.SetCell(cx, y, U'→', {th.MenuDim.Fg, st.Bg, st.Attr});
          } else {
            scr.SetCell(cx + k, y, U' ', st);
          }
        }
      } else if (r == U' ' && opts.ShowWhitespace) {
        scr.SetCell(cx, y, U'·', {th.MenuDim.Fg, st.Bg, st.Attr});
      } else if (cx + w <= right) {
        cluster.assign(runes.begin() + c, runes.begin() + next);
        scr.SetCluster(cx, y, cluster, st);
      }
    }
    x += w;
    dcol += w;
  }
  // A selection that runs on past this line marks the line break.
  if (sel && row.Line >= s0.Line && row.Line < s1.Line && row.Seg.End >= lineLen && x >= rEditor.X && x < right) {
    scr.SetCell(static_cast<int>(x), y, U' ', th.Selection);
  }
}

void drawScrollbar(const Context& ctx, term::Screen& scr, const Layout& l) {
  if (!l.scrollbar) return;
  const Documents& d = ctx.Docs();
  const Theme& th = ctx.CurrentTheme();
  const int64_t H = l.editor.H, N = d.buf().LineCount();
  int64_t thumb = std::max<int64_t>(1, H * H / N);
  int64_t start = d.view().TopLine * (H - thumb) / (N - 1);
  const int x = l.editor.X + l.editor.W - 1;
  for (int64_t r = 0; r < H; r++) {
    const bool in = r >= start && r < start + thumb;
    scr.SetCell(x, l.editor.Y + static_cast<int>(r), in ? U'█' : U'│', in ? th.ScrollThumb : th.Scrollbar);
  }
}

}  // namespace

void drawEditor(const Context& ctx, term::Screen& scr, const Layout& l) {
  const Documents& d = ctx.Docs();
  const Tab& t = d.tab();
  const editor::View& v = *t.View;
  const Theme& th = ctx.CurrentTheme();
  std::vector<editor::VisualRow> rows = v.VisibleRows();
  std::vector<buffer::Range> matches;
  // Only the lines on screen are searched, whatever the document's size.
  if (v.Matcher && !rows.empty()) {
    matches = t.Buf->FindIn(v.Matcher.get(), rows.front().Line, rows.back().Line + 1, kMaxMatches);
  }
  const rowPainter paint{ctx, scr, l, t, th, d.Opts()};
  for (int r = 0; r < l.editor.H; r++) {
    int y = l.editor.Y + r;
    if (r < static_cast<int>(rows.size())) {
      paint.row(rows[static_cast<size_t>(r)], y, matches);
      continue;
    }
    if (!l.gutter.Empty()) {
      scr.Fill({l.gutter.X, y, l.gutter.W, 1}, U' ', th.Gutter);
      scr.SetCell(l.gutter.X + l.gutter.W - 3, y, U'~', th.Gutter);
    }
    scr.Fill({l.editor.X, y, l.editor.W, 1}, U' ', th.Text);
  }
  drawScrollbar(ctx, scr, l);
}

}  // namespace kiv::ui
