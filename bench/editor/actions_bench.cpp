// Line commands on a block of 100,000 lines of the 10 MB corpus: each must
// edit the buffer once for the block, so the time stays near the cost of
// moving the lines, not of editing each one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "buffer/buffer.h"
#include "editor/view.h"
#include "support/corpus.h"

namespace {

using namespace kiv;

constexpr int64_t kFirst = 1000;
constexpr int64_t kBlock = 100000;

std::unique_ptr<buffer::Buffer> load(benchmark::State& state) {
  auto r = buffer::Load(kiv::bench::CorpusPath("doc10m.md"));
  if (!r) {
    state.SkipWithError(r.error().Message().c_str());
    return nullptr;
  }
  return std::move(r.value());
}

void selectBlock(editor::View& v) { v.SetSelection({kFirst, 0}, {kFirst + kBlock, 0}); }

void BM_DeleteBlock(benchmark::State& state) {
  auto buf = load(state);
  if (!buf) return;
  editor::Options opts;
  editor::View v(buf.get(), &opts);
  const int64_t lines = buf->LineCount();
  // This is the first line below the block; after the deletion it must sit at kFirst, and after
  // Undo it must be back at kFirst + kBlock.
  const std::string after = buf->LineText(kFirst + kBlock);
  for (auto _ : state) {
    // The block is reselected each iteration, so every deletion starts from the same selection
    // whatever DeleteLine and Undo left behind.
    selectBlock(v);
    v.DeleteLine();
    state.PauseTiming();
    bool ok = buf->LineCount() == lines - kBlock && buf->LineText(kFirst) == after;
    v.Undo();
    ok = ok && buf->LineCount() == lines && buf->LineText(kFirst + kBlock) == after;
    if (!ok) state.SkipWithError("the block was not deleted and restored");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteBlock)->Unit(benchmark::kMillisecond);

void BM_MoveBlock(benchmark::State& state) {
  auto buf = load(state);
  if (!buf) return;
  editor::Options opts;
  editor::View v(buf.get(), &opts);
  const std::string above = buf->LineText(kFirst - 1), first = buf->LineText(kFirst);
  selectBlock(v);
  for (auto _ : state) {
    // The block moves up one line and back down, and both moves are timed; the selection is set
    // only once, and the check after the loop requires both the text and the selection start to
    // end where they began.
    v.MoveLines(-1);
    v.MoveLines(1);
  }
  if (buf->LineText(kFirst - 1) != above || buf->LineText(kFirst) != first || v.SelStart() != buffer::Pos{kFirst, 0}) {
    state.SkipWithError("the block did not come back to its place");
  }
}
BENCHMARK(BM_MoveBlock)->Unit(benchmark::kMillisecond);

void BM_IndentBlock(benchmark::State& state) {
  auto buf = load(state);
  if (!buf) return;
  editor::Options opts;
  editor::View v(buf.get(), &opts);
  for (auto _ : state) {
    selectBlock(v);
    v.Indent();
    state.PauseTiming();
    // Only Indent is timed; Undo restores the text for the next iteration.
    v.Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IndentBlock)->Unit(benchmark::kMillisecond);

}  // namespace
