// Highlighting one large fenced block, as the export does for a big listing.
#include <benchmark/benchmark.h>

#include <string>

#include "markdown/codehl.h"

namespace {

std::string goSource(std::size_t bytes) {
  static const char* chunk =
      "// Sum adds the numbers of a slice; \"empty\" gives 0.\n"
      "func Sum(xs []int64) (total int64, err error) {\n"
      "\tfor i, x := range xs {\n"
      "\t\tif x < 0 && i > 0x1F {\n"
      "\t\t\treturn 0, fmt.Errorf(\"negative at %d: %v\", i, x)\n"
      "\t\t}\n"
      "\t\ttotal += x * 2.5e3 /* scaled */\n"
      "\t}\n"
      "\tvar s = `raw <string>`\n"
      "\t_ = len(s) + 'c'\n"
      "\treturn total, nil\n"
      "}\n\n";
  std::string out;
  while (out.size() < bytes) out += chunk;
  return out;
}

void BM_HighlightCode_Go1MB(benchmark::State& state) {
  const std::string code = goSource(1 << 20);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string html = kiv::markdown::HighlightCode(code, "go");
    size = html.size();
    benchmark::DoNotOptimize(html.data());
  }
  // Every chunk holds keywords, strings, numbers and comments.
  std::string html = kiv::markdown::HighlightCode(code, "go");
  if (html.find("<span class=\"tok-kw\">func</span>") == std::string::npos ||
      html.find("<span class=\"tok-str\">`raw &lt;string&gt;`</span>") == std::string::npos ||
      html.find("<span class=\"tok-num\">2.5e3</span>") == std::string::npos || size < code.size()) {
    state.SkipWithError("highlighted output is not what it should be");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * code.size()));
  state.counters["out_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_HighlightCode_Go1MB)->Unit(benchmark::kMillisecond);

}  // namespace
