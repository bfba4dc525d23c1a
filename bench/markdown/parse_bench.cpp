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

namespace {

using namespace kiv::markdown;

using kiv::bench::ReadCorpus;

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
  if (headings < 2000 || code < 30000 || doc.Root->Children.front()->Kind != KindFrontMatter ||
      doc.Root->Children[1]->ID != "introduction")
    state.SkipWithError("doc10m.md parsed to an unexpected tree");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["headings"] = static_cast<double>(headings);
}
BENCHMARK(BM_Parse_Doc10m)->Unit(benchmark::kMillisecond);

std::string repeat(std::string_view unit, int n) {
  std::string s;
  s.reserve(unit.size() * n);
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

struct family {
  const char* name;
  std::function<std::string(int)> make;
};

const family kFamilies[] = {
    {"open_brackets", [](int n) { return repeat("[", n); }},
    {"open_links", [](int n) { return repeat("[a](", n); }},
    {"open_wikilinks", [](int n) { return repeat("[[", n); }},
    {"open_footnotes", [](int n) { return repeat("[^", n) + "]:"; }},
    {"open_angles", [](int n) { return repeat("<", n) + ">"; }},
    {"emphasis_runs", [](int n) { return repeat("*a **a ", n); }},
    {"underscore_runs", [](int n) { return repeat("_a __a ", n); }},
    {"highlight_runs", [](int n) { return repeat("==a =", n) + repeat("a== ", n); }},
    {"strike_runs", [](int n) { return repeat("~~a ~", n); }},
    {"nested_emphasis", [](int n) { return repeat("*", n) + "a" + repeat("*", n); }},
    {"nested_images", [](int n) { return repeat("![", n) + "a" + repeat("](b)", n); }},
    {"backtick_runs",
     [](int n) {
       std::string s;
       for (int i = 0; i < n; ++i) s += std::string(static_cast<size_t>(i % 64 + 1), '`') + "a";
       return s;
     }},
    {"link_parens", [](int n) { return "[a](" + repeat("(", n) + "b" + repeat(")", n) + ")"; }},
    {"link_parens_open", [](int n) { return repeat("[a](b(", n); }},
    {"quotes_one_line", [](int n) { return repeat("> ", n) + "a"; }},
    {"quotes_lines",
     [](int n) {
       std::string s;
       for (int i = 0; i < n / 50; ++i) s += repeat("> ", 100) + "a\n";
       return s;
     }},
    {"lists_one_line", [](int n) { return repeat("- ", n) + "a"; }},
    {"lists_nested_lines",
     [](int n) {
       std::string s;
       for (int i = 0; i < n / 10; ++i) s += std::string(static_cast<size_t>(2 * (i % 80)), ' ') + "- a\n";
       return s;
     }},
    {"reference_defs",
     [](int n) {
       std::string s;
       for (int i = 0; i < n / 10; ++i) s += "[r" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n";
       s += "\n";
       for (int i = 0; i < n / 10; ++i) s += "[r" + std::to_string(i) + "] ";
       return s;
     }},
    {"wide_table",
     [](int n) {
       std::string s = repeat("|a", n / 4) + "|\n" + repeat("|-", n / 4) + "|\n";
       s += repeat("|\n", n / 4);
       return s;
     }},
    {"one_long_line", [](int n) { return repeat("word *x* `c` [l](u) http://a.b ", n / 4); }},
    {"entities_and_tags", [](int n) { return repeat("&a #t :x &#1 $a ", n / 2); }},
    {"dollar_runs", [](int n) { return repeat("$$a $", n); }},
    {"comment_runs", [](int n) { return repeat("%%a %", n); }},
    {"html_comments", [](int n) { return repeat("<!-- a ", n); }},
    {"tag_unclosed_quotes", [](int n) { return repeat("<a b=\"c <a d='e ", n / 2); }},
    {"tag_attributes", [](int n) { return repeat("<a b=c d ", n); }},
    {"processing_instructions", [](int n) { return repeat("<? a ", n); }},
    {"cdata_and_declarations", [](int n) { return repeat("<![CDATA[ <!A ", n / 2); }},
    {"link_titles_open", [](int n) { return repeat("[a](b \"c ", n); }},
    {"reference_defs_multiline",
     [](int n) {
       std::string s;
       for (int i = 0; i < n / 10; ++i) s += "[r" + std::to_string(i) + "]:\n/u\n'ti\ntle'\n";
       return s + "[r1]";
     }},
    {"reference_titles_open", [](int n) { return "[a]: /u\n" + repeat("'x\n[a]: /u\n", n / 5); }},
};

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
