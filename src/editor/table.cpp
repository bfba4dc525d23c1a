// Inserting a pipe table, and realigning the one around the cursor so that
// its pipes line up on screen.
#include "editor/table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editor/view.h"
#include "term/width.h"

namespace kiv::editor {
namespace {

// Only ASCII space bytes count, so a multi-byte space such as U+00A0 stays in a cell's text and in
// its measured width.
bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A cell as bytes [From, To) of its row.
struct cellSpan {
  size_t From = 0;
  size_t To = 0;
};

// Trims the row's outer whitespace, drops one leading pipe and one unescaped trailing pipe, then
// splits on pipes that are neither escaped nor inside a backtick span. For example, "|a|b|" trims
// to bytes [1, 4), splits at the pipe at byte 2, and gives cells {1,2} and {3,4}.
std::vector<cellSpan> cellsOf(std::string_view row) {
  size_t a = 0, b = row.size();
  while (a < b && isSpaceByte(row[a])) ++a;
  while (b > a && isSpaceByte(row[b - 1])) --b;
  if (a < b && row[a] == '|') ++a;
  // An escaped pipe at the end is the last cell's text, not the border.
  if (b > a && row[b - 1] == '|' && !(b - 1 > a && row[b - 2] == '\\')) --b;
  std::vector<cellSpan> cells;
  bool code = false;
  size_t start = a;
  for (size_t i = a; i < b; ++i) {
    // The escaped pipe is skipped so it cannot split; a backslash before any other byte is
    // ordinary text.
    if (row[i] == '\\' && i + 1 < b && row[i + 1] == '|') {
      ++i;
    } else if (row[i] == '`') {
      code = !code;
    } else if (row[i] == '|' && !code) {
      cells.push_back({start, i});
      start = i + 1;
    }
  }
  // The last cell is pushed unconditionally, so even an empty or blank row yields one empty cell.
  cells.push_back({start, b});
  return cells;
}

std::string_view trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isSpaceByte(s[a])) ++a;
  while (b > a && isSpaceByte(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Any pipe anywhere in the line makes it a table line, including a pipe inside a code span.
bool isTableLine(const buffer::LineView& l) {
  for (char32_t r : l) {
    if (r == '|') return true;
  }
  return false;
}

// A lone ":" both starts and ends with a colon, so it counts as centered.
markdown::Align alignOf(std::string_view cell) {
  cell = trimmed(cell);
  bool left = cell.starts_with(':'), right = cell.ends_with(':');
  if (left && right) return markdown::AlignCenter;
  if (right) return markdown::AlignRight;
  if (left) return markdown::AlignLeft;
  return markdown::AlignNone;
}

}  // namespace

std::vector<std::string> splitRow(std::string_view line) {
  std::vector<std::string> out;
  for (const cellSpan& c : cellsOf(line)) out.emplace_back(line.substr(c.From, c.To - c.From));
  return out;
}

// The colons count toward width. Width 5 centered gives ":---:". The dash count is clamped at 0,
// so a column narrower than its colons comes out wider than width.
std::string delimiterCell(int width, markdown::Align a) {
  const bool left = a == markdown::AlignLeft || a == markdown::AlignCenter;
  const bool right = a == markdown::AlignRight || a == markdown::AlignCenter;
  const int dashes = std::max(width - left - right, 0);
  std::string out;
  out.reserve(static_cast<size_t>(dashes) + 2);
  if (left) out.push_back(':');
  out.append(static_cast<size_t>(dashes), '-');
  if (right) out.push_back(':');
  return out;
}

// Padding is measured in display cells, not bytes, and text wider than width is not cut. Centering
// puts the odd space on the right: p = 3 gives 1 space before and 2 after.
std::string padCell(std::string_view text, int width, markdown::Align a) {
  auto p = static_cast<size_t>(std::max(width - term::StringWidth(text), 0));
  std::string out;
  out.reserve(text.size() + p);
  if (a == markdown::AlignRight) {
    out.append(p, ' ').append(text);
  } else if (a == markdown::AlignCenter) {
    out.append(p / 2, ' ').append(text).append(p - p / 2, ' ');
  } else {
    out.append(text).append(p, ' ');
  }
  return out;
}

// The table text has no trailing newline, because insertBlock puts it on lines of its own.
void View::InsertTable(int columns, int rows) {
  if (Buf->ReadOnly()) return;
  if (columns <= 0) columns = 3;
  if (rows < 1) rows = 2;
  std::string t = "|";
  for (int i = 1; i <= columns; ++i) t += " Column " + std::to_string(i) + " |";
  t += "\n|";
  for (int i = 0; i < columns; ++i) t += " --- |";
  for (int r = 0; r < rows; ++r) {
    t += "\n|";
    for (int i = 0; i < columns; ++i) t += "     |";
  }
  insertBlock(t);
}

// Grows up and down through adjacent pipe lines. A single pipe line is not a table, because a
// header and a delimiter row need at least two lines.
std::pair<int64_t, int64_t> View::tableBounds(int64_t line) const {
  if (line < 0 || line >= Buf->LineCount() || !isTableLine(Buf->LineRunes(line))) return {-1, -1};
  int64_t first = line, last = line;
  while (first > 0 && isTableLine(Buf->LineRunes(first - 1))) --first;
  while (last + 1 < Buf->LineCount() && isTableLine(Buf->LineRunes(last + 1))) ++last;
  if (last == first) return {-1, -1};
  return {first, last};
}

// One pass measures every cell, one replacement of the changed lines
// rewrites them: a table of thousands of rows costs what it holds.
bool View::FormatTable() {
  if (Buf->ReadOnly()) return false;
  Cursor = Buf->Clamp(Cursor);
  auto [first, last] = tableBounds(Cursor.Line);
  if (first < 0) return false;
  const auto count = static_cast<size_t>(last - first + 1);
  // The row texts are copied and kept because every cellSpan and cellText view points into these
  // strings.
  std::vector<std::string> rows(count);
  std::vector<std::vector<cellSpan>> cells(count);
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    rows[i] = Buf->LineText(first + static_cast<int64_t>(i));
    cells[i] = cellsOf(rows[i]);
    // n is the largest cell count of any row; shorter rows get empty cells padded to the column
    // width.
    n = std::max(n, cells[i].size());
  }
  auto cellText = [&](size_t row, size_t j) -> std::string_view {
    if (j >= cells[row].size()) return {};
    return trimmed(std::string_view(rows[row]).substr(cells[row][j].From, cells[row][j].To - cells[row][j].From));
  };
  std::vector<markdown::Align> align(n, markdown::AlignNone);
  // Each column is at least 3 cells wide, so its delimiter keeps three dashes when no colon is
  // used.
  std::vector<int> width(n, 3);
  for (size_t j = 0; j < n; ++j) {
    // Row 1 is taken as the delimiter row. Its cells give each column's alignment, and its own
    // width is skipped so that long dash runs never widen a column.
    if (j < cells[1].size()) align[j] = alignOf(cellText(1, j));
    for (size_t i = 0; i < count; ++i) {
      if (i != 1) width[j] = std::max(width[j], term::StringWidth(cellText(i, j)));
    }
  }

  // Where the cursor is: which cell, and how far into its text.
  const size_t curRow = static_cast<size_t>(Cursor.Line - first);
  // Converts the cursor's code-point column to a byte offset, since cellSpan is in bytes.
  const size_t curByte = Buf->LineRunes(Cursor.Line).Sub(0, Cursor.Col).Utf8().size();
  size_t curCell = 0, curOffset = 0;
  // Settles on the last cell whose start is at or before the cursor; a cursor on the leading pipe
  // stays in cell 0. curOffset is clamped into the trimmed text, so a cursor in a cell's padding
  // lands at the text's start or end.
  for (size_t j = 0; j < cells[curRow].size(); ++j) {
    const cellSpan& c = cells[curRow][j];
    if (curByte < c.From && j > 0) break;
    curCell = j;
    std::string_view t = cellText(curRow, j);
    // An empty trimmed view carries no usable position in the row, so the cell's own start is used
    // instead.
    size_t textFrom = t.empty() ? c.From : static_cast<size_t>(t.data() - rows[curRow].data());
    curOffset = curByte <= textFrom ? 0 : std::min(curByte - textFrom, t.size());
  }

  std::vector<std::string> out(count);
  size_t newCurByte = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string& r = out[i];
    r.push_back('|');
    for (size_t j = 0; j < n; ++j) {
      r += ' ';
      std::string_view t = cellText(i, j);
      // The new cursor byte is the "| " prefix, plus the alignment lead, plus the old offset. For
      // right alignment, width 5 and text "ab", the lead is 3. On the delimiter row the offset is
      // clamped to the width, because that cell is regenerated.
      if (i == curRow && j == curCell) {
        size_t lead = 0;
        if (i != 1) {
          auto p = static_cast<size_t>(std::max(width[j] - term::StringWidth(t), 0));
          lead = align[j] == markdown::AlignRight ? p : align[j] == markdown::AlignCenter ? p / 2 : 0;
        }
        newCurByte = r.size() + lead + (i == 1 ? std::min(curOffset, static_cast<size_t>(width[j])) : curOffset);
      }
      r += i == 1 ? delimiterCell(width[j], align[j]) : padCell(t, width[j], align[j]);
      r += " |";
    }
  }

  // Equal lines at both ends are left out, so only the changed block is replaced. An already
  // aligned table makes no edit and no undo step.
  size_t a = 0, b = count;
  while (a < b && out[a] == rows[a]) ++a;
  while (b > a && out[b - 1] == rows[b - 1]) --b;
  if (a < b) {
    std::string text;
    for (size_t i = a; i < b; ++i) {
      if (i > a) text += '\n';
      text += out[i];
    }
    const int64_t from = first + static_cast<int64_t>(a), to = first + static_cast<int64_t>(b) - 1;
    // The group makes the rewrite one undo step, with the cursor noted before the change.
    Buf->BeginGroup();
    Buf->NoteCursor(Cursor);
    // The range ends at the last line's end, so the newlines joining the rewritten lines come from
    // text and the newline after to is kept.
    Buf->Replace({from, 0}, {to, Buf->LineLen(to)}, text);
    Buf->EndGroup();
  }
  // out[curRow] equals the line's text whether or not it was rewritten, so the byte offset maps
  // back to code points there.
  Cursor.Col = buffer::RuneCount(std::string_view(out[curRow]).substr(0, newCurByte));
  Anchor = Cursor;
  wantCol = -1;
  if (a < b) Buf->SetCursorAfter(Cursor);
  return true;
}

}  // namespace kiv::editor
