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

}  // namespace kiv::markdown
