// The find bar on the 100 MB corpus document: typing a query (each key up
// to its frame, and the search left to run between keys), stepping to the
// next match, and replacing every match of a common word.
#include <time.h>

#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "support/app.h"
#include "ui/findbar.h"

namespace kiv::ui {
namespace {

using bench::Key;
using bench::Typed;
using Clock = std::chrono::steady_clock;

// The processor time of this thread, in milliseconds: what a key costs,
// apart from other programs sharing the machine.
double cpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::unique_ptr<App> openBig(benchmark::State& state) { return bench::OpenApp(state, "doc100m.md"); }

term::Event alt(char32_t r) {
  term::Event e = Typed(r);
  e.Mod = term::ModAlt;
  return e;
}

term::Event pasted(std::string text) {
  term::Event e;
  e.Kind = term::EventPaste;
  e.Text = std::move(text);
  return e;
}

// One key into the bar up to its frame, then separately the search it
// leaves: the worst single key, and the time until the count is known.
void typeQuery(benchmark::State& state, const char* query, bool regexp) {
  auto app = openBig(state);
  if (!app) return;
  App& a = *app;
  double worstKeyMs = 0, worstKeyCpuMs = 0, settleMs = 0;
  int64_t keys = 0;
  for (auto _ : state) {
    a.handle(Key(term::KeyCtrlF));
    FindBar* b = findBar(a);
    if (regexp && !b->regexp) a.handle(alt(U'e'));
    for (const char* q = query; *q; q++) {
      auto t0 = Clock::now();
      double c0 = cpuMs();
      a.handle(Typed(static_cast<char32_t>(*q)));
      a.draw();
      worstKeyCpuMs = std::max(worstKeyCpuMs, cpuMs() - c0);
      worstKeyMs = std::max(worstKeyMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      keys++;
    }
    state.PauseTiming();
    double c0 = cpuMs();
    while (a.work(Clock::now() + std::chrono::milliseconds(10))) a.draw();
    settleMs = cpuMs() - c0;
    if (!b->count()) state.SkipWithError("the count never finished");
    state.counters["matches"] = static_cast<double>(b->count().value_or(-1));
    // Closes the bar, then drops the selected match, so the next bar opens empty.
    a.handle(Key(term::KeyEsc));
    a.handle(Key(term::KeyEsc));
    state.ResumeTiming();
  }
  state.counters["worst_key_ms"] = worstKeyMs;
  state.counters["worst_key_cpu_ms"] = worstKeyCpuMs;
  state.counters["search_after_keys_cpu_ms"] = settleMs;
  state.counters["keys"] = static_cast<double>(keys);
}

// A word that is rare (one match a copy of the document's source), so the
// search runs through the whole document.
void BM_TypeLiteral100M(benchmark::State& state) { typeQuery(state, "Swartz", false); }
void BM_TypeRegexp100M(benchmark::State& state) { typeQuery(state, "Sw[a-z]+tz", true); }
BENCHMARK(BM_TypeLiteral100M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypeRegexp100M)->Unit(benchmark::kMillisecond)->Iterations(3);

// F3 with the rare word: each step searches about 200 KB of text.
void BM_FindNext100M(benchmark::State& state) {
  auto app = openBig(state);
  if (!app) return;
  App& a = *app;
  a.handle(Key(term::KeyCtrlF));
  a.handle(pasted("Swartz"));
  while (a.work(Clock::now() + std::chrono::seconds(1))) {
  }
  int64_t before = a.Docs().view().Cursor.Line;
  for (auto _ : state) {
    a.handle(Key(term::KeyF3));
    a.draw();
  }
  if (a.Docs().view().Cursor.Line == before) state.SkipWithError("F3 did not move");
}
BENCHMARK(BM_FindNext100M)->Unit(benchmark::kMillisecond);

// Every whole word "a", matched with case, replaced from the bar.
void BM_ReplaceAll100M(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto app = openBig(state);
    if (!app) return;
    App& a = *app;
    a.handle(Key(term::KeyCtrlF));
    a.handle(alt(U'c'));
    a.handle(alt(U'w'));
    a.handle(Typed(U'a'));
    a.handle(alt(U'r'));
    a.handle(Key(term::KeyTab));
    a.handle(Typed(U'A'));
    const uint64_t version = a.Docs().buf().Version();
    state.ResumeTiming();
    const double c0 = cpuMs();
    a.handle(alt(U'a'));
    a.draw();
    state.PauseTiming();
    state.counters["cpu_ms"] = cpuMs() - c0;
    const std::string& msg = a.Message().Text;
    state.counters["replaced"] = std::atof(msg.c_str() + std::string("Replaced ").size());
    if (msg.rfind("Replaced ", 0) != 0 || a.Docs().buf().Version() == version) state.SkipWithError("nothing was replaced");
    a.handle(Key(term::KeyCtrlZ));
    if (a.Docs().buf().CanUndo()) state.SkipWithError("replacing took more than one undo step");
    app.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReplaceAll100M)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kiv::ui
