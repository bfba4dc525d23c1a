// The Markdown commands on large inputs: a toggle over 100,000 lines of the
// 10 MB corpus, renumbering a 10,000-item list and realigning a table of
// 1,000 rows. Each must be one undo step that gives the text back.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "buffer/buffer.h"
#include "editor/view.h"
#include "support/corpus.h"

namespace {

using namespace kiv;

constexpr int64_t kFirst = 1000;
constexpr int64_t kBlock = 100000;

std::unique_ptr<buffer::Buffer> fromText(std::string text) { return std::move(buffer::FromBytes(std::move(text)).value()); }

// Runs op on the selected block, then checks that one undo restores it.
void toggleBlock(benchmark::State& state, const std::function<void(editor::View&)>& op) {
  auto r = buffer::Load(kiv::bench::CorpusPath("doc10m.md"));
  if (!r) {
    state.SkipWithError(r.error().Message().c_str());
    return;
  }
  auto buf = std::move(r.value());
  editor::Options opts;
  editor::View v(buf.get(), &opts);
  // Only the block's first and last lines are compared; a change to either of them counts as the
  // block having changed.
  const std::string first = buf->LineText(kFirst), last = buf->LineText(kFirst + kBlock - 1);
  for (auto _ : state) {
    v.SetSelection({kFirst, 0}, {kFirst + kBlock, 0});
    op(v);
    // The checks and the Undo run untimed, so only op is measured.
    state.PauseTiming();
    bool changed = buf->LineText(kFirst) != first || buf->LineText(kFirst + kBlock - 1) != last;
    v.Undo();
    // CanUndo must be false after a single Undo, so op must have left just one step on the
    // history.
    if (!changed || buf->LineText(kFirst) != first || buf->LineText(kFirst + kBlock - 1) != last || buf->CanUndo()) {
      state.SkipWithError("the block was not changed and restored in one step");
    }
    state.ResumeTiming();
  }
}

void BM_ToggleBoldBlock(benchmark::State& s) { toggleBlock(s, [](editor::View& v) { v.ToggleBold(); }); }
void BM_ToggleHeadingBlock(benchmark::State& s) { toggleBlock(s, [](editor::View& v) { v.ToggleHeading(2); }); }
void BM_ToggleQuoteBlock(benchmark::State& s) { toggleBlock(s, [](editor::View& v) { v.ToggleQuote(); }); }
void BM_ToggleNumberedBlock(benchmark::State& s) { toggleBlock(s, [](editor::View& v) { v.ToggleNumberedList(); }); }
void BM_ToggleTaskBlock(benchmark::State& s) { toggleBlock(s, [](editor::View& v) { v.ToggleTaskList(); }); }
BENCHMARK(BM_ToggleBoldBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToggleHeadingBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToggleQuoteBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToggleNumberedBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToggleTaskBlock)->Unit(benchmark::kMillisecond);

void BM_RenumberList(benchmark::State& state) {
  std::string text = "intro\n\n";
  for (int i = 0; i < 10000; ++i) text += "1. item " + std::to_string(i) + "\n";
  auto buf = fromText(text);
  editor::Options opts;
  editor::View v(buf.get(), &opts);
  for (auto _ : state) {
    int64_t n = v.RenumberLists();
    state.PauseTiming();
    bool ok = n == 1 && buf->LineText(2 + 9999) == "10000. item 9999";
    v.Undo();
    if (!ok || buf->LineText(2 + 9999) != "1. item 9999" || buf->CanUndo()) state.SkipWithError("not renumbered");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RenumberList)->Unit(benchmark::kMillisecond);

void BM_FormatTable(benchmark::State& state) {
  // There are eight columns; the delimiter row centres the third and right-aligns the fourth.
  std::string text = "|a|b|c|d|e|f|g|h|\n|-|-|:-:|-:|-|-|-|-|\n";
  for (int i = 0; i < 1000; ++i) {
    for (int j = 0; j < 8; ++j) text += "|cell " + std::to_string(i * j) + (j == 3 ? " 表" : "");
    text += "|\n";
  }
  auto buf = fromText(text);
  editor::Options opts;
  editor::View v(buf.get(), &opts);
  const std::string before = buf->LineText(500);
  for (auto _ : state) {
    v.Cursor = v.Anchor = {500, 3};
    bool found = v.FormatTable();
    state.PauseTiming();
    bool ok = found && buf->LineText(500) != before;
    v.Undo();
    if (!ok || buf->LineText(500) != before || buf->CanUndo()) state.SkipWithError("not realigned in one step");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FormatTable)->Unit(benchmark::kMillisecond);

}  // namespace
