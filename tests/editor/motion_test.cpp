/*
 * Tests View's cursor motions and selection on a Doc built from text, a screen width and a height.
 * Each test sets Cursor, Anchor or wantCol directly, runs one or more motions, and checks where
 * the cursor, anchor, TopLine or goal column end up. The shared motions table is used by the
 * extend test, which runs every entry twice: once plain and once extending. The vertical tests
 * depend on wantCol carrying a goal column across consecutive Up and Down presses, and on
 * horizontal motions clearing it. The selection tests read the selected text and its character and
 * line counts after motions and after edits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "doc.h"

namespace kiv::editor {
namespace {

using Op = std::function<void(View&, bool)>;

// Pairs a label for failure messages with a callable that takes the view and the extend flag.
struct Motion {
  const char* name;
  Op op;
};

// Built once as a function-local static. Every entry must move the cursor away from {1, 5} in the
// extend test's text, or that test fails its "did not move" check.
const std::vector<Motion>& motions() {
  static const std::vector<Motion> all = {
      {"left", [](View& v, bool e) { v.MoveLeft(e); }},
      {"right", [](View& v, bool e) { v.MoveRight(e); }},
      {"word left", [](View& v, bool e) { v.MoveWordLeft(e); }},
      {"word right", [](View& v, bool e) { v.MoveWordRight(e); }},
      {"up", [](View& v, bool e) { v.MoveUp(e); }},
      {"down", [](View& v, bool e) { v.MoveDown(e); }},
      {"home", [](View& v, bool e) { v.MoveHome(e); }},
      {"end", [](View& v, bool e) { v.MoveEnd(e); }},
      {"doc start", [](View& v, bool e) { v.MoveDocStart(e); }},
      {"doc end", [](View& v, bool e) { v.MoveDocEnd(e); }},
      {"page down", [](View& v, bool e) { v.MovePage(1, e); }},
      {"page up", [](View& v, bool e) { v.MovePage(-1, e); }},
      {"paragraph down", [](View& v, bool e) { v.MoveParagraph(1, e); }},
      {"paragraph up", [](View& v, bool e) { v.MoveParagraph(-1, e); }},
      {"to line", [](View& v, bool e) { v.MoveToLine(2, e); }},
  };
  return all;
}

// Two identical docs start with cursor and anchor at {1, 5}. Both runs must put the cursor in the
// same new place. The plain run must collapse the anchor onto the cursor, and the extending run
// must leave the anchor at {1, 5}.
TEST(Motion, ExtendKeepsTheAnchorAndPlainMotionDropsIt) {
  const std::string text = "first line here\n  second, line\n\nfourth line of text\nfifth";
  for (const auto& m : motions()) {
    // Ten columns by four rows, so the longer lines wrap and a page is short.
    Doc plain(text, 10, 4), ext(text, 10, 4);
    for (View* v : {&plain.view, &ext.view}) v->Cursor = v->Anchor = {1, 5};
    m.op(plain.view, false);
    m.op(ext.view, true);
    EXPECT_EQ(plain.view.Cursor, ext.view.Cursor) << m.name;
    EXPECT_NE(plain.view.Cursor, (Pos{1, 5})) << m.name << " did not move";
    EXPECT_EQ(plain.view.Anchor, plain.view.Cursor) << m.name;
    EXPECT_EQ(ext.view.Anchor, (Pos{1, 5})) << m.name;
  }
}

// In "ab\ncd" both lines end at column 2. A plain Left or Right with a selection collapses to the
// selection's start or end rather than stepping. Word right instead moves on from the cursor:
// {0,0} gives {0,2}.
TEST(Motion, HorizontalEdgesAndCollapse) {
  struct {
    const char* name;
    Pos cursor, anchor;
    Op op;
    bool extend;
    Pos wantCursor, wantAnchor;
  } cases[] = {
      {"left at start", {0, 0}, {0, 0}, [](View& v, bool e) { v.MoveLeft(e); }, false, {0, 0}, {0, 0}},
      {"right at end", {1, 2}, {1, 2}, [](View& v, bool e) { v.MoveRight(e); }, false, {1, 2}, {1, 2}},
      {"right over line end", {0, 2}, {0, 2}, [](View& v, bool e) { v.MoveRight(e); }, false, {1, 0}, {1, 0}},
      {"left over line start", {1, 0}, {1, 0}, [](View& v, bool e) { v.MoveLeft(e); }, false, {0, 2}, {0, 2}},
      {"left collapses", {1, 1}, {0, 1}, [](View& v, bool e) { v.MoveLeft(e); }, false, {0, 1}, {0, 1}},
      {"right collapses", {0, 1}, {1, 1}, [](View& v, bool e) { v.MoveRight(e); }, false, {1, 1}, {1, 1}},
      {"shift left grows", {1, 1}, {0, 1}, [](View& v, bool e) { v.MoveLeft(e); }, true, {1, 0}, {0, 1}},
      {"shift right shrinks", {0, 1}, {1, 1}, [](View& v, bool e) { v.MoveRight(e); }, true, {0, 2}, {1, 1}},
      {"word right from selection", {0, 0}, {1, 1}, [](View& v, bool e) { v.MoveWordRight(e); }, false, {0, 2}, {0, 2}},
  };
  for (const auto& c : cases) {
    Doc d("ab\ncd");
    d.view.Cursor = c.cursor;
    d.view.Anchor = c.anchor;
    // Setting a goal column first shows that every horizontal motion resets it to -1, even one at
    // an edge that cannot move.
    d.view.wantCol = 7;
    c.op(d.view, c.extend);
    EXPECT_EQ(d.view.Cursor, c.wantCursor) << c.name;
    EXPECT_EQ(d.view.Anchor, c.wantAnchor) << c.name;
    EXPECT_EQ(d.view.wantCol, -1) << c.name;
  }
}

TEST(Motion, VerticalKeepsTheDisplayColumn) {
  Doc d("abcdefghijklmnop\n\nabcdefghijklmnop\n\tabcdefgh\nxy", 80, 20, NoWrap());
  d.view.Cursor = d.view.Anchor = {0, 10};
  std::vector<Pos> want = {{1, 0}, {2, 10}, {3, 7}, {4, 2}, {4, 2}};
  for (const auto& w : want) {
    d.view.MoveDown(false);
    EXPECT_EQ(d.view.Cursor, w);
  }
  std::vector<Pos> up = {{3, 7}, {2, 10}, {1, 0}, {0, 10}, {0, 0}};
  for (const auto& w : up) {
    d.view.MoveUp(false);
    EXPECT_EQ(d.view.Cursor, w);
  }
  // A horizontal motion forgets the column.
  d.view.Cursor = {2, 3};
  d.view.MoveRight(false);
  d.view.MoveDown(false);
  EXPECT_EQ(d.view.Cursor, (Pos{3, 1}));
}

TEST(Motion, VerticalThroughWrappedRows) {
  std::string line;
  // Nine 9-letter words joined by single spaces give 89 runes.
  for (int i = 0; i < 9; ++i) line += (i ? " " : "") + std::string(9, 'a' + i);
  Doc d("top\n" + line + "\nend", 30, 20);
  ASSERT_EQ(d.view.Segments(1).size(), 3u);
  d.view.Cursor = {1, 50};  // second row, screen column 20
  for (int64_t col : {80, 0}) {
    d.view.MoveDown(false);
    EXPECT_EQ(d.view.Cursor, (Pos{col == 80 ? 1 : 2, col == 80 ? 80 : 3}));
  }
  d.view.Cursor = {1, 50};
  // Clearing the goal makes Up measure from the cursor's own screen column 20.
  d.view.wantCol = -1;
  d.view.MoveUp(false);
  EXPECT_EQ(d.view.Cursor, (Pos{1, 20}));
  d.view.MoveUp(false);
  EXPECT_EQ(d.view.Cursor, (Pos{0, 3}));
  d.view.MoveUp(false);
  // Up on the first line goes to its start.
  EXPECT_EQ(d.view.Cursor, (Pos{0, 0}));
  // From the short line above, down lands on the first row.
  d.view.Cursor = {0, 2};
  d.view.wantCol = -1;
  d.view.MoveDown(false);
  EXPECT_EQ(d.view.Cursor, (Pos{1, 2}));
}

// At width 8 the line wraps into rows at runes 0-7, 8-10 and 11-18. From column 6, Down can only
// reach the end of "bb ", rune 10. Down again uses the goal column 6: 11 + 6 = 17.
TEST(Motion, DownIntoAShortRowStaysOnIt) {
  // Rows "aaaaaaa ", "bb ", "cccccccc": from column 6, Down must not jump
  // over the short middle row to the start of the third.
  Doc d("aaaaaaa bb cccccccc\nxy", 8, 10);
  ASSERT_EQ(d.view.Segments(0).size(), 3u);
  d.view.Cursor = {0, 6};
  d.view.MoveDown(false);
  EXPECT_EQ(d.view.Cursor, (Pos{0, 10}));
  // Y of 1 proves the cursor shows on the short second row, not at the start of the third.
  EXPECT_EQ(d.view.CursorScreenPos().Y, 1);
  d.view.MoveDown(false);
  EXPECT_EQ(d.view.Cursor, (Pos{0, 17}));
  d.view.MoveUp(false);
  EXPECT_EQ(d.view.Cursor, (Pos{0, 10}));
  // Coming up from the line below into the last row, then into the short one.
  Doc e("aaaaaaa bb cccccccc\nxxxxxxx", 8, 10);
  e.view.Cursor = {1, 6};
  e.view.MoveUp(false);
  EXPECT_EQ(e.view.Cursor, (Pos{0, 17}));
  e.view.MoveUp(false);
  EXPECT_EQ(e.view.Cursor, (Pos{0, 10}));
}

// The cols list gives the column after each successive press. Home goes to the first non-blank,
// then to column 0, and toggles back. At width 8, "aaaa bbbb cccc" wraps at runes 5 and 10, so End
// stops at the row's end, and Home stops at the row's start before the line's.
TEST(Motion, HomeAndEnd) {
  struct {
    const char* text;
    int width;
    Pos start;
    bool end;
    std::vector<int64_t> cols;  // after each press
  } cases[] = {
      {"    text", 80, {0, 8}, false, {4, 0, 4}},
      {"aaaa bbbb cccc", 8, {0, 1}, true, {4, 4}},
      {"aaaa bbbb cccc", 8, {0, 6}, true, {9}},
      {"aaaa bbbb cccc", 8, {0, 11}, true, {14}},
      {"aaaa bbbb cccc", 8, {0, 7}, false, {5, 0, 0}},
      {"  a", 80, {0, 0}, false, {2, 0}},
  };
  for (const auto& c : cases) {
    Doc d(c.text, c.width);
    d.view.Cursor = c.start;
    for (int64_t want : c.cols) {
      if (c.end) d.view.MoveEnd(false);
      else d.view.MoveHome(false);
      EXPECT_EQ(d.view.Cursor.Col, want) << c.text << " from " << c.start.Col;
    }
  }
}

// Builds n lines "line i", each ending in a newline.
std::string numbered(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// With 30 rows a page moves the cursor and TopLine by 28 lines and keeps column 4. A two-row
// screen still moves one line.
TEST(Motion, PageMovesAndScrolls) {
  Doc small(numbered(100), 40, 2);
  small.view.MovePage(1, false);
  EXPECT_EQ(small.view.Cursor.Line, 1);

  Doc d(numbered(100), 40, 30);
  d.view.Cursor = {0, 4};
  d.view.MovePage(1, false);
  EXPECT_EQ(d.view.Cursor, (Pos{28, 4}));
  EXPECT_EQ(d.view.TopLine, 28);
  // An extending page keeps the anchor where the first page left the cursor.
  d.view.MovePage(1, true);
  EXPECT_EQ(d.view.Cursor, (Pos{56, 4}));
  EXPECT_EQ(d.view.Anchor, (Pos{28, 4}));
  d.view.MovePage(-1, false);
  d.view.MovePage(-1, false);
  EXPECT_EQ(d.view.Cursor, (Pos{0, 4}));
  EXPECT_EQ(d.view.TopLine, 0);
}

// The lines are a, b, "", c, d, "", " ", e, f. A paragraph motion stops at the next blank line
// beyond the current paragraph, and the single-space line counts as blank (8 up gives 6). With no
// blank line left it stops at the first or last line. The column always becomes 0.
TEST(Motion, Paragraphs) {
  const std::string text = "a\nb\n\nc\nd\n\n \ne\nf";
  struct {
    int64_t from;
    int dir;
    int64_t want;
  } cases[] = {{0, 1, 2}, {2, 1, 5}, {5, 1, 8}, {7, 1, 8}, {8, -1, 6}, {3, -1, 2}, {1, -1, 0}, {2, -1, 0}};
  for (const auto& c : cases) {
    Doc d(text);
    d.view.Cursor = {c.from, 1};
    d.view.MoveParagraph(c.dir, false);
    EXPECT_EQ(d.view.Cursor, (Pos{c.want, 0})) << c.from << " " << c.dir;
  }
}

TEST(Motion, HeadingsAndLineNumbers) {
  Doc d("text\n####### seven\n#tag\n   ## Title\nx\n#\ny");
  EXPECT_TRUE(d.view.MoveHeading(1));
  EXPECT_EQ(d.view.Cursor, (Pos{3, 0}));
  EXPECT_TRUE(d.view.MoveHeading(1));
  EXPECT_EQ(d.view.Cursor, (Pos{5, 0}));
  EXPECT_FALSE(d.view.MoveHeading(1));
  EXPECT_EQ(d.view.Cursor, (Pos{5, 0}));
  EXPECT_TRUE(d.view.MoveHeading(-1));
  EXPECT_EQ(d.view.Cursor, (Pos{3, 0}));

  // Line numbers count from one, and the cursor lands after the leading spaces: 4 gives {3, 3}.
  d.view.MoveToLine(4, false);
  EXPECT_EQ(d.view.Cursor, (Pos{3, 3}));
  d.view.MoveToLine(0, false);
  EXPECT_EQ(d.view.Cursor, (Pos{0, 0}));
  d.view.MoveToLine(999, false);
  EXPECT_EQ(d.view.Cursor, (Pos{6, 0}));
  // The extremes of int64_t clamp to the first and last lines, the same as 0 and 999.
  d.view.MoveToLine(std::numeric_limits<int64_t>::min(), false);
  EXPECT_EQ(d.view.Cursor, (Pos{0, 0}));
  d.view.MoveToLine(std::numeric_limits<int64_t>::max(), false);
  EXPECT_EQ(d.view.Cursor, (Pos{6, 0}));
}

// Three extending Rights from {0, 2} pass the line break, so the selection "c\nd" counts the
// newline: three chars on two lines.
TEST(Selection, WordLineAllAndStats) {
  Doc d("abc\nde\na + b");
  d.view.Cursor = d.view.Anchor = {0, 2};
  d.view.MoveRight(true);
  d.view.MoveRight(true);
  d.view.MoveRight(true);
  EXPECT_EQ(d.view.SelectedText(), "c\nd");
  auto st = d.view.SelectionStats();
  EXPECT_EQ(st.Chars, 3);
  EXPECT_EQ(st.Lines, 2);

  d.view.SelectLine();
  EXPECT_EQ(d.view.SelectedText(), "de\n");
  d.view.Cursor = d.view.Anchor = {2, 1};
  d.view.SelectLine();
  EXPECT_EQ(d.view.SelectedText(), "a + b");
  d.view.Cursor = d.view.Anchor = {2, 2};
  // The cursor sits on '+' between spaces, so SelectWord finds nothing and returns false.
  EXPECT_FALSE(d.view.SelectWord());
  d.view.Cursor = {0, 3};
  // At the end of "abc" the word before the cursor is selected.
  EXPECT_TRUE(d.view.SelectWord());
  EXPECT_EQ(d.view.SelectedText(), "abc");
  d.view.SelectAll();
  // 3 + 1 + 2 + 1 + 5 = 12 runes, newlines included.
  EXPECT_EQ(d.view.SelectionStats().Chars, 12);
  EXPECT_EQ(d.view.SelectionStats().Lines, 3);
  // Both positions are clamped: the first becomes the anchor at the document end {2, 5}, and the
  // second becomes the cursor at {0, 0}.
  d.view.SetSelection({9, 9}, {-1, 0});
  EXPECT_EQ(d.view.Anchor, (Pos{2, 5}));
  EXPECT_EQ(d.view.Cursor, (Pos{0, 0}));
  d.view.ClearSelection();
  EXPECT_EQ(d.view.SelectedText(), "");
  EXPECT_EQ(d.view.SelectionStats().Chars, 0);
}

// The stats must reflect the buffer after an edit: inserting "xx" takes 6 to 8.
TEST(Selection, StatsFollowEdits) {
  Doc d("abc\nde");
  d.view.SelectAll();
  EXPECT_EQ(d.view.SelectionStats().Chars, 6);
  d.buf->Insert({0, 0}, "xx");
  d.view.SelectAll();
  EXPECT_EQ(d.view.SelectionStats().Chars, 8);
}

}  // namespace
}  // namespace kiv::editor
