// Cursor motion and the selection.
#include "editor/view.h"

#include <algorithm>

#include "markdown/editorhl.h"
#include "sys/runes.h"

namespace kiv::editor {
namespace {

// Returns r.size() for a line that is empty or all blank.
int64_t firstNonBlank(const buffer::LineView& r) {
  int64_t i = 0;
  while (i < r.size() && sys::IsBlank(r[i])) ++i;
  return i;
}

// An empty line counts as blank.
bool blankLine(const buffer::LineView& r) {
  return std::all_of(r.begin(), r.end(), [](char32_t c) { return markdown::IsWhiteSpace(c); });
}

// Accepts 1 to 6 '#' after leading blanks, followed by a space or the line's end: "###" and "## x"
// count, "#x" and "#######" do not.
bool headingLine(const buffer::LineView& r) {
  int64_t i = firstNonBlank(r), k = i;
  while (k < r.size() && r[k] == '#') ++k;
  return k > i && k - i <= 6 && (k == r.size() || r[k] == ' ');
}

}  // namespace

// Without extend, the anchor follows the cursor and the selection collapses; with it, the anchor
// stays and the selection grows.
void View::moveTo(Pos p, bool extend) {
  Cursor = Buf->Clamp(p);
  if (!extend) Anchor = Cursor;
}

// With a selection and no extend, the first press collapses the selection to its start instead of
// moving.
void View::MoveLeft(bool extend) {
  wantCol = -1;
  if (!extend && HasSelection()) {
    moveTo(SelStart(), false);
    return;
  }
  Pos c = Buf->Clamp(Cursor);
  if (c.Col > 0) {
    // At column 0 the cursor goes to the end of the line above; at the document's start nothing
    // moves.
    moveTo({c.Line, prevCluster(c.Line, c.Col)}, extend);
  } else if (c.Line > 0) {
    moveTo(lineEnd(c.Line - 1), extend);
  }
}

void View::MoveRight(bool extend) {
  wantCol = -1;
  if (!extend && HasSelection()) {
    moveTo(SelEnd(), false);
    return;
  }
  Pos c = Buf->Clamp(Cursor);
  if (c.Col < Buf->LineLen(c.Line)) {
    moveTo({c.Line, nextCluster(c.Line, c.Col)}, extend);
  } else if (c.Line + 1 < Buf->LineCount()) {
    moveTo({c.Line + 1, 0}, extend);
  }
}

void View::MoveWordLeft(bool extend) {
  wantCol = -1;
  moveTo(wordStart(), extend);
}

void View::MoveWordRight(bool extend) {
  wantCol = -1;
  moveTo(wordEnd(), extend);
}

// Word ends that the buffer finds by code point, kept off the inside of a
// cluster (an accent or a joiner is no word character of its own).
Pos View::wordStart() const {
  Pos p = Buf->WordStart(Cursor);
  return {p.Line, snapCluster(p.Line, p.Col)};
}

Pos View::wordEnd() const {
  Pos p = Buf->WordEnd(Cursor);
  int64_t col = snapCluster(p.Line, p.Col);
  // When snapping moved the end back into a cluster, the end steps forward past it so the word's
  // last cluster stays whole.
  return {p.Line, col < p.Col ? nextCluster(p.Line, col) : col};
}

// With wrapping, the column is counted inside the cursor's own row, starting at its Indent and
// adding cluster widths from the row's start, so the column carries over between rows.
int64_t View::rememberedCol() const {
  if (!Opts->Wrap) return CursorDisplayCol();
  auto s = segs(Cursor.Line);
  const Segment& seg = (*s)[cursorSegment()];
  auto r = Buf->LineRunes(Cursor.Line);
  int64_t end = std::min<int64_t>(Cursor.Col, r.size());
  int64_t x = seg.Indent;
  for (int64_t i = seg.Start; i < end;) {
    Glyph g = glyphAt(r, i, x);
    x += g.Width;
    i = g.End;
  }
  return x;
}

int64_t View::rowCol(int64_t line, const Segment& seg, bool lastRow) const {
  int64_t col = colInSegment(line, seg, wantCol);
  // Past the end of a row that wrapped after a space, stop on that space:
  // its End is the next row's first column and would skip a row on screen.
  if (!lastRow && col == seg.End && seg.End > seg.Start) {
    auto r = Buf->LineRunes(line);
    if (seg.End <= r.size() && r[seg.End - 1] == ' ') --col;
  }
  return col;
}

// wantCol is set on the first vertical move and kept across moves. With wrapping, the cursor first
// steps between rows of the same line. Leaving the line enters the next line's first row going
// down, or the previous line's last row going up. Past either end the cursor goes to the
// document's start or end.
void View::moveVertical(int d, bool extend) {
  if (wantCol == -1) wantCol = rememberedCol();
  int64_t line = Cursor.Line + d;
  if (Opts->Wrap) {
    auto s = segs(Cursor.Line);
    int64_t k = cursorSegment() + d;
    if (k >= 0 && k < static_cast<int64_t>(s->size())) {
      moveTo({Cursor.Line, rowCol(Cursor.Line, (*s)[k], k + 1 == static_cast<int64_t>(s->size()))}, extend);
      return;
    }
  }
  if (line < 0) {
    moveTo({0, 0}, extend);
  } else if (line >= Buf->LineCount()) {
    moveTo(docEnd(), extend);
  } else if (Opts->Wrap) {
    auto s = segs(line);
    const Segment& seg = d > 0 ? s->front() : s->back();
    // Going up lands on the last row. Going down, the first row is also the last only when the
    // line has one row.
    moveTo({line, rowCol(line, seg, d < 0 || s->size() == 1)}, extend);
  } else {
    moveTo({line, colFromDisplay(line, wantCol)}, extend);
  }
}

// In a wrapped row after the first, the cursor first goes to the row's start. Otherwise it toggles
// between the first non-blank and column 0: on "  abc", col 4 goes to 2 and col 2 goes to 0.
void View::MoveHome(bool extend) {
  wantCol = -1;
  auto r = Buf->LineRunes(Cursor.Line);
  int64_t f = firstNonBlank(r);
  if (Opts->Wrap) {
    auto s = segs(Cursor.Line);
    const Segment& seg = (*s)[cursorSegment()];
    if (seg.Start > 0 && seg.Start < Cursor.Col) {
      moveTo({Cursor.Line, seg.Start}, extend);
      return;
    }
  }
  moveTo({Cursor.Line, Cursor.Col == f ? 0 : f}, extend);
}

void View::MoveEnd(bool extend) {
  wantCol = -1;
  auto r = Buf->LineRunes(Cursor.Line);
  if (Opts->Wrap) {
    auto s = segs(Cursor.Line);
    const Segment& seg = (*s)[cursorSegment()];
    // Only a row that is not the line's last stops at its own end.
    if (seg.End < r.size()) {
      // Stop before a space the row wrapped after, so the cursor stays on it.
      int64_t col = seg.End > 0 && r[seg.End - 1] == ' ' ? seg.End - 1 : seg.End;
      moveTo({Cursor.Line, col}, extend);
      return;
    }
  }
  moveTo(lineEnd(Cursor.Line), extend);
}

void View::MoveDocStart(bool extend) {
  wantCol = -1;
  moveTo({0, 0}, extend);
}

void View::MoveDocEnd(bool extend) {
  wantCol = -1;
  moveTo(docEnd(), extend);
}

// Moves Height - 2 rows, at least 1 (24 rows gives 22), one row at a time. wantCol is restored
// before each step. The loop stops early once the cursor no longer moves, but the view still
// scrolls by the full n.
void View::MovePage(int dir, bool extend) {
  if (wantCol == -1) wantCol = rememberedCol();
  int64_t keep = wantCol;
  int n = std::max(Height - 2, 1);
  for (int i = 0; i < n; ++i) {
    wantCol = keep;
    Pos before = Cursor;
    moveVertical(dir, extend);
    if (Cursor == before) break;
  }
  wantCol = keep;
  ScrollBy(static_cast<int64_t>(dir) * n);
}

// First skips lines as blank as the starting line, then non-blank lines, so it lands on the blank
// line after the next paragraph. The first and last lines end the walk, and the result is clamped
// into the document.
void View::MoveParagraph(int dir, bool extend) {
  wantCol = -1;
  int64_t last = Buf->LineCount() - 1;
  int64_t c = Cursor.Line, k = c + dir;
  bool fromBlank = blankLine(Buf->LineRunes(c));
  auto inside = [&](int64_t l) { return l >= 1 && l < last; };
  while (inside(k) && blankLine(Buf->LineRunes(k)) == fromBlank) k += dir;
  while (inside(k) && !blankLine(Buf->LineRunes(k))) k += dir;
  moveTo({std::clamp<int64_t>(k, 0, last), 0}, extend);
}

// n counts from 1; n of 0 or below goes to the first line.
void View::MoveToLine(int64_t n, bool extend) {
  wantCol = -1;
  // Clamped before the step to 0-based: n - 1 would overflow at the bottom.
  int64_t line = std::clamp<int64_t>(std::max<int64_t>(n, 1) - 1, 0, Buf->LineCount() - 1);
  moveTo({line, firstNonBlank(Buf->LineRunes(line))}, extend);
}

// Any selection is dropped. When no heading is found, the cursor stays and false is returned.
bool View::MoveHeading(int dir) {
  wantCol = -1;
  for (int64_t k = Cursor.Line + dir; k >= 0 && k < Buf->LineCount(); k += dir) {
    if (headingLine(Buf->LineRunes(k))) {
      moveTo({k, 0}, false);
      return true;
    }
  }
  return false;
}

void View::SetSelection(Pos a, Pos b) {
  Anchor = Buf->Clamp(a);
  Cursor = Buf->Clamp(b);
  wantCol = -1;
}

// Both ends are snapped to cluster boundaries, as in wordStart and wordEnd.
bool View::SelectWord() {
  Range w = Buf->WordAt(Cursor);
  if (w.Empty()) return false;
  Anchor = {w.Start.Line, snapCluster(w.Start.Line, w.Start.Col)};
  int64_t end = snapCluster(w.End.Line, w.End.Col);
  Cursor = {w.End.Line, end < w.End.Col ? nextCluster(w.End.Line, end) : end};
  wantCol = -1;
  return true;
}

// The selection ends at the next line's start, so it includes the line break; the last line ends
// at its own end.
void View::SelectLine() {
  int64_t line = Buf->Clamp(Cursor).Line;
  Anchor = {line, 0};
  Cursor = line + 1 < Buf->LineCount() ? Pos{line + 1, 0} : lineEnd(line);
  wantCol = -1;
}

void View::SelectAll() {
  Anchor = {0, 0};
  Cursor = docEnd();
  wantCol = -1;
}

std::string View::SelectedText() const {
  if (!HasSelection()) return "";
  return Buf->TextRange(SelStart(), SelEnd());
}

// Chars counts code points, with each line break as one. For a = {0,3}, b = {2,1} and lines of
// length 10 and 4: 10 - 3 + 1 + 1 = 9, plus 4 + 1 = 14 chars over 3 lines. The cache is keyed on
// buffer version and both ends.
SelectionCount View::SelectionStats() const {
  if (!HasSelection()) return {};
  Pos a = Buf->Clamp(SelStart()), b = Buf->Clamp(SelEnd());
  // The status line asks every frame; a whole-document selection is counted
  // once per change rather than once per frame.
  if (stats_.valid && stats_.version == Buf->Version() && stats_.a == a && stats_.b == b) return stats_.count;
  int64_t chars;
  if (a.Line == b.Line) {
    chars = b.Col - a.Col;
  } else {
    chars = Buf->LineLen(a.Line) - a.Col + 1 + b.Col;
    for (int64_t l = a.Line + 1; l < b.Line; ++l) chars += Buf->LineLen(l) + 1;
  }
  stats_ = {Buf->Version(), a, b, {chars, b.Line - a.Line + 1}, true};
  return stats_.count;
}

}  // namespace kiv::editor
