/*
 * Runs the full parser with a span recorder attached and picks, among the recorded link spans, the
 * outermost one covering the byte; definitions come from a blocks-only parse that skips inline
 * content.
 */
#include "markdown/at.h"

#include <vector>

#include "markdown/html_escape.h"
#include "markdown/parser.h"

namespace kiv::markdown {

std::optional<LinkHit> LinkAt(std::string_view text, size_t byte, const Options& opts, const LinkRefs* refs) {
  if (byte >= text.size()) return std::nullopt;
  Document doc;
  doc.Options = opts;
  parser p(text, opts, doc, true);
  p.hooks.Refs = refs;
  std::vector<linkSpan> spans;
  p.spans = &spans;
  p.run();
  // The parser reads a copy when it had to rewrite line ends or NUL bytes;
  // positions are then counted in that copy.
  const char* base = p.src.data();
  const char* at = base + byte;
  const linkSpan* best = nullptr;
  for (const linkSpan& s : spans) {
    // Spans outside the buffer the parser read are ignored, as are those not holding the byte.
    if (s.from < base || s.to > base + p.src.size() || at < s.from || at >= s.to) continue;
    // The earliest start wins, and on a tie the longer span, so the link around an image beats the
    // image.
    if (best == nullptr || s.from < best->from || (s.from == best->from && s.to > best->to)) best = &s;
  }
  if (best == nullptr) return std::nullopt;
  LinkHit hit;
  hit.Kind = best->kind;
  hit.From = static_cast<size_t>(best->from - base);
  hit.To = static_cast<size_t>(best->to - base);
  if (best->kind == KindWikiLink) {
    hit.Target = best->target;
    hit.Section = best->section;
    hit.Href = WikiHref(best->target, best->section, "");
  } else {
    hit.Href = sanitizeURL(best->dest);
  }
  return hit;
}

LinkRefs LinkDefinitions(std::string_view text, const Options& opts) {
  ParseHooks hooks;
  hooks.BlocksOnly = true;
  return std::move(ParseInPlace(text, opts, hooks).Refs);
}

}  // namespace kiv::markdown
