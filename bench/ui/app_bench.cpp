// The editor's speed targets on the 100 MB corpus document: the first frame,
// one keystroke at the last line and at the first, and a burst of keys.
#include <memory>

#include <benchmark/benchmark.h>

#include "support/app.h"

namespace kiv::ui {
namespace {

using kiv::bench::PeakMiB;
using kiv::bench::Typed;

std::unique_ptr<App> openBig(benchmark::State& state, size_t* bytesOut = nullptr) {
  return kiv::bench::OpenApp(state, "doc100m.md", bytesOut);
}

// Load, lay out and draw the first frame, as the user waits for it.
void BM_FirstFrame100M(benchmark::State& state) {
  for (auto _ : state) {
    size_t bytes = 0;
    auto app = openBig(state, &bytes);
    if (!app) return;
    if (app->Docs().buf().LineCount() < 4000000 || app->Frames() != 1 || bytes == 0) {
      state.SkipWithError("the document or its frame is not what was expected");
      return;
    }
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_FirstFrame100M)->Unit(benchmark::kMillisecond)->Iterations(1);

// One key from its handling to the frame written, at the last line or the first.
void keystroke(benchmark::State& state, bool atEnd) {
  static std::unique_ptr<App> app;
  if (!app) app = openBig(state);
  if (!app) return;
  App& a = *app;
  term::Event ctrlEnd;
  ctrlEnd.Kind = term::EventKey;
  ctrlEnd.Key = atEnd ? term::KeyEnd : term::KeyHome;
  ctrlEnd.Mod = term::ModCtrl;
  a.handle(ctrlEnd);
  a.draw();  // the highlighter catches up once, as the user scrolls there
  const int64_t line = a.Docs().view().Cursor.Line;
  const int64_t before = a.Docs().buf().LineLen(line);
  int64_t n = 0;
  for (auto _ : state) {
    a.handle(Typed(U'x'));
    a.draw();
    n++;
  }
  if (a.Docs().buf().LineLen(line) != before + n || a.Docs().buf().LineRunes(line)[a.Docs().view().Cursor.Col - 1] != U'x') {
    state.SkipWithError("the typed characters are not where they were typed");
  }
  state.counters["line"] = static_cast<double>(line + 1);
}
void BM_KeystrokeLastLine100M(benchmark::State& state) { keystroke(state, true); }
void BM_KeystrokeFirstLine100M(benchmark::State& state) { keystroke(state, false); }
BENCHMARK(BM_KeystrokeLastLine100M)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeFirstLine100M)->Unit(benchmark::kMicrosecond);

// A burst of 100 queued keys is handled and then drawn once.
void BM_Burst100Keys(benchmark::State& state) {
  auto app = openBig(state);
  if (!app) return;
  App& a = *app;
  const int64_t frames = a.Frames();
  for (auto _ : state) {
    for (int i = 0; i < 100; i++) a.handle(Typed(U'a' + static_cast<char32_t>(i % 26)));
    a.draw();
  }
  if (a.Frames() - frames != static_cast<int64_t>(state.iterations())) state.SkipWithError("more than one frame per burst");
}
BENCHMARK(BM_Burst100Keys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kiv::ui
