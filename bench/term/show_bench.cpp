// Frame output: a 300 x 100 screen where every cell changed, and one where
// nothing did.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "term/input.h"
#include "term/screen.h"
#include "term/tty.h"

namespace kiv::term {
namespace {

constexpr int kW = 300, kH = 100;

// Text in runs of styles, as an editor frame looks; `phase` makes every cell
// differ from the previous phase. styleRun 1 gives every cell its own style.
void draw(Screen& s, int phase, int styleRun) {
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      int run = (y * kW + x) / styleRun;
      Style st{RGB(static_cast<uint8_t>(run * 37 + phase), static_cast<uint8_t>(run * 11), 200),
               RGB(20, 20, static_cast<uint8_t>(30 + phase)), static_cast<Attr>(run % 3 == 0 ? AttrBold : 0)};
      s.SetCell(x, y, static_cast<char32_t>('a' + (x + y + phase) % 26), st);
    }
  }
}

void showEveryCellChanged(benchmark::State& state, int styleRun) {
  size_t sinkSize = 0, bytes = 0;
  auto t = Terminal::Headless(kW, kH, true, [&](std::string_view b) {
    sinkSize = b.size();
    return sys::Ok();
  });
  Screen s(*t);
  int phase = 0;
  draw(s, phase, styleRun);
  s.Show();
  for (auto _ : state) {
    state.PauseTiming();
    draw(s, ++phase % 2, styleRun);
    state.ResumeTiming();
    s.Show();
    bytes += sinkSize;
  }
  // Every cell must have gone out: at least one byte per cell plus framing.
  if (sinkSize < static_cast<size_t>(kW * kH)) state.SkipWithError("frame output too short");
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_ShowEveryCellChanged(benchmark::State& state) { showEveryCellChanged(state, 8); }
BENCHMARK(BM_ShowEveryCellChanged)->Unit(benchmark::kMicrosecond);

void BM_ShowEveryCellChangedOwnStyle(benchmark::State& state) { showEveryCellChanged(state, 1); }
BENCHMARK(BM_ShowEveryCellChangedOwnStyle)->Unit(benchmark::kMicrosecond);

void BM_ShowUnchanged(benchmark::State& state) {
  std::string sink;
  auto t = Terminal::Headless(kW, kH, true, [&](std::string_view b) {
    sink.assign(b);
    return sys::Ok();
  });
  Screen s(*t);
  draw(s, 0, 8);
  s.Show();
  for (auto _ : state) {
    state.PauseTiming();
    draw(s, 0, 8);  // the application redraws every frame
    state.ResumeTiming();
    s.Show();
  }
  if (sink != "\x1b[?25l\x1b[0m\x1b[?25l") state.SkipWithError("unchanged frame wrote cells");
}
BENCHMARK(BM_ShowUnchanged)->Unit(benchmark::kMicrosecond);

void BM_DecodePaste(benchmark::State& state) {
  std::string input = "\x1b[200~";
  for (int i = 0; i < 100000; i++) input += "some pasted text, line " + std::to_string(i) + "\r";
  input += "\x1b[201~";
  size_t size = 0;
  for (auto _ : state) {
    ByteDecoder d;
    std::vector<Event> evs;
    for (size_t i = 0; i < input.size(); i += 4096) d.Feed(std::string_view(input).substr(i, 4096), evs);
    if (evs.size() != 1) state.SkipWithError("paste not one event");
    size = evs[0].Text.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
  state.counters["text"] = static_cast<double>(size);
}
BENCHMARK(BM_DecodePaste)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kiv::term
