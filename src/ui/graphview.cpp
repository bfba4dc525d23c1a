/*
 * Implements the graph view screen over a shared vault index. rebuild chooses the notes to show
 * (the whole vault, or those near the focus in local mode), caps them at kMaxNodes by degree, and
 * derives nodes, edges, adjacency, layout positions and the degree orders that drawing and
 * selection read. Draw turns layout coordinates into cells through centre and zoom, draws edges on
 * two canvases, then places glyphs and labels and records the hit boxes that Mouse reads. Key,
 * Mouse and Paste change selection, zoom, centre, filter and mode. Any change of focus, depth,
 * mode or index goes through rebuild, which resets the view and clears stale hit records.
 */
#include "ui/graphview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include <fmt/format.h>

#include "markdown/editorhl.h"
#include "term/utf8.h"
#include "term/width.h"
#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/files.h"
#include "ui/overlay.h"
#include "ui/util.h"
#include "ui/vaultindex.h"

namespace kiv::ui {

namespace {

constexpr std::string_view kHint = " Enter open · L local · / filter · +− zoom · R reindex · Esc close ";
constexpr std::string_view kFilterPrompt = " Filter: ";
constexpr int kFilterX = 9;  // width of the prompt
// The deepest local graph that ']' can reach; '[' stops at 1.
constexpr int kMaxDepth = 6;
// Screen cells beyond this from the origin are off any terminal; clamping
// there keeps every conversion to int defined.
constexpr double kFar = 1e6;

// The index shared with the vault, or a copy when the one just built has
// already been replaced.
std::shared_ptr<const vault::Index> hold(Context& ctx, const vault::Index& ix) {
  auto held = ctx.Vault().Held();
  if (held.get() == &ix) return held;
  return std::make_shared<const vault::Index>(ix);
}

// The index number of the current document in ix, or -1 when the document has no path or is not in
// the index.
int noteOf(Context& ctx, const vault::Index& ix) {
  const std::string& path = ctx.Docs().buf().Path();
  if (path.empty()) return -1;
  auto f = ix.Find(path);
  return f ? *f : -1;
}

}  // namespace

// query must already be case-folded: only the tags are folded here, and a substring match in any
// tag counts.
bool tagMatches(const std::vector<std::string>& tags, std::string_view query) {
  for (const std::string& t : tags) {
    if (foldCase(t).find(query) != std::string::npos) return true;
  }
  return false;
}

GraphView::GraphView(std::shared_ptr<const vault::Index> ix, bool loc, int foc)
    : idx(std::move(ix)), local(loc), focus(foc) {
  // Every derived member is filled here, so the view can be drawn at once.
  rebuild();
}

// ---------------------------------------------------------------- building

void GraphView::rebuild() {
  const vault::Index& ix = *idx;
  const int count = static_cast<int>(ix.Notes.size());
  // A focus number outside the index is dropped, which also makes a local view show the whole
  // vault.
  if (focus >= count) focus = -1;
  std::vector<int> cand;
  if (local && focus >= 0) cand = ix.Within(focus, depth);
  // Falls back to every note when the view is not local, has no focus, or Within returns nothing.
  if (cand.empty()) {
    cand.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) cand[static_cast<size_t>(i)] = i;
  }
  // Notes outside cand keep degree -1. For those inside, degree is their neighbour count, and
  // stable_sort keeps the incoming order among equal degrees.
  std::vector<int> degree(static_cast<size_t>(count), -1);
  for (int n : cand) degree[static_cast<size_t>(n)] = static_cast<int>(ix.Neighbours(n).size());
  truncated = cand.size() > kMaxNodes;
  if (truncated) {
    std::stable_sort(cand.begin(), cand.end(), [&](int a, int b) {
      return degree[static_cast<size_t>(a)] > degree[static_cast<size_t>(b)];
    });
    // The note the graph is about stays in it, however poorly connected.
    if (focus >= 0 && std::find(cand.begin(), cand.begin() + kMaxNodes, focus) == cand.begin() + kMaxNodes) {
      // The focus replaces the last kept slot, which holds the least connected of the notes kept.
      cand[kMaxNodes - 1] = focus;
    }
    cand.resize(kMaxNodes);
    std::sort(cand.begin(), cand.end());
  }

  nodes.clear();
  nodes.reserve(cand.size());
  // noteToNode covers the whole index, with -1 for notes that are not shown.
  noteToNode.assign(static_cast<size_t>(count), -1);
  for (int n : cand) {
    graphNode g;
    g.note = n;
    g.degree = degree[static_cast<size_t>(n)];
    g.label = ix.Notes[static_cast<size_t>(n)].Title;
    // Labels are cut to 22 columns with an ellipsis, and the width is cached so drawing never
    // measures it again.
    g.cut = term::Truncate(g.label, 22, "…");
    g.cutW = term::StringWidth(g.cut);
    noteToNode[static_cast<size_t>(n)] = static_cast<int>(nodes.size());
    nodes.push_back(std::move(g));
  }
  edges.clear();
  adjacency.assign(nodes.size(), {});
  std::vector<GraphLink> links;
  for (const vault::Edge& e : ix.Edges(cand)) {
    // Each edge is turned into node numbers and stored three ways: for drawing (with Both), as a
    // layout link, and in adjacency in both directions for the highlight set.
    int a = noteToNode[static_cast<size_t>(e.From)], b = noteToNode[static_cast<size_t>(e.To)];
    edges.push_back({a, b, e.Both});
    links.push_back({a, b});
    adjacency[static_cast<size_t>(a)].push_back(b);
    adjacency[static_cast<size_t>(b)].push_back(a);
  }
  std::vector<std::string> keys;
  keys.reserve(nodes.size());
  // Layout keys are relative paths, so the starting positions depend on paths and not on note
  // numbers.
  for (const graphNode& g : nodes) keys.push_back(ix.Notes[static_cast<size_t>(g.note)].Rel);
  pos = layoutGraph(keys, links);

  // byDegree puts the most connected first and is used by Tab, the filter and mostConnected.
  // ascending puts the least connected first, for drawing order. Ties keep node order.
  byDegree.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) byDegree[i] = static_cast<int>(i);
  std::stable_sort(byDegree.begin(), byDegree.end(),
                   [&](int a, int b) { return nodes[static_cast<size_t>(a)].degree > nodes[static_cast<size_t>(b)].degree; });
  ascending.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) ascending[i] = static_cast<int>(i);
  std::stable_sort(ascending.begin(), ascending.end(),
                   [&](int a, int b) { return nodes[static_cast<size_t>(a)].degree < nodes[static_cast<size_t>(b)].degree; });

  centerX = centerY = 0;
  zoom = 1;
  // sel is -1 when the focus is not among the nodes.
  sel = focus >= 0 ? noteToNode[static_cast<size_t>(focus)] : -1;
  // Records of the old node list would name other nodes now.
  hits.clear();
  hovered = -1;
  dragging = false;
}

int GraphView::mostConnected() const { return byDegree.empty() ? -1 : byDegree.front(); }

// ---------------------------------------------------------------- geometry

term::Rect GraphView::area(int w, int h) { return {1, 1, w - 2, h - 3}; }

double GraphView::fitScale(const term::Rect& a) const {
  // Cells per layout unit. 2.7 units span the area, leaving room beyond the -1..1 box for the ring
  // at 1.18. Rows get half the scale in screenPos, so the row budget is doubled here. Example: an
  // 80×24 screen has a 78×21 area, and min(28.9, 15.6) gives 15.6 cells per unit at zoom 1.
  return std::min(a.W / 2.7, a.H / 2.7 * 2) * zoom;
}

std::optional<std::pair<int, int>> GraphView::screenPos(const term::Rect& a, double x, double y) const {
  const double scale = fitScale(a);
  double c = std::round((x - centerX) * scale + a.X + a.W * 0.5);
  double r = std::round((y - centerY) * scale * 0.5 + a.Y + a.H * 0.5);
  // A non-finite layout value or scale gives no cell at all.
  if (!std::isfinite(c) || !std::isfinite(r)) return std::nullopt;
  c = std::clamp(c, -kFar, kFar);
  r = std::clamp(r, -kFar, kFar);
  return std::pair<int, int>(static_cast<int>(c), static_cast<int>(r));
}

// A non-empty filter takes priority: it matches nodes whose label, relative path or a tag contains
// the folded query. Otherwise the set is the selection and its neighbours. nullopt means nothing
// is highlighted, and everything is drawn bright.
std::optional<std::vector<char>> GraphView::highlightSet() const {
  if (!query.empty()) {
    std::string q = foldCase(query);
    std::vector<char> in(nodes.size(), 0);
    for (size_t i = 0; i < nodes.size(); ++i) {
      const vault::Note& note = idx->Notes[static_cast<size_t>(nodes[i].note)];
      in[i] = foldCase(nodes[i].label).find(q) != std::string::npos || foldCase(note.Rel).find(q) != std::string::npos ||
              tagMatches(note.Tags, q);
    }
    return in;
  }
  if (sel >= 0) {
    std::vector<char> in(nodes.size(), 0);
    in[static_cast<size_t>(sel)] = 1;
    for (int n : adjacency[static_cast<size_t>(sel)]) in[static_cast<size_t>(n)] = 1;
    return in;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- drawing

void GraphView::Draw(const Context& ctx, term::Screen& scr) const {
  const Theme& th = ctx.CurrentTheme();
  const int W = scr.Width(), H = scr.Height();
  scr.Fill({0, 0, W, H}, U' ', th.Bg);
  hits.clear();
  const term::Rect a = area(W, H);
  // A tiny area gets only a notice. hits is already empty, so clicks find nothing.
  if (a.W <= 7 || a.H <= 3) {
    scr.SetString(0, 0, "The window is too small for the graph.", th.Text);
    return;
  }
  drawHeader(ctx, scr);
  // The canvases are rebuilt only when the area size changes, and cleared on every draw.
  if (canvas_.Cols() != a.W || canvas_.Rows() != a.H) {
    canvas_ = term::Canvas(a.W, a.H);
    dim_ = term::Canvas(a.W, a.H);
  }
  canvas_.Clear();
  dim_.Clear();
  const auto hl = highlightSet();

  // Cells of every node; a point beyond any screen gets none.
  constexpr int kNone = INT32_MIN;
  std::vector<int> cx(nodes.size(), kNone), cy(nodes.size(), kNone);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (auto p = screenPos(a, pos.X[i], pos.Y[i])) std::tie(cx[i], cy[i]) = *p;
  }
  for (const graphEdge& e : edges) {
    const auto ea = static_cast<size_t>(e.a), eb = static_cast<size_t>(e.b);
    if (cx[ea] == kNone || cx[eb] == kNone) continue;
    // An edge is bright only when both its ends are highlighted. With no highlight set, every edge
    // goes to dim_, which is then drawn without the dim attribute.
    const bool bright = hl && (*hl)[ea] && (*hl)[eb];
    (bright ? canvas_ : dim_)
        .Line(2 * (cx[ea] - a.X), 4 * (cy[ea] - a.Y) + 2, 2 * (cx[eb] - a.X), 4 * (cy[eb] - a.Y) + 2);
  }
  term::Style dimStyle = th.Divider;
  if (hl) dimStyle.Attr |= term::AttrDim;
  dim_.Blit(scr, a.X, a.Y, dimStyle);
  canvas_.Blit(scr, a.X, a.Y, th.SyntaxStyle(markdown::TokLinkText));
  drawNodes(ctx, scr, a, cx, cy, hl);
  drawStatus(ctx, scr);
}

void GraphView::drawNodes(const Context& ctx, term::Screen& scr, const term::Rect& a, const std::vector<int>& cx,
                          const std::vector<int>& cy, const std::optional<std::vector<char>>& hl) const {
  const Theme& th = ctx.CurrentTheme();
  const int W = scr.Width(), H = scr.Height();
  // taken_ marks screen cells that hold a glyph or a label, indexed over the whole screen, so that
  // labels do not overlap.
  taken_.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
  auto taken = [&](int x, int y) -> char& { return taken_[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)]; };
  auto freeRun = [&](int from, int to, int y) {
    for (int x = std::max(from, 0); x <= std::min(to, W - 1); ++x) {
      if (taken(x, y)) return false;
    }
    return true;
  };
  struct placed {
    int node, x, y;
    bool bright;
    term::Style style;
  };
  std::vector<placed> shown;
  // Least connected first, so the hubs are drawn over them.
  for (int n : ascending) {
    const auto i = static_cast<size_t>(n);
    // Nodes outside the area are skipped, including those left with no cell.
    if (!a.Contains(cx[i], cy[i])) continue;
    const graphNode& g = nodes[i];
    const bool bright = !hl || (*hl)[i];
    // Linked nodes use the wiki-link colour and unlinked ones the dim menu colour. The selection
    // and then the focus override this with bold styles.
    term::Style base = g.degree > 0 ? th.SyntaxStyle(markdown::TokWikiLink) : th.MenuDim;
    if (n == sel) {
      base = th.SyntaxStyle(markdown::TokHeading);
      base.Attr |= term::AttrBold;
    } else if (g.note == focus) {
      base = th.SyntaxStyle(markdown::TokTag);
      base.Attr |= term::AttrBold;
    }
    term::Style st = bright ? term::Style{base.Fg, th.Bg.Bg, base.Attr}
                            : term::Style{th.MenuDim.Fg, th.Bg.Bg, static_cast<term::Attr>(th.MenuDim.Attr | term::AttrDim)};
    // The glyph follows degree: 0 gives ·, 1–2 gives •, 3–7 gives ●, and 8 or more gives ⬤. The
    // selection always gets ◉.
    char32_t glyph = n == sel ? U'◉' : g.degree > 7 ? U'⬤' : g.degree >= 3 ? U'●' : g.degree >= 1 ? U'•' : U'·';
    scr.SetCell(cx[i], cy[i], glyph, st);
    taken(cx[i], cy[i]) = 1;
    shown.push_back({n, cx[i], cy[i], bright, st});
  }
  // Labels are placed for the selection first, then by falling degree, so these claim free cells
  // before smaller nodes do. Ties keep the ascending draw order.
  std::stable_sort(shown.begin(), shown.end(), [&](const placed& p, const placed& q) {
    if ((p.node == sel) != (q.node == sel)) return p.node == sel;
    return nodes[static_cast<size_t>(p.node)].degree > nodes[static_cast<size_t>(q.node)].degree;
  });
  const int right = a.X + a.W;
  for (const placed& p : shown) {
    graphHit hit{p.node, p.x, p.y, 1, 0};
    const graphNode& g = nodes[static_cast<size_t>(p.node)];
    // The selection always wants a label. Other nodes want one only when bright, and then only
    // when a highlight set exists, the graph has at most 60 nodes, or their degree is above 2.
    const bool want = p.node == sel || (p.bright && (hl || nodes.size() <= 60 || g.degree > 2));
    if (want) {
      const int w = g.cutW;
      int start = INT32_MIN;
      // The right side is tried first. The label starts two cells past the glyph and needs
      // x+1..x+w+2 free and inside the area. The hit box then spans the glyph and the label.
      if (right >= p.x + w + 2 && freeRun(p.x + 1, p.x + w + 2, p.y)) {
        start = p.x + 2;
        hit.labelW = w + 1;
      } else if (int s = p.x - w; s - 1 >= a.X && freeRun(s - 2, p.x - 1, p.y)) {
        start = s - 1;
        hit.x = start;
        hit.width = p.x - start + 1;
      }
      if (start != INT32_MIN) {
        term::Style st = p.style;
        if (p.node != sel) st.Attr &= static_cast<term::Attr>(~term::AttrBold);
        scr.SetStringClipped(start, p.y, g.cut, st, right);
        // The label and one cell on each side are marked, so neighbouring labels keep a gap.
        for (int x = std::max(start - 1, 0); x <= std::min(start + w, W - 1); ++x) taken(x, p.y) = 1;
      }
    }
    // Every visible node gets a record, with or without a label, in label order. hitAt takes the
    // first match, so the selection and hubs win where boxes overlap.
    hits.push_back(hit);
  }
}

void GraphView::drawHeader(const Context& ctx, term::Screen& scr) const {
  const Theme& th = ctx.CurrentTheme();
  const int W = scr.Width();
  scr.Fill({0, 0, W, 1}, U' ', th.MenuBar);
  std::string title = local ? fmt::format(" Local graph (depth {}) ", depth) : std::string(" Graph ");
  scr.SetString(1, 0, title, th.DialogTitle);
  const int n = static_cast<int>(nodes.size()), e = static_cast<int>(edges.size());
  std::string counts = fmt::format("{} note{} · {} link{}", n, n == 1 ? "" : "s", e, e == 1 ? "" : "s");
  if (truncated) counts += fmt::format(" · showing the {} best connected", kMaxNodes);
  if (!idx->Unresolved.empty()) counts += fmt::format(" · {} unresolved", idx->Unresolved.size());
  const int x = term::StringWidth(title) + 3;
  // end is the column just past the counts, using the width that SetStringClipped reports.
  const int end = x + scr.SetStringClipped(x, 0, counts, th.MenuDim, W - 2);
  std::string root = " " + shortenLeft(idx->Root, 44) + " ";
  const int rw = term::StringWidth(root);
  // The vault root is shown at the right only when it clears the counts.
  if (W - rw > end) scr.SetString(W - rw, 0, root, th.MenuDim);
}

void GraphView::drawStatus(const Context& ctx, term::Screen& scr) const {
  const Theme& th = ctx.CurrentTheme();
  const int W = scr.Width(), y = scr.Height() - 1;
  scr.Fill({0, y, W, 1}, U' ', th.StatusBar);
  if (filtering) {
    scr.SetString(0, y, kFilterPrompt, th.StatusKey);
    filter.draw(scr, kFilterX, y, std::max(W - 1 - kFilterX, 0), th.Field);
    return;
  }
  std::string text;
  if (sel >= 0) {
    const int note = nodes[static_cast<size_t>(sel)].note;
    const vault::Note& nt = idx->Notes[static_cast<size_t>(note)];
    int out = 0;
    // out counts each resolved link to another note, so two links to the same note count twice.
    for (const vault::Link& l : nt.Links) out += l.To >= 0 && l.To != note;
    text = fmt::format(" {} — {} in, {} out", nt.Rel, idx->Backlinks[static_cast<size_t>(note)].size(), out);
    if (!nt.Tags.empty()) text += " · #" + fmt::format("{}", fmt::join(nt.Tags, " #"));
  } else if (!message.empty()) {
    text = " " + message;
  } else {
    text = " Select a note with the arrow keys or the mouse";
  }
  scr.SetStringClipped(0, y, text, {th.Text.Fg, th.StatusBar.Bg, th.StatusBar.Attr}, W);
  const int hw = term::StringWidth(kHint);
  // The hint is drawn only when it leaves two columns after the text.
  if (term::StringWidth(text) + 2 < W - hw) scr.SetString(W - hw, y, kHint, th.MenuDim);
}

std::optional<CursorSpot> GraphView::Cursor(const Context& ctx) const {
  if (!filtering) return CursorSpot{};
  return CursorSpot{true, filter.cursorX(kFilterX), ctx.Area().H - 1};
}

// ---------------------------------------------------------------- keys

void GraphView::zoomBy(double factor) {
  double z = zoom * factor;
  // Zoom stays within 0.2..12, and a non-finite product leaves it unchanged. Example: 12 × 1.25
  // clamps to 12.
  if (std::isfinite(z)) zoom = std::clamp(z, 0.2, 12.0);
}

void GraphView::pan(double dx, double dy) {
  // Dividing by zoom keeps a step the same screen distance at any zoom.
  centerX += dx / zoom;
  centerY += dy / zoom;
}

void GraphView::centerOnSelection(const term::Rect& screen) {
  if (sel < 0 || screen.W - 2 < 4) return;
  const auto i = static_cast<size_t>(sel);
  auto p = screenPos(area(screen.W, screen.H), pos.X[i], pos.Y[i]);
  // The view recentres only when the selection leaves a margin of 7 columns at each side, 3 rows
  // at the top and 4 at the bottom.
  if (p && p->first >= 7 && p->first <= screen.W - 1 - 7 && p->second >= 3 && p->second <= screen.H - 1 - 4) return;
  centerX = pos.X[i];
  centerY = pos.Y[i];
}

void GraphView::moveSelection(term::Key arrow) {
  if (nodes.empty()) return;
  if (sel < 0) {
    // The first arrow press, with nothing selected, picks the most connected node.
    sel = mostConnected();
    return;
  }
  const double ux = arrow == term::KeyLeft ? -1 : arrow == term::KeyRight ? 1 : 0;
  const double uy = arrow == term::KeyUp ? -1 : arrow == term::KeyDown ? 1 : 0;
  const auto s = static_cast<size_t>(sel);
  int best = -1;
  double bestScore = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i == s) continue;
    // dy is doubled to match the halved row scale, so distances follow what is on screen.
    double dx = pos.X[i] - pos.X[s], dy = (pos.Y[i] - pos.Y[s]) * 2;
    double dist = std::sqrt(dx * dx + dy * dy);
    if (dist < 1e-9) continue;
    // c is the cosine between the offset and the arrow, and only nodes within about 69° of it
    // qualify. The score dist/c prefers near, on-axis nodes: distance 1 straight ahead scores 1,
    // while distance 1 at c=0.5 scores 2.
    double c = (dx * ux + dy * uy) / dist;
    if (c < 0.35) continue;
    double score = dist / c;
    if (best < 0 || score < bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  if (best >= 0) sel = best;
}

void GraphView::cycleSelection(int step, const term::Rect& screen) {
  const int count = static_cast<int>(nodes.size());
  if (count == 0) return;
  std::vector<int> order(byDegree);
  // Degree falling, then label. A selection missing from order gives at=count, which the modulo
  // still handles.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const graphNode &x = nodes[static_cast<size_t>(a)], &y = nodes[static_cast<size_t>(b)];
    return x.degree != y.degree ? x.degree > y.degree : x.label < y.label;
  });
  int at = 0;
  if (sel >= 0) at = static_cast<int>(std::find(order.begin(), order.end(), sel) - order.begin());
  // The double modulo wraps negative steps: at 0, step -1 and count 5 give 4.
  sel = order[static_cast<size_t>(((at + step) % count + count) % count)];
  centerOnSelection(screen);
}

void GraphView::toggleLocal(Context& ctx) {
  if (!local) {
    if (focus < 0) focus = noteOf(ctx, *idx);
    if (focus < 0 && sel < 0) {
      message = "Open a note in this vault to use the local graph";
      return;
    }
    // When entering local mode, the selected node's note wins over the focus, which wins over the
    // current document.
    if (sel >= 0) focus = nodes[static_cast<size_t>(sel)].note;
  }
  local = !local;
  rebuild();
}

void GraphView::openSelected(Context& ctx) {
  if (sel < 0) return;
  // The path is copied before Pop(this), so nothing of the view is read after it is popped.
  std::string path = idx->Notes[static_cast<size_t>(nodes[static_cast<size_t>(sel)].note)].Path;
  ctx.Pop(this);
  openPath(ctx, path);
}

bool GraphView::filterKey(Context& ctx, const term::Event& e) {
  if (e.Key == term::KeyEnter) {
    filtering = false;
    query = trimSpace(filter.Text());
    // Enter applies the query and selects the best-connected match, if any.
    if (auto hl = highlightSet()) {
      for (int n : byDegree) {
        if ((*hl)[static_cast<size_t>(n)]) {
          sel = n;
          centerOnSelection(ctx.Area());
          break;
        }
      }
    }
    return true;
  }
  if (e.Key == term::KeyEsc) {
    filtering = false;
    query.clear();
    filter.set("");
    return true;
  }
  // Other keys edit the field and update the query live, so the highlight follows typing. All keys
  // are consumed while filtering.
  if (filter.key(e)) query = trimSpace(filter.Text());
  return true;
}

bool GraphView::Paste(Context&, std::string_view text) {
  if (filtering) {
    filter.insert(text);
    query = trimSpace(filter.Text());
  }
  return true;
}

bool GraphView::Key(Context& ctx, const term::Event& e) {
  if (filtering) return filterKey(ctx, e);
  const term::Rect screen = ctx.Area();
  // Shift with an arrow pans by a quarter unit instead of moving the selection.
  const bool shift = e.Mod & term::ModShift;
  switch (e.Key) {
    case term::KeyEsc:
      ctx.Pop(this);
      return true;
    case term::KeyHome:
      centerX = centerY = 0;
      zoom = 1;
      return true;
    case term::KeyUp:
    case term::KeyDown:
    case term::KeyLeft:
    case term::KeyRight:
      if (shift) {
        pan(e.Key == term::KeyLeft ? -0.25 : e.Key == term::KeyRight ? 0.25 : 0,
            e.Key == term::KeyUp ? -0.25 : e.Key == term::KeyDown ? 0.25 : 0);
      } else {
        int before = sel;
        moveSelection(e.Key);
        if (sel != before) centerOnSelection(screen);
      }
      return true;
    case term::KeyTab:
    case term::KeyBacktab:
      cycleSelection(e.Key == term::KeyTab ? 1 : -1, screen);
      return true;
    case term::KeyEnter:
      openSelected(ctx);
      return true;
    case term::KeyRune:
      break;
    // Every key is reported as handled, so none reaches the views below.
    default:
      return true;
  }
  // Runes with Ctrl or Alt are ignored.
  if (e.Mod & (term::ModCtrl | term::ModAlt)) return true;
  switch (e.Rune) {
    case U'+':
    case U'=':
      zoomBy(1.25);
      break;
    case U'-':
    case U'_':
      zoomBy(0.8);
      break;
    case U'/':
    case U'F':
    case U'f':
      filtering = true;
      filter.set(query);
      break;
    case U'0':
      centerX = centerY = 0;
      zoom = 1;
      break;
    case U'?':
      ctx.Pop(this);
      showGraphHelp(ctx);
      break;
    case U'B':
    case U'b':
      if (sel >= 0) {
        std::string path = idx->Notes[static_cast<size_t>(nodes[static_cast<size_t>(sel)].note)].Path;
        ctx.Pop(this);
        ctx.Do(ActBacklinks, path);
      }
      break;
    case U'L':
    case U'l':
      toggleLocal(ctx);
      break;
    case U'Q':
    case U'q':
      ctx.Pop(this);
      break;
    case U'R':
    case U'r': {
      // The callback returns early once life_ has expired, so it never touches a view that is
      // gone.
      std::weak_ptr<int> alive = life_;
      ctx.Vault().Ensure(ctx, true, [this, alive](Context& c, const vault::Index& ix) {
        if (alive.expired()) return;
        // The focus is found again by its path: the same number may name
        // another note in the new index.
        std::string was = focus >= 0 ? idx->Notes[static_cast<size_t>(focus)].Path : std::string();
        idx = hold(c, ix);
        // The current document is tried first; the old focus path is only a fallback.
        focus = noteOf(c, ix);
        if (focus < 0 && !was.empty()) {
          auto f = ix.Find(was);
          focus = f ? *f : -1;
        }
        rebuild();
        message = "Reindexed";
      });
      break;
    }
    case U'[':
      // Depth stays within 1..kMaxDepth and changes only in local mode.
      if (local && depth > 1) {
        --depth;
        rebuild();
      }
      break;
    case U']':
      if (local && depth < kMaxDepth) {
        ++depth;
        rebuild();
      }
      break;
    case U'h':
      pan(-0.25, 0);
      break;
    case U'n':
      pan(0.25, 0);
      break;
    case U'k':
      pan(0, -0.25);
      break;
    case U'j':
      pan(0, 0.25);
      break;
    default:
      break;
  }
  return true;
}

void GraphView::Settle(Context&, int w, int) {
  // The filter field gets the width to the right of the prompt, and at least 1.
  if (filtering) filter.settle(std::max(w - 1 - kFilterX, 1));
}

// ---------------------------------------------------------------- mouse

bool GraphView::Mouse(Context& ctx, const term::Event& e) {
  const term::Rect screen = ctx.Area();
  auto hitAt = [&](int x, int y) {
    for (const graphHit& h : hits) {
      // The hit box covers the glyph and label records made in drawNodes. The first match wins.
      if (h.y == y && x >= h.x && x < h.x + h.width + h.labelW + 1) return h.node;
    }
    return -1;
  };
  switch (e.Action) {
    case term::MousePress:
      if (e.Button == term::WheelUp) {
        zoomBy(1.15);
      } else if (e.Button == term::WheelDown) {
        // Wheel steps up and down are exact inverses, so they cancel.
        zoomBy(1 / 1.15);
      } else if (e.Button == term::ButtonLeft) {
        int n = hitAt(e.X, e.Y);
        // Clicking the selected node opens it, and clicking another selects it. Clicking empty
        // space clears the selection and starts a drag.
        if (n >= 0 && n == sel) {
          openSelected(ctx);
        } else if (n >= 0) {
          sel = n;
        } else {
          sel = -1;
          dragging = true;
          dragX = e.X;
          dragY = e.Y;
        }
      }
      return true;
    case term::MouseRelease:
      dragging = false;
      return true;
    case term::MouseMotion:
      if (!dragging) {
        hovered = hitAt(e.X, e.Y);
      } else if (screen.W >= 3) {
        // On a screen with no rows left the scale is zero or less: the drag
        // moves nothing rather than sending the centre to infinity.
        const double scale = fitScale(area(screen.W, screen.H));
        if (scale > 1e-9 && std::isfinite(scale)) {
          // The centre moves against the pointer by cells over the scale, with rows at half scale,
          // so the graph follows the mouse.
          double x = centerX - (e.X - dragX) / scale, y = centerY - (e.Y - dragY) / (scale * 0.5);
          if (std::isfinite(x) && std::isfinite(y)) {
            centerX = x;
            centerY = y;
          }
        }
        dragX = e.X;
        dragY = e.Y;
      }
      return true;
  }
  return true;
}

// ---------------------------------------------------------------- opening

void openGraph(Context& ctx, bool local) {
  ctx.Vault().Ensure(ctx, false, [local](Context& c, const vault::Index& ix) {
    if (ix.Notes.empty()) {
      auto d = std::make_unique<MessageDialog>();
      d->title = "Graph view";
      d->lines = {"No notes were found in this vault.",
                  "",
                  "Vault: " + shortenLeft(ix.Root, 56),
                  "",
                  "The vault is the folder holding the current document, or the",
                  "folder marked by .obsidian if there is one above it. Open a",
                  "document inside your notes folder, or start kiv with --vault."};
      d->buttons = {{"OK", nullptr}};
      c.Push(std::move(d));
      return;
    }
    const int focus = noteOf(c, ix);
    std::string message;
    bool loc = local;
    // A local request for a document outside the vault falls back to the whole graph and shows the
    // reason in a notice and in the status bar.
    if (focus < 0 && local) {
      message = "This document is not in the vault; showing the whole graph";
      c.Notify(msgInfo, message);
      loc = false;
    }
    auto g = std::make_unique<GraphView>(hold(c, ix), loc, focus);
    g->message = std::move(message);
    c.Push(std::move(g));
  });
}

void showGraphHelp(Context& ctx) {
  std::vector<olLine> ls;
  auto text = [&](std::string_view t) {
    // Paragraphs are wrapped to 84 columns.
    for (std::string& l : fitLines(t, 84)) ls.push_back({olText, std::move(l), ""});
  };
  auto section = [&](std::string title) {
    ls.push_back({olAccent, std::move(title), ""});
    ls.push_back({olRule, "", ""});
  };
  auto key = [&](std::string k, std::string d) { ls.push_back({olKey, std::move(k), std::move(d)}); };
  ls.push_back({olHeading, "Graph view", ""});
  text("Every note in the vault is a node and every link between two notes an edge. A node is drawn heavier "
       "the more notes it connects to, and hollow when nothing links to it. Selecting a note dims everything "
       "except its immediate neighbours.");
  ls.push_back({olBlank, "", ""});
  section("Moving around");
  key("Arrows", "Select the nearest note in that direction");
  key("Tab, Shift+Tab", "Step through notes, best connected first");
  key("Shift+arrows, hjkn", "Pan");
  key("+, -", "Zoom in and out");
  key("0, Home", "Fit the whole graph again");
  key("Click", "Select a note; click it again to open it");
  key("Drag", "Pan");
  key("Wheel", "Zoom");
  ls.push_back({olBlank, "", ""});
  section("Working with the graph");
  key("Enter", "Open the selected note");
  key("B", "List what links to the selected note");
  key("L", "Switch between the whole vault and the local graph");
  key("[, ]", "Narrow or widen the local graph");
  key("/ or F", "Filter by name, path or tag");
  key("R", "Rescan the vault");
  key("?", "This screen");
  key("Esc, Q", "Close the graph");
  ls.push_back({olBlank, "", ""});
  section("The vault");
  text("A vault is a folder and everything beneath it. kiv looks for an \".obsidian\" folder above the current "
       "document, so that links resolve as Obsidian resolves them; otherwise the folder holding the document is "
       "the vault. \"--vault\" on the command line or the \"/vault\" command points it elsewhere.");
  ls.push_back({olBlank, "", ""});
  ls.push_back({olDim, "Hidden folders and node_modules are skipped. Links resolve by path when they contain a "
                       "slash, otherwise by note name.", ""});
  ctx.Push(std::make_unique<Overlay>("Graph help", std::move(ls)));
}

}  // namespace kiv::ui
