#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doc.h"
#include "term/grapheme.h"
#include "term/width.h"

namespace kiv::editor {
namespace {

// Segments as "start-end+indent" pieces, easy to read in a failure.
std::string show(const std::vector<Segment>& segs) {
  std::string out;
  for (const auto& s : segs) {
    if (!out.empty()) out += ' ';
    out += std::to_string(s.Start) + "-" + std::to_string(s.End) + "+" + std::to_string(s.Indent);
  }
  return out;
}

TEST(Wrap, WidthComesFromViewAndWrapColumn) {
  struct {
    int width, wrapColumn, want;
  } cases[] = {{5, 0, 8}, {120, 40, 40}, {120, 200, 120}, {120, 120, 120}, {80, 0, 80}};
  std::string line(300, 'x');
  for (const auto& c : cases) {
    Options o;
    o.WrapColumn = c.wrapColumn;
    Doc d(line, c.width, 10, o);
    EXPECT_EQ(d.view.Segments(0)[0].End, c.want) << c.width << " " << c.wrapColumn;
  }
}

TEST(Wrap, BreaksAndHangingIndents) {
  struct {
    const char* line;
    int width;
    int tab;
    const char* want;
  } cases[] = {
      {"", 8, 4, "0-0+0"},
      {"aaaa bbbb cccc", 8, 4, "0-5+0 5-10+0 10-14+0"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 8, 4, "0-8+0 8-16+0 16-24+0 24-30+0"},
      {"foo-barbaz", 8, 4, "0-4+0 4-10+0"},
      {"a/b\\cdefghij", 8, 4, "0-4+0 4-12+0"},
      {"aaaaaaaa bb", 8, 4, "0-8+0 8-11+0"},  // a blank that does not fit is no break
      {"\tab", 8, 20, "0-1+0 1-3+4"},          // a tab wider than the row gets a row
      {"日本語日本語", 8, 4, "0-4+0 4-6+0"},
      {"ab日本語xyz", 8, 4, "0-5+0 5-8+0"},
      {"- item text that is long", 12, 4, "0-12+0 12-20+2 20-24+2"},
      {"12. xxxx yyyy zzzz", 10, 4, "0-9+0 9-14+4 14-18+4"},
      {"> - xxxx yyyy zzzz", 10, 4, "0-9+0 9-14+4 14-18+4"},
      {"\t- xx yy zz ww vv", 12, 4, "0-9+0 9-15+6 15-17+6"},
      {"          - abc def ghi", 8, 4, "0-8+0 8-12+4 12-16+4 16-20+4 20-23+4"},  // hang cut to half
      {"- [ ] task text here", 12, 4, "0-11+0 11-20+2"},
      {"-\tnot a marker", 8, 4, "0-6+0 6-14+0"},
  };
  for (const auto& c : cases) {
    Options o;
    o.TabWidth = c.tab;
    Doc d(c.line, c.width, 10, o);
    EXPECT_EQ(show(d.view.Segments(0)), c.want) << "line: " << c.line;
  }
  Doc off("aaaa bbbb cccc", 8, 10, NoWrap());
  EXPECT_EQ(show(off.view.Segments(0)), "0-14+0");
}

TEST(Wrap, TabWiderThanTheRowAtLineEndLeavesNoEmptyRow) {
  struct {
    const char* line;
    const char* want;
  } cases[] = {{"\t", "0-1+0"}, {"ab\t", "0-2+0 2-3+0"}, {"- \t", "0-2+0 2-3+2"}};
  for (const auto& c : cases) {
    Options o;
    o.TabWidth = 20;
    Doc d(c.line, 8, 10, o);
    EXPECT_EQ(show(d.view.Segments(0)), c.want) << "line: " << c.line;
  }
}

TEST(Geometry, DisplayColumns) {
  Doc d("\tx\na\tb\n日b\nabcd", 80, 10);
  EXPECT_EQ(d.view.displayCol(0, 1), 4);
  EXPECT_EQ(d.view.displayCol(1, 2), 4);  // the tab at column 1 is 3 wide
  EXPECT_EQ(d.view.displayCol(2, 1), 2);
  EXPECT_EQ(d.view.displayCol(3, 99), 4);
  struct {
    int64_t line, x, want;
  } cases[] = {{3, 1, 1}, {3, 9, 4}, {2, 0, 0}, {2, 1, 0}, {2, 2, 1}, {0, 2, 0}, {0, 3, 1}, {1, 2, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(d.view.colFromDisplay(c.line, c.x), c.want) << c.line << " " << c.x;
  }
}

TEST(Geometry, ScreenToPositionAndBack) {
  Doc d("aaaa bbbb\n日本\n- xxxx yyyy", 8, 10);
  auto rows = d.view.VisibleRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[0].First);
  EXPECT_FALSE(rows[1].First);
  struct {
    int x, y;
    int64_t line, col;
    bool beyond;
  } cases[] = {
      {7, 0, 0, 4, true},   // right of a row wrapped after a space: stays on it
      {7, 1, 0, 9, true},   // right of the last row: end of line
      {1, 1, 0, 6, false},
      {0, 2, 1, 0, false},
      {1, 2, 1, 1, false},  // right half of a wide character: after it
      {3, 2, 1, 2, false},
      {0, 4, 2, 7, false},  // left of the hanging indent: the row's start
      {3, 99, 2, 8, false},
  };
  for (const auto& c : cases) {
    auto hit = d.view.posAtScreen(c.x, c.y);
    EXPECT_EQ(hit.At, (Pos{c.line, c.col})) << c.x << "," << c.y;
    EXPECT_EQ(hit.BeyondText, c.beyond) << c.x << "," << c.y;
  }
  struct {
    int64_t line, col;
    int x, y;
  } back[] = {{0, 4, 4, 0}, {0, 5, 0, 1}, {0, 9, 4, 1}, {1, 1, 2, 2}, {2, 9, 4, 4}};
  for (const auto& c : back) {
    d.view.Cursor = {c.line, c.col};
    auto p = d.view.CursorScreenPos();
    EXPECT_TRUE(p.Visible);
    EXPECT_EQ(p.X, c.x) << c.line << ":" << c.col;
    EXPECT_EQ(p.Y, c.y) << c.line << ":" << c.col;
  }
  d.view.TopLine = 1;
  d.view.Cursor = {0, 0};
  EXPECT_FALSE(d.view.CursorScreenPos().Visible);
}

TEST(Geometry, ClustersAndMarksTakeTheirCells) {
  // A flag and a thumb with a skin tone are two cells, an accented letter
  // one, a control "^A" two, a bidi override "<202e>" six and a byte that is
  // not UTF-8 "<E9>" four.
  Doc d("f\U0001F1EF\U0001F1F5g\nx\U0001F44D\U0001F3FDe\u0301y\na\x01" "b\u202Ec\nc\xE9\xCC\x81" "d", 80, 10);
  struct {
    int64_t line, col, x;
  } cols[] = {{0, 1, 1}, {0, 3, 3}, {0, 4, 4}, {1, 3, 3}, {1, 5, 4}, {1, 6, 5}, {2, 2, 3},
              {2, 3, 4}, {2, 4, 10}, {3, 1, 1}, {3, 2, 5}, {3, 3, 6}, {3, 4, 7}};
  for (const auto& c : cols) {
    EXPECT_EQ(d.view.displayCol(c.line, c.col), c.x) << c.line << ":" << c.col;
    d.view.Cursor = {c.line, c.col};
    EXPECT_EQ(d.view.CursorScreenPos().X, c.x) << c.line << ":" << c.col;
  }
  // A click lands on a cluster's edge, never inside it.
  struct {
    int x, y;
    int64_t col;
  } clicks[] = {{1, 0, 1}, {2, 0, 3}, {2, 1, 3}, {3, 1, 3}, {4, 1, 5}, {2, 2, 2},
                {5, 2, 3}, {8, 2, 4}, {2, 3, 1}, {4, 3, 2}};
  for (const auto& c : clicks) EXPECT_EQ(d.view.posAtScreen(c.x, c.y).At, (Pos{c.y, c.col})) << c.x << "," << c.y;
  // Vertical motion lands on cluster edges too.
  EXPECT_EQ(d.view.colFromDisplay(0, 2), 1);
  EXPECT_EQ(d.view.colFromDisplay(1, 4), 5);
  // Rows never split a cluster.
  Doc w("aaaaaaa\U0001F1EF\U0001F1F5bb", 8, 10);
  EXPECT_EQ(show(w.view.Segments(0)), "0-7+0 7-11+0");
}

TEST(Geometry, EmptyScreenHitsDocumentStart) {
  Doc d("abc", 8, 0);
  auto hit = d.view.posAtScreen(3, 3);
  EXPECT_EQ(hit.At, (Pos{0, 0}));
  EXPECT_FALSE(hit.BeyondText);
}

std::string lines(int n, const std::string& text = "x") {
  std::string s;
  for (int i = 0; i < n; ++i) s += text + "\n";
  return s;
}

TEST(Scroll, MarginsAndRecentring) {
  Options o;
  o.ScrollOff = 3;
  Doc d(lines(200), 20, 5, o);
  struct {
    int64_t cursorLine, top;
  } steps[] = {
      {2, 0},    // within the margin of 2 at the top of the document
      {3, 1},    // margin 2 below: cursor row may be at most 2
      {4, 2},    {2, 0},
      {60, 58},  // more than four screens away: centred
      {57, 55},  // moving up keeps 2 rows above
      {199, 197},
  };
  for (const auto& s : steps) {
    d.view.Cursor = {s.cursorLine, 0};
    d.view.EnsureVisible();
    EXPECT_EQ(d.view.TopLine, s.top) << "cursor line " << s.cursorLine;
  }
}

TEST(Scroll, ByRowsThroughWrappedLines) {
  Doc d("aaaa bbbb cccc\nx\naaaa bbbb cccc", 8, 3);
  d.view.ScrollBy(2);
  EXPECT_EQ(d.view.TopLine, 0);
  EXPECT_EQ(d.view.TopSeg, 2);
  d.view.ScrollBy(2);
  EXPECT_EQ(d.view.TopLine, 2);
  EXPECT_EQ(d.view.TopSeg, 0);
  d.view.ScrollBy(10);  // stops at the last row
  EXPECT_EQ(d.view.TopLine, 2);
  EXPECT_EQ(d.view.TopSeg, 2);
  d.view.ScrollBy(-3);
  EXPECT_EQ(d.view.TopLine, 1);
  EXPECT_EQ(d.view.TopSeg, 0);
  d.view.ScrollBy(-1);
  EXPECT_EQ(d.view.TopSeg, 2);
  d.view.ScrollBy(-10);
  EXPECT_EQ(d.view.TopLine, 0);
  EXPECT_EQ(d.view.TopSeg, 0);
  d.view.TopSeg = 1;
  auto rows = d.view.VisibleRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Seg.Start, 5);
  EXPECT_EQ(rows[2].Line, 1);
}

TEST(Scroll, TypewriterAndCentre) {
  Options o;
  o.TypewriterMode = true;
  Doc d(lines(100), 20, 10, o);
  d.view.Cursor = {50, 0};
  d.view.EnsureVisible();
  EXPECT_EQ(d.view.TopLine, 45);
  d.view.Cursor = {2, 0};
  d.view.EnsureVisible();
  EXPECT_EQ(d.view.TopLine, 0);
}

TEST(Scroll, ClampAfterTheDocumentShrank) {
  Doc d(lines(50), 20, 10);
  d.view.TopLine = 40;
  d.view.TopSeg = 3;
  d.buf->Delete({5, 0}, {49, 0});
  d.view.Cursor = {0, 0};
  d.view.clampScroll();
  EXPECT_EQ(d.view.TopLine, 5);
  EXPECT_EQ(d.view.TopSeg, 0);
}

TEST(Scroll, HorizontalWithoutWrap) {
  Doc d(std::string(300, 'x'), 80, 10, NoWrap());
  d.view.Cursor = {0, 100};
  d.view.EnsureVisible();
  EXPECT_EQ(d.view.LeftCol, 21);
  EXPECT_EQ(d.view.CursorScreenPos().X, 79);
  d.view.Cursor = {0, 5};
  d.view.EnsureVisible();
  EXPECT_EQ(d.view.LeftCol, 5);
}

TEST(Wrap, SegmentsFollowEditsOfTheLine) {
  // Wraps are remembered per buffer version: an edit must be seen.
  Doc d("aaaa bbbb cccc", 8, 10);
  EXPECT_EQ(show(d.view.Segments(0)), "0-5+0 5-10+0 10-14+0");
  d.buf->Insert({0, 0}, "zz ");
  EXPECT_EQ(show(d.view.Segments(0)), "0-8+0 8-13+0 13-17+0");
  d.opts.Wrap = false;
  EXPECT_EQ(show(d.view.Segments(0)), "0-17+0");
}

// The wrap walk read straight from its description, one grapheme cluster at a
// time, to hold the quick paths to.
std::vector<Segment> plainWrap(const std::u32string& r, int width, int hang, int tab) {
  std::vector<Segment> out;
  int64_t n = r.size(), i = 0;
  int b = 0;
  for (;;) {
    int64_t room = std::max(width - b, 4), s = 0, c = i, d = -1;
    while (c < n) {
      // A grapheme cluster at a time: rows never split one.
      int64_t e = term::ClusterEnd(r, c, n);
      int w = r[c] == '\t' ? tab - static_cast<int>((s + b) % tab) : term::ClusterWidth(r, c, e);
      if (s + w > room) break;
      s += w;
      bool opp = r[c] == '-' || r[c] == '/' || r[c] == '\\' || (r[c] >= 0x4E00 && r[c] <= 0x9FFF);
      if (r[c] == ' ' || r[c] == '\t' || (opp && e != n)) d = e;
      c = e;
    }
    if (c == n) {
      out.push_back({i, n, b});
      return out;
    }
    int64_t end = i < d ? d : c;
    if (end <= i) end = term::ClusterEnd(r, i, n);
    out.push_back({i, end, b});
    i = end;
    b = hang;
  }
}

TEST(Wrap, QuickPathsMatchThePlainWalk) {
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7fff;
  };
  // Mostly plain words, now and then a tab, a wide or zero-width code point.
  const char32_t rare[] = {'\t', U'日', 0x301, U'é', 0x1F600, '-', '/'};
  for (int round = 0; round < 400; ++round) {
    std::u32string r;
    int len = static_cast<int>(next() % 400);
    bool plain = round % 3 == 0;
    for (int i = 0; i < len; ++i) {
      uint32_t k = next() % 100;
      if (k < 15) r.push_back(' ');
      else if (k < 18 && !plain) r.push_back(rare[next() % 7]);
      else r.push_back('a' + k % 26);
    }
    std::string text;
    for (char32_t c : r) {
      char buf[4];
      int m = c < 0x80 ? (buf[0] = static_cast<char>(c), 1)
              : c < 0x800 ? (buf[0] = static_cast<char>(0xC0 | (c >> 6)), buf[1] = static_cast<char>(0x80 | (c & 0x3F)), 2)
              : c < 0x10000 ? (buf[0] = static_cast<char>(0xE0 | (c >> 12)), buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                               buf[2] = static_cast<char>(0x80 | (c & 0x3F)), 3)
                            : (buf[0] = static_cast<char>(0xF0 | (c >> 18)), buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                               buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F)), buf[3] = static_cast<char>(0x80 | (c & 0x3F)), 4);
      text.append(buf, m);
    }
    int width = 8 + static_cast<int>(next() % 60);
    Options o;
    o.TabWidth = 1 + static_cast<int>(next() % 8);
    Doc d(text, width, 10, o);
    if (r.empty()) continue;
    int hang = d.view.hangingIndent(d.buf->LineRunes(0), width);
    ASSERT_EQ(show(d.view.Segments(0)), show(plainWrap(r, width, hang, o.TabWidth))) << "round " << round;
  }
}

}  // namespace
}  // namespace kiv::editor

namespace kiv::editor {
namespace {

// A line longer than the view keeps up to date edit by edit: after every
// edit its wrap and display columns match those of a view that wraps it
// from scratch. Edits land before, inside and after breaks, hanging indents,
// tabs, wide and zero-width characters, and at both ends.
TEST(LongLineWrap, EditsKeepTheWrapAFreshViewComputes) {
  std::string unit = "- item with words, a-dash/slash and\ttab 漢字漢字 e\u0301\u0301 ";
  std::string line;
  while (line.size() < 90000) line += unit;
  Doc d(line, 40, 10);
  struct Edit {
    int64_t col;
    int64_t removed;
    const char* inserted;
  } edits[] = {
      {30000, 0, "x"},     {30001, 0, " "},   {30000, 2, ""},        {100, 0, "wordwordwordwordwordwordwordword"},
      {0, 0, "  "},        {0, 2, ""},        {45000, 5, "\t漢"},    {60000, 0, "e\u0301\u0301\u0301\u0301"},
      {20, 40, ""},        {50000, 0, " "},   {50000, 1, ""},        {-1, 0, "tail"},
      {-5, 5, ""},         {1000, 0, "a b c d e f g h i j k l m n o p q r s t u v w x y z"},
  };
  for (const auto& e : edits) {
    d.view.Segments(0);  // the view follows every edit
    int64_t len = d.buf->LineLen(0);
    int64_t col = e.col < 0 ? len + e.col + (e.removed ? 0 : 1) : e.col;
    col = std::min(col, len);
    if (e.removed) d.buf->Delete({0, col}, {0, col + e.removed});
    if (*e.inserted) d.buf->Insert({0, col}, e.inserted);
    View fresh(d.buf.get(), &d.opts);
    fresh.Width = d.view.Width;
    fresh.Height = d.view.Height;
    ASSERT_EQ(show(d.view.Segments(0)), show(fresh.Segments(0))) << "after the edit at " << col;
    for (int64_t c : {int64_t{0}, col, d.buf->LineLen(0)}) {
      EXPECT_EQ(d.view.displayCol(0, c), fresh.displayCol(0, c)) << c;
    }
  }
}

// Without wrapping, a line long enough to keep its columns: a click and the
// cursor's cell far along it, where the walk starts from a kept column, land
// where a walk from the line's start would.
TEST(LongLineNoWrap, ClicksAndTheCursorMatchAWalkFromTheStart) {
  std::string text;
  for (int i = 0; text.size() < 90000; i++) text += i % 7 ? "word " : "日本\tx\U0001F1EF\U0001F1F5 ";
  Doc d(text + "\n", 40, 3, NoWrap());
  const buffer::LineView r = d.buf->LineRunes(0);
  // Every cluster's start and display column, walked from the start.
  std::vector<int64_t> starts, xs;
  for (int64_t i = 0, x = 0; i < r.size();) {
    starts.push_back(i);
    xs.push_back(x);
    const Glyph g = d.view.glyphAt(r, i, x);
    x += g.Width;
    i = g.End;
  }
  for (int64_t left : {int64_t{0}, int64_t{30001}, xs[xs.size() / 2] - 1, xs.back() - 20}) {
    d.view.LeftCol = left;
    for (int x = 0; x < 40; x++) {
      const int64_t px = left + x;
      size_t k = static_cast<size_t>(std::upper_bound(xs.begin(), xs.end(), px) - xs.begin()) - 1;
      const int64_t w = (k + 1 < xs.size() ? xs[k + 1] : px + 1) - xs[k];
      const int64_t want = px < xs[k] + (w + 1) / 2 ? starts[k] : (k + 1 < starts.size() ? starts[k + 1] : r.size());
      ASSERT_EQ(d.view.posAtScreen(x, 0).At, (Pos{0, want})) << "left " << left << " x " << x;
      d.view.Cursor = {0, starts[k]};
      ASSERT_EQ(d.view.CursorScreenPos().X, xs[k] - left) << "left " << left << " x " << x;
    }
  }
}

// On a line of printable ASCII a column is its display column, and stays so
// exactly until a tab or a wide character arrives.
TEST(LongLineWrap, PlainLineColumnsFollowEdits) {
  Doc d(std::string(50000, 'a') + "\n", 80, 10);
  EXPECT_EQ(d.view.displayCol(0, 40000), 40000);
  EXPECT_EQ(d.view.colFromDisplay(0, 40000), 40000);
  d.buf->Insert({0, 10}, "\t");  // two cells to the stop at 12
  EXPECT_EQ(d.view.displayCol(0, 40000), 40001);
  EXPECT_EQ(d.view.colFromDisplay(0, 40001), 40000);
  d.buf->Delete({0, 10}, {0, 11});
  d.buf->Insert({0, 0}, "漢");
  EXPECT_EQ(d.view.displayCol(0, 40000), 40001);
}

}  // namespace
}  // namespace kiv::editor

namespace kiv::editor {
namespace {

// Two long lines on one screen each keep their own wrap through edits of
// either.
TEST(LongLineWrap, TwoLongLinesKeepTheirOwnWraps) {
  std::string a, b;
  while (a.size() < 30000) a += "alpha beta gamma ";
  while (b.size() < 30000) b += "one-two/three ";
  Doc d(a + "\n" + b + "\n", 50, 10);
  for (int i = 0; i < 6; ++i) {
    int64_t line = i % 2;
    d.buf->Insert({line, 25000 + i}, i % 3 ? "x" : " ");
    for (int64_t l : {line, 1 - line}) {
      View fresh(d.buf.get(), &d.opts);
      fresh.Width = d.view.Width;
      ASSERT_EQ(show(d.view.Segments(l)), show(fresh.Segments(l))) << "line " << l << " after edit " << i;
    }
  }
}

}  // namespace
}  // namespace kiv::editor
