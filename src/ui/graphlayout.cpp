/*
 * Places graph nodes on a plane. layoutGraph marks every node that takes part in a link between
 * two different nodes, lays those out with layoutConnected and sets the rest on a ring with
 * ringIsolated. layoutConnected seeds each node from a hash of its key and runs a fixed number of
 * force rounds on working arrays indexed by list position. Each round adds pairwise repulsion,
 * spring pull along links and a pull toward the origin, then moves each node by at most a step
 * limit that shrinks every round. The results are written back by node number into the shared
 * GraphPositions arrays and rescaled by normalize.
 */
#include "ui/graphlayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

namespace kiv::ui {

uint32_t fnv1a(std::string_view s) {
  uint32_t h = 0x811C9DC5u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::pair<double, double> apart(size_t i, size_t j) {
  // Offsets come from i mod 7 and j mod 7, shifted to -3..3 and scaled by 1e-4, so different
  // coincident pairs usually get different directions. For example, i=3 and j=10 both give 0, so
  // the fallback below applies.
  double x = (static_cast<double>(i % 7) - 3) * 1e-4, y = (static_cast<double>(j % 7) - 3) * 1e-4;
  if (x == 0 && y == 0) x = 1e-4;
  return {x, y};
}

// The count drops in steps: 150 nodes get 400 rounds, 151 get 220, and more than 400 get 120.
int layoutIterations(int n) { return n <= 150 ? 400 : n <= 400 ? 220 : 120; }

namespace {

// Centres the bounding box of the listed nodes on the origin and scales its longer side to length
// 2. A span under 1e-6 is treated as 1, so it is never divided by. Example: x in 0..4 and y in
// 0..1 give span 4, s=0.5 and centre (2, 0.5), so x ends in -1..1 and y in -0.25..0.25.
void normalize(std::span<const int> list, GraphPositions& pos) {
  if (list.empty()) return;
  double x0 = pos.X[list[0]], x1 = x0, y0 = pos.Y[list[0]], y1 = y0;
  for (int n : list) {
    x0 = std::min(x0, pos.X[n]);
    x1 = std::max(x1, pos.X[n]);
    y0 = std::min(y0, pos.Y[n]);
    y1 = std::max(y1, pos.Y[n]);
  }
  double span = std::max(x1 - x0, y1 - y0);
  double s = 2.0 / (span < 1e-6 ? 1.0 : span);
  double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  for (int n : list) {
    pos.X[n] = (pos.X[n] - cx) * s;
    pos.Y[n] = (pos.Y[n] - cy) * s;
  }
}

// Spaces the nodes evenly on a circle, starting at negative y and going by index. The radius is
// 1.18 when linked nodes fill the normalised box and 1.0 when there are none. A lone unlinked node
// beside linked ones goes straight to the top point.
void ringIsolated(std::span<const int> list, bool anyConnected, GraphPositions& pos) {
  const double r = anyConnected ? 1.18 : 1.0;
  if (list.size() == 1 && anyConnected) {
    pos.X[list[0]] = 0;
    pos.Y[list[0]] = -r;
    return;
  }
  const double n = static_cast<double>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    double a = static_cast<double>(i) / n * 2 * std::numbers::pi - std::numbers::pi / 2;
    pos.X[list[i]] = std::cos(a) * r;
    pos.Y[list[i]] = std::sin(a) * r;
  }
}

}  // namespace

void layoutConnected(std::span<const int> list, std::span<const std::string> keys,
                     std::span<const GraphLink> links, GraphPositions& pos) {
  const size_t m = list.size();
  if (m == 0) return;
  if (m == 1) {
    pos.X[list[0]] = 0;
    pos.Y[list[0]] = 0;
    return;
  }
  // Working arrays by list position; links turned into list positions.
  std::vector<double> px(m), py(m), dx(m), dy(m);
  // at maps node numbers to list positions, with -1 for nodes outside list.
  std::vector<int> at(pos.X.size(), -1);
  for (size_t i = 0; i < m; ++i) {
    at[static_cast<size_t>(list[i])] = static_cast<int>(i);
    // The seed depends only on the key. h mod 3600 picks the angle in 3600 steps, and (h/3600) mod
    // 1000 picks a radius from 0.35 up to just under 1.0. For example, h mod 3600 = 900 gives an
    // angle of π/2.
    uint32_t h = fnv1a(keys[static_cast<size_t>(list[i])]) & 0x7FFFFFFFu;
    double angle = static_cast<double>(h % 3600) / 3600.0 * 2 * std::numbers::pi;
    double radius = static_cast<double>((h / 3600) % 1000) / 1000.0 * 0.65 + 0.35;
    px[i] = std::cos(angle) * radius;
    py[i] = std::sin(angle) * radius;
  }
  std::vector<std::pair<int, int>> ends;
  ends.reserve(links.size());
  for (const GraphLink& l : links) {
    int a = at[static_cast<size_t>(l.A)], b = at[static_cast<size_t>(l.B)];
    // Self-links and links with an end outside list are dropped. A pair that is linked twice keeps
    // both entries, so it pulls twice as hard.
    if (a >= 0 && b >= 0 && a != b) ends.emplace_back(a, b);
  }

  const int iterations = layoutIterations(static_cast<int>(m));
  // k is the ideal spacing for m nodes: 100 nodes give k=0.1 and k²=0.01.
  const double k = std::sqrt(1.0 / static_cast<double>(m));
  const double k2 = k * k;
  // limit starts at 0.35 and is multiplied by cooling after each round, so it reaches 0.005 after
  // the last one.
  const double cooling = std::pow(0.005 / 0.35, 1.0 / iterations);
  double limit = 0.35;
  for (int it = 0; it < iterations; ++it) {
    std::fill(dx.begin(), dx.end(), 0.0);
    std::fill(dy.begin(), dy.end(), 0.0);
    // Repulsion between every pair: d / |d| * k² / |d| is d * k² / |d|², so
    // the pass needs no square root.
    for (size_t i = 0; i < m; ++i) {
      const double xi = px[i], yi = py[i];
      double sx = 0, sy = 0;
      for (size_t j = i + 1; j < m; ++j) {
        double ex = xi - px[j], ey = yi - py[j];
        double d2 = ex * ex + ey * ey;
        // Coincident nodes get the fixed push from apart, plus 1e-9 so d2 never becomes zero.
        if (d2 < 1e-9) [[unlikely]] {
          std::tie(ex, ey) = apart(i, j);
          d2 = ex * ex + ey * ey + 1e-9;
        }
        // Each pair is visited once: the force is added to i, through sx and sy, and subtracted
        // from j.
        double f = k2 / d2;
        sx += ex * f;
        sy += ey * f;
        dx[j] -= ex * f;
        dy[j] -= ey * f;
      }
      dx[i] += sx;
      dy[i] += sy;
    }
    for (auto [a, b] : ends) {
      double ex = px[a] - px[b], ey = py[a] - py[b];
      double len = std::sqrt(ex * ex + ey * ey);
      if (len < 1e-6) continue;
      // The pull along a link is len²/k in magnitude, written as the offset times len/k. Links
      // shorter than 1e-6 are skipped.
      double f = len / k;
      dx[a] -= ex * f;
      dy[a] -= ey * f;
      dx[b] += ex * f;
      dy[b] += ey * f;
    }
    for (size_t i = 0; i < m; ++i) {
      // This pull toward the origin grows with distance. Without it, linked groups that are not
      // joined to one another would be pushed apart without end.
      dx[i] -= px[i] * k * 0.4;
      dy[i] -= py[i] * k * 0.4;
      double len = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
      if (len < 1e-9) continue;
      // The move keeps its direction, but its length is capped at limit. A total force under 1e-9
      // leaves the node where it is.
      double step = std::min(len, limit) / len;
      px[i] += dx[i] * step;
      py[i] += dy[i] * step;
    }
    limit *= cooling;
  }
  for (size_t i = 0; i < m; ++i) {
    pos.X[static_cast<size_t>(list[i])] = px[i];
    pos.Y[static_cast<size_t>(list[i])] = py[i];
  }
  normalize(list, pos);
}

GraphPositions layoutGraph(std::span<const std::string> keys, std::span<const GraphLink> links) {
  GraphPositions pos;
  const size_t n = keys.size();
  pos.X.assign(n, 0.0);
  pos.Y.assign(n, 0.0);
  // With zero or one key, every node stays at the origin.
  if (n <= 1) return pos;
  std::vector<char> linked(n, 0);
  for (const GraphLink& l : links) {
    // A node linked only to itself counts as unlinked and goes on the ring.
    if (l.A == l.B) continue;
    linked[static_cast<size_t>(l.A)] = 1;
    linked[static_cast<size_t>(l.B)] = 1;
  }
  std::vector<int> connected, isolated;
  for (size_t i = 0; i < n; ++i) (linked[i] ? connected : isolated).push_back(static_cast<int>(i));
  layoutConnected(connected, keys, links, pos);
  ringIsolated(isolated, !connected.empty(), pos);
  return pos;
}

}  // namespace kiv::ui
