// What the text at a position means, read by the real parsers: the link
// under the pointer, for a click in the editor.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "markdown/ast.h"

namespace kiv::markdown {

// A link the parser made, as the page shows it.
struct LinkHit {
  markdown::Kind Kind = KindLink;  // KindLink, KindImage, KindAutolink or KindWikiLink
  // The page's href (an image's src): the destination with escapes and
  // character references decoded, a reference resolved, "https://" before
  // a "www." address, a scheme that runs code blocked. A wiki link's is its
  // target with no extension added, %-encoded, and "#" and its section's id.
  std::string Href;
  // A wiki link's note and section as written.
  std::string Target, Section;
  // The link's bytes in the text, [From, To).
  size_t From = 0, To = 0;
};

// The link whose bytes hold text[byte], when text is parsed as a document
// under opts, with refs' definitions looked up before its own. Where links
// nest the outer one is taken, as on the page (a link holding an image, an
// image whose description holds a link). Footnote references and tags are
// not links here.
std::optional<LinkHit> LinkAt(std::string_view text, size_t byte, const Options& opts = Options{},
                              const LinkRefs* refs = nullptr);

// The link reference definitions of a document, read without its inline
// content.
LinkRefs LinkDefinitions(std::string_view text, const Options& opts = Options{});

}  // namespace kiv::markdown
