// Highlighting one large fenced block, as the export does for a big listing.
#include <benchmark/benchmark.h>

#include <string>

#include "markdown/codehl.h"
#include "markdown/math.h"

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
  // The chunk is appended until the size reaches bytes, so the result can exceed bytes by less
  // than one chunk.
  std::string out;
  while (out.size() < bytes) out += chunk;
  return out;
}

void BM_HighlightCode_Go1MB(benchmark::State& state) {
  // 1 << 20 is 1,048,576 bytes of source.
  const std::string code = goSource(1 << 20);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string html = kiv::markdown::HighlightCode(code, "go");
    size = html.size();
    benchmark::DoNotOptimize(html.data());
  }
  // Every chunk holds keywords, strings, numbers and comments.
  std::string html = kiv::markdown::HighlightCode(code, "go");
  // Checked once, outside the timed loop: a keyword, a raw string whose angle brackets must come
  // out escaped, and a number in exponent form; the output must also be no shorter than the input.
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

namespace {

// Math written to defeat the converters: unclosed root indices and deep
// script groups. Both must stay linear in the input.
void BM_Math_Hostile1MB(benchmark::State& state) {
  // Each 18-byte unit opens a bracket and three braces but closes only one brace; the loop stops
  // at 58,255 units (1,048,590 bytes), the first count to reach 1 << 20.
  std::string tex;
  while (tex.size() < (1 << 20)) tex += "\\sqrt[x^{\\frac{a}{";
  std::size_t size = 0;
  for (auto _ : state) {
    std::string html;
    // Both converters run on each iteration, and both are timed.
    kiv::markdown::renderMath(html, tex);
    std::string text = kiv::markdown::MathToText(tex);
    size = html.size() + text.size();
    benchmark::DoNotOptimize(html.data());
  }
  // The only check is that the two outputs together are at least as long as the input.
  if (size < tex.size()) state.SkipWithError("math output lost input");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tex.size()));
}
BENCHMARK(BM_Math_Hostile1MB)->Unit(benchmark::kMillisecond);

}  // namespace
