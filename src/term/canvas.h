// A canvas of Braille dots: each character cell holds 2 x 4 dots, so lines
// are drawn at twice the horizontal and four times the vertical resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "term/color.h"

namespace kiv::term {

class Screen;

class Canvas {
 public:
  Canvas(int cols, int rows);

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

  void Clear();
  // Dots outside the canvas are ignored (Set) or unset (IsSet).
  void Set(int x, int y);
  bool IsSet(int x, int y) const;
  // Every dot between the two ends, both included. The segment is first cut
  // to the canvas, so ends far outside cost nothing and a crossing edge is
  // still drawn.
  void Line(int x0, int y0, int x1, int y1);
  // The same for positions computed in floating point; values beyond any
  // canvas are clamped before conversion and a NaN draws nothing.
  void Line(double x0, double y0, double x1, double y1);
  // Copies the non-empty cells to the screen with the top-left cell at (x, y).
  void Blit(Screen& s, int x, int y, const Style& style) const;

  // The dot bits of cell (col, row): U+2800 plus this is its character.
  uint8_t Dots(int col, int row) const { return dots_[static_cast<size_t>(row * cols_ + col)]; }

 private:
  void bresenham(int x0, int y0, int x1, int y1);

  int cols_, rows_;
  std::vector<uint8_t> dots_;
};

}  // namespace kiv::term
