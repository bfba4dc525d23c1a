// The preview pane: building the rows of a megabyte of prose, drawing a
// frame from cached rows, and on the 100 MB document, side by side in one
// run, the keys typed without and with the pane (while it builds), the time
// until the pane shows the last key, and the peak memory of each.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "buffer/buffer.h"
#include "markdown/ast.h"
#include "support/app.h"
#include "ui/preview.h"
#include "ui/previewrender.h"

namespace kiv::ui {
namespace {

using kiv::bench::Key;
using kiv::bench::OpenApp;
using kiv::bench::PeakMiB;
using kiv::bench::Typed;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The first megabyte of doc10m.md, cut at a line's end.
const std::string& firstMegabyte() {
  static const std::string text = [] {
    std::string all = kiv::bench::ReadCorpus("doc10m.md");
    size_t end = all.find('\n', 1 << 20);
    return all.substr(0, end == std::string::npos ? all.size() : end + 1);
  }();
  return text;
}

// What the pane does for a megabyte: share its lines, parse them into parts
// (on the worker) and render the parts of the first screen (on the loop).
void BM_PreviewPane1M(benchmark::State& state) {
  auto made = buffer::FromBytes(firstMegabyte());
  if (!made || firstMegabyte().size() < (1 << 20)) {
    state.SkipWithError("doc10m.md is missing or short");
    return;
  }
  buffer::Buffer& b = **made;
  const Theme& th = ThemeByName("midnight");
  size_t parts = 0;
  for (auto _ : state) {
    PreviewSource src;
    src.loaded = b.LoadedBytes();
    src.lines.reserve(static_cast<size_t>(b.LineCount()));
    for (int64_t i = 0; i < b.LineCount(); i++) src.lines.push_back(b.ShareLine(i));
    src.theme = th;
    src.width = 80;
    BuildPreviewSource(src);
    size_t rows = 0;
    for (size_t i = 0; i < src.Parts() && rows < 60; i++) rows += PartRows(src, i)->size();
    parts = src.Parts();
  }
  state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_PreviewPane1M)->Unit(benchmark::kMillisecond);

// Parse and every row, as the pane built them before it rendered by parts.
void BM_PreviewRows1M(benchmark::State& state) {
  const std::string& text = firstMegabyte();
  if (text.size() < (1 << 20)) {
    state.SkipWithError("doc10m.md is missing or short");
    return;
  }
  const Theme& th = ThemeByName("midnight");
  size_t rows = 0, bytes = 0;
  for (auto _ : state) {
    markdown::Document d = markdown::ParseInPlace(text, {});
    PreviewRows r = BuildPreviewRows(d.Root, th, 80);
    rows = r.size();
    bytes = r.Bytes();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows_MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_PreviewRows1M)->Unit(benchmark::kMillisecond);

// The rows alone, from a parsed tree.
void BM_PreviewRenderOnly1M(benchmark::State& state) {
  markdown::Document d = markdown::ParseInPlace(firstMegabyte(), {});
  const Theme& th = ThemeByName("midnight");
  for (auto _ : state) benchmark::DoNotOptimize(BuildPreviewRows(d.Root, th, 80));
}
BENCHMARK(BM_PreviewRenderOnly1M)->Unit(benchmark::kMillisecond);

// The worker's share of a key on the 100 MB document: the parse into parts
// of the lines shared with the buffer (this thread's time is the build's).
void BM_PreviewSource100M(benchmark::State& state) {
  auto made = buffer::Load(kiv::bench::CorpusPath("doc100m.md"));
  if (!made) {
    state.SkipWithError(made.error().Message().c_str());
    return;
  }
  buffer::Buffer& b = **made;
  for (auto _ : state) {
    PreviewSource src;
    src.loaded = b.LoadedBytes();
    src.lines.reserve(static_cast<size_t>(b.LineCount()));
    for (int64_t i = 0; i < b.LineCount(); i++) src.lines.push_back(b.ShareLine(i));
    src.theme = ThemeByName("midnight");
    src.width = 80;
    BuildPreviewSource(src);
    state.counters["parts"] = static_cast<double>(src.Parts());
    state.counters["big_parts"] = static_cast<double>(src.big.size());
  }
  state.counters["peak_MiB"] = PeakMiB();
}

bool updating(App& a) {
  const Tab& t = a.Docs().tab();
  return !t.Preview || !t.Preview->src || t.Preview->Updating();
}

// Frames until the pane's rows are those of the text; the loop would sleep
// in between, as here.
double catchUp(App& a) {
  const auto t0 = Clock::now();
  a.draw();
  while (updating(a)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    a.draw();
  }
  return msSince(t0);
}

// One frame of the pane at 200x60 from cached rows, scrolled each time so
// every frame paints new rows.
void BM_PreviewFrame200x60(benchmark::State& state) {
  ui::Config cfg;
  cfg.Files = {kiv::bench::CorpusPath("doc10m.md")};
  auto made = App::NewOn(term::Terminal::Headless(200, 60, true, [](std::string_view) { return sys::Ok(); }), cfg);
  if (!made) {
    state.SkipWithError(made.error().Message().c_str());
    return;
  }
  App& a = **made;
  a.handle(Key(term::KeyF4));
  catchUp(a);
  term::Event wheel;
  wheel.Kind = term::EventMouse;
  wheel.Action = term::MousePress;
  wheel.X = 150;
  wheel.Y = 30;
  int i = 0;
  for (auto _ : state) {
    wheel.Button = (i++ / 50) % 2 == 0 ? term::WheelDown : term::WheelUp;
    a.handle(wheel);
    a.draw();
  }
}
BENCHMARK(BM_PreviewFrame200x60)->Unit(benchmark::kMicrosecond);

struct latencies {
  double mean = 0, max = 0;
};

// Keys typed at the end of the document, 5 ms apart as a fast typist's are,
// each timed from its handling to its frame.
latencies typeKeys(App& a, int n) {
  latencies out;
  for (int i = 0; i < n; i++) {
    const auto t0 = Clock::now();
    a.handle(Typed(U'a' + static_cast<char32_t>(i % 26)));
    a.draw();
    const double ms = msSince(t0);
    out.mean += ms / n;
    out.max = std::max(out.max, ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    a.draw();  // the loop's wake between keys: a slice of the snapshot
  }
  return out;
}

void BM_Preview100M(benchmark::State& state) {
  for (auto _ : state) {
    auto app = OpenApp(state, "doc100m.md");
    if (!app) return;
    App& a = *app;
    a.handle(Key(term::KeyEnd, term::ModCtrl));
    a.draw();
    const latencies without = typeKeys(a, 100);
    state.counters["key_ms_mean_no_pane"] = without.mean;
    state.counters["key_ms_max_no_pane"] = without.max;
    state.counters["peak_MiB_no_pane"] = PeakMiB();

    a.handle(Key(term::KeyF4));
    state.counters["first_rows_ms"] = catchUp(a);
    const PreviewSource& src = *a.Docs().tab().Preview->src;
    state.counters["parts"] = static_cast<double>(src.Parts());
    state.counters["source_MiB"] =
        static_cast<double>(src.lines.capacity() * sizeof(buffer::Line) + src.starts.capacity() * sizeof(int)) /
        (1 << 20);

    // One key, its snapshot taken a slice per turn of the loop, then more
    // keys while the worker parses and renders it.
    a.handle(Typed(U'z'));
    const auto s0 = Clock::now();
    a.draw();
    while (a.Docs().tab().Preview->snapLine >= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      a.draw();
    }
    state.counters["snapshot_ms"] = msSince(s0);
    const latencies with = typeKeys(a, 100);
    state.counters["key_ms_mean_pane"] = with.mean;
    state.counters["key_ms_max_pane"] = with.max;
    state.counters["last_key_to_pane_ms"] = catchUp(a);
    state.counters["peak_MiB_pane"] = PeakMiB();
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Preview100M)->Unit(benchmark::kMillisecond)->Iterations(1);
// After the run above, whose peak memory it would raise.
BENCHMARK(BM_PreviewSource100M)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kiv::ui
