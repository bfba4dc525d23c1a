// Frames of the editor on huge documents: the rows and colours of one screen
// after an edit deep in the 100 MB corpus, the first jump to its end, and a
// screen in the middle of a single 10 MB line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "buffer/buffer.h"
#include "editor/highlight.h"
#include "editor/view.h"
#include "sys/file.h"
#include "support/corpus.h"

namespace {

using namespace kiv;

constexpr int kWidth = 100;
constexpr int kHeight = 50;
constexpr int64_t kEditLine = 4800000;

using kiv::bench::CorpusPath;

buffer::Buffer* bigDoc(benchmark::State& state) {
  static std::unique_ptr<buffer::Buffer> doc;
  if (!doc) {
    auto r = buffer::Load(CorpusPath("doc100m.md"));
    if (!r) {
      state.SkipWithError(r.error().Message().c_str());
      return nullptr;
    }
    doc = std::move(r.value());
  }
  return doc.get();
}

// One frame: the visible rows and the spans of every row, as drawing asks.
size_t frame(editor::View& v, editor::Highlighter& h) {
  size_t spans = 0;
  auto rows = v.VisibleRows();
  for (const auto& row : rows) spans += h.SpansFor(v, row.Line).size();
  benchmark::DoNotOptimize(v.CursorScreenPos());
  return spans + rows.size();
}

void BM_EditDeepThenFrame(benchmark::State& state) {
  buffer::Buffer* buf = bigDoc(state);
  if (!buf) return;
  editor::Options opts;
  editor::View v(buf, &opts);
  v.Width = kWidth;
  v.Height = kHeight;
  editor::Highlighter h{markdown::Options()};
  v.MoveToLine(kEditLine + 1, false);
  v.EnsureVisible();
  frame(v, h);  // the one-time walk down to the screen
  int64_t before = h.Computed();
  buffer::Pos at = v.Cursor;
  bool typed = false;
  for (auto _ : state) {
    // Type a character, then take it back, so the line keeps its length.
    if (typed) {
      buf->Delete(at, v.Cursor);
      v.Cursor = at;
    } else {
      v.Cursor = buf->Insert(at, "x");
    }
    typed = !typed;
    v.EnsureVisible();
    benchmark::DoNotOptimize(frame(v, h));
  }
  auto rows = v.VisibleRows();
  if (rows.size() != kHeight || rows.front().Line > kEditLine || rows.back().Line < kEditLine) {
    state.SkipWithError("the edited line is not on screen");
  }
  // Each edit recomputes only the states from the edited line to the screen's end.
  state.counters["states/frame"] = static_cast<double>(h.Computed() - before) / state.iterations();
}
BENCHMARK(BM_EditDeepThenFrame)->Unit(benchmark::kMicrosecond);

void BM_FirstJumpToEnd(benchmark::State& state) {
  buffer::Buffer* buf = bigDoc(state);
  if (!buf) return;
  editor::Options opts;
  for (auto _ : state) {
    editor::View v(buf, &opts);
    v.Width = kWidth;
    v.Height = kHeight;
    editor::Highlighter h{markdown::Options()};
    v.MoveDocEnd(false);
    v.EnsureVisible();
    benchmark::DoNotOptimize(frame(v, h));
    if (h.Computed() != buf->LineCount()) state.SkipWithError("not every line state was computed");
  }
  state.counters["lines"] = static_cast<double>(buf->LineCount());
}
BENCHMARK(BM_FirstJumpToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

buffer::Buffer* longLine(benchmark::State& state) {
  static std::unique_ptr<buffer::Buffer> doc;
  if (!doc) {
    auto text = sys::ReadFile(CorpusPath("doc10m.md"), buffer::kMaxFileSize);
    if (!text) {
      state.SkipWithError(text.error().Message().c_str());
      return nullptr;
    }
    std::string line = std::move(text.value());
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    doc = std::move(buffer::FromBytes(std::move(line)).value());
  }
  return doc.get();
}

// A screen in the middle of a 10 MB line right after an edit of that line:
// the line is rewrapped once, then only the screen's rows are listed.
void BM_LongLineEditThenRows(benchmark::State& state) {
  buffer::Buffer* buf = longLine(state);
  if (!buf) return;
  editor::Options opts;
  editor::View v(buf, &opts);
  v.Width = kWidth;
  v.Height = kHeight;
  v.Cursor = {0, buf->LineLen(0) / 2};
  for (auto _ : state) {
    v.Cursor = buf->Insert(v.Cursor, "x");
    v.EnsureVisible();
    auto rows = v.VisibleRows();
    benchmark::DoNotOptimize(v.CursorScreenPos());
    if (rows.size() != kHeight) state.SkipWithError("short screen");
  }
  state.counters["rows of line"] = static_cast<double>(v.segmentCount(0));
}
BENCHMARK(BM_LongLineEditThenRows)->Unit(benchmark::kMillisecond);

// The same screen when only the wrap is recomputed (the width changes), to
// tell the wrap's share from the edit's.
void BM_LongLineRewrapThenRows(benchmark::State& state) {
  buffer::Buffer* buf = longLine(state);
  if (!buf) return;
  editor::Options opts;
  editor::View v(buf, &opts);
  v.Height = kHeight;
  v.Cursor = {0, buf->LineLen(0) / 2};
  int i = 0;
  for (auto _ : state) {
    v.Width = kWidth + (i++ % 2);
    v.EnsureVisible();
    auto rows = v.VisibleRows();
    benchmark::DoNotOptimize(v.CursorScreenPos());
    if (rows.size() != kHeight) state.SkipWithError("short screen");
  }
  state.counters["bytes/cp"] = static_cast<double>(buf->LineRunes(0).Width());
}
BENCHMARK(BM_LongLineRewrapThenRows)->Unit(benchmark::kMillisecond);

// Scrolling the same long line without edits: the wrap is reused.
void BM_LongLineScroll(benchmark::State& state) {
  buffer::Buffer* buf = longLine(state);
  if (!buf) return;
  editor::Options opts;
  editor::View v(buf, &opts);
  v.Width = kWidth;
  v.Height = kHeight;
  v.Cursor = {0, buf->LineLen(0) / 2};
  v.EnsureVisible();
  int64_t middle = buf->LineLen(0) / 2;
  for (auto _ : state) {
    v.MoveDown(false);
    // Stay near the middle: far below it the screen would reach the end.
    if (v.Cursor.Col > middle + middle / 2) v.Cursor = {0, middle};
    v.EnsureVisible();
    auto rows = v.VisibleRows();
    benchmark::DoNotOptimize(v.CursorScreenPos());
    if (rows.size() != kHeight) state.SkipWithError("short screen");
  }
}
BENCHMARK(BM_LongLineScroll)->Unit(benchmark::kMicrosecond);

// Colouring the screen's rows of the 10 MB line after an edit: the whole
// line is coloured once, every further row reuses it.
void BM_LongLineEditThenSpans(benchmark::State& state) {
  buffer::Buffer* buf = longLine(state);
  if (!buf) return;
  editor::Options opts;
  editor::View v(buf, &opts);
  v.Width = kWidth;
  v.Height = kHeight;
  v.Cursor = {0, buf->LineLen(0) / 2};
  editor::Highlighter h{markdown::Options()};
  size_t spans = 0;
  for (auto _ : state) {
    v.Cursor = buf->Insert(v.Cursor, "x");
    v.EnsureVisible();
    spans = frame(v, h);
  }
  state.counters["spans+rows"] = static_cast<double>(spans);
}
BENCHMARK(BM_LongLineEditThenSpans)->Unit(benchmark::kMillisecond);

// Colouring lines of 100,000 openers without closers stays linear.
void BM_UnclosedOpeners(benchmark::State& state) {
  static const char* const kinds[] = {"[", "<", "![", "[^", "[[", "%", "$", "\\<", "_a", ""};
  const std::string unit = kinds[state.range(0)];
  std::string line;
  while (line.size() < 100000) line += unit;
  if (state.range(0) == 9) {
    // Backtick runs of falling length: no opener finds a closer.
    line.clear();
    for (int k = 400; k > 0; --k) line += std::string(k, '`') + " ";
  }
  markdown::Options opts;
  for (auto _ : state) {
    auto r = markdown::HighlightLine(line, markdown::LineState{}, opts);
    benchmark::DoNotOptimize(r.Spans.data());
  }
  state.SetLabel(state.range(0) == 9 ? "falling backtick runs" : unit);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_UnclosedOpeners)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

}  // namespace
