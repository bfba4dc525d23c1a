/*
 * Implements the shared widgets: a one-line text field that keeps its text as code points, with a
 * cursor in runes and a left scroll in display columns; a list box that filters items by a query
 * and can rank them; button layout and drawing; framed boxes; and greedy word wrap. Text crosses
 * between UTF-8 and code points only through the two local helpers. Callers change a widget
 * through key, click, set or refilter, then call settle with the visible width or row count before
 * draw, which only reads state. cursorX and hit read the same scroll and top that settle fixed.
 */
#include "ui/widgets.h"

#include <algorithm>

#include <fmt/format.h>

#include "term/utf8.h"
#include "term/width.h"
#include "ui/util.h"

namespace kiv::ui {

namespace {

// Encodes code points back into UTF-8, one rune at a time.
std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t r : s) term::AppendRune(out, r);
  return out;
}

// DecodeRune advances i past each rune it reads, so the loop needs no step of its own.
std::u32string runesOf(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) out.push_back(term::DecodeRune(s, i));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- TextField

std::string TextField::Text() const { return utf8(runes); }

// Replaces the whole text and resets scroll to 0; the next settle moves scroll so that the cursor,
// now at the end, shows.
void TextField::set(std::string_view text) {
  runes = runesOf(text);
  cur = static_cast<int>(runes.size());
  scroll = 0;
}

// Cleans pasted text so the field stays one line: "a\r\nb" becomes "a b", because the \r is
// dropped and the \n turns into a space. The cursor lands after the inserted runes.
void TextField::insert(std::string_view text) {
  std::u32string add;
  for (char32_t r : runesOf(text)) {
    if (r == U'\r') continue;
    add.push_back(r == U'\n' ? U' ' : r);
  }
  runes.insert(static_cast<size_t>(cur), add);
  cur += static_cast<int>(add.size());
}

// Skips the spaces left of the cursor, then the word before them: in "foo bar  " with cur 9, i
// stops at 4, the start of "bar".
int TextField::wordLeft() const {
  int i = cur;
  while (i > 0 && runes[static_cast<size_t>(i - 1)] == U' ') i--;
  while (i > 0 && runes[static_cast<size_t>(i - 1)] != U' ') i--;
  return i;
}

// Mirrors wordLeft: it moves past the rest of the current word, then past the following spaces,
// and lands on the next word's start.
int TextField::wordRight() const {
  int n = static_cast<int>(runes.size()), i = cur;
  while (i < n && runes[static_cast<size_t>(i)] != U' ') i++;
  while (i < n && runes[static_cast<size_t>(i)] == U' ') i++;
  return i;
}

// Returns true when the field took the key, even when nothing changed (Backspace at position 0). A
// rune typed with Ctrl or Alt, and any unlisted key, return false so the caller can handle it.
bool TextField::key(const term::Event& e) {
  const bool ctrl = e.Mod & term::ModCtrl, alt = e.Mod & term::ModAlt;
  const int n = static_cast<int>(runes.size());
  // Removes runes [from, to) and leaves the cursor at from, which fits every deletion made to the
  // left of the cursor.
  auto erase = [&](int from, int to) {
    runes.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    cur = from;
  };
  switch (e.Key) {
    case term::KeyRune:
      if (ctrl || alt) return false;
      runes.insert(runes.begin() + cur, e.Rune);
      cur++;
      return true;
    case term::KeyBackspace:
      if (ctrl || alt) {
        erase(wordLeft(), cur);
      } else if (cur > 0) {
        erase(cur - 1, cur);
      }
      return true;
    case term::KeyCtrlW:
      erase(wordLeft(), cur);
      return true;
    case term::KeyDelete:
      // Removes the rune under the cursor; the cursor stays where it is.
      if (cur < n) runes.erase(static_cast<size_t>(cur), 1);
      return true;
    case term::KeyLeft:
      cur = ctrl ? wordLeft() : std::max(0, cur - 1);
      return true;
    case term::KeyRight:
      cur = ctrl ? wordRight() : std::min(n, cur + 1);
      return true;
    case term::KeyHome:
    case term::KeyCtrlA:
      cur = 0;
      return true;
    case term::KeyEnd:
    case term::KeyCtrlE:
      cur = n;
      return true;
    case term::KeyCtrlK:
      // Erases from the cursor to the end, so the cursor is already at the new end.
      runes.erase(static_cast<size_t>(cur));
      return true;
    case term::KeyCtrlU:
      erase(0, cur);
      return true;
    default:
      return false;
  }
}

// Counts display columns, so a wide rune adds two and a zero-width rune adds nothing; an n past
// the end is clamped to the text length.
int TextField::widthBefore(int n) const {
  int w = 0;
  for (int i = 0; i < n && i < static_cast<int>(runes.size()); i++) w += term::RuneWidth(runes[static_cast<size_t>(i)]);
  return w;
}

// Keeps the cursor column inside [scroll, scroll + w). With w 10 and the cursor at column 15,
// scroll becomes 6 and the cursor sits on the last column.
void TextField::settle(int w) {
  if (w < 1) return;
  int before = widthBefore(cur);
  if (before - scroll >= w) scroll = before - w + 1;
  if (before < scroll) scroll = before;
  scroll = std::max(scroll, 0);
}

// Draws only runes that start at or right of scroll and end within w. A wide rune straddling
// either edge is skipped and leaves the filled blank. A zero-width rune counts as one column for
// the fit test.
void TextField::draw(term::Screen& scr, int x, int y, int w, const term::Style& style) const {
  if (w < 1) return;
  scr.Fill({x, y, w, 1}, U' ', style);
  int col = 0;
  for (char32_t r : runes) {
    int rw = term::RuneWidth(r);
    if (col + rw > scroll) {
      int at = col - scroll;
      if (at >= w) break;
      if (at >= 0 && at + std::max(rw, 1) <= w) scr.SetCell(x + at, y, r, style);
    }
    col += rw;
  }
}

// target is the clicked column within the whole text, and the cursor goes before the first rune
// whose end passes it. With scroll 0, x 5, col 7 and text "abcd", target is 2 and cur becomes 2. A
// click past the text puts the cursor at the end.
void TextField::clickAt(int x, int col) {
  int target = col - x + scroll, c = 0;
  for (int i = 0; i < static_cast<int>(runes.size()); i++) {
    c += term::RuneWidth(runes[static_cast<size_t>(i)]);
    if (c > target) {
      cur = i;
      return;
    }
  }
  cur = static_cast<int>(runes.size());
}

// ---------------------------------------------------------------- ListBox

bool fuzzyMatch(std::string_view text, std::string_view query) {
  // A plain substring always matches. Otherwise each non-space query rune must appear after the
  // previous match, so "fb" matches "foo bar" but "bf" does not. The comparison is exact, so
  // refilter folds the case of both sides first.
  if (query.empty() || text.find(query) != std::string_view::npos) return true;
  std::u32string t = runesOf(text), q = runesOf(query);
  size_t i = 0;
  for (char32_t r : q) {
    if (r == U' ') continue;
    while (i < t.size() && t[i] != r) i++;
    if (i == t.size()) return false;
    i++;
  }
  return true;
}

// Matches against Label, Detail and Value joined by spaces, so a query can hit any of them. An
// empty query keeps every item in order and skips ranking. sel is clamped into the new list rather
// than reset, and top returns to 0 for the next settle to fix.
void ListBox::refilter(std::string_view query) {
  std::string q = foldCase(trimSpace(query));
  filtered.clear();
  for (int i = 0; i < static_cast<int>(items.size()); i++) {
    const ListItem& it = items[static_cast<size_t>(i)];
    if (q.empty() || fuzzyMatch(foldCase(fmt::format("{} {} {}", it.Label, it.Detail, it.Value)), q)) filtered.push_back(i);
  }
  if (rank && !q.empty()) {
    std::vector<std::pair<int, int>> ranked;
    ranked.reserve(filtered.size());
    for (int i : filtered) ranked.push_back({rank(items[static_cast<size_t>(i)], q), i});
    // stable_sort keeps item order among equal ranks.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < ranked.size(); ++k) filtered[k] = ranked[k].second;
  }
  sel = filtered.empty() ? 0 : std::clamp(sel, 0, static_cast<int>(filtered.size()) - 1);
  top = 0;
}

const ListItem* ListBox::selected() const {
  if (sel < 0 || sel >= static_cast<int>(filtered.size())) return nullptr;
  return &items[static_cast<size_t>(filtered[static_cast<size_t>(sel)])];
}

// Clamps pos, so callers may pass sel + 10 or -1. Returns false on an empty list or when the
// clamped position equals sel.
bool ListBox::moveTo(int pos) {
  if (filtered.empty()) return false;
  int n = std::clamp(pos, 0, static_cast<int>(filtered.size()) - 1);
  if (n == sel) return false;
  sel = n;
  return true;
}

// Uses the same rule as TextField::settle, counted in rows: sel 12 with top 0 and 5 rows gives top
// 8.
void ListBox::settle(int rows) {
  rows = std::max(rows, 1);
  if (sel < top) top = sel;
  if (sel >= top + rows) top = sel - rows + 1;
  top = std::max(top, 0);
}

int ListBox::hit(const term::Rect& r, int y) const {
  if (y < r.Y || y >= r.Y + r.H) return -1;
  int pos = top + (y - r.Y);
  return pos < static_cast<int>(filtered.size()) ? pos : -1;
}

void ListBox::draw(term::Screen& scr, const Theme& th, const term::Rect& r) const {
  const int x = r.X, y = r.Y, w = r.W, rows = std::max(1, r.H);
  if (filtered.empty()) {
    scr.SetStringClipped(x + 1, y, "No matches", th.MenuDim, x + w);
    return;
  }
  for (int i = 0; i < rows; i++) {
    int pos = top + i;
    if (pos >= static_cast<int>(filtered.size())) break;
    const ListItem& it = items[static_cast<size_t>(filtered[static_cast<size_t>(pos)])];
    bool isSel = pos == sel;
    const term::Style& rowStyle = isSel ? th.MenuSel : th.Dialog;
    scr.Fill({x, y + i, w, 1}, U' ', rowStyle);
    // The detail ends one column before the right edge. The label is clipped two columns before
    // the detail, or one column before the edge when there is no detail.
    int dw = term::StringWidth(it.Detail);
    int detailX = x + w - 1 - dw;
    int labelLimit = it.Detail.empty() ? x + w - 1 : detailX - 2;
    std::string label = std::string(static_cast<size_t>(it.Indent) * 2, ' ') + it.Label;
    scr.SetStringClipped(x + 1, y + i, label, rowStyle, std::max(labelLimit, x + 1));
    // The detail is dropped when it would start at or left of the label's first column.
    if (!it.Detail.empty() && detailX > x + 1) scr.SetStringClipped(detailX, y + i, it.Detail, isSel ? th.MenuSel : th.MenuDim, x + w);
  }
  // When the list has more items than rows, a " n/total " counter overwrites the end of the last
  // visible row.
  if (static_cast<int>(filtered.size()) > rows) {
    std::string ind = fmt::format(" {}/{} ", sel + 1, filtered.size());
    int iw = term::StringWidth(ind);
    scr.SetStringClipped(x + w - iw, y + rows - 1, ind, th.MenuDim, x + w);
  }
}

// ---------------------------------------------------------------- buttons

std::vector<term::Rect> layoutButtons(const std::vector<Button>& buttons, int x, int y, int w, int pad) {
  // total starts at -1 because n buttons have n-1 one-column gaps. "OK" and "Cancel" with pad 1
  // give -1 + 5 + 9 = 13, which is widths 4 and 8 plus one gap.
  int total = -1;
  for (const auto& b : buttons) total += term::StringWidth(b.Label) + 2 * pad + 1;
  if (total > w) return {};
  std::vector<term::Rect> out;
  // The centring remainder goes to the right: w 20 and total 13 start the buttons at x + 3.
  int bx = x + (w - total) / 2;
  for (const auto& b : buttons) {
    int bw = term::StringWidth(b.Label) + 2 * pad;
    out.push_back({bx, y, bw, 1});
    bx += bw + 1;
  }
  return out;
}

void drawButtons(term::Screen& scr, const Theme& th, const std::vector<Button>& buttons,
                 const std::vector<term::Rect>& rects, int focus, int limit) {
  // A button starting at or past limit ends the loop. A button crossing limit is filled and
  // labelled only up to it. Each label is centred in its rectangle.
  for (size_t i = 0; i < rects.size() && i < buttons.size(); i++) {
    const term::Rect& r = rects[i];
    const term::Style& st = static_cast<int>(i) == focus ? th.ButtonFocus : th.Button;
    if (r.X >= limit) break;
    scr.Fill({r.X, r.Y, std::min(r.W, limit - r.X), 1}, U' ', st);
    int pad = (r.W - term::StringWidth(buttons[i].Label)) / 2;
    scr.SetStringClipped(r.X + pad, r.Y, buttons[i].Label, st, limit);
  }
}

// ---------------------------------------------------------------- frame and wrap

void drawFrame(term::Screen& scr, const Theme& th, const term::Rect& r, std::string_view title) {
  scr.Fill(r, U' ', th.Dialog);
  // The border needs at least two columns and two rows; the shadow is drawn whatever the size.
  if (r.W > 1 && r.H > 1) scr.DrawBox(r, th.DialogBorder);
  scr.DrawShadow(r);
  if (title.empty()) return;
  std::string t = fmt::format(" {} ", title);
  // The spaced title is centred, never starts on the corner column and is clipped before the right
  // corner.
  int x = std::max(r.X + 1, r.X + (r.W - term::StringWidth(t)) / 2);
  scr.SetStringClipped(x, r.Y, t, th.DialogTitle, r.X + r.W - 1);
}

// Each line break starts a new output line, and an empty input line gives an empty output line, so
// blank lines survive. Within a line, runs of spaces and tabs collapse to single spaces. The first
// word of each output line is placed even when it is wider than width.
std::vector<std::string> fitLines(std::string_view text, int width) {
  std::vector<std::string> out;
  size_t start = 0;
  // start may equal text.size(), so text ending in "\n" yields a final empty line: "a\n" gives
  // {"a", ""}.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Drops the CR of a CRLF pair, so CRLF text wraps the same as LF text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      out.emplace_back();
    } else {
      std::string cur;
      int curW = 0;
      size_t i = 0;
      bool any = false;
      while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') j++;
        // A line holding only blanks ends here with any still false and adds no output line,
        // unlike an empty line.
        if (j == i) break;
        std::string_view word = line.substr(i, j - i);
        int ww = term::StringWidth(word);
        if (!any) {
          cur = word;
          curW = ww;
          any = true;
        } else if (curW + 1 + ww <= width) {
          cur += ' ';
          cur += word;
          curW += 1 + ww;
        } else {
          out.push_back(cur);
          cur = word;
          curW = ww;
        }
        i = j;
      }
      if (any) out.push_back(cur);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace kiv::ui
