/*
 * Holds a grid of character cells with one byte per cell and one bit per Braille dot. Set and
 * IsSet map a dot position to its cell and bit through kBits. Line cuts the segment to the dot
 * area (Liang-Barsky in clip), rounds the ends and draws them with bresenham. Blit writes each
 * cell with any dot set to the Screen as U+2800 plus its bits.
 */
#include "term/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "term/screen.h"

namespace kiv::term {

namespace {

// Indexed as [dot row][dot column]. The layout follows Unicode Braille patterns: the left column
// of the first three rows uses bits 0-2, the right column uses bits 3-5, and the fourth row uses
// bits 6 and 7.
constexpr uint8_t kBits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Cuts the segment to [0, maxX] x [0, maxY] (Liang-Barsky). False when it
// misses the box.
bool clip(double& x0, double& y0, double& x1, double& y1, double maxX, double maxY) {
  // t runs from 0 at the first end to 1 at the second. Each pair p[i], q[i] tests one edge, in the
  // order left, right, top, bottom.
  double t0 = 0, t1 = 1;
  double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0, maxX - x0, y0, maxY - y0};
  for (int i = 0; i < 4; i++) {
    // A zero p means the segment runs parallel to that edge, and it misses the box when q shows it
    // lies outside.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    // A negative p marks where the segment enters, which raises t0; a positive p marks where it
    // leaves, which lowers t1. Example: (-4,2) to (4,2) with maxX 3 gives t0 = 4/8 and t1 = 7/8,
    // so the ends become (0,2) and (3,2).
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  // Both new ends are computed from the original x0 and y0 before either one is overwritten.
  double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
  double nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
  x0 = nx0;
  y0 = ny0;
  x1 = nx1;
  y1 = ny1;
  return true;
}

}  // namespace

Canvas::Canvas(int cols, int rows)
    : cols_(std::max(0, cols)), rows_(std::max(0, rows)), dots_(static_cast<size_t>(cols_ * rows_), 0) {}

void Canvas::Clear() { std::fill(dots_.begin(), dots_.end(), 0); }

void Canvas::Set(int x, int y) {
  if (x < 0 || y < 0 || x >= 2 * cols_ || y >= 4 * rows_) return;
  // Example: dot (3,5) lies in cell (1,1) and uses bit kBits[1][1] = 0x10.
  dots_[static_cast<size_t>((y / 4) * cols_ + x / 2)] |= kBits[y % 4][x % 2];
}

bool Canvas::IsSet(int x, int y) const {
  if (x < 0 || y < 0 || x >= 2 * cols_ || y >= 4 * rows_) return false;
  return (dots_[static_cast<size_t>((y / 4) * cols_ + x / 2)] & kBits[y % 4][x % 2]) != 0;
}

void Canvas::bresenham(int x0, int y0, int x1, int y1) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  // Each step moves x, y or both, so a segment with both ends on the canvas reaches its end well
  // within this many steps. The limit ends the loop regardless.
  int limit = 4 * cols_ + 8 * rows_ + 1;
  for (int step = 0; step < limit; step++) {
    Set(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::Line(int x0, int y0, int x1, int y1) {
  int maxX = 2 * cols_ - 1, maxY = 4 * rows_ - 1;
  // An empty canvas draws nothing, and clip never sees a negative box.
  if (maxX < 0 || maxY < 0) return;
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x <= maxX && y <= maxY; };
  // Ends already on the canvas are drawn exactly, without a round trip through floating point.
  if (inside(x0, y0) && inside(x1, y1)) {
    bresenham(x0, y0, x1, y1);
    return;
  }
  double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
  if (!clip(fx0, fy0, fx1, fy1, maxX, maxY)) return;
  // clip returns ends inside [0, max], so the rounded ends stay on the canvas.
  bresenham(static_cast<int>(std::lround(fx0)), static_cast<int>(std::lround(fy0)),
            static_cast<int>(std::lround(fx1)), static_cast<int>(std::lround(fy1)));
}

void Canvas::Line(double x0, double y0, double x1, double y1) {
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return;
  // Far enough outside any canvas that clipping still sees the same crossing
  // for all practical slopes, small enough for int.
  static constexpr double kFar = 1 << 28;
  auto clamp = [](double v) { return std::clamp(v, -kFar, kFar); };
  x0 = clamp(x0);
  y0 = clamp(y0);
  x1 = clamp(x1);
  y1 = clamp(y1);
  int maxX = 2 * cols_ - 1, maxY = 4 * rows_ - 1;
  if (maxX < 0 || maxY < 0) return;
  if (!clip(x0, y0, x1, y1, maxX, maxY)) return;
  bresenham(static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), static_cast<int>(std::lround(x1)),
            static_cast<int>(std::lround(y1)));
}

void Canvas::Blit(Screen& s, int x, int y, const Style& style) const {
  for (int r = 0; r < rows_; r++) {
    for (int c = 0; c < cols_; c++) {
      uint8_t b = dots_[static_cast<size_t>(r * cols_ + c)];
      // Empty cells are skipped, so whatever the screen already holds under them stays.
      if (b != 0) s.SetCell(x + c, y + r, U'\u2800' + b, style);
    }
  }
}

}  // namespace kiv::term
