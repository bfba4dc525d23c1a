// Parse of the 10 MB document, and the hostile input families at two sizes
// (n and 4n): the time ratio between the two shows whether parsing stays
// linear (at most 8x).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "markdown/ast.h"
#include "support/corpus.h"
#include "support/mdfamilies.h"

namespace {

using namespace kiv::markdown;

using kiv::bench::ReadCorpus;
using kiv::bench::family;
using kiv::bench::kFamilies;

size_t countNodes(const Document& doc, Kind k) {
  size_t n = 0;
  Walk(doc.Root, [&](const Node* x) {
    n += x->Kind == k;
    return true;
  });
  return n;
}

void BM_Parse_Doc10m(benchmark::State& state) {
  const std::string text = ReadCorpus("doc10m.md");
  if (text.empty()) {
    state.SkipWithError("doc10m.md not found; set KIV_CORPUS");
    return;
  }
  for (auto _ : state) {
    Document doc = Parse(text);
    benchmark::DoNotOptimize(doc.Root);
  }
  // The corpus is the CommonMark text fifty times over: check the shape.
  Document doc = Parse(text);
  size_t headings = countNodes(doc, KindHeading), code = countNodes(doc, KindCodeBlock);
  if (headings < 2000 || code < 30000 || doc.Root->Children().front()->Kind != KindFrontMatter ||
      doc.Root->Children()[1]->ID() != "introduction")
    state.SkipWithError("doc10m.md parsed to an unexpected tree");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["headings"] = static_cast<double>(headings);
}
BENCHMARK(BM_Parse_Doc10m)->Unit(benchmark::kMillisecond);

// The 100 MB document in place on one thread and on two (split where a
// top-level block begins), wall time: the statistics wait for this parse.
void BM_ParseThreads_Doc100m(benchmark::State& state) {
  const std::string text = ReadCorpus("doc100m.md");
  if (text.empty()) {
    state.SkipWithError("doc100m.md not found; set KIV_CORPUS");
    return;
  }
  ParseHooks hooks;
  hooks.Threads = static_cast<int>(state.range(0));
  size_t headings = 0, parts = 0;
  for (auto _ : state) {
    Document doc = ParseInPlace(text, Options{}, hooks);
    state.PauseTiming();
    headings = countNodes(doc, KindHeading);
    parts = 1 + doc.moreArenas.size();
    { Document freed = std::move(doc); }  // not timed
    state.ResumeTiming();
  }
  if (headings < 20000) state.SkipWithError("doc100m.md parsed to an unexpected tree");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_ParseThreads_Doc100m)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Pathological(benchmark::State& state, const family* f) {
  const std::string text = f->make(static_cast<int>(state.range(0)));
  size_t nodes = 0;
  for (auto _ : state) {
    Document doc = Parse(text);
    benchmark::DoNotOptimize(doc.Root);
    nodes = 0;
    Walk(doc.Root, [&](const Node*) {
      ++nodes;
      return true;
    });
  }
  if (nodes == 0) state.SkipWithError("no tree");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

const bool kRegistered = [] {
  for (const family& f : kFamilies)
    benchmark::RegisterBenchmark((std::string("BM_Pathological/") + f.name).c_str(), BM_Pathological, &f)
        ->Arg(50000)
        ->Arg(200000)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
