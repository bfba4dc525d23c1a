// The cell screen: the application draws a whole frame into the back buffer,
// Show sends only the cells that differ from what the terminal displays.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "term/color.h"
#include "term/event.h"
#include "term/tty.h"

namespace kiv::term {

struct Rect {
  int X = 0, Y = 0, W = 0, H = 0;

  bool Contains(int x, int y) const { return W > 0 && H > 0 && x >= X && x < X + W && y >= Y && y < Y + H; }
  bool Empty() const { return W <= 0 || H <= 0; }
  bool operator==(const Rect&) const = default;
};

struct Cell {
  char32_t Rune = U' ';
  std::vector<char32_t> Comb;  // combining marks drawn after Rune
  term::Style Style;
  // 1: a normal cell; 2: the left half of a double-width character; 0: the
  // cell its right half covers.
  uint8_t width = 1;

  bool operator==(const Cell& o) const {
    return Rune == o.Rune && width == o.width && Style == o.Style && Comb == o.Comb;
  }
};

// A front cell in this state never equals a drawn cell, so it is repainted.
inline constexpr char32_t kStaleRune = static_cast<char32_t>(-1);

class Screen {
 public:
  explicit Screen(Terminal& t);

  int Width() const { return w_; }
  int Height() const { return h_; }

  // New size (each at least 1): back blank, front stale.
  void Resize(int w, int h);
  // Forget what the terminal shows; the next Show repaints everything.
  void Invalidate();

  void Fill(const Rect& r, char32_t ch, const Style& style);
  // A code point with a mark (see term::Mark) is drawn as its mark, one cell
  // per character, in the style with reverse video toggled; a combining
  // mark joins the cell on its left.
  void SetCell(int x, int y, char32_t r, const Style& style);
  // One grapheme cluster at (x, y), in ClusterWidth cells: the first code
  // point with the others as its combining marks (marks with no base get a
  // dotted circle). Returns the cells it takes.
  int SetCluster(int x, int y, std::u32string_view cluster, const Style& style);
  // Sets UTF-8 text from (x, y) cluster by cluster; returns the columns
  // advanced. Stops at the right edge.
  int SetString(int x, int y, std::string_view text, const Style& style);
  // As SetString, but never reaches column limit (exclusive) or beyond.
  int SetStringClipped(int x, int y, std::string_view text, const Style& style, int limit);
  // A rounded frame on the border cells of r (needs W > 1 and H > 1).
  void DrawBox(const Rect& r, const Style& style);
  // Darkens the two columns right of r and the row below it.
  void DrawShadow(const Rect& r);

  // Writes the frame's differences to the terminal and flushes.
  void Show();

  // Cursor to show after the frame; hidden unless CursorVisible.
  int CursorX = 0, CursorY = 0;
  bool CursorVisible = false;
  term::CursorShape CursorShape = CursorBar;
  void HideCursor() { CursorVisible = false; }

  // The back buffer, for reading back what was drawn.
  const Cell& At(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < w_ && y < h_);
    return back_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
  }
  // Row y of the back buffer as text, as Show would write it (controls as
  // spaces), trailing spaces removed.
  std::string Row(int y) const;
  // Every row as by Row, each followed by a newline.
  std::string BackText() const;

 private:
  Cell& back(int x, int y) { return back_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)]; }
  void unshare(int x, int y);

  Terminal& t_;
  int w_ = 1, h_ = 1;
  std::vector<Cell> back_, front_;
  std::string out_;
};

std::unique_ptr<Screen> NewScreen(Terminal& t);

}  // namespace kiv::term
