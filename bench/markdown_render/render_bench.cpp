// Parse plus render of the 10 MB document, as an export does; and render
// alone over a built tree of similar size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "markdown/ast.h"
#include "markdown/html.h"
#include "support/corpus.h"

namespace {

using namespace kiv::markdown;

using kiv::bench::ReadCorpus;

void BM_ParseRender_Doc10m(benchmark::State& state) {
  const std::string text = ReadCorpus("doc10m.md");
  if (text.empty()) {
    state.SkipWithError("doc10m.md not found; set KIV_CORPUS");
    return;
  }
  std::size_t size = 0;
  // Both the parse and the render are timed, since an export pays for both.
  for (auto _ : state) {
    Document doc = Parse(text);
    std::string html = RenderHTML(doc, ".md", true, true, false);
    size = html.size();
    benchmark::DoNotOptimize(html.data());
  }
  // Checked once, outside the timed loop, on a fresh parse: the rendered introduction heading with
  // its anchor, a code block wrapper, and an output no shorter than the input.
  Document doc = Parse(text);
  std::string html = RenderHTML(doc, ".md", true, true, false);
  if (html.find("<h1 id=\"introduction\">Introduction<a class=\"anchor\"") == std::string::npos ||
      html.find("<div class=\"code-block\">") == std::string::npos || html.size() < text.size()) {
    state.SkipWithError("rendered fragment lacks the document's headings or code blocks");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["out_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ParseRender_Doc10m)->Unit(benchmark::kMillisecond);

void BM_Render_Doc10m(benchmark::State& state) {
  const std::string text = ReadCorpus("doc10m.md");
  if (text.empty()) {
    state.SkipWithError("doc10m.md not found; set KIV_CORPUS");
    return;
  }
  // The document is parsed once before the loop, so only RenderHTML is timed.
  Document doc = Parse(text);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string html = RenderHTML(doc, ".md", true, true, false);
    size = html.size();
    benchmark::DoNotOptimize(html.data());
  }
  if (size < text.size()) state.SkipWithError("rendered fragment is shorter than the document");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["out_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Render_Doc10m)->Unit(benchmark::kMillisecond);

// A tree shaped like a long note: sections of headings, paragraphs with
// emphasis, links, code spans and tags, lists and fenced code.
class builder {
 public:
  // The node is allocated from the document's arena, then Kind is set; each child is pointed at n
  // and the children are chained through next. n records the first and last child and their count,
  // which are null, null and 0 when kids is empty.
  Node* node(Kind k, std::initializer_list<Node*> kids = {}) {
    Node* n = doc.arena->NewNode(k);
    n->Kind = k;
    Node* prev = nullptr;
    for (Node* c : kids) {
      c->SetParent(n);
      if (prev != nullptr) prev->next = c;
      prev = c;
    }
    n->first() = kids.size() ? *kids.begin() : nullptr;
    n->count() = static_cast<uint32_t>(kids.size());
    n->last() = prev;
    return n;
  }
  Node* text(std::string_view s) {
    Node* n = node(KindText);
    n->SetLiteral(s);
    return n;
  }
  // This Document owns the arena every node comes from; syntheticDoc moves it out at the end.
  Document doc;
};

Document syntheticDoc(std::size_t sections) {
  builder b;
  std::vector<Node*> blocks;
  // Each section adds seven top-level blocks (a heading, four paragraphs, a list and a fenced
  // block), so 6000 sections give 42,000.
  for (std::size_t s = 0; s < sections; ++s) {
    // The heading text holds <, > and &, which the render check expects to come out escaped.
    Node* h = b.node(KindHeading, {b.text("Section about <things> & stuff")});
    h->SetLevel(2);
    // The ID is set directly on the node, and the render check looks for this exact value in the
    // h2 tag.
    h->ID() = "section-about-things--stuff";
    blocks.push_back(h);
    for (int p = 0; p < 4; ++p) {
      Node* link = b.node(KindLink, {b.text("a link")});
      link->Dest() = "https://example.org/path?q=1&r=2";
      Node* code = b.node(KindCodeSpan);
      code->SetLiteral("x < y");
      Node* tag = b.node(KindTag);
      tag->SetLiteral("project/alpha");
      blocks.push_back(b.node(
          KindParagraph,
          {b.text("Markdown is a plain text format for writing structured documents, based on "),
           b.node(KindEmphasis, {b.text("conventions")}), b.text(" for indicating formatting in email "),
           link, b.node(KindSoftBreak), b.text("and usenet posts \"quoted\" with "), code, b.text(" and "), tag,
           b.text(". It was developed by John Gruber with help from Aaron Swartz and released in 2004.")}));
    }
    Node* list = b.node(KindList, {b.node(KindListItem, {b.node(KindParagraph, {b.text("first item")})}),
                                   b.node(KindListItem, {b.node(KindParagraph, {b.text("second item")})})});
    list->Tight = true;
    blocks.push_back(list);
    Node* fence = b.node(KindCodeBlock);
    // Info and Lang both say python; the render check expects def from this block to appear as a
    // keyword span.
    fence->Info() = fence->Lang() = "python";
    fence->SetLiteral("def main():\n    print(\"hi <there>\")  # greet\n    return 0x1F\n");
    blocks.push_back(fence);
  }
  // The root is linked the same way node() links children, but by hand, because the blocks are
  // gathered in a vector rather than an initializer list.
  Node* root = b.doc.arena->NewNode(KindDocument);
  root->Kind = KindDocument;
  Node* prev = nullptr;
  for (Node* blk : blocks) {
    blk->SetParent(root);
    if (prev != nullptr) prev->next = blk;
    prev = blk;
  }
  root->first() = blocks.empty() ? nullptr : blocks.front();
  root->count() = static_cast<uint32_t>(blocks.size());
  root->last() = prev;
  b.doc.Root = root;
  // The nodes live in doc's arena, so the whole Document is moved out of the builder.
  return std::move(b.doc);
}

void BM_Render_SyntheticTree(benchmark::State& state) {
  // About 10 MB of HTML out.
  Document doc = syntheticDoc(6000);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string html = RenderHTML(doc, ".md", true, true, false);
    size = html.size();
    benchmark::DoNotOptimize(html.data());
  }
  std::string html = RenderHTML(doc, ".md", true, true, false);
  // Checked once, outside the timed loop: the heading must carry its ID and escaped text, and the
  // python block must be highlighted.
  if (html.find("<h2 id=\"section-about-things--stuff\">Section about &lt;things&gt; &amp; stuff") ==
          std::string::npos ||
      html.find("<span class=\"tok-kw\">def</span>") == std::string::npos) {
    state.SkipWithError("rendered fragment is not what it should be");
  }
  state.counters["out_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Render_SyntheticTree)->Unit(benchmark::kMillisecond);

}  // namespace
