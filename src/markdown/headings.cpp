/*
 * Copies opts into a new Document, then fills it with a parser run in headings-only mode.
 */
#include "markdown/headings.h"

#include "markdown/parser.h"

namespace kiv::markdown {

Document ParseHeadings(std::string_view text, const Options& opts) {
  Document doc;
  doc.Options = opts;
  parser p(text, opts, doc, true);
  p.headingsOnly = true;
  p.run();
  return doc;
}

}  // namespace kiv::markdown
