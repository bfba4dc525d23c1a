// The whole page for the 10 MB corpus document, as print and export make it.
// Each run checks that the page is whole: every heading reached the contents
// and the fragment closes where the page expects it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "markdown/ast.h"
#include "web/template.h"
#include "support/corpus.h"

namespace kiv::web {
namespace {

const std::string& source() {
  static const std::string data = kiv::bench::ReadCorpus("doc10m.md");
  return data;
}

size_t count(const std::string& s, std::string_view what) {
  size_t n = 0;
  for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
  return n;
}

void BM_RenderPage10MB(benchmark::State& state) {
  const std::string& src = source();
  if (src.empty()) {
    state.SkipWithError("KIV_CORPUS/doc10m.md is missing");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    PageRequest req;
    req.Source = src;
    std::string page = Render(req);
    bytes = page.size();
    if (page.rfind("<!DOCTYPE html>\n", 0) != 0 || !page.ends_with("</html>\n") ||
        page.find("\n</article>\n<footer class=\"doc-footer\">") == std::string::npos) {
      state.SkipWithError("page is not whole");
      return;
    }
    benchmark::DoNotOptimize(page.data());
  }
  // Every heading of levels 1 to 4 is in the contents, once.
  PageRequest req;
  req.Source = src;
  std::string page = Render(req);
  size_t toc = count(page, "<li class=\"toc-l");
  markdown::Document doc = markdown::Parse(src);
  size_t headings = 0;
  markdown::Walk(doc.Root, [&](const markdown::Node* n) {
    if (n->Kind == markdown::KindHeading) {
      if (n->Level() <= 4 && !markdown::Text(n).empty()) ++headings;
      return false;
    }
    return true;
  });
  if (toc != headings) state.SkipWithError("contents and headings disagree");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  state.counters["page_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_RenderPage10MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kiv::web
