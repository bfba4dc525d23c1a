// The graph view: the vault's notes as a map of dots and lines over the
// whole screen. It owns every key and click while it is open; a dialog may
// sit on top of it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/canvas.h"
#include "ui/graphlayout.h"
#include "ui/layer.h"
#include "ui/widgets.h"
#include "vault/vault.h"

namespace kiv::ui {

struct graphNode {
  int note = 0;
  int degree = 0;     // distinct notes linked to or from it in the whole index
  std::string label;  // the note's title
  std::string cut;    // the label as drawn: at most 22 cells
  int cutW = 0;
};

struct graphEdge {
  int a = 0, b = 0;  // node numbers
  bool both = false;
};

// A clickable span of the last frame: the node's cell, a label on its left
// (x moved to the label's start) or on its right (labelW).
struct graphHit {
  int node = 0, x = 0, y = 0, width = 1, labelW = 0;
};

class GraphView : public Layer {
 public:
  static constexpr int kMaxNodes = 600;

  // focus: the note the local graph centres on, -1 for none.
  GraphView(std::shared_ptr<const vault::Index> idx, bool local, int focus);

  bool Key(Context& ctx, const term::Event& e) override;
  bool Mouse(Context& ctx, const term::Event& e) override;
  bool WantsHover() const override { return true; }
  bool Paste(Context& ctx, std::string_view text) override;
  void Settle(Context& ctx, int w, int h) override;
  void Draw(const Context& ctx, term::Screen& scr) const override;
  std::optional<CursorSpot> Cursor(const Context& ctx) const override;

  // Builds the node and edge lists from the index and lays them out; the
  // view goes back to its start (centre, zoom 1, the focus selected).
  void rebuild();
  // The drawing area of a screen of w by h cells.
  static term::Rect area(int w, int h);
  double fitScale(const term::Rect& area) const;
  // The cell of a layout point; nothing when it lies beyond any screen.
  std::optional<std::pair<int, int>> screenPos(const term::Rect& area, double x, double y) const;
  // Per node, whether it is highlighted; nothing when no set is in force.
  std::optional<std::vector<char>> highlightSet() const;
  void zoomBy(double factor);
  void moveSelection(term::Key arrow);
  void cycleSelection(int step, const term::Rect& screen);
  void centerOnSelection(const term::Rect& screen);
  void toggleLocal(Context& ctx);
  void openSelected(Context& ctx);
  int mostConnected() const;

  std::shared_ptr<const vault::Index> idx;
  std::vector<graphNode> nodes;
  std::vector<graphEdge> edges;
  GraphPositions pos;                 // by node number
  std::vector<int> noteToNode;        // by note number; -1 when not shown
  std::vector<std::vector<int>> adjacency;
  double centerX = 0, centerY = 0, zoom = 1;
  int sel = -1, hovered = -1;
  bool local = false;
  int depth = 1;
  int focus = -1;
  bool filtering = false;
  TextField filter;
  std::string query;
  bool truncated = false;
  std::string message;
  // What the last frame drew, for the mouse; rebuilt on every frame.
  mutable std::vector<graphHit> hits;
  bool dragging = false;
  int dragX = 0, dragY = 0;

 private:
  bool filterKey(Context& ctx, const term::Event& e);
  void pan(double dx, double dy);
  void drawHeader(const Context& ctx, term::Screen& scr) const;
  void drawStatus(const Context& ctx, term::Screen& scr) const;
  void drawNodes(const Context& ctx, term::Screen& scr, const term::Rect& area,
                 const std::vector<int>& cx, const std::vector<int>& cy,
                 const std::optional<std::vector<char>>& hl) const;
  // The nodes by degree, highest first, ties in node order.
  std::vector<int> byDegree;
  // The same, lowest first, ties in node order.
  std::vector<int> ascending;
  // Expires with the view, so a reindex finishing after it closed does nothing.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);

  // Kept between frames: the canvases and the cells labels have taken.
  mutable term::Canvas canvas_{0, 0}, dim_{0, 0};
  mutable std::vector<char> taken_;
};

// Opens the graph of the vault the current document belongs to (local: of
// the notes around it).
void openGraph(Context& ctx, bool local);
void showGraphHelp(Context& ctx);
// Whether a tag holds the query; query is lower case.
bool tagMatches(const std::vector<std::string>& tags, std::string_view query);

}  // namespace kiv::ui
