// The graph view's speed targets: the layout of 600 notes, the first frame
// of the 10,000-note vault's graph, a frame of 5,000 edges on a 200 by 60
// screen, and a selection step, which draws again without a new layout.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "support/app.h"
#include "ui/graphlayout.h"
#include "ui/graphview.h"

namespace kiv::ui {
namespace {

using kiv::bench::Key;

// Reproducible pseudo-random numbers.
struct Lcg {
  uint64_t s = 88172645463325252ull;
  uint32_t next(uint32_t n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((s >> 33) % n);
  }
};

// An index of n notes joined by about edges links, made in memory.
std::shared_ptr<const vault::Index> syntheticIndex(int n, int edges) {
  auto ix = std::make_shared<vault::Index>();
  ix->Root = "/vault";
  ix->Notes.resize(static_cast<size_t>(n));
  ix->Backlinks.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    vault::Note& note = ix->Notes[static_cast<size_t>(i)];
    note.Rel = fmt::format("notes/n{}.md", i);
    note.Path = ix->Root + "/" + note.Rel;
    note.Base = fmt::format("n{}", i);
    note.Title = fmt::format("Note number {}", i);
  }
  Lcg r;
  std::set<std::pair<int, int>> seen;
  while (static_cast<int>(seen.size()) < edges) {
    int a = static_cast<int>(r.next(static_cast<uint32_t>(n))), b = static_cast<int>(r.next(static_cast<uint32_t>(n)));
    if (a == b || !seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
    vault::Link l;
    l.Target = ix->Notes[static_cast<size_t>(b)].Base;
    l.To = b;
    ix->Notes[static_cast<size_t>(a)].Links.push_back(l);
    ix->Backlinks[static_cast<size_t>(b)].push_back(a);
  }
  for (auto& b : ix->Backlinks) {
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
  }
  return ix;
}

void BM_Layout600(benchmark::State& state) {
  std::vector<std::string> keys;
  for (int i = 0; i < 600; ++i) keys.push_back(fmt::format("notes/n{}.md", i));
  std::vector<GraphLink> links;
  Lcg r;
  for (int i = 0; i < 1500; ++i) links.push_back({static_cast<int>(r.next(600)), static_cast<int>(r.next(600))});
  for (auto _ : state) benchmark::DoNotOptimize(layoutGraph(keys, links));
  state.counters["iterations"] = layoutIterations(600);
}
BENCHMARK(BM_Layout600)->Unit(benchmark::kMillisecond);

std::unique_ptr<App> headless(int w, int h, Config cfg = {}) {
  auto a = App::NewOn(term::Terminal::Headless(w, h, true, [](std::string_view) { return sys::Ok(); }), cfg);
  return a ? std::move(*a) : nullptr;
}

// From the graph key to its first frame, with the index already built.
void BM_FirstFrameVault10k(benchmark::State& state) {
  Config cfg;
  cfg.Vault = kiv::bench::CorpusPath("vault10k");
  auto app = headless(120, 40, cfg);
  app->Vault().Ensure(*app, false);
  app->Vault().Wait(*app);
  if (!app->Vault().Current() || app->Vault().Current()->Notes.size() < 10000) {
    state.SkipWithError("the vault10k index was not built");
    return;
  }
  for (auto _ : state) {
    app->Do(ActGraph);
    app->draw();
    state.PauseTiming();
    if (dynamic_cast<GraphView*>(app->Top()) == nullptr) {
      state.SkipWithError("no graph view opened");
      return;
    }
    app->handle(Key(term::KeyEsc));
    state.ResumeTiming();
  }
  state.counters["notes"] = static_cast<double>(app->Vault().Current()->Notes.size());
}
BENCHMARK(BM_FirstFrameVault10k)->Unit(benchmark::kMillisecond);

// A graph of 600 notes and 5,000 edges on a 200 by 60 screen.
std::unique_ptr<App> bigGraph(GraphView** view) {
  auto app = headless(200, 60);
  auto g = std::make_unique<GraphView>(syntheticIndex(600, 5000), false, -1);
  *view = g.get();
  app->Push(std::move(g));
  app->draw();
  return app;
}

void BM_Frame5000Edges(benchmark::State& state) {
  GraphView* g = nullptr;
  auto app = bigGraph(&g);
  for (auto _ : state) {
    app->Repaint();
    app->draw();
  }
  state.counters["edges"] = static_cast<double>(g->edges.size());
}
BENCHMARK(BM_Frame5000Edges)->Unit(benchmark::kMillisecond);

// An arrow key and the frame after it; relaid counts layouts seen (none
// wanted: the positions stay the very same).
void BM_MoveSelection(benchmark::State& state) {
  GraphView* g = nullptr;
  auto app = bigGraph(&g);
  const double* before = g->pos.X.data();
  const std::vector<double> xs = g->pos.X;
  int i = 0;
  for (auto _ : state) {
    app->handle(Key(i++ % 2 ? term::KeyLeft : term::KeyRight));
    app->draw();
  }
  state.counters["relaid"] = g->pos.X.data() != before || g->pos.X != xs;
}
BENCHMARK(BM_MoveSelection)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kiv::ui
