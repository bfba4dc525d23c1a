// The blocks of a document with the inline content of its headings only:
// what an outline needs, at a fraction of a whole parse's cost on a long
// document.
#pragma once

#include <string_view>

#include "markdown/ast.h"

namespace kiv::markdown {

// The tree Parse makes, except that paragraphs, table cells and definition
// terms keep no inline content and no metadata is collected. Views text,
// which must outlive the document.
Document ParseHeadings(std::string_view text, const Options& opts = Options{});

}  // namespace kiv::markdown
