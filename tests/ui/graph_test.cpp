#include <cmath>
#include <map>
#include <numbers>

#include "ui/files.h"
#include "ui/graphlayout.h"
#include "ui/graphview.h"
#include "ui/fixture.h"

namespace kiv::ui {
namespace {

using namespace kiv::ui::testing;

// ---------------------------------------------------------------- layout

TEST(GraphLayout, UnlinkedNotesSitOnARingFromTheTop) {
  std::vector<std::string> keys{"a.md", "b.md", "c.md", "d.md"};
  GraphPositions p = layoutGraph(keys, {});
  const double want[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(p.X[i], want[i][0], 1e-12) << i;
    EXPECT_NEAR(p.Y[i], want[i][1], 1e-12) << i;
  }
}

TEST(GraphLayout, LinkedPartSpansOneToOneAndALoneNoteSitsAbove) {
  std::vector<std::string> keys{"a.md", "b.md", "c.md", "lone.md"};
  std::vector<GraphLink> links{{0, 1}, {1, 2}};
  GraphPositions p = layoutGraph(keys, links);
  double x0 = 9, x1 = -9, y0 = 9, y1 = -9;
  for (int i = 0; i < 3; ++i) {
    x0 = std::min(x0, p.X[i]), x1 = std::max(x1, p.X[i]);
    y0 = std::min(y0, p.Y[i]), y1 = std::max(y1, p.Y[i]);
  }
  EXPECT_NEAR(std::max(x1 - x0, y1 - y0), 2.0, 1e-9);
  EXPECT_NEAR(std::max(x1, y1), 1.0, 1e-9);
  EXPECT_EQ(p.X[3], 0.0);
  EXPECT_EQ(p.Y[3], -1.18);
  // The same notes give the same picture.
  GraphPositions again = layoutGraph(keys, links);
  EXPECT_EQ(again.X, p.X);
  EXPECT_EQ(again.Y, p.Y);
}

TEST(GraphLayout, NotesStartingOnOnePointStillPartWays) {
  for (size_t i = 0; i < 30; ++i) {
    for (size_t j = i + 1; j < 30; ++j) {
      auto [x, y] = apart(i, j);
      EXPECT_TRUE(x != 0 || y != 0) << i << " " << j;
    }
  }
  // Two notes whose paths hash alike start on one point and still end
  // apart, with finite positions.
  std::vector<std::string> keys{"a.md", "same.md", "same.md"};
  std::vector<GraphLink> links{{0, 1}, {0, 2}};
  GraphPositions p = layoutGraph(keys, links);
  EXPECT_GT(std::hypot(p.X[1] - p.X[2], p.Y[1] - p.Y[2]), 0.1);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(std::isfinite(p.X[i]) && std::isfinite(p.Y[i]));
}

// ---------------------------------------------------------------- the view

// A vault in a scratch folder and an application whose vault it is.
struct GraphFixture : ::testing::Test {
  ScratchDir dir;
  std::unique_ptr<App> app;

  void start(int w = 100, int h = 30) {
    Config cfg;
    cfg.Vault = dir.path;
    app = headlessApp(w, h, cfg);
  }
  // Opens the graph and waits for the index it needs.
  GraphView* open(bool local = false) {
    app->Do(local ? ActLocalGraph : ActGraph);
    app->Vault().Wait(*app);
    return dynamic_cast<GraphView*>(app->Top());
  }
  int nodeOf(const GraphView& g, std::string_view rel) {
    for (size_t i = 0; i < g.nodes.size(); ++i) {
      if (g.idx->Notes[static_cast<size_t>(g.nodes[i].note)].Rel == rel) return static_cast<int>(i);
    }
    return -1;
  }
};

int count(const std::string& s, std::string_view what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST_F(GraphFixture, TwoNotesLinkingEachOther) {
  dir.file("a.md", "# Alpha\n\n[[b]]\n");
  dir.file("b.md", "# Beta\n\n[[a]]\n");
  start();
  GraphView* g = open();
  ASSERT_NE(g, nullptr);
  std::string f = frame(*app);
  EXPECT_EQ(count(f, "•"), 2) << f;
  EXPECT_NE(f.find("Alpha"), std::string::npos);
  EXPECT_NE(f.find("Beta"), std::string::npos);
  EXPECT_NE(f.find("2 notes · 1 link"), std::string::npos);
  EXPECT_NE(f.find(" Select a note with the arrow keys or the mouse"), std::string::npos);
  EXPECT_EQ(g->sel, -1);
  ASSERT_EQ(g->edges.size(), 1u);
  EXPECT_TRUE(g->edges[0].both);
  // The edge is drawn in dots between them.
  bool dots = false;
  for (size_t i = 0; i + 2 < f.size(); ++i) dots |= f.compare(i, 2, "\xE2\xA0") == 0 || f.compare(i, 2, "\xE2\xA1") == 0 ||
                                                 f.compare(i, 2, "\xE2\xA2") == 0 || f.compare(i, 2, "\xE2\xA3") == 0;
  EXPECT_TRUE(dots) << f;
}

TEST_F(GraphFixture, GlyphsGrowWithConnections) {
  dir.file("hub.md", "# Hub\n");
  for (int i = 0; i < 8; ++i) dir.file("s" + std::to_string(i) + ".md", "[[hub]]\n");
  dir.file("lone.md", "nothing\n");
  start();
  GraphView* g = open();
  ASSERT_NE(g, nullptr);
  std::string f = frame(*app);
  EXPECT_EQ(count(f, "⬤"), 1) << f;
  EXPECT_EQ(count(f, "•"), 8) << f;
  EXPECT_EQ(g->nodes[static_cast<size_t>(g->mostConnected())].label, "Hub");
  // Tab with nothing selected takes the second best connected: the first
  // of the eight by label.
  app->handle(key(term::KeyTab));
  EXPECT_EQ(g->nodes[static_cast<size_t>(g->sel)].label, "s0");
  app->handle(key(term::KeyBacktab));
  app->handle(key(term::KeyBacktab));
  EXPECT_EQ(g->nodes[static_cast<size_t>(g->sel)].label, "lone");
}

TEST_F(GraphFixture, PastSixtyNodesOnlyTheWellConnectedAreLabelled) {
  std::string hub = "# Hub\n";
  for (int i = 0; i < 60; ++i) {
    dir.file("s" + std::to_string(i) + ".md", "# Spoke " + std::to_string(i) + "\n" + (i == 0 ? "[[s1]] [[s2]]\n" : ""));
    hub += "[[s" + std::to_string(i) + "]]\n";
  }
  dir.file("hub.md", hub);
  start(200, 60);
  GraphView* g = open();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->nodes.size(), 61u);
  std::string f = frame(*app);
  EXPECT_EQ(count(f, "Hub"), 1) << f;
  EXPECT_EQ(count(f, "Spoke"), 1) << f;  // only Spoke 0 has three links
  EXPECT_EQ(count(f, "Spoke 0"), 1) << f;
}

TEST_F(GraphFixture, LocalGraphFromAnUntitledBufferShowsEverything) {
  dir.file("a.md", "[[b]]\n");
  dir.file("b.md", "x\n");
  start();
  GraphView* g = open(true);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->local);
  EXPECT_EQ(g->nodes.size(), 2u);
  EXPECT_NE(row(*app, 29).find("This document is not in the vault; showing the whole graph"), std::string::npos);
  EXPECT_NE(row(*app, 0).find(" Graph "), std::string::npos);
  // L with no note to centre on says so and stays whole.
  app->handle(rune('L'));
  EXPECT_FALSE(g->local);
  EXPECT_EQ(g->message, "Open a note in this vault to use the local graph");
}

TEST_F(GraphFixture, DepthStaysBetweenOneAndSix) {
  // A chain n0 - n1 - ... - n9: each step of depth adds a note.
  for (int i = 0; i < 10; ++i) dir.file("n" + std::to_string(i) + ".md", i < 9 ? "[[n" + std::to_string(i + 1) + "]]\n" : "end\n");
  start();
  GraphView* g = open();
  ASSERT_NE(g, nullptr);
  app->handle(rune(']'));  // outside the local graph: nothing
  EXPECT_EQ(g->depth, 1);
  app->handle(rune('q'));
  openPath(*app, dir.path + "/n0.md");
  g = open(true);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->local);
  EXPECT_EQ(g->nodes.size(), 2u);
  EXPECT_NE(row(*app, 0).find(" Local graph (depth 1) "), std::string::npos);
  for (int i = 0; i < 8; ++i) app->handle(rune(']'));
  EXPECT_EQ(g->depth, 6);
  EXPECT_EQ(g->nodes.size(), 7u);
  for (int i = 0; i < 8; ++i) app->handle(rune('['));
  EXPECT_EQ(g->depth, 1);
  EXPECT_EQ(g->nodes.size(), 2u);
  // The focus stays selected, drawn as the selection.
  EXPECT_EQ(g->sel, nodeOf(*g, "n0.md"));
  EXPECT_EQ(count(frame(*app), "◉"), 1);
}

TEST_F(GraphFixture, FiltersMatchNamePathAndTag) {
  dir.file("alpha.md", "# Alpha\n\n[[beta]] [[gamma]]\n");
  dir.file("beta.md", "# Beta\n\n#project/kiv\n");
  std::filesystem::create_directory(dir.path + "/work");
  dir.file("work/gamma.md", "# Gamma\n\n#Projects [[beta]]\n");
  dir.file("delta.md", "# Delta\n");
  start();
  GraphView* g = open();
  ASSERT_NE(g, nullptr);
  struct {
    const char* query;
    std::vector<std::string> want;  // highlighted labels
    const char* selected;           // after Enter
  } cases[] = {
      {"ALP", {"Alpha"}, "Alpha"},
      {"work/", {"Gamma"}, "Gamma"},
      {"proj", {"Beta", "Gamma"}, "Beta"},  // both have degree 2: the first in note order
      {"nothing", {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    g->sel = -1;
    app->handle(rune('/'));
    EXPECT_TRUE(g->filtering);
    while (!g->filter.Empty()) app->handle(key(term::KeyBackspace));
    typeString(*app, c.query);
    EXPECT_EQ(g->query, c.query);  // the highlight follows the typing
    auto hl = g->highlightSet();
    ASSERT_TRUE(hl.has_value());
    std::vector<std::string> got;
    for (size_t i = 0; i < g->nodes.size(); ++i) {
      if ((*hl)[i]) got.push_back(g->nodes[i].label);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
    app->handle(key(term::KeyEnter));
    EXPECT_FALSE(g->filtering);
    if (c.selected) {
      ASSERT_GE(g->sel, 0);
      EXPECT_EQ(g->nodes[static_cast<size_t>(g->sel)].label, c.selected);
    } else {
      EXPECT_EQ(g->sel, -1);
    }
  }
  // Esc while filtering drops the filter.
  app->handle(rune('f'));
  app->handle(key(term::KeyEsc));
  EXPECT_TRUE(g->query.empty());
  EXPECT_EQ(app->Top(), g);
}

TEST_F(GraphFixture, LabelsThatWouldCollideMoveLeftOrGo) {
  dir.file("a.md", "# AAAA\n\n[[b]] [[c]]\n");
  dir.file("b.md", "# BBBB\n");
  dir.file("c.md", "# CCCC\n");
  start(60, 20);
  GraphView* g = open();
  ASSERT_NE(g, nullptr);
  const int a = nodeOf(*g, "a.md"), b = nodeOf(*g, "b.md"), c = nodeOf(*g, "c.md");
  // Places a node on a cell of the 60 by 20 screen.
  const double scale = g->fitScale(GraphView::area(60, 20));
  auto put = [&](int n, int col, int row) {
    g->pos.X[static_cast<size_t>(n)] = (col - 30) / scale;
    g->pos.Y[static_cast<size_t>(n)] = (row - 9.5) / (scale * 0.5);
  };
  // Labels go best connected first: a's right side holds c, so its label
  // goes left; b's right side is free; c is hemmed in by a's label on the
  // left and b's on the right, so it has none.
  put(a, 10, 5);
  put(c, 14, 5);
  put(b, 18, 5);
  std::string f = frame(*app);
  EXPECT_EQ(find(*app, "AAAA"), std::make_pair(5, 5)) << f;
  EXPECT_EQ(find(*app, "BBBB"), std::make_pair(20, 5)) << f;
  EXPECT_EQ(find(*app, "CCCC").first, -1) << f;
  std::map<int, graphHit> hit;
  for (const graphHit& h : g->hits) hit[h.node] = h;
  ASSERT_EQ(hit.size(), 3u);
  EXPECT_EQ(hit[a].x, 5);
  EXPECT_EQ(hit[a].width, 6);
  EXPECT_EQ(hit[b].labelW, 5);
  // c has no label but can still be clicked.
  EXPECT_EQ(hit[c].x, 14);
  app->handle(mouse(term::ButtonLeft, 14, 5));
  EXPECT_EQ(g->sel, c);
}

// The hovered note needs motion with no button held: reported while the
// graph is open, not after.
TEST_F(GraphFixture, HoverReportedWhileOpen) {
  dir.file("a.md", "# A\n");
  start();
  ASSERT_NE(open(), nullptr);
  frame(*app);
  EXPECT_TRUE(app->Tty().MouseHover());
  app->handle(key(term::KeyEsc));
  frame(*app);
  EXPECT_FALSE(app->Tty().MouseHover());
}

TEST_F(GraphFixture, ArrowsClicksAndEnterOpenANote) {
  dir.file("left.md", "# Left\n\n[[right]]\n");
  dir.file("right.md", "# Right\n");
  start();
  GraphView* g = open();
  ASSERT_NE(g, nullptr);
  g->pos.X = {-0.8, 0.8};
  g->pos.Y = {0, 0};
  app->handle(key(term::KeyRight));  // nothing selected: the best connected
  ASSERT_GE(g->sel, 0);
  g->sel = 0;
  app->handle(key(term::KeyUp));  // nothing above
  EXPECT_EQ(g->sel, 0);
  app->handle(key(term::KeyRight));
  EXPECT_EQ(g->sel, 1);
  // A click on the other node selects it; a second one opens it.
  frame(*app);
  click(*app, "Left");
  EXPECT_EQ(g->sel, 0);
  click(*app, "Left");
  EXPECT_EQ(app->Top(), nullptr);
  EXPECT_EQ(app->Docs().buf().Path(), dir.path + "/left.md");
  // Enter opens the selection the same way.
  g = open();
  ASSERT_NE(g, nullptr);
  g->sel = 1;
  app->handle(key(term::KeyEnter));
  EXPECT_EQ(app->Top(), nullptr);
  EXPECT_EQ(app->Docs().buf().Path(), dir.path + "/right.md");
}

// ---------------------------------------------------------------- mends

TEST_F(GraphFixture, ReindexFindsTheFocusByItsPath) {
  dir.file("b.md", "[[c]]\n");
  dir.file("c.md", "x\n");
  dir.file("d.md", "[[b]]\n");
  start();
  GraphView* g = open();
  ASSERT_NE(g, nullptr);
  g->sel = nodeOf(*g, "b.md");
  app->handle(rune('L'));
  ASSERT_TRUE(g->local);
  auto [hx, hy] = find(*app, "◉");
  term::Event over = mouse(term::ButtonNone, hx, hy);
  over.Action = term::MouseMotion;
  app->handle(over);
  EXPECT_EQ(g->hovered, g->sel);
  // A new note sorts first, so every note number moves up by one.
  dir.file("a.md", "new\n");
  app->handle(rune('R'));
  app->Vault().Wait(*app);
  EXPECT_EQ(g->message, "Reindexed");
  ASSERT_GE(g->sel, 0);
  EXPECT_EQ(g->idx->Notes[static_cast<size_t>(g->focus)].Rel, "b.md");
  EXPECT_EQ(g->idx->Notes[static_cast<size_t>(g->nodes[static_cast<size_t>(g->sel)].note)].Rel, "b.md");
  EXPECT_EQ(g->nodes.size(), 3u);
  // Nothing of the old node list is left to hit.
  EXPECT_TRUE(g->hits.empty());
  EXPECT_EQ(g->hovered, -1);
}

TEST(GraphView, NoNodesNeverDividesByZero) {
  auto ix = std::make_shared<const vault::Index>();
  GraphView g(ix, false, -1);
  const term::Rect screen{0, 0, 80, 24};
  g.cycleSelection(1, screen);
  g.cycleSelection(-1, screen);
  g.moveSelection(term::KeyLeft);
  EXPECT_EQ(g.sel, -1);
  EXPECT_EQ(g.mostConnected(), -1);
}

TEST_F(GraphFixture, TinyTerminalKeepsCoordinatesFinite) {
  dir.file("a.md", "[[b]]\n");
  dir.file("b.md", "x\n");
  start(20, 3);
  GraphView* g = open();
  ASSERT_NE(g, nullptr);
  EXPECT_NE(frame(*app).find("The window is too"), std::string::npos);
  app->handle(mouse(term::ButtonLeft, 5, 1));  // empty space: a drag starts
  term::Event m = mouse(term::ButtonLeft, 15, 2);
  m.Action = term::MouseMotion;
  app->handle(m);
  for (int i = 0; i < 40; ++i) app->handle(rune('-'));
  EXPECT_TRUE(std::isfinite(g->centerX) && std::isfinite(g->centerY)) << g->centerX << " " << g->centerY;
  EXPECT_GE(g->zoom, 0.2);
}

TEST_F(GraphFixture, CutToTheBestConnectedKeepsTheFocus) {
  std::string hub;
  for (int i = 0; i < 600; ++i) {
    dir.file("n" + std::to_string(i) + ".md", "x\n");
    hub += "[[n" + std::to_string(i) + "]]\n";
  }
  dir.file("hub.md", hub);
  dir.file("lone.md", "linked to nothing\n");
  start();
  openPath(*app, dir.path + "/lone.md");
  GraphView* g = open();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->truncated);
  EXPECT_EQ(g->nodes.size(), 600u);
  EXPECT_GE(nodeOf(*g, "hub.md"), 0);
  ASSERT_GE(g->sel, 0);
  EXPECT_EQ(g->sel, nodeOf(*g, "lone.md"));
  EXPECT_NE(row(*app, 0).find("showing the 600 best connected"), std::string::npos);
}

TEST_F(GraphFixture, EmptyVaultSaysSoInADialog) {
  start();
  app->Do(ActGraph);
  app->Vault().Wait(*app);
  EXPECT_EQ(dynamic_cast<GraphView*>(app->Top()), nullptr);
  EXPECT_TRUE(shows(*app, "No notes were found in this vault."));
}

TEST_F(GraphFixture, HelpReplacesTheView) {
  dir.file("a.md", "x\n");
  start();
  ASSERT_NE(open(), nullptr);
  app->handle(rune('?'));
  EXPECT_EQ(dynamic_cast<GraphView*>(app->Top()), nullptr);
  EXPECT_TRUE(shows(*app, "Graph help"));
  EXPECT_TRUE(shows(*app, "Step through notes, best connected first"));
}

}  // namespace
}  // namespace kiv::ui
