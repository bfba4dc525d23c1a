// The HTML fragment of a parsed document: the body content of the exported
// page, with the class names its stylesheet and script hook onto.
#pragma once

#include <string>
#include <string_view>

#include "markdown/ast.h"

namespace kiv::markdown {

// wikiExt is appended to wiki-link targets without a '.' (the export passes
// ".md"); highlight colours fenced code that names a language; frontMatter
// writes the properties table; hardBreaks renders every soft break as a hard
// one (as does the document's own HardBreaks option).
std::string RenderHTML(const Document& doc, std::string_view wikiExt, bool highlight, bool frontMatter,
                       bool hardBreaks);
// The same, appended to out.
void RenderHTML(std::string& out, const Document& doc, std::string_view wikiExt, bool highlight,
                bool frontMatter, bool hardBreaks);

// Room to reserve for the fragment of a document parsed from textSize
// bytes, so a big page is not copied as it grows: about three bytes a byte
// of text, plus the markup of table cells, which may be far more than their
// text. Room reserved and not written costs no memory.
size_t RenderHTMLSizeHint(const Document& doc, size_t textSize);

}  // namespace kiv::markdown
