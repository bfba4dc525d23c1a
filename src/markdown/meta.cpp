// Document-level information: the front matter's key/value reading, heading
// identifiers, and the tag, wiki-link and footnote lists.
#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include <utf8proc.h>

#include "markdown/parser.h"

namespace kiv::markdown {
namespace {

// Strips every quote of either kind from both ends, each end on its own, so mismatched or doubled
// quotes go too: "'a'" and 'a" both give a.
std::string_view trimQuotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// Splits on '\n' alone. A trailing newline yields a final empty piece, and empty text yields one
// empty line, so the result is never empty. A '\r' stays in its piece until trimSpace removes it.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// A block-list line: "- item" or a bare "-".
bool listItem(std::string_view trimmed, std::string_view* item) {
  if (trimmed == "-") {
    *item = {};
    return true;
  }
  // The item after "- " is trimmed and unquoted, while a bare "-" still counts as an item with
  // empty text.
  if (trimmed.size() >= 2 && trimmed[0] == '-' && trimmed[1] == ' ') {
    *item = trimQuotes(trimSpace(trimmed.substr(2)));
    return true;
  }
  return false;
}

}  // namespace

// Reads only flat "key: value" lines that start in column 0. Comments, indented lines and
// top-level "- " lines are skipped, and the key ends at the first colon. A later duplicate key
// replaces the earlier value. A key with nothing after its colon takes the block list below it
// joined with ", ": "tags:", "  - a", "  - 'b'" gives tags = "a, b".
std::unordered_map<std::string, std::string> ParseSimpleYAML(std::string_view text) {
  std::unordered_map<std::string, std::string> out;
  auto lines = splitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view trimmed = trimSpace(line);
    // trimmed is tested first, so line[0] exists whenever it is read.
    if (trimmed.empty() || trimmed[0] == '#' || isBlank(line[0]) || line.substr(0, 2) == "- ") continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key(trimSpace(line.substr(0, colon)));
    std::string value(trimSpace(line.substr(colon + 1)));
    if (value.empty()) {
      std::string joined;
      bool any = false;
      size_t k = i + 1;
      for (; k < lines.size(); ++k) {
        std::string_view t = trimSpace(lines[k]);
        std::string_view item;
        // Blank lines inside the list are passed over; the first line that is neither blank nor an
        // item ends the list.
        if (t.empty()) continue;
        if (!listItem(t, &item)) break;
        if (any) joined += ", ";
        joined += item;
        any = true;
      }
      // The outer loop resumes at the line that ended the list. With no items, i stays put and the
      // following lines are read as keys again.
      if (any) i = k - 1;
      value = std::move(joined);
    }
    out[std::move(key)] = std::string(trimQuotes(value));
  }
  return out;
}

// Accepts "[a, 'b']" as well as the ", "-joined value ParseSimpleYAML builds. Empty pieces are
// dropped, so "[a, , 'b']" gives a and b, and quotes do not shield a comma.
std::vector<std::string> SplitMetaList(std::string_view value) {
  std::vector<std::string> out;
  value = trimSpace(value);
  if (!value.empty() && value.front() == '[') value.remove_prefix(1);
  if (!value.empty() && value.back() == ']') value.remove_suffix(1);
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    std::string_view piece = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    piece = trimQuotes(trimSpace(piece));
    if (!piece.empty()) out.emplace_back(piece);
    // The piece after the last comma is always taken, and then the loop ends.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Lowercases each code point and keeps ASCII letters, digits and every code point above ASCII.
// Runs of spaces, '-' and '_' become one dash, and any other ASCII character is dropped without
// breaking a run. So "Hello, World_2!" gives hello-world-2 and "a -!- b" gives a-b.
std::string Slug(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool lastDash = false;
  size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t cp;
    auto len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    if (len <= 0) {
      // A broken byte is kept as it stands, like any code point above ASCII.
      out += text[i];
      lastDash = false;
      ++i;
      continue;
    }
    i += static_cast<size_t>(len);
    cp = utf8proc_tolower(cp);
    if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp >= 0x80) {
      utf8proc_uint8_t buf[4];
      auto n = utf8proc_encode_char(cp, buf);
      out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
      lastDash = false;
    } else if (cp == ' ' || cp == '-' || cp == '_') {
      // No dash is written at the very start, so in practice only trailing dashes are left to trim
      // below.
      if (!out.empty() && !lastDash) {
        out += '-';
        lastDash = true;
      }
    }
  }
  size_t b = 0, e = out.size();
  while (b < e && out[b] == '-') ++b;
  while (e > b && out[e - 1] == '-') --e;
  return out.substr(b, e - b);
}

// Looks at one node at a time and keeps first appearances in order. Wiki-link targets, tag
// literals and normalised footnote labels are each deduplicated by a set of their own. Headings
// are queued with an empty id for take to fill.
void metadataGatherer::visit(const Node* n) {
  switch (n->Kind) {
    case KindHeading:
      // The cast lets collectMetadata write the final id into the node later.
      part_.headings.emplace_back(const_cast<Node*>(n), std::string());
      break;
    case KindWikiLink:
      if (!n->Target().empty() && seenLinks_.insert(n->Target()).second) part_.links.push_back(n->Target());
      break;
    case KindTag:
      if (seenTags_.insert(n->Literal()).second) part_.tags.push_back(n->Literal());
      break;
    case KindFootnoteRef: {
      std::string label = NormalizeLabel(n->Label());
      if (seenNotes_.insert(label).second) part_.notes.push_back(std::move(label));
      break;
    }
    default:
      break;
  }
}

// A heading's explicit ID wins; otherwise the slug of its text is used, and "section" when that
// slug is empty. The gathered part is then moved out.
metadataPart metadataGatherer::take() {
  for (auto& [n, id] : part_.headings) {
    id = n->ID();
    if (id.empty()) {
      id = Slug(Text(n));
      if (id.empty()) id = "section";
    }
  }
  return std::move(part_);
}

// Parts come in document order, so ids, tags, links and notes keep first-appearance order across
// them. A repeated id gets a counter: three headings slugged intro become intro, intro-1 and
// intro-2.
void collectMetadata(parser& p, std::span<metadataPart> parts) {
  Document& doc = p.doc;
  // A heading id already taken gets the next free number.
  std::unordered_map<std::string, int> ids;
  // These sets view the strings the parts hold, which stay alive for the whole call.
  std::unordered_set<std::string_view> seenTags, seenLinks;
  std::unordered_set<std::string_view> seenNotes;
  for (metadataPart& part : parts) {
    for (auto& [n, id] : part.headings) {
      auto [it, fresh] = ids.try_emplace(id, 1);
      if (!fresh) {
        int c = it->second++;
        id += '-';
        id += std::to_string(c);
      }
      n->ID() = p.arena.Save(id);
    }
    for (std::string_view t : part.tags)
      if (seenTags.insert(t).second) doc.Tags.emplace_back(t);
    for (std::string_view l : part.links)
      if (seenLinks.insert(l).second) doc.WikiLinks.emplace_back(l);
    for (const std::string& label : part.notes)
      if (seenNotes.insert(label).second) doc.FootnoteOrder.push_back(label);
  }
  // Front-matter tags are merged after the inline ones: a leading '#' is dropped, and duplicates
  // of either source are skipped.
  if (doc.Meta) {
    auto it = doc.Meta->find("tags");
    if (it != doc.Meta->end()) {
      for (std::string& t : SplitMetaList(it->second)) {
        std::string_view v = t;
        if (!v.empty() && v[0] == '#') v.remove_prefix(1);
        if (v.empty() || std::find(doc.Tags.begin(), doc.Tags.end(), v) != doc.Tags.end()) continue;
        doc.Tags.emplace_back(v);
      }
    }
  }
  // Only the tags end up sorted; wiki links and footnote order keep first appearance.
  std::sort(doc.Tags.begin(), doc.Tags.end());
}

}  // namespace kiv::markdown
