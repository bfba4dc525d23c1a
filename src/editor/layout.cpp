// Soft wrapping, the rows on screen, mapping between positions and cells,
// and scrolling.
#include <algorithm>
#include <cstring>

#include "editor/view.h"
#include "term/grapheme.h"
#include "term/width.h"
#include "sys/runes.h"

namespace kiv::editor {
namespace {

// Widest line a wrap width may be narrowed to.
constexpr int kMinWrap = 8;
// Narrowest room a continuation row keeps after its hanging indent.
constexpr int kMinRoom = 4;

int cells(char32_t r) {
  if (r >= 0x20 && r < 0x7f) return 1;
  return term::RuneWidth(r);
}

// A row may end after these when more of the line follows: dashes, slashes
// and the scripts that are written without spaces.
bool breaksAfter(char32_t r) {
  return r == '-' || r == '/' || r == '\\' || r == 0x2013 || r == 0x2014 || (r >= 0x3040 && r <= 0x30FF) ||
         (r >= 0x3400 && r <= 0x4DBF) || (r >= 0x4E00 && r <= 0x9FFF) || (r >= 0xAC00 && r <= 0xD7A3) ||
         (r >= 0xF900 && r <= 0xFAFF);
}

}  // namespace

int View::runeWidth(char32_t r, int64_t col) const {
  if (r == '\t') {
    int t = Opts->EffectiveTabWidth();
    return t - static_cast<int>(col % t);
  }
  return cells(r);
}

Glyph View::glyphAt(const buffer::LineView& r, int64_t i, int64_t col) const {
  const int64_t n = r.size();
  const char32_t ch = r[i];
  if (ch == '\t') return {i + 1, runeWidth(ch, col)};
  if (i + 1 == n || (r[i + 1] < 0x300 && !term::MayPrepend(ch))) {
    return {i + 1, ch >= 0x20 && ch < 0x7f ? 1 : term::ClusterWidth(r, i, i + 1)};
  }
  int64_t e = term::ClusterEnd(r, i, n);
  return {e, term::ClusterWidth(r, i, e)};
}

int64_t View::prevCluster(int64_t line, int64_t col) const {
  auto r = Buf->LineRunes(line);
  return term::PrevBoundary(r, col, r.size());
}

int64_t View::nextCluster(int64_t line, int64_t col) const {
  auto r = Buf->LineRunes(line);
  return term::NextBoundary(r, col, r.size());
}

int64_t View::snapCluster(int64_t line, int64_t col) const {
  auto r = Buf->LineRunes(line);
  return term::SnapBack(r, col, r.size());
}

int64_t View::displayCol(int64_t line, int64_t col) const {
  auto r = Buf->LineRunes(line);
  int64_t end = std::clamp<int64_t>(col, 0, r.size());
  if (r.size() > kLongLine) return longDisplayCol(line, end);
  int64_t x = 0;
  for (int64_t i = 0; i < end;) {
    Glyph g = glyphAt(r, i, x);
    x += g.Width;
    i = g.End;
  }
  return x;
}

int64_t View::colFromDisplay(int64_t line, int64_t x) const {
  auto r = Buf->LineRunes(line);
  if (r.size() > kLongLine) return longColFromDisplay(line, x);
  int64_t c = 0;
  for (int64_t i = 0; i < r.size();) {
    Glyph g = glyphAt(r, i, c);
    if (x < c + g.Width) return x - c > g.Width / 2 ? g.End : i;
    c += g.Width;
    i = g.End;
  }
  return r.size();
}

int64_t View::colInSegment(int64_t line, const Segment& seg, int64_t x) const {
  auto r = Buf->LineRunes(line);
  int64_t end = std::min<int64_t>(seg.End, r.size());
  int64_t c = seg.Indent;
  for (int64_t i = seg.Start; i < end;) {
    Glyph g = glyphAt(r, i, c);
    if (x < c + g.Width) return x - c > g.Width / 2 ? g.End : i;
    c += g.Width;
    i = g.End;
  }
  return seg.End;
}

int View::wrapWidth() const {
  if (Opts->WrapColumn > 0 && Opts->WrapColumn < Width) return Opts->WrapColumn;
  return Width;
}

int View::hangingIndent(const buffer::LineView& r, int width) const {
  int64_t n = r.size(), i = 0, h = 0;
  while (i < n && sys::IsBlank(r[i])) h += runeWidth(r[i++], h);
  while (i < n && r[i] == '>') {
    ++i, ++h;
    if (i < n && r[i] == ' ') ++i, ++h;
  }
  int64_t m = i;
  if (m < n && (r[m] == '-' || r[m] == '*' || r[m] == '+')) {
    ++m;
  } else {
    while (m < n && r[m] >= '0' && r[m] <= '9') ++m;
    m = (m > i && m < n && (r[m] == '.' || r[m] == ')')) ? m + 1 : i;
  }
  if (m > i && m < n && r[m] == ' ') h += m - i + 1;
  return static_cast<int>(std::min<int64_t>(h, width / 2));
}

namespace {

template <class T>
char32_t load(const uint8_t* data, int64_t j) {
  T v;
  std::memcpy(&v, data + j * sizeof(T), sizeof(T));
  return v;
}

// True when code points [from, to) are all printable ASCII (one cell each,
// no tab). Branch-free so that it runs over a row in a few vector steps.
template <class T>
bool plainASCII(const uint8_t* data, int64_t from, int64_t to) {
  uint32_t bad = 0;
  for (int64_t j = from; j < to; ++j) bad |= static_cast<uint32_t>(load<T>(data, j)) - 0x20u >= 0x5Fu;
  return bad == 0;
}

// The soft wrap of code points stored as T, as View::wrap describes it, from
// code point i where a row starts indent cells in. Each row goes to
// emit(segment, seen), seen being one past the last code point the row's
// layout looked at; emit returns false to stop.
template <class T, class Emit>
void wrapRunes(const View& v, const uint8_t* data, int64_t n, int width, int hang, int tab, int64_t i, int indent,
               Emit&& emit) {
  const buffer::LineView runes(data, n, sizeof(T));
  for (;;) {
    int64_t room = std::max(width - indent, kMinRoom);
    int64_t c = i, brk = -1;
    int64_t look = i;  // the furthest code point a cluster decision read
    if (i + room < n && plainASCII<T>(data, i, i + room + 1)) {
      // A row of plain text: exactly room code points fit and the next one
      // does not; only the last break opportunity needs looking for.
      c = i + room;
      for (int64_t j = c - 1; j >= i; --j) {
        char32_t ch = load<T>(data, j);
        if (ch == ' ' || ch == '-' || ch == '/' || ch == '\\') {
          brk = j + 1;
          break;
        }
      }
    } else {
      int64_t s = 0;
      while (c < n) {
        char32_t ch = load<T>(data, c);
        int64_t e = c + 1;
        int w;
        // A cluster is never split between rows.
        if (ch >= 0x20 && ch < 0x7f && (e == n || load<T>(data, e) < 0x300)) {
          w = 1;
        } else if (ch == '\t') {
          w = tab - static_cast<int>((s + indent) % tab);
        } else {
          Glyph g = v.glyphAt(runes, c, s + indent);
          e = g.End;
          w = g.Width;
        }
        look = std::max(look, e);
        if (s + w > room) break;
        s += w;
        c = e;
        if (sys::IsBlank(ch) || (c < n && breaksAfter(ch))) brk = c;
      }
      if (c == n) {
        emit(Segment{i, n, indent}, n + 1);
        return;
      }
    }
    int64_t end = brk > i ? brk : c;
    if (end <= i) end = v.glyphAt(runes, i, indent).End;
    look = std::max(look, end);
    // A last code point too wide for any row took a row of its own.
    if (!emit(Segment{i, end, indent}, std::max({i + room + 1, c + 1, look + 1})) || end == n) return;
    i = end;
    indent = hang;
  }
}

template <class Emit>
void wrapLine(const View& v, const buffer::LineView& r, int width, int hang, int tab, int64_t i, int indent,
              Emit&& emit) {
  switch (r.Width()) {
    case 1:
      return wrapRunes<uint8_t>(v, r.Data(), r.size(), width, hang, tab, i, indent, emit);
    case 2:
      return wrapRunes<uint16_t>(v, r.Data(), r.size(), width, hang, tab, i, indent, emit);
    default:
      return wrapRunes<uint32_t>(v, r.Data(), r.size(), width, hang, tab, i, indent, emit);
  }
}

// True when code points [from, to) of r are all printable ASCII.
bool plainSpan(const buffer::LineView& r, int64_t from, int64_t to) {
  switch (r.Width()) {
    case 1:
      return plainASCII<uint8_t>(r.Data(), from, to);
    case 2:
      return plainASCII<uint16_t>(r.Data(), from, to);
    default:
      return plainASCII<uint32_t>(r.Data(), from, to);
  }
}

}  // namespace

// Rows are filled greedily: each takes as many code points as fit and ends
// after the last break opportunity in it, or inside a word when there is none.
std::vector<Segment> View::wrap(int64_t line) const {
  auto r = Buf->LineRunes(line);
  int64_t n = r.size();
  if (!Opts->Wrap || n == 0) return {Segment{0, n, 0}};
  int width = std::max(wrapWidth(), kMinWrap);
  int hang = hangingIndent(r, width);
  int tab = Opts->EffectiveTabWidth();
  std::vector<Segment> out;
  wrapLine(*this, r, width, hang, tab, 0, 0, [&](const Segment& seg, int64_t) {
    out.push_back(seg);
    return true;
  });
  return out;
}

View::segList View::segs(int64_t line) const {
  if (Opts->Wrap && Buf->LineLen(line) > kLongLine) return longSegs(line);
  int width = wrapWidth();
  int tab = Opts->EffectiveTabWidth();
  auto& e = segCache_[static_cast<size_t>(line) % segCache_.size()];
  if (e.segs && e.line == line && e.version == Buf->Version() && e.width == width && e.tab == tab &&
      e.wrap == Opts->Wrap) {
    return e.segs;
  }
  e.line = line;
  e.version = Buf->Version();
  e.width = width;
  e.tab = tab;
  e.wrap = Opts->Wrap;
  e.segs = std::make_shared<const std::vector<Segment>>(wrap(line));
  return e.segs;
}

std::vector<Segment> View::Segments(int64_t line) const { return *segs(line); }

std::vector<VisualRow> View::VisibleRows() const {
  std::vector<VisualRow> rows;
  int64_t lines = Buf->LineCount();
  int64_t seg = std::max<int64_t>(TopSeg, 0);
  for (int64_t l = std::max<int64_t>(TopLine, 0); l < lines && static_cast<int>(rows.size()) < Height; ++l) {
    auto s = segs(l);
    for (int64_t k = seg; k < static_cast<int64_t>(s->size()) && static_cast<int>(rows.size()) < Height; ++k) {
      rows.push_back({l, (*s)[k], k == 0});
    }
    seg = 0;
  }
  return rows;
}

int64_t View::cursorSegment() const {
  if (!Opts->Wrap) return 0;
  auto s = segs(Cursor.Line);
  auto it = std::upper_bound(s->begin(), s->end(), Cursor.Col,
                             [](int64_t col, const Segment& g) { return col < g.End; });
  if (it == s->end()) return static_cast<int64_t>(s->size()) - 1;
  return it - s->begin();
}

ScreenPos View::CursorScreenPos() const {
  auto s = segs(Cursor.Line);
  int64_t k = std::min<int64_t>(cursorSegment(), static_cast<int64_t>(s->size()) - 1);
  const Segment& seg = (*s)[k];
  auto rows = VisibleRows();
  for (size_t y = 0; y < rows.size(); ++y) {
    if (rows[y].Line != Cursor.Line || rows[y].Seg.Start != seg.Start) continue;
    // Without wrapping the row is the whole line, whose columns a long
    // line keeps.
    if (!Opts->Wrap) return {static_cast<int>(CursorDisplayCol() - LeftCol), static_cast<int>(y), true};
    auto r = Buf->LineRunes(Cursor.Line);
    int64_t end = std::min<int64_t>(Cursor.Col, r.size());
    int64_t x = seg.Indent;
    for (int64_t i = seg.Start; i < end;) {
      Glyph g = glyphAt(r, i, x);
      x += g.Width;
      i = g.End;
    }
    return {static_cast<int>(x - LeftCol), static_cast<int>(y), true};
  }
  return {0, 0, false};
}

ScreenHit View::posAtScreen(int x, int y) const {
  auto rows = VisibleRows();
  if (rows.empty()) return {{0, 0}, false};
  y = std::clamp(y, 0, static_cast<int>(rows.size()) - 1);
  const VisualRow& row = rows[y];
  auto r = Buf->LineRunes(row.Line);
  int64_t px = x + LeftCol;
  auto clampCol = [&](int64_t c) { return Pos{row.Line, std::clamp<int64_t>(c, 0, r.size())}; };
  if (px < row.Seg.Indent) return {clampCol(row.Seg.Start), false};
  int64_t end = std::min<int64_t>(row.Seg.End, r.size());
  const RowWalk from = walkStart(row, px);
  int64_t c = from.X;
  for (int64_t i = from.Col; i < end;) {
    Glyph g = glyphAt(r, i, c);
    if (px < c + g.Width) return {clampCol(px < c + (g.Width + 1) / 2 ? i : g.End), false};
    c += g.Width;
    i = g.End;
  }
  int64_t col = row.Seg.End;
  // Right of a row that wrapped after a space the cursor stays on that row.
  if (row.Seg.End < r.size() && row.Seg.End > 0 && r[row.Seg.End - 1] == ' ') --col;
  return {clampCol(col), true};
}

void View::ScrollBy(int64_t n) {
  int64_t lines = Buf->LineCount();
  while (n > 0) {
    int64_t count = segmentCount(TopLine);
    int64_t left = count - 1 - TopSeg;  // rows below the top in the same line
    if (n <= left) {
      TopSeg += n;
      return;
    }
    if (TopLine + 1 >= lines) {
      TopSeg = std::max<int64_t>(count - 1, TopSeg);
      return;
    }
    n -= std::max<int64_t>(left, 0) + 1;
    ++TopLine;
    TopSeg = 0;
  }
  while (n < 0) {
    if (-n <= TopSeg) {
      TopSeg += n;
      return;
    }
    if (TopLine == 0) {
      TopSeg = 0;
      return;
    }
    n += TopSeg + 1;
    --TopLine;
    TopSeg = segmentCount(TopLine) - 1;
  }
}

int64_t View::rowsBetween(int64_t line1, int64_t seg1, int64_t line2, int64_t seg2, int64_t limit,
                          bool& ok) const {
  ok = true;
  if (line1 == line2) return seg2 - seg1;
  if (line2 < line1) {
    int64_t r = rowsBetween(line2, seg2, line1, seg1, limit, ok);
    return -r;
  }
  // Every line is at least one row: far-apart places give up without looking.
  if (line2 - line1 > limit + 1) {
    ok = false;
    return 0;
  }
  int64_t count = segmentCount(line1) - seg1;
  for (int64_t l = line1 + 1; l < line2; ++l) {
    if (count > limit) {
      ok = false;
      return 0;
    }
    count += segmentCount(l);
  }
  count += seg2;
  if (count > limit) {
    ok = false;
    return 0;
  }
  return count;
}

void View::EnsureVisible() {
  if (Height <= 0) return;
  if (Opts->TypewriterMode) {
    centerOnCursor();
    return;
  }
  clampScroll();
  int64_t m = Opts->ScrollOff;
  if (2 * m >= Height) m = (Height - 1) / 2;
  m = std::max<int64_t>(m, 0);
  bool ok;
  int64_t r = rowsBetween(TopLine, TopSeg, Cursor.Line, cursorSegment(), 4 * static_cast<int64_t>(Height), ok);
  if (!ok) {
    centerOnCursor();
    return;
  }
  if (r < m) {
    ScrollBy(r - m);
  } else if (r > Height - m - 1) {
    ScrollBy(r - (Height - m - 1));
  }
  clampScroll();
  ensureHorizontal();
}

void View::centerOnCursor() {
  TopLine = Cursor.Line;
  TopSeg = cursorSegment();
  ScrollBy(-(Height / 2));
  clampScroll();
  ensureHorizontal();
}

void View::clampScroll() {
  int64_t lines = Buf->LineCount();
  if (TopLine < 0) {
    TopLine = 0;
    TopSeg = 0;
  } else if (TopLine >= lines) {
    TopLine = lines - 1;
    TopSeg = 0;
  }
  TopSeg = std::clamp<int64_t>(TopSeg, 0, segmentCount(TopLine) - 1);
}

void View::ensureHorizontal() {
  if (Opts->Wrap) {
    LeftCol = 0;
    return;
  }
  int64_t x = CursorDisplayCol();
  if (x < LeftCol) LeftCol = x;
  if (x >= LeftCol + Width) LeftCol = x - Width + 1;
  if (LeftCol < 0) LeftCol = 0;
}

// --- Very long lines ---
// A line of millions of code points is wrapped once; after an edit of it
// only the rows near the edit are wrapped again, down to the first row that
// starts where an old row started (the rest is the old wrap, shifted).

// Display columns of a long line are kept at every kColStep-th code point,
// as far as they were needed: a column costs at most one step from a mark,
// and an edit drops only the marks past it.
void View::longColMarks(int64_t line, int64_t upTo) const {
  auto r = Buf->LineRunes(line);
  const int64_t n = r.size();
  const int tab = Opts->EffectiveTabWidth();
  const uint64_t version = Buf->Version();
  longCols& m = cols_;
  std::vector<int64_t>& x = m.x;
  std::vector<int64_t>& pos = m.pos;
  const buffer::LineChange& ch = Buf->LastChange();
  if (m.line != line || m.tab != tab ||
      (m.version != version && !(m.version + 1 == version && ch.Version == version && ch.Line == line))) {
    x.assign(1, 0);
    pos.assign(1, 0);
  } else if (m.version != version) {
    // A boundary depends only on what comes before it and the code point at
    // it, so marks before the edit still hold.
    while (pos.size() > 1 && pos.back() >= ch.Col) {
      pos.pop_back();
      x.pop_back();
    }
  }
  m.line = line;
  m.tab = tab;
  m.version = version;
  upTo = std::min(upTo, n);
  while (static_cast<int64_t>(x.size()) <= upTo / kColStep) {
    const int64_t to = static_cast<int64_t>(x.size()) * kColStep;
    int64_t i = pos.back();
    int64_t at = x.back();
    while (i < to) {
      // Sixteen plain characters followed by another (or the end) are sixteen
      // one-cell clusters.
      if (i + 16 <= to && plainSpan(r, i, std::min(i + 17, n))) {
        at += 16;
        i += 16;
      } else {
        Glyph g = glyphAt(r, i, at);
        at += g.Width;
        i = g.End;
      }
    }
    x.push_back(at);
    pos.push_back(i);
  }
}

int64_t View::longDisplayCol(int64_t line, int64_t col) const {
  longColMarks(line, col);
  auto r = Buf->LineRunes(line);
  const std::vector<int64_t>& x = cols_.x;
  const std::vector<int64_t>& pos = cols_.pos;
  auto j = std::min(static_cast<size_t>(col / kColStep), x.size() - 1);
  while (j > 0 && pos[j] > col) --j;
  int64_t at = x[j];
  for (int64_t i = pos[j]; i < col;) {
    Glyph g = glyphAt(r, i, at);
    at += g.Width;
    i = g.End;
  }
  return at;
}

View::RowWalk View::longMarkBefore(int64_t line, int64_t want) const {
  const int64_t n = Buf->LineLen(line);
  // Marks reach past the wanted cell, or the line's end, one step at a
  // time: marks already kept past it cost nothing more.
  longColMarks(line, 0);
  while (cols_.x.back() <= want && static_cast<int64_t>(cols_.x.size()) <= n / kColStep) {
    longColMarks(line, static_cast<int64_t>(cols_.x.size()) * kColStep);
  }
  const std::vector<int64_t>& x = cols_.x;
  auto it = std::upper_bound(x.begin(), x.end(), want);
  size_t j = it == x.begin() ? 0 : static_cast<size_t>(it - x.begin()) - 1;
  return {cols_.pos[j], x[j]};
}

View::RowWalk View::walkStart(const VisualRow& row, int64_t x) const {
  if (Opts->Wrap || row.Seg.Start != 0 || x <= 0 || Buf->LineLen(row.Line) <= kLongLine) {
    return {row.Seg.Start, row.Seg.Indent};
  }
  return longMarkBefore(row.Line, x);
}

int64_t View::longColFromDisplay(int64_t line, int64_t want) const {
  auto r = Buf->LineRunes(line);
  const RowWalk from = longMarkBefore(line, want);
  int64_t c = from.X;
  for (int64_t i = from.Col; i < r.size();) {
    Glyph g = glyphAt(r, i, c);
    if (want < c + g.Width) return want - c > g.Width / 2 ? g.End : i;
    c += g.Width;
    i = g.End;
  }
  return r.size();
}

View::segList View::longSegs(int64_t line) const {
  auto r = Buf->LineRunes(line);
  const int64_t n = r.size();
  const int width = std::max(wrapWidth(), kMinWrap);
  const int hang = hangingIndent(r, width);
  const int tab = Opts->EffectiveTabWidth();
  const uint64_t version = Buf->Version();
  longUsed_ = long_[0].line == line ? 0 : long_[1].line == line ? 1 : 1 - longUsed_;
  longWrap& w = long_[longUsed_];
  const bool same = w.segs && w.line == line && w.width == width && w.tab == tab && w.hang == hang;
  if (same && w.version == version) return w.segs;
  const buffer::LineChange& ch = Buf->LastChange();
  if (same && w.version + 1 == version && ch.Version == version && ch.Line == line) {
    // Rows that looked only at code points before the edit stay as they are.
    if (w.segs.use_count() > 1) w.segs = std::make_shared<std::vector<Segment>>(*w.segs);
    std::vector<Segment>& rows = *w.segs;
    std::vector<int64_t>& seen = w.seen;
    size_t keep = 0;
    while (keep < rows.size() && seen[keep] <= ch.Col) ++keep;
    const int64_t delta = ch.Inserted - ch.Removed;
    const int64_t changedEnd = ch.Col + ch.Inserted;
    std::vector<Segment> fresh;
    std::vector<int64_t> freshSeen;
    size_t resume = rows.size();
    const int64_t from = keep == 0 ? 0 : rows[keep - 1].End;
    wrapLine(*this, r, width, hang, tab, from, keep == 0 ? 0 : hang, [&](const Segment& seg, int64_t sn) {
      fresh.push_back(seg);
      freshSeen.push_back(sn);
      if (seg.End < changedEnd || seg.End >= n) return true;
      // The next row starts past the edit: where an old row started at the
      // same text, every row from there on is the old one, shifted.
      const int64_t old = seg.End - delta;
      auto it = std::lower_bound(rows.begin() + static_cast<std::ptrdiff_t>(std::max<size_t>(keep, 1)), rows.end(), old,
                                 [](const Segment& g, int64_t at) { return g.Start < at; });
      if (it == rows.end() || it->Start != old) return true;
      resume = static_cast<size_t>(it - rows.begin());
      return false;
    });
    for (size_t j = resume; j < rows.size(); ++j) {
      rows[j].Start += delta;
      rows[j].End += delta;
      seen[j] += delta;
    }
    auto at = [](size_t k) { return static_cast<std::ptrdiff_t>(k); };
    if (resume - keep == fresh.size()) {
      std::copy(fresh.begin(), fresh.end(), rows.begin() + at(keep));
      std::copy(freshSeen.begin(), freshSeen.end(), seen.begin() + at(keep));
    } else {
      rows.erase(rows.begin() + at(keep), rows.begin() + at(resume));
      rows.insert(rows.begin() + at(keep), fresh.begin(), fresh.end());
      seen.erase(seen.begin() + at(keep), seen.begin() + at(resume));
      seen.insert(seen.begin() + at(keep), freshSeen.begin(), freshSeen.end());
    }
    w.version = version;
    return w.segs;
  }
  auto rows = std::make_shared<std::vector<Segment>>();
  w.seen.clear();
  wrapLine(*this, r, width, hang, tab, 0, 0, [&](const Segment& seg, int64_t sn) {
    rows->push_back(seg);
    w.seen.push_back(sn);
    return true;
  });
  w.segs = std::move(rows);
  w.line = line;
  w.version = version;
  w.width = width;
  w.tab = tab;
  w.hang = hang;
  return w.segs;
}

}  // namespace kiv::editor
