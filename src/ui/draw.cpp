#include <algorithm>
#include <string>

#include "buffer/search.h"
#include "term/utf8.h"
#include "term/width.h"
#include "ui/app.h"
#include "ui/keymap.h"

namespace kiv::ui {

namespace {

int digits(int64_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    d++;
  }
  return d;
}

// More matches than this on one screen are not coloured.
constexpr size_t kMaxMatches = 4097;

}  // namespace

void App::draw() {
  auto [w, h] = tty->Size();
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (w != scr->Width() || h != scr->Height()) scr->Resize(w, h);
  layout(w, h);
  const Theme& th = *theme;
  scr->Fill({0, 0, w, h}, U' ', th.Bg);
  if (!rMenu.Empty()) drawMenuRow();
  if (!rTabs.Empty()) drawTabs();
  drawEditor();
  if (!rStatus.Empty()) drawStatus();
  if (dialog) dialog->draw(*scr, th);
  if (overlay) overlay->draw(*scr, th);
  placeCursor();
  scr->Show();
  frames++;
}

void App::layout(int W, int H) {
  rMenu = rTabs = rGutter = rEditor = rPreview = rStatus = rBar = {};
  int top = 0;
  if (showMenu && H > 4) {
    rMenu = {0, 0, W, 1};
    top = 1;
  }
  if (showTabs && tabs.size() >= 2 && H > 5) {
    rTabs = {0, top, W, 1};
    top++;
  }
  int usable = H;
  if (showStatus && H > 3) {
    rStatus = {0, H - 1, W, 1};
    usable--;
  }
  int contentH = std::max(1, usable - top);
  int editorW = W;
  if (preview && W >= 60) {
    int pw = W > 161 ? 80 : W / 2;
    rPreview = {W - pw, top, pw, contentH};
    editorW -= pw + 1;
  }
  int gw = 0;
  if (opts.LineNumbers) {
    int d = digits(buf().LineCount());
    gw = d < 2 ? 4 : d + 2;
    if (editorW < gw + 10) gw = 0;
  }
  if (gw > 0) rGutter = {0, top, gw, contentH};
  rEditor = {gw, top, std::max(1, editorW - gw), contentH};
  editor::View& v = view();
  // The scroll bar takes the editor's last column; text laid out under it
  // would be hidden, so the view wraps and scrolls one column short of it.
  const int width = hasScrollbar() ? std::max(1, rEditor.W - 1) : rEditor.W;
  const bool resized = width != v.Width || rEditor.H != v.Height;
  v.Width = width;
  v.Height = rEditor.H;
  if (resized || !scrolledAway_) v.EnsureVisible();
}

bool App::hasScrollbar() const {
  const buffer::Buffer& b = *tabs[static_cast<size_t>(cur)]->Buf;
  return rEditor.H >= 4 && rEditor.W >= 2 && b.LineCount() > rEditor.H;
}

void App::drawMenuRow() {
  static const struct {
    const char* title;
    char hot;
  } kMenus[] = {{"File", 'f'}, {"Edit", 'e'}, {"Format", 'o'}, {"Insert", 'i'}, {"Go", 'g'}, {"View", 'v'}, {"Help", 'h'}};
  const Theme& th = *theme;
  scr->Fill(rMenu, U' ', th.MenuBar);
  int x = rMenu.X + 1;
  for (const auto& m : kMenus) {
    std::string area = fmt::format(" {} ", m.title);
    scr->SetString(x, rMenu.Y, area, th.MenuBar);
    std::string lowerTitle = m.title;
    for (char& c : lowerTitle) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lowerTitle.find(m.hot);
    if (at != std::string::npos) scr->SetCell(x + 1 + static_cast<int>(at), rMenu.Y, static_cast<char32_t>(m.title[at]), th.MenuHot);
    x += term::StringWidth(area);
  }
}

void App::drawTabs() {
  const Theme& th = *theme;
  const int y = rTabs.Y, W = rTabs.W;
  scr->Fill(rTabs, U' ', th.TabInactive);
  tabHits.clear();
  int x = rTabs.X;
  int drawn = 0;
  for (int i = 0; i < static_cast<int>(tabs.size()); i++) {
    const buffer::Buffer& b = *tabs[static_cast<size_t>(i)]->Buf;
    const char* marker = b.Modified() ? "●" : b.ReadOnly() ? "■" : " ";
    std::string name = b.DisplayName();
    std::string label = fmt::format(" {} {} ", marker, name);
    int L = term::StringWidth(label);
    if (x + L + 2 > W) break;
    const bool current = i == cur;
    const term::Style& ts = current ? th.TabActive : th.TabInactive;
    scr->Fill({x, y, L + 2, 1}, U' ', ts);
    term::Style ms = ts;
    if (b.Modified()) ms = {th.TabModified.Fg, current ? th.TabModified.Bg : th.TabInactive.Bg, th.TabModified.Attr};
    scr->SetString(x + 1, y, marker, ms);
    scr->SetStringClipped(x + 3, y, name, ts, x + L);
    scr->SetString(x + L, y, "×", {th.MenuDim.Fg, ts.Bg, ts.Attr});
    tabHits.push_back({{x, y, L, 1}, i, false});
    tabHits.push_back({{x + L, y, 1, 1}, i, true});
    x += L + 2;
    drawn++;
  }
  int left = static_cast<int>(tabs.size()) - drawn;
  if (left > 0) {
    std::string note = fmt::format(" +{} ", left);
    if (x + term::StringWidth(note) <= W) scr->SetString(x, y, note, th.TabInactive);
  }
}

void App::drawEditor() {
  Tab& t = tab();
  editor::View& v = *t.View;
  const Theme& th = *theme;
  std::vector<editor::VisualRow> rows = v.VisibleRows();
  std::vector<buffer::Range> matches;
  if (v.Matcher && !rows.empty() && !v.Matcher->Query().empty()) {
    const int64_t lastLine = rows.back().Line;
    buffer::Pos from{rows.front().Line, 0};
    while (matches.size() < kMaxMatches) {
      auto m = t.Buf->FindNext(v.Matcher.get(), from, false);
      if (!m || m->Start.Line > lastLine) break;
      matches.push_back(*m);
      if (m->Empty()) break;
      from = m->End;
    }
  }
  for (int r = 0; r < rEditor.H; r++) {
    int y = rEditor.Y + r;
    if (r < static_cast<int>(rows.size())) {
      drawEditorRow(rows[static_cast<size_t>(r)], y, matches);
      continue;
    }
    if (!rGutter.Empty()) {
      scr->Fill({rGutter.X, y, rGutter.W, 1}, U' ', th.Gutter);
      scr->SetCell(rGutter.X + rGutter.W - 3, y, U'~', th.Gutter);
    }
    scr->Fill({rEditor.X, y, rEditor.W, 1}, U' ', th.Text);
  }
  drawScrollbar();
}

void App::drawEditorRow(const editor::VisualRow& row, int y, const std::vector<buffer::Range>& matches) {
  Tab& t = tab();
  editor::View& v = *t.View;
  const buffer::Buffer& b = *t.Buf;
  const Theme& th = *theme;
  const bool sel = v.HasSelection();
  const bool cursorLine = !sel && row.Line == v.Cursor.Line;
  const term::Style base = cursorLine ? th.CursorLine : th.Text;
  const term::Style gutter = cursorLine ? th.GutterActive : th.Gutter;
  if (!rGutter.Empty()) {
    scr->Fill({rGutter.X, y, rGutter.W, 1}, U' ', gutter);
    const int right = rGutter.X + rGutter.W - 2;  // numbers end two columns before the edge
    if (row.First) {
      std::string num = std::to_string(row.Line + 1);
      scr->SetString(std::max(rGutter.X, right - static_cast<int>(num.size())), y, num, gutter);
    } else {
      term::Style cont = th.Gutter;
      cont.Attr |= term::AttrDim;
      scr->SetString(right - 1, y, "↪", cont);
    }
  }
  scr->Fill({rEditor.X, y, rEditor.W, 1}, U' ', base);

  std::vector<markdown::Span> spans;
  if (opts.Highlight) spans = t.HL->SpansFor(v, row.Line);
  const buffer::LineView runes = b.LineRunes(row.Line);
  const int64_t lineLen = runes.size();
  const buffer::Pos s0 = v.SelStart(), s1 = v.SelEnd();
  const int right = rEditor.X + std::min(rEditor.W, v.Width);

  int64_t x = rEditor.X + row.Seg.Indent - v.LeftCol;
  int64_t dcol = row.Seg.Indent;  // as the view measures the row, for tab stops
  size_t si = 0, mi = 0;
  const int64_t end = std::min(row.Seg.End, lineLen);
  std::u32string cluster;
  for (int64_t c = row.Seg.Start, next; c < end && x < right; c = next) {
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
      st.Fg = th.Selection.Fg;
      st.Bg = th.Selection.Bg;
    }
    if (x >= rEditor.X) {
      const int cx = static_cast<int>(x);
      if (r == U'\t') {
        for (int k = 0; k < w && cx + k < right; k++) {
          if (k == 0 && opts.ShowWhitespace) {
            scr->SetCell(cx, y, U'→', {th.MenuDim.Fg, st.Bg, st.Attr});
          } else {
            scr->SetCell(cx + k, y, U' ', st);
          }
        }
      } else if (r == U' ' && opts.ShowWhitespace) {
        scr->SetCell(cx, y, U'·', {th.MenuDim.Fg, st.Bg, st.Attr});
      } else if (cx + w <= right) {
        cluster.assign(runes.begin() + c, runes.begin() + next);
        scr->SetCluster(cx, y, cluster, st);
      }
    }
    x += w;
    dcol += w;
  }
  // A selection that runs on past this line marks the line break.
  if (sel && row.Line >= s0.Line && row.Line < s1.Line && row.Seg.End >= lineLen && x >= rEditor.X && x < right) {
    scr->SetCell(static_cast<int>(x), y, U' ', th.Selection);
  }
}

void App::drawScrollbar() {
  const editor::View& v = view();
  const int64_t H = rEditor.H, N = buf().LineCount();
  if (!hasScrollbar()) return;
  int64_t thumb = std::max<int64_t>(1, H * H / N);
  int64_t start = v.TopLine * (H - thumb) / (N - 1);
  const int x = rEditor.X + rEditor.W - 1;
  for (int64_t r = 0; r < H; r++) {
    const bool in = r >= start && r < start + thumb;
    scr->SetCell(x, rEditor.Y + static_cast<int>(r), in ? U'█' : U'│', in ? theme->ScrollThumb : theme->Scrollbar);
  }
}

void App::drawStatus() {
  const Theme& th = *theme;
  const int y = rStatus.Y, W = rStatus.W;
  scr->Fill(rStatus, U' ', th.StatusBar);
  if (!message.empty() && now() >= msgExpiry) message.clear();
  const buffer::Buffer& b = buf();
  if (!message.empty()) {
    const term::Style& ms = msgStyle == msgOK ? th.StatusOK : msgStyle == msgAlert ? th.StatusAlert : th.StatusKey;
    scr->SetString(0, y, fmt::format(" {} ", term::Truncate(message, W - 2, "…")), ms);
  } else {
    std::string left = fmt::format(" {}", b.DisplayName());
    if (b.Modified()) left += " ●";
    if (b.ReadOnly()) left += " [read-only]";
    scr->SetStringClipped(0, y, left, {th.Text.Fg, th.StatusBar.Bg, th.StatusBar.Attr}, W);
  }
  const editor::View& v = view();
  std::string pos = fmt::format("Ln {}/{}  Col {}", v.Cursor.Line + 1, b.LineCount(), v.CursorDisplayCol() + 1);
  if (v.HasSelection()) {
    auto c = v.SelectionStats();
    if (c.Chars >= 1) pos = fmt::format("{} chars, {} lines selected  {}", c.Chars, c.Lines, pos);
  }
  std::string right = fmt::format(" {}  {}  {}  {} Help ", pos, b.LineEnding == "\r\n" ? "CRLF" : "LF",
                                  opts.Wrap ? "Wrap" : "No wrap", ActionKey(ActHelp));
  int rw = term::StringWidth(right);
  if (rw < W) scr->SetString(W - rw, y, right, th.StatusBar);
}

void App::placeCursor() {
  scr->HideCursor();
  auto show = [&](int x, int y, term::CursorShape shape) {
    if (x < 0 || y < 0 || x >= scr->Width() || y >= scr->Height()) return;
    scr->CursorX = x;
    scr->CursorY = y;
    scr->CursorShape = shape;
    scr->CursorVisible = true;
  };
  if (overlay) return;
  if (dialog) {
    auto c = dialog->cursor();
    if (c.shown) show(c.x, c.y, term::CursorBar);
    return;
  }
  const editor::View& v = view();
  auto p = v.CursorScreenPos();
  if (!p.Visible) return;
  int x = rEditor.X + p.X, y = rEditor.Y + p.Y;
  // At the end of a row that fills the view the cursor sits just past its
  // right edge; show it on the last column, as a terminal does with its own
  // cursor there, rather than losing it while the user types.
  if (x == rEditor.X + v.Width && x > rEditor.X) --x;
  if (!rEditor.Contains(x, y)) return;
  show(x, y, buf().ReadOnly() ? term::CursorUnderline : term::CursorBar);
}

}  // namespace kiv::ui
