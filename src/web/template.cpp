/*
 * Builds a self-contained HTML page around a markdown document's rendered fragment. writeHead
 * emits everything before the fragment: the doctype and head with the embedded stylesheet, the top
 * bar, the optional contents sidebar from collectTOC, and the title header with statistics and
 * tags. writeTail closes the article and appends the script. BuildPage wraps a fragment that has
 * already been rendered, while Render parses req.Source and renders the fragment straight into the
 * same string between head and tail. Title, contents and statistics come from walks over the
 * parsed tree that return false at nodes whose children they must not visit.
 */
#include "web/template.h"

#include <ctime>

#include <fmt/format.h>

#include "markdown/html.h"
#include "sys/text.h"
#include "web/assets.h"
#include "web/template_parts.h"

namespace kiv::web {

namespace {

// In text (softBreaks), a line feed is a soft break: no character.
void countFields(std::string_view s, docStats& st, bool softBreaks) {
  const sys::TextCounts c = sys::CountText(s, true);
  st.Words += c.Words;
  // Only text nodes drop their line feeds. If CountText reports "a\nb" as 3 characters with one
  // line feed, a text node adds 2 and a code block adds 3.
  st.Characters += c.Chars - (softBreaks ? c.LineFeeds : 0);
}

// Headings sit in blocks; the walks that look for them never enter inline
// content, which holds most of a document's nodes.
// Where headings may be: a table's rows hold only cells, so a wide table is
// not walked cell by cell.
bool blockLevel(const markdown::Node* n) {
  // Serves as the walk's answer for nodes that are not headings: true only for the document and
  // for container kinds other than tables.
  return n->Kind == markdown::KindDocument || (markdown::IsContainer(n->Kind) && n->Kind != markdown::KindTable);
}

// Returns false when the document has no metadata or lacks the key. value may be null when only
// presence matters.
bool metaHas(const markdown::Document& doc, const char* key, std::string* value) {
  if (!doc.Meta) return false;
  auto it = doc.Meta->find(key);
  if (it == doc.Meta->end()) return false;
  if (value) *value = it->second;
  return true;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "14 Dec 2026, 09:05" in local time.
std::string renderedAt() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // If localtime returns null, tm stays zeroed and the page shows "0 Jan 1900, 00:00".
  if (const std::tm* lt = std::localtime(&now)) tm = *lt;
  // The % 12 keeps the month index inside kMonths.
  return fmt::format("{} {} {}, {:02}:{:02}", tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour,
                     tm.tm_min);
}

// Copies each run of unchanged characters in one append. For "a<b" it appends "a", then "&lt;",
// then the remaining "b" after the loop.
void escapeInto(std::string& out, std::string_view text) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* rep;
    switch (text[i]) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      case '\'': rep = "&#39;"; break;
      default: continue;
    }
    out.append(text.substr(from, i - from));
    out.append(rep);
    from = i + 1;
  }
  out.append(text.substr(from));
}

// Everything before the fragment.
void writeHead(std::string& out, const markdown::Document& doc, std::string_view title, std::string_view path,
               std::string_view root, std::string_view theme, bool showContents, bool showStats, bool wide) {
  // derived owns a computed title so that the title view stays valid for the rest of the function.
  std::string derived;
  if (title.empty()) {
    derived = documentTitle(doc, path);
    title = derived;
  }
  std::vector<tocEntry> toc;
  if (showContents) toc = collectTOC(doc);
  // The sidebar appears only with two or more entries. A document with a single heading gets the
  // no-toc body class.
  bool withTOC = showContents && toc.size() >= 2;

  auto put = [&out](std::string_view s) { out.append(s); };
  auto esc = [&out](std::string_view s) { escapeInto(out, s); };

  put("<!DOCTYPE html>\n<html lang=\"en\" data-theme=\"");
  esc(theme);
  put("\">\n<head>\n");
  put("<meta charset=\"utf-8\">\n");
  put("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  put("<meta name=\"generator\" content=\"kiv\">\n");
  put("<title>");
  esc(title);
  put("</title>\n");
  std::string description;
  if (metaHas(doc, "description", &description)) {
    put("<meta name=\"description\" content=\"");
    esc(description);
    put("\">\n");
  }
  put("<style>\n");
  put(kPageCSS);
  put("\n</style>\n</head>\n");

  put(withTOC ? "<body class=\"with-toc" : "<body class=\"no-toc");
  put(wide ? " wide\">\n" : "\">\n");
  put("<div class=\"progress\" id=\"progress\"></div>\n");
  put("<header class=\"topbar\">\n<div class=\"topbar-inner\">\n");
  put("<span class=\"brand\" title=\"Rendered by kiv\">kiv</span>\n");
  put("<span class=\"doc-path\">");
  esc(pagePath(path, root));
  put("</span>\n");
  put("<div class=\"topbar-actions\">\n");
  put("<button type=\"button\" class=\"icon-btn\" id=\"toc-toggle\" aria-label=\"Toggle contents\" "
      "title=\"Toggle contents\">&#9776;</button>\n");
  put("<button type=\"button\" class=\"icon-btn\" id=\"theme-toggle\" aria-label=\"Toggle theme\" "
      "title=\"Toggle light and dark\">&#9789;</button>\n");
  put("<button type=\"button\" class=\"icon-btn\" id=\"print-btn\" aria-label=\"Print\" "
      "title=\"Print\">&#128424;</button>\n");
  put("</div>\n</div>\n</header>\n");
  put("<div class=\"layout\">\n");

  if (withTOC) {
    put("<nav class=\"toc\" id=\"toc\" aria-label=\"Table of contents\">\n");
    put("<div class=\"toc-title\">Contents</div>\n<ul>\n");
    for (const auto& e : toc) {
      // Level is a plain integer from collectTOC (1 to 4), so it is formatted without escaping. ID
      // and Text are escaped.
      out += fmt::format("<li class=\"toc-l{}\"><a href=\"#", e.Level);
      esc(e.ID);
      put("\">");
      esc(e.Text);
      put("</a></li>\n");
    }
    put("</ul>\n</nav>\n");
  }

  put("<main class=\"content\">\n<article class=\"markdown-body\">\n");
  put("<div class=\"doc-header\">\n<h1 class=\"doc-title\">");
  esc(title);
  put("</h1>\n");
  // Render always passes true here, so only BuildPage callers can leave the statistics out.
  if (showStats) {
    docStats st = documentStats(doc);
    put("<div class=\"doc-meta\">");
    out += fmt::format("<span>{} words</span><span>{} characters</span><span>{} read</span>", commas(st.Words),
                       commas(st.Characters), readingTime(st.Words));
    put("<span>rendered ");
    esc(renderedAt());
    put("</span></div>\n");
  }
  if (!doc.Tags.empty()) {
    put("<div class=\"doc-tags\">");
    for (const auto& tag : doc.Tags) {
      // The link target uses the tag's slug, while the visible text keeps the tag as written.
      put("<a class=\"tag\" href=\"#tag-");
      esc(markdown::Slug(tag));
      put("\">#");
      esc(tag);
      put("</a>");
    }
    put("</div>\n");
  }
  put("</div>\n");
}

// Everything after the fragment.
void writeTail(std::string& out) {
  auto put = [&out](std::string_view s) { out.append(s); };
  put("\n</article>\n");
  put("<footer class=\"doc-footer\">Rendered by <strong>kiv</strong>, a terminal markdown editor.</footer>\n");
  put("</main>\n</div>\n");
  put("<button type=\"button\" id=\"to-top\" class=\"to-top\" aria-label=\"Back to top\" "
      "title=\"Back to top\">&uarr;</button>\n");
  put("<script>\n");
  put(kPageJS);
  put("\n</script>\n</body>\n</html>\n");
}


}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escapeInto(out, text);
  return out;
}

std::string commas(int64_t n) {
  // Taking -(n+1) and then adding 1 avoids negating INT64_MIN. That gives INT64_MAX plus 1, which
  // is 2^63 as an unsigned value.
  uint64_t magnitude = n < 0 ? uint64_t(-(n + 1)) + 1 : uint64_t(n);
  std::string digits = std::to_string(magnitude);
  std::string out = n < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose count of remaining digits is a multiple of three.
    // "1234567" gets commas before index 1 (6 left) and index 4 (3 left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string readingTime(int64_t words) {
  // Rounds up: 221 words gives (221+219)/220 = 2 min. Zero or negative counts fall to the "1 min"
  // floor.
  int64_t minutes = (words + 219) / 220;
  if (minutes <= 1) return "1 min";
  return fmt::format("{} min", minutes);
}

// Tries in order: a non-blank metadata title (returned untrimmed), the first level-1 heading with
// text, the file name without its extension, and finally "Untitled". Headings of other levels, and
// empty level-1 headings, stop descent at that node but the search goes on.
std::string documentTitle(const markdown::Document& doc, std::string_view path) {
  std::string meta;
  if (metaHas(doc, "title", &meta) && !sys::TrimUnicode(meta).empty()) return meta;
  std::string heading;
  markdown::Walk(doc.Root, [&](const markdown::Node* n) {
    if (!heading.empty()) return false;
    if (n->Kind == markdown::KindHeading) {
      if (n->Level() == 1) heading = markdown::Text(n);
      return false;
    }
    return blockLevel(n);
  });
  if (!heading.empty()) return heading;
  if (path.empty()) return "Untitled";
  std::string_view base = path;
  if (auto sep = base.find_last_of("/\\"); sep != std::string_view::npos) base = base.substr(sep + 1);
  // dot > 0 keeps names like ".profile" whole. "a.b.md" becomes "a.b".
  if (auto dot = base.rfind('.'); dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return std::string(base);
}

// Root's trailing separators are trimmed, but at least one character is kept, so "/" stays a
// usable root. The prefix must end at a separator: root "/v" does not claim "/vault/a.md", which
// falls back to "a.md".
std::string pagePath(std::string_view path, std::string_view root) {
  if (path.empty()) return "untitled";
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  while (root.size() > 1 && sep(root.back())) root.remove_suffix(1);
  if (!root.empty() && path.size() > root.size() && path.starts_with(root) &&
      (sep(root.back()) || sep(path[root.size()]))) {
    std::string_view rel = path.substr(root.size());
    while (!rel.empty() && sep(rel.front())) rel.remove_prefix(1);
    // A path that is only the root plus separators leaves rel empty and falls through to the base
    // name.
    if (!rel.empty()) return std::string(rel);
  }
  std::string_view base = path;
  while (base.size() > 1 && sep(base.back())) base.remove_suffix(1);
  if (auto at = base.find_last_of("/\\"); at != std::string_view::npos) base = base.substr(at + 1);
  return std::string(base);
}

std::vector<tocEntry> collectTOC(const markdown::Document& doc) {
  std::vector<tocEntry> out;
  markdown::Walk(doc.Root, [&](const markdown::Node* n) {
    // Headings are never descended into. Only levels 1 to 4 with non-blank trimmed text become
    // entries.
    if (n->Kind != markdown::KindHeading) return blockLevel(n);
    if (n->Level() >= 1 && n->Level() <= 4) {
      std::string text = markdown::Text(n);
      std::string_view t = sys::TrimUnicode(text);
      if (!t.empty()) out.push_back({n->Level(), std::string(t), std::string(n->ID())});
    }
    return false;
  });
  return out;
}

// Text, code block and code span literals are counted and not descended. Code keeps its line feeds
// as characters. The listed inline kinds count their own literal when they hold text and still let
// the walk visit their children.
docStats documentStats(const markdown::Document& doc) {
  docStats st;
  markdown::Walk(doc.Root, [&](const markdown::Node* n) {
    switch (n->Kind) {
      case markdown::KindText:
      case markdown::KindCodeBlock:
      case markdown::KindCodeSpan:
        countFields(n->Literal(), st, n->Kind == markdown::KindText);
        return false;
      case markdown::KindTableCell:
      case markdown::KindEmphasis:
      case markdown::KindStrong:
      case markdown::KindStrikethrough:
      case markdown::KindHighlight:
        // Plain text content may be held by the node itself.
        if (n->HoldsText()) countFields(n->Literal(), st, true);
        return true;
      default:
        return true;
    }
  });
  return st;
}

std::string BuildPage(const markdown::Document& doc, std::string_view fragment, std::string_view title,
                      std::string_view path, std::string_view root, std::string_view theme, bool showContents,
                      bool showStats, bool wide) {
  std::string out;
  out.reserve(fragment.size() + 29157);
  writeHead(out, doc, title, path, root, theme, showContents, showStats, wide);
  out.append(fragment);
  writeTail(out);
  return out;
}

std::string Render(const PageRequest& req) {
  // Absent options fall back to a default-constructed Options.
  markdown::Options opts = req.Options ? *req.Options : markdown::Options{};
  markdown::Document doc = markdown::ParseInPlace(req.Source, opts);
  // An empty theme becomes "auto", which is written into the html element's data-theme attribute.
  std::string theme = req.Theme.empty() ? "auto" : req.Theme;
  // The fragment is rendered straight into the page, so a big document is
  // never held twice. Room that is reserved but not written costs no memory.
  std::string out;
  out.reserve(markdown::RenderHTMLSizeHint(doc, req.Source.size()) + 29157);
  // Statistics are always on here, and the contents sidebar is on unless NoTOC is set.
  writeHead(out, doc, req.Title, req.Path, req.Root, theme, !req.NoTOC, true, req.Wide);
  markdown::RenderHTML(out, doc, ".md", true, true, false);
  writeTail(out);
  return out;
}

}  // namespace kiv::web
