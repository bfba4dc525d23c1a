#include "markdown/ast.h"

namespace kiv::markdown {

Document Parse(std::string_view, const Options& opts) {
  Document doc;
  doc.Options = opts;
  doc.Root = doc.arena->NewNode(KindDocument);
  return doc;
}

}  // namespace kiv::markdown
