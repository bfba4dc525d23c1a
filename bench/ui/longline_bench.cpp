// The editor on documents of one very long line (the corpus's line10m.md and
// line50m.md): the first frame with its peak memory, and one key typed at
// the start of the line or at its end, from its handling to the frame.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "support/app.h"

namespace kiv::ui {
namespace {

using kiv::bench::Key;
using kiv::bench::OpenApp;
using kiv::bench::PeakMiB;
using kiv::bench::Typed;

void firstFrame(benchmark::State& state, const std::string& name) {
  for (auto _ : state) {
    auto app = OpenApp(state, name);
    if (!app) return;
    if (app->Docs().buf().LineCount() != 1 || app->Frames() != 1) {
      state.SkipWithError("the document or its frame is not what was expected");
      return;
    }
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = PeakMiB();
}
// The smaller document first: the peak is the process's highest so far.
void BM_FirstFrameLine10M(benchmark::State& state) { firstFrame(state, "line10m.md"); }
void BM_FirstFrameLine50M(benchmark::State& state) { firstFrame(state, "line50m.md"); }
BENCHMARK(BM_FirstFrameLine10M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FirstFrameLine50M)->Unit(benchmark::kMillisecond)->Iterations(1);

void key(benchmark::State& state, const std::string& name, bool atEnd) {
  auto app = OpenApp(state, name);
  if (!app) return;
  App& a = *app;
  if (atEnd) {
    a.handle(Key(term::KeyEnd, term::ModCtrl));
    a.draw();
  }
  const int64_t before = a.Docs().buf().LineLen(0);
  int64_t n = 0;
  for (auto _ : state) {
    a.handle(Typed(U'x'));
    a.draw();
    n++;
  }
  if (a.Docs().buf().LineLen(0) != before + n || a.Docs().buf().LineRunes(0)[a.Docs().view().Cursor.Col - 1] != U'x') {
    state.SkipWithError("the typed characters are not where they were typed");
  }
}
void BM_KeyLine10MStart(benchmark::State& state) { key(state, "line10m.md", false); }
void BM_KeyLine10MEnd(benchmark::State& state) { key(state, "line10m.md", true); }
void BM_KeyLine50MStart(benchmark::State& state) { key(state, "line50m.md", false); }
void BM_KeyLine50MEnd(benchmark::State& state) { key(state, "line50m.md", true); }
BENCHMARK(BM_KeyLine10MStart)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_KeyLine10MEnd)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_KeyLine50MStart)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_KeyLine50MEnd)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace kiv::ui
