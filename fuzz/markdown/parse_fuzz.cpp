// Parse never fails, never crashes, and builds a consistent tree, whatever
// the text and switches. The first three bytes choose the switches.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "markdown/ast.h"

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
    for (const Node* c : n->Children)
      if (c->Parent != n) __builtin_trap();
    if (n->EndLine < n->SourceLine && n->Kind < KindText) __builtin_trap();
    if (n->Kind == KindHeading || n->Kind == KindTableCell) (void)Text(n);
    return true;
  });
  // The tree stays proportional to the input.
  if (nodes > 64 * size + 64 + (1u << 16)) __builtin_trap();
  return 0;
}
