// The find bar on the 100 MB corpus document: typing a query (each key up
// to its frame, and the search left to run between keys), stepping to the
// next match, and replacing every match of a common word; and the other
// long work a key starts there (reloading, exporting). worst_hold_ms is
// the longest the loop was held at once while the work ran: what a key
// pressed meanwhile waits at most.
#include <time.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "support/app.h"
#include "ui/exporthtml.h"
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

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// What a turn of the loop does while work is under way: answers from the
// worker, a slice of the layers' work, a frame.
// The processor time is the loop thread's own, apart from other programs
// sharing the machine.
struct Holds {
  double worst = 0, worstCpu = 0, total = 0;
  int turns = 0;

  void time(const std::function<void()>& f) {
    auto t0 = Clock::now();
    const double c0 = cpuMs();
    f();
    const double ms = msSince(t0);
    worst = std::max(worst, ms);
    worstCpu = std::max(worstCpu, cpuMs() - c0);
    total += ms;
    turns++;
  }
  // Turns of the loop until done says the work is over (or 60 s pass).
  bool until(App& a, const std::function<bool()>& done) {
    const auto give = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (Clock::now() > give) return false;
      // The worker has the work: the loop would wait for its answer.
      if (a.Background().Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      time([&] {
        a.tick();
        a.work(Clock::now() + std::chrono::milliseconds(10));
        a.draw();
      });
    }
    return true;
  }
  void report(benchmark::State& state) const {
    state.counters["worst_hold_ms"] = worst;
    state.counters["worst_hold_cpu_ms"] = worstCpu;
    state.counters["loop_ms"] = total;
    state.counters["turns"] = turns;
  }
};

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

// F3 and Shift+F3 with a word found nowhere: the whole document is searched
// round to where it started before "No matches" is told.
void BM_FindNextNone100M(benchmark::State& state) {
  auto app = openBig(state);
  if (!app) return;
  App& a = *app;
  a.handle(Key(term::KeyCtrlF));
  a.handle(pasted("Swartzz"));
  while (a.work(Clock::now() + std::chrono::seconds(1))) {
  }
  Holds h;
  for (auto _ : state) {
    for (term::Mod mod : {term::Mod(0), term::Mod(term::ModShift)}) {
      a.Notify(msgInfo, "");
      h.time([&] {
        a.handle(Key(term::KeyF3, mod));
        a.draw();
      });
      if (!h.until(a, [&] { return a.Message().Text.starts_with("No matches"); })) {
        state.SkipWithError("F3 never told there were no matches");
      }
    }
  }
  h.report(state);
}
BENCHMARK(BM_FindNextNone100M)->Unit(benchmark::kMillisecond)->Iterations(2);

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
    Holds h;
    h.time([&] {
      a.handle(alt(U'a'));
      a.draw();
    });
    h.until(a, [&] { return a.Message().Text.starts_with("Replaced "); });
    state.PauseTiming();
    state.counters["cpu_ms"] = cpuMs() - c0;
    h.report(state);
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

// Ctrl+R on the unmodified 100 MB document: it is read again.
void BM_Reload100M(benchmark::State& state) {
  auto app = openBig(state);
  if (!app) return;
  App& a = *app;
  Holds h;
  for (auto _ : state) {
    const buffer::Buffer* before = &a.Docs().buf();
    a.Notify(msgInfo, "");
    h.time([&] {
      a.handle(Key(term::KeyCtrlR));
      a.draw();
    });
    if (!h.until(a, [&] { return &a.Docs().buf() != before && a.Message().Text.starts_with("Reloaded"); })) {
      state.SkipWithError("the document was never reloaded");
    }
  }
  h.report(state);
}
BENCHMARK(BM_Reload100M)->Unit(benchmark::kMillisecond)->Iterations(2);

// The 100 MB document written as one HTML page, as "/export PATH" does.
void BM_Export100M(benchmark::State& state) {
  auto app = openBig(state);
  if (!app) return;
  App& a = *app;
  const std::string out = "/tmp/kiv-bench-export-" + std::to_string(getpid()) + ".html";
  Holds h;
  for (auto _ : state) {
    ::unlink(out.c_str());
    a.Notify(msgInfo, "");
    h.time([&] {
      exportTo(a, out);
      a.draw();
    });
    if (!h.until(a, [&] { return a.Message().Text.starts_with("Wrote "); })) {
      state.SkipWithError("the page was never written");
    }
  }
  ::unlink(out.c_str());
  h.report(state);
}
BENCHMARK(BM_Export100M)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kiv::ui
