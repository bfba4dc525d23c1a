// Keeping the text of the 100 MB corpus document without stalling the keys:
// the snapshot a save or a recovery copy takes on the main loop, and the
// longest key while the worker writes it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "support/app.h"
#include "sys/file.h"
#include "ui/files.h"
#include "ui/recovery.h"
#include "ui/worker.h"

namespace kiv::ui {
namespace {

using Clock = std::chrono::steady_clock;
using kiv::bench::Typed;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Encoding the whole text, as the worker does for a save or a recovery copy
// (and as the main loop did before snapshots shared lines).
void BM_Snapshot100M(benchmark::State& state) {
  auto app = kiv::bench::OpenApp(state, "doc100m.md");
  if (!app) return;
  app->handle(Typed(U'x'));
  size_t n = 0;
  for (auto _ : state) {
    std::string bytes = app->Docs().buf().Bytes();
    n = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(n) * state.iterations());
}
BENCHMARK(BM_Snapshot100M)->Unit(benchmark::kMillisecond);

// What the main loop pays now: the lines frozen, shared with the buffer
// where it loaded them; the bytes are made on the worker.
void BM_Freeze100M(benchmark::State& state) {
  auto app = kiv::bench::OpenApp(state, "doc100m.md");
  if (!app) return;
  app->handle(Typed(U'x'));
  for (auto _ : state) {
    buffer::TextSnapshot s = app->Docs().buf().Freeze();
    benchmark::DoNotOptimize(&s);
  }
}
BENCHMARK(BM_Freeze100M)->Unit(benchmark::kMillisecond);

// Types a key every millisecond or so while the worker has work, each from
// its handling to its frame; reports the longest and how many went in.
void typeWhileBusy(benchmark::State& state, App& app, double first) {
  double worst = 0;
  int keys = 0;
  while (app.Background().Busy()) {
    auto t = Clock::now();
    app.handle(Typed(U'k'));
    app.tick();
    app.draw();
    worst = std::max(worst, msSince(t));
    keys++;
    usleep(1000);
  }
  state.counters["start_ms"] = first;
  state.counters["worst_key_ms"] = worst;
  state.counters["keys_during"] = keys;
}

// Save As to a scratch file: Ctrl+S's own delay (the snapshot), then keys
// typed while the worker writes 100 MB.
void BM_KeysDuringSave100M(benchmark::State& state) {
  auto app = kiv::bench::OpenApp(state, "doc100m.md");
  if (!app) return;
  const std::string out = sys::Join(sys::TempDir(), "kiv-bench-save-" + std::to_string(getpid()) + ".md");
  for (auto _ : state) {
    app->handle(Typed(U'x'));
    auto t = Clock::now();
    doSave(*app, out);
    app->draw();
    double first = msSince(t);
    typeWhileBusy(state, *app, first);
    if (app->Docs().buf().Path() != out || !app->Docs().buf().Modified()) {
      state.SkipWithError("the save did not end as expected");
      break;
    }
  }
  (void)sys::Remove(out);
}
BENCHMARK(BM_KeysDuringSave100M)->Unit(benchmark::kMillisecond)->Iterations(1);

// The periodic recovery copy: the loop's tick that takes the snapshot, then
// keys while the worker writes it.
void BM_KeysDuringRecoveryCopy100M(benchmark::State& state) {
  auto app = kiv::bench::OpenApp(state, "doc100m.md");
  if (!app) return;
  Clock::time_point now = Clock::now();
  app->SetClock([&] { return now; });
  for (auto _ : state) {
    app->handle(Typed(U'x'));
    app->tick();
    now += kKeepIdle;
    auto t = Clock::now();
    app->tick();
    app->draw();
    double first = msSince(t);
    if (!app->Background().Busy()) {
      state.SkipWithError("no recovery copy was started");
      break;
    }
    typeWhileBusy(state, *app, first);
  }
  // The copy lands beside the corpus document, or in the temporary folder.
  app->Do(ActQuit);
  app->handle(Typed(U'd'));
  app->Background().Finish(*app);
}
BENCHMARK(BM_KeysDuringRecoveryCopy100M)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kiv::ui
