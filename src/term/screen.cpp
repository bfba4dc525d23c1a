#include "term/screen.h"

#include <algorithm>

#include "term/grapheme.h"
#include "term/utf8.h"
#include "term/width.h"

namespace kiv::term {

namespace {

Cell staleCell() {
  Cell c;
  c.Rune = kStaleRune;
  c.Style = Style{0, 0, 0};
  c.width = 0;
  return c;
}

// What may be written for a code point: never a control character.
bool isControl(char32_t r) { return r < 0x20 || (r >= 0x7f && r <= 0x9f); }

void appendInt(std::string& out, int v) {
  char buf[12];
  char* end = buf + sizeof buf;
  char* p = end;
  auto u = static_cast<unsigned>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  out.append(p, static_cast<size_t>(end - p));
}

void appendMove(std::string& out, int x, int y) {
  out += "\x1b[";
  appendInt(out, y + 1);
  out += ';';
  appendInt(out, x + 1);
  out += 'H';
}

// A cluster terminals give different widths (an emoji with a skin tone,
// joiners or a variation selector 16, a flag): the terminal's cursor after
// it may not be where ours is, and it may draw over more cells or fewer.
bool unsure(const Cell& c) {
  if (c.width == 0) return false;
  if (c.Rune >= 0x1F1E6 && c.Rune <= 0x1F1FF) return true;
  return std::any_of(c.Comb.begin(), c.Comb.end(), [](char32_t m) { return EmojiExtender(m); });
}

void appendVisible(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += isControl(r) ? ' ' : static_cast<char>(r);
  } else if (isControl(r)) {
    out += ' ';
  } else {
    AppendRune(out, r);
  }
}

}  // namespace

std::unique_ptr<Screen> NewScreen(Terminal& t) { return std::make_unique<Screen>(t); }

Screen::Screen(Terminal& t) : t_(t) {
  auto [cols, rows] = t.Size();
  Resize(cols, rows);
}

void Screen::Resize(int w, int h) {
  w_ = std::max(1, w);
  h_ = std::max(1, h);
  size_t n = static_cast<size_t>(w_) * static_cast<size_t>(h_);
  back_.assign(n, Cell{});
  front_.assign(n, staleCell());
}

void Screen::Invalidate() { std::fill(front_.begin(), front_.end(), staleCell()); }

// Before (x, y) is overwritten: a double-width character it is half of loses
// its other half too, which becomes a blank in that character's style.
void Screen::unshare(int x, int y) {
  Cell& c = back(x, y);
  if (c.width == 0 && x > 0 && back(x - 1, y).width == 2) {
    Cell& left = back(x - 1, y);
    left.Rune = U' ';
    left.Comb.clear();
    left.width = 1;
  } else if (c.width == 2 && x + 1 < w_ && back(x + 1, y).width == 0) {
    Cell& right = back(x + 1, y);
    right.Rune = U' ';
    right.Comb.clear();
    right.width = 1;
  }
}

void Screen::SetCell(int x, int y, char32_t r, const Style& style) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  if (HasMark(r)) {
    Style marked = style;
    marked.Attr ^= AttrReverse;
    for (char c : Mark(r)) SetCell(x++, y, static_cast<char32_t>(c), marked);
    return;
  }
  int rw = RuneWidth(r);
  if (rw == 0) {
    if (x == 0) return;
    // A mark after a double-width character belongs to its left half, the
    // cell that is written.
    int tx = x - 1;
    if (back(tx, y).width == 0 && tx > 0 && back(tx - 1, y).width == 2) tx--;
    back(tx, y).Comb.push_back(r);
    return;
  }
  if (rw == 2 && x == w_ - 1) {
    r = U' ';
    rw = 1;
  }
  unshare(x, y);
  if (rw == 2) unshare(x + 1, y);
  Cell& c = back(x, y);
  c.Rune = r;
  c.Comb.clear();
  c.Style = style;
  c.width = static_cast<uint8_t>(rw);
  if (rw == 2) {
    Cell& right = back(x + 1, y);
    right.Rune = 0;
    right.Comb.clear();
    right.Style = style;
    right.width = 0;
  }
}

void Screen::Fill(const Rect& r, char32_t ch, const Style& style) {
  int x0 = std::max(0, r.X), y0 = std::max(0, r.Y);
  int x1 = std::min(w_, r.W > 0 ? r.X + r.W : r.X), y1 = std::min(h_, r.H > 0 ? r.Y + r.H : r.Y);
  if (x0 >= x1 || y0 >= y1) return;
  int rw = RuneWidth(ch);
  for (int y = y0; y < y1; y++) {
    if (rw == 2) {
      // Pairs of cells; an odd column left over gets a blank.
      int x = x0;
      for (; x + 1 < x1; x += 2) SetCell(x, y, ch, style);
      if (x < x1) SetCell(x, y, U' ', style);
      continue;
    }
    unshare(x0, y);
    unshare(x1 - 1, y);
    for (int x = x0; x < x1; x++) {
      Cell& c = back(x, y);
      c.Rune = ch;
      if (!c.Comb.empty()) c.Comb.clear();
      c.Style = style;
      c.width = 1;
    }
  }
}

int Screen::SetCluster(int x, int y, std::u32string_view g, const Style& style) {
  if (g.empty()) return 0;
  const auto n = static_cast<int64_t>(g.size());
  const int cw = ClusterWidth(g, 0, n);
  if ((n == 1 && RuneWidth(g[0]) != 0) || HasMark(g[0])) {
    SetCell(x, y, g[0], style);
    return cw;
  }
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return cw;
  const bool base = RuneWidth(g[0]) != 0;
  // A wide cluster that does not fit shows as a blank, as a wide character does.
  SetCell(x, y, cw == 2 ? U'\u4E00' : (base ? g[0] : U'\u25CC'), style);
  Cell& c = back(x, y);
  if (cw == 2 && c.width != 2) return cw;
  if (base) {
    c.Rune = g[0];
    c.Comb.assign(g.begin() + 1, g.end());
  } else {
    c.Comb.assign(g.begin(), g.end());
  }
  return cw;
}

int Screen::SetString(int x, int y, std::string_view text, const Style& style) {
  return SetStringClipped(x, y, text, style, w_);
}

int Screen::SetStringClipped(int x, int y, std::string_view text, const Style& style, int limit) {
  int col = x;
  std::u32string r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size();) r += DecodeRune(text, i);
  const auto n = static_cast<int64_t>(r.size());
  for (int64_t i = 0; i < n;) {
    int64_t e = ClusterEnd(r, i, n);
    int cw = ClusterWidth(r, i, e);
    if (col >= w_ || col + cw > limit) break;
    SetCluster(col, y, std::u32string_view(r).substr(static_cast<size_t>(i), static_cast<size_t>(e - i)), style);
    col += cw;
    i = e;
  }
  return col - x;
}

void Screen::DrawBox(const Rect& r, const Style& style) {
  if (r.W <= 1 || r.H <= 1) return;
  int right = r.X + r.W - 1, bottom = r.Y + r.H - 1;
  for (int x = r.X + 1; x < right; x++) {
    SetCell(x, r.Y, U'─', style);
    SetCell(x, bottom, U'─', style);
  }
  for (int y = r.Y + 1; y < bottom; y++) {
    SetCell(r.X, y, U'│', style);
    SetCell(right, y, U'│', style);
  }
  SetCell(r.X, r.Y, U'╭', style);
  SetCell(right, r.Y, U'╮', style);
  SetCell(r.X, bottom, U'╰', style);
  SetCell(right, bottom, U'╯', style);
}

void Screen::DrawShadow(const Rect& r) {
  auto darken = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    Cell& c = back(x, y);
    c.Style = Style{8, ColorDefault, AttrDim};
  };
  for (int y = r.Y + 1; y <= r.Y + r.H; y++) {
    darken(r.X + r.W, y);
    darken(r.X + r.W + 1, y);
  }
  for (int x = r.X + 2; x < r.X + r.W; x++) darken(x, r.Y + r.H);
}

void Screen::Show() {
  out_.clear();
  out_ += "\x1b[?25l";
  bool truecolor = t_.Truecolor();
  int curX = -1, curY = -1;
  Style last{-2, -2, 0};
  for (int y = 0; y < h_; y++) {
    size_t row = static_cast<size_t>(y) * static_cast<size_t>(w_);
    // From the first unsure cluster, drawn now or before, the terminal's
    // cells may not be what the front buffer says: when anything there
    // changes, the rest of the row is written again.
    int redo = w_;
    for (int x = 0; x < w_; x++) {
      size_t k = row + static_cast<size_t>(x);
      if (unsure(back_[k]) || unsure(front_[k])) {
        redo = x;
        break;
      }
    }
    if (redo < w_) {
      bool changed = false;
      for (int x = redo; x < w_ && !changed; x++) {
        size_t k = row + static_cast<size_t>(x);
        changed = back_[k].width != 0 && !(back_[k] == front_[k]);
      }
      if (!changed) redo = w_;
    }
    for (int x = 0; x < w_; x++) {
      size_t k = row + static_cast<size_t>(x);
      const Cell& c = back_[k];
      Cell& f = front_[k];
      if (c.width == 0) {
        if (!(f == c)) f = c;
        continue;
      }
      if (c == f && x < redo) continue;
      const bool unsureHere = unsure(c);
      if (curX != x || curY != y || unsureHere) {
        appendMove(out_, x, y);
        curY = y;
      }
      if (!(c.Style == last)) {
        appendSgr(out_, c.Style, truecolor);
        last = c.Style;
      }
      if (unsureHere) {
        // Blanks first, so a terminal that draws the cluster narrower
        // leaves none of the old cells beside it.
        out_.append(static_cast<size_t>(c.width), ' ');
        appendMove(out_, x, y);
      }
      appendVisible(out_, c.Rune);
      for (char32_t m : c.Comb) {
        if (!isControl(m)) AppendRune(out_, m);
      }
      f = c;
      // After an unsure cluster the next cell is always placed explicitly.
      curX = unsureHere ? -1 : x + c.width;
      if (c.width == 2 && x + 1 < w_) front_[k + 1] = back_[k + 1];
    }
  }
  out_ += "\x1b[0m";
  t_.WriteTake(out_);
  if (CursorVisible) {
    t_.ShowCursor(CursorX, CursorY, CursorShape);
  } else {
    t_.HideCursor();
  }
  (void)t_.Flush();
}

std::string Screen::Row(int y) const {
  std::string s;
  if (y < 0 || y >= h_) return s;
  for (int x = 0; x < w_; x++) {
    const Cell& c = At(x, y);
    if (c.width == 0) continue;
    appendVisible(s, c.Rune);
    for (char32_t m : c.Comb) {
      if (!isControl(m)) AppendRune(s, m);
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Screen::BackText() const {
  std::string s;
  for (int y = 0; y < h_; y++) {
    s += Row(y);
    s += '\n';
  }
  return s;
}

}  // namespace kiv::term
