// Where the graph view puts its nodes: a force-directed layout of the
// linked notes and a ring of the unlinked ones around them. Pure and
// deterministic: the same notes and links give the same picture on every
// run and every build, since starting positions come from a hash of each
// note's path and the code is compiled without floating-point contraction.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv::ui {

struct GraphLink {
  int A = 0, B = 0;  // node numbers
};

// Node positions, one array per axis so the all-pairs pass reads memory in
// order.
struct GraphPositions {
  std::vector<double> X, Y;
};

// 32-bit FNV-1a.
uint32_t fnv1a(std::string_view s);

// The direction that pushes apart the nodes at list positions i and j when
// they lie on one point. Never zero: with nothing else between them, such
// nodes would otherwise stay together for good.
std::pair<double, double> apart(size_t i, size_t j);

// Iterations of the force layout for n nodes: fewer as n grows, since each
// one costs a pass over all pairs.
int layoutIterations(int n);

// Lays out nodes named by keys (their vault paths) joined by links: the
// linked nodes by force, normalised to span -1..1 along the longer side,
// the unlinked ones on a ring around them.
GraphPositions layoutGraph(std::span<const std::string> keys, std::span<const GraphLink> links);

// The force layout alone of the nodes in list (node numbers), joined by
// links (node numbers, both ends in list); writes their positions into pos.
void layoutConnected(std::span<const int> list, std::span<const std::string> keys,
                     std::span<const GraphLink> links, GraphPositions& pos);

}  // namespace kiv::ui
