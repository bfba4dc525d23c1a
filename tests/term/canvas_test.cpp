/*
 * Tests Canvas, a grid of cells that each hold 2 by 4 dots. It covers the bit each dot sets,
 * dropping of out-of-range dots, line drawing with far-off, infinite or NaN ends, and Blit onto a
 * Screen. countDots checks every dot position, 2·Cols wide by 4·Rows high, to total what a drawing
 * left set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "term/canvas.h"
#include "term/screen.h"

namespace kiv::term {
namespace {

int countDots(const Canvas& c) {
  int n = 0;
  for (int y = 0; y < 4 * c.Rows(); y++)
    for (int x = 0; x < 2 * c.Cols(); x++) n += c.IsSet(x, y);
  return n;
}

TEST(Canvas, DotBits) {
  Canvas c(2, 1);
  c.Set(0, 0);
  // Dot (0,0) of a cell is bit 0x01, the bottom-right dot (1,3) is 0x80, and all eight dots give
  // 0xFF.
  EXPECT_EQ(c.Dots(0, 0), 0x01);
  c.Clear();
  c.Set(1, 3);
  EXPECT_EQ(c.Dots(0, 0), 0x80);
  for (int y = 0; y < 4; y++) {
    c.Set(2, y);
    c.Set(3, y);
  }
  EXPECT_EQ(c.Dots(1, 0), 0xFF);
  // Dots outside the 4 by 4 grid are dropped by Set and read as unset by IsSet.
  c.Set(-1, 0);
  c.Set(4, 0);
  c.Set(0, 4);
  EXPECT_FALSE(c.IsSet(-1, 0));
  EXPECT_FALSE(c.IsSet(4, 0));
  // One dot from (1,3) plus eight in cell 1; the out-of-range sets added nothing.
  EXPECT_EQ(countDots(c), 9);
}

TEST(Canvas, Lines) {
  Canvas c(4, 2);
  c.Line(0, 0, 3, 0);
  // Dots (0,0) and (1,0) are bits 0x01 and 0x08, so each of the two cells the row crosses reads
  // 0x09.
  EXPECT_EQ(c.Dots(0, 0), 0x09);
  EXPECT_EQ(c.Dots(1, 0), 0x09);
  EXPECT_EQ(countDots(c), 4);

  c.Clear();
  c.Line(5, 5, 5, 5);
  EXPECT_EQ(countDots(c), 1);

  c.Clear();
  c.Line(0, 0, 7, 7);  // the diagonal, end included
  EXPECT_EQ(countDots(c), 8);
  EXPECT_TRUE(c.IsSet(7, 7));
}

TEST(Canvas, LineToFarOutsideSetsOnlyInsideDots) {
  Canvas c(4, 2);
  // Only x 0 to 7 of row 3 lie inside, so the same 8 dots result however far the line runs, even
  // with ends at the int limits.
  c.Line(0, 3, 1000000, 3);
  EXPECT_EQ(countDots(c), 8);
  c.Clear();
  c.Line(std::numeric_limits<int>::min(), 3, std::numeric_limits<int>::max(), 3);
  EXPECT_EQ(countDots(c), 8);
}

TEST(Canvas, EdgeWithBothEndsOutsideButCrossingIsDrawn) {
  Canvas c(10, 5);  // 20 x 20 dots
  // Both ends lie far outside, yet the line crosses the 20 by 20 area from corner to corner.
  c.Line(-100000, -100000, 100000, 100000);
  EXPECT_TRUE(c.IsSet(0, 0));
  EXPECT_TRUE(c.IsSet(10, 10));
  EXPECT_TRUE(c.IsSet(19, 19));
  c.Clear();
  c.Line(-50, 10, 50, 10);
  EXPECT_EQ(countDots(c), 20);
  c.Clear();
  c.Line(-50, -10, 50, -10);  // misses
  EXPECT_EQ(countDots(c), 0);
}

TEST(Canvas, FloatingPointEndsAreClamped) {
  Canvas c(10, 5);
  // Ends at ±1e300 still draw the whole 20-dot row.
  c.Line(-1e300, 10.0, 1e300, 10.0);
  EXPECT_EQ(countDots(c), 20);
  c.Clear();
  double inf = std::numeric_limits<double>::infinity();
  c.Line(0.0, 0.0, inf, inf);
  EXPECT_GT(countDots(c), 0);
  c.Clear();
  // A NaN end draws nothing at all.
  c.Line(std::nan(""), 0.0, 5.0, 5.0);
  EXPECT_EQ(countDots(c), 0);
  // The fractional point lands on its nearest dot, (1,3).
  c.Line(1.4, 2.6, 1.4, 2.6);
  EXPECT_TRUE(c.IsSet(1, 3));
}

TEST(Canvas, BlitCopiesOnlyNonEmptyCells) {
  std::string out;
  auto t = Terminal::Headless(4, 2, true, [&](std::string_view b) {
    out.append(b);
    return sys::Ok();
  });
  Screen s(*t);
  s.SetString(0, 0, "abcd", Style{});
  Canvas empty(4, 2);
  // An empty canvas leaves the text under it untouched.
  empty.Blit(s, 0, 0, Style{1, -1, 0});
  EXPECT_EQ(s.BackText(), "abcd\n\n");
  Canvas c(2, 1);
  c.Set(3, 0);  // cell 1
  c.Blit(s, 1, 0, Style{2, -1, 0});
  // Dot (3,0) is in cell 1, which is placed at screen column 2. It replaces 'c' and takes the
  // style's foreground 2.
  EXPECT_EQ(s.Row(0), "ab\u2808d");
  EXPECT_EQ(s.At(2, 0).Style.Fg, 2);
  c.Blit(s, 3, 1, Style{});  // partly off screen
  // Cell 0 is empty and cell 1 would fall at column 4, past the 4-column screen, so row 1 stays
  // blank.
  EXPECT_EQ(s.Row(1), "");
}

TEST(Canvas, EmptyCanvasIsHarmless) {
  // Zero columns and negative rows leave no dots, so drawing does nothing and every read is false.
  Canvas c(0, -1);
  c.Line(0, 0, 10, 10);
  c.Set(0, 0);
  EXPECT_FALSE(c.IsSet(0, 0));
}

}  // namespace
}  // namespace kiv::term
