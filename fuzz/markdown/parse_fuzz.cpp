// Parse never fails, never crashes, and builds a consistent tree, whatever
// the text and switches; the tree renders to HTML, the source highlighter
// colours every line within it, and the same text taken as math or as code
// converts without faults. The first three bytes choose the switches.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "markdown/ast.h"
#include "markdown/codehl.h"
#include "markdown/editorhl.h"
#include "markdown/html.h"
#include "markdown/math.h"

using namespace kiv::markdown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Options o;
  if (size >= 3) {
    uint32_t bits = data[0] | (data[1] << 8) | (data[2] << 16);
    bool* sw[] = {&o.Tables,   &o.Strikethrough, &o.TaskLists,   &o.Autolink, &o.Footnotes, &o.Wikilinks,
                  &o.Tags,     &o.Highlight,     &o.Callouts,    &o.Math,     &o.Comments,  &o.BlockIDs,
                  &o.FrontMatter, &o.DefinitionLists, &o.Emoji, &o.HardBreaks, &o.AllowHTML};
    for (size_t i = 0; i < std::size(sw); ++i) *sw[i] = (bits >> i) & 1;
    data += 3;
    size -= 3;
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Document doc = Parse(text, o);
  size_t nodes = 0;
  Walk(doc.Root, [&](const Node* n) {
    ++nodes;
    size_t count = 0;
    for (const Node* c : n->Children()) {
      ++count;
      bool block = c->Kind < KindText && c->Kind != KindTableRow && c->Kind != KindTableCell;
      if (c->Parent() != (block ? n : nullptr)) __builtin_trap();
    }
    if (count != n->Children().size()) __builtin_trap();
    if (n->EndLine() < n->SourceLine() && n->Kind < KindText) __builtin_trap();
    if (n->Kind == KindHeading || n->Kind == KindTableCell) (void)Text(n);
    return true;
  });
  // The tree stays proportional to the input.
  if (nodes > 64 * size + 64 + (1u << 16)) __builtin_trap();

  std::string out;
  RenderHTML(out, doc, ".md", true, true, false);
  LineState state = DocumentStart();
  for (size_t at = 0; at <= text.size();) {
    size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    HighlightResult h = HighlightLine(line, state, o);
    for (const Span& sp : h.Spans)
      if (sp.Start < 0 || sp.End < sp.Start || static_cast<size_t>(sp.End) > line.size()) __builtin_trap();
    state = std::move(h.Next);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  out.clear();
  renderMath(out, text.substr(0, 4096));
  (void)MathToText(text.substr(0, 4096));
  static constexpr std::string_view kLangs[] = {"go", "python", "html", "json", "diff", "css", "sh"};
  out.clear();
  HighlightCode(out, text, kLangs[size % std::size(kLangs)]);
  return 0;
}
