// The block phase: one pass over the lines that builds containers and leaves
// and collects each leaf's raw lines. Finalisation turns lines into content.
#include "markdown/parser.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <re2/re2.h>

#include "markdown/html_escape.h"
#include "markdown/parallel.h"

namespace kiv::markdown {

// An empty view counts as blank.
bool isBlankText(std::string_view s) {
  for (char c : s)
    if (!isBlank(c)) return false;
  return true;
}

// Trims isBlank bytes from both ends; trimSpace below also trims newlines, carriage returns, form
// feeds and vertical tabs.
std::string_view trimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string_view trimSpace(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = s.size();
  while (b < e && sp(s[b])) ++b;
  while (e > b && sp(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Takes n out of p's child chain. before must be n's previous sibling, or null when n is first.
// p's last moves back when n was last, and n keeps its parent pointer.
void unlinkNode(Node* p, Node* n, Node* before) {
  if (before != nullptr) before->next = n->next; else if (p) p->first() = n->next;
  if (n->next == nullptr && p) p->last() = before;
  n->next = nullptr;
}

// Links n after at, or as the first child when at is null. It becomes the parent's last child when
// nothing follows it.
void insertAfter(Node* parent, Node* at, Node* n) {
  n->SetParent(parent);
  Node*& link = at != nullptr ? at->next : parent->first();
  n->next = link;
  link = n;
  if (n->next == nullptr) parent->last() = n;
}

namespace {

// Returns the first non-blank index at or after i, or s.size().
size_t skipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

std::string_view trimRightBlanks(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && isBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

// ASCII only; every other byte, UTF-8 included, passes through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only s is folded, so prefix must already be lowercase.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}

// A plain scan at each offset; needle must be lowercase, as for startsWithNoCase.
bool containsNoCase(std::string_view s, std::string_view needle) {
  if (needle.size() > s.size()) return false;
  for (size_t i = 0; i + needle.size() <= s.size(); ++i)
    if (lower(s[i]) == needle[0] && startsWithNoCase(s.substr(i), needle)) return true;
  return false;
}

// The document takes any block. The general containers take every kind except those that live only
// inside their own list, table or row. Every other kind takes none, so addChild climbs until some
// ancestor accepts.
bool acceptsChild(Kind parent, Kind k) {
  switch (parent) {
    case KindDocument:
      return true;
    case KindBlockQuote: case KindCallout: case KindListItem: case KindFootnoteDef:
    case KindDefinitionDesc:
      return k != KindListItem && k != KindTableRow && k != KindTableCell &&
             k != KindDefinitionTerm && k != KindDefinitionDesc;
    case KindList:
      return k == KindListItem;
    case KindTable:
      return k == KindTableRow;
    case KindTableRow:
      return k == KindTableCell;
    case KindDefinitionList:
      return k == KindDefinitionTerm || k == KindDefinitionDesc;
    default:
      return false;
  }
}

// Type 1: ends at the line holding its closing tag.
bool htmlType1Start(std::string_view t) {
  static constexpr std::string_view names[] = {"script", "pre", "style", "textarea"};
  // The name must be followed by the end, a blank or '>': "<pre>" and "<pre class=x>" start a
  // block, "<prefix" does not.
  if (t.size() < 2 || t[0] != '<') return false;
  for (auto n : names) {
    if (startsWithNoCase(t.substr(1), n)) {
      size_t e = 1 + n.size();
      if (e == t.size() || t[e] == ' ' || t[e] == '\t' || t[e] == '>') return true;
    }
  }
  return false;
}

// The closing tag may sit anywhere in the line, in any case.
bool htmlType1End(std::string_view line) {
  return containsNoCase(line, "</script>") || containsNoCase(line, "</pre>") ||
         containsNoCase(line, "</style>") || containsNoCase(line, "</textarea>");
}

// Whether the line (from the block's start marker on, for its first line)
// closes an HTML block of the given type; types 6 and 7 end at a blank line.
bool htmlBlockEnds(int type, std::string_view line) {
  switch (type) {
    case 1: return htmlType1End(line);
    case 2: return line.find("-->") != std::string_view::npos;
    case 3: return line.find("?>") != std::string_view::npos;
    case 4: return line.find('>') != std::string_view::npos;
    case 5: return line.find("]]>") != std::string_view::npos;
    default: return false;
  }
}

// Takes an optional '/' and a name of letters or digits, followed by the end, a blank, '>' or '/',
// then looks up the lowercased name. t[0] is the '<' the caller found.
bool htmlType6Start(std::string_view t) {
  static constexpr std::string_view names[] = {
      "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption",
      "center", "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt",
      "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2",
      "h3", "h4", "h5", "h6", "head", "header", "hr", "html", "iframe", "legend", "li",
      "link", "main", "menu", "menuitem", "nav", "noframes", "ol", "optgroup", "option",
      "p", "param", "section", "source", "summary", "table", "tbody", "td", "tfoot", "th",
      "thead", "title", "tr", "track", "ul"};
  size_t i = 1;
  if (i < t.size() && t[i] == '/') ++i;
  size_t b = i;
  while (i < t.size() && ((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z') ||
                          (t[i] >= '0' && t[i] <= '9')))
    ++i;
  // The longest listed names, blockquote and figcaption, have ten letters. Longer names cannot
  // match, and the 12-byte buffer cannot overflow.
  if (i == b || i - b > 10) return false;
  if (i < t.size() && t[i] != ' ' && t[i] != '\t' && t[i] != '>' && t[i] != '/') return false;
  char name[12];
  for (size_t k = b; k < i; ++k) name[k - b] = lower(t[k]);
  std::string_view n(name, i - b);
  return std::find(std::begin(names), std::end(names), n) != std::end(names);
}

bool htmlType7Start(std::string_view t) {
  // The whole line must be one opening or closing tag followed only by whitespace. The pattern is
  // compiled once, on first use.
  static const RE2 re(
      R"re((?i)^(?:<[a-z][a-z0-9-]*(?:\s+[a-z_:][a-z0-9_.:-]*(?:\s*=\s*(?:[^\s"'=<>`]+|'[^']*'|"[^"]*"))?)*\s*/?>|</[a-z][a-z0-9-]*\s*>)\s*$)re");
  return RE2::FullMatch(re2::StringPiece(t.data(), t.size()), re);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Widths kept in a node saturate: nothing real comes near the bound.
int16_t clamp16(size_t v) { return static_cast<int16_t>(std::min<size_t>(v, 30000)); }

}  // namespace

std::string_view normalizeSource(std::string_view text, Arena& arena, bool borrow) {
  // Normalise line endings and NUL bytes into one buffer the document owns;
  // text that needs neither is viewed as it is when the caller keeps it.
  // Plain text has neither; memchr finds that out far faster than a byte
  // loop, which was a good share of a whole parse.
  constexpr size_t npos = std::string_view::npos;
  const bool cr = text.find('\r') != npos;
  const size_t nuls = text.find('\0') == npos ? 0 : static_cast<size_t>(std::count(text.begin(), text.end(), '\0'));
  if (nuls == 0 && !cr) return borrow ? text : arena.Save(text);
  // A carriage return never adds a byte and each NUL adds two, so this size always fits. For
  // example, "a\r\nb\0" (5 bytes, one NUL) gets 8 bytes and fills 6.
  char* out = arena.Bytes(text.size() + nuls * 2 + 1);
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '\r') {
      out[n++] = '\n';
      // A CRLF pair becomes one newline, and so does a lone CR.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (ch == '\0') {
      // The three bytes are U+FFFD, the replacement character, in UTF-8.
      out[n++] = '\xEF', out[n++] = '\xBF', out[n++] = '\xBD';
    } else {
      out[n++] = ch;
    }
  }
  return {out, n};
}

// Fills the per-byte inlineStarts table from the options, normalises the text and cuts it into
// line views on '\n'. The views point into src, which must outlive lines.
parser::parser(std::string_view text, const Options& o, Document& d, bool borrow)
    : opts(o), doc(d), arena(*d.arena) {
  for (int c = 0; c < 256; ++c) inlineStarts[static_cast<size_t>(c)] = startsInline(o, static_cast<unsigned char>(c));
  src = normalizeSource(text, arena, borrow);
  // Exactly, so a document of many short lines does not pay for growth.
  size_t count = static_cast<size_t>(std::count(src.begin(), src.end(), '\n')) + 1;
  lines.reserve(count);
  segs.reserve(count);
  size_t start = 0;
  while (true) {
    const void* nl = start < src.size() ? std::memchr(src.data() + start, '\n', src.size() - start) : nullptr;
    if (nl == nullptr) {
      lines.push_back(src.substr(start));
      break;
    }
    size_t e = static_cast<const char*>(nl) - src.data();
    lines.push_back(src.substr(start, e - start));
    start = e + 1;
  }
  // A final newline leaves an empty last piece, which is dropped. So "a\n" is one line and "a\n\n"
  // is two, while empty text still gives one empty line.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
}

// Each leaf's lines form a chain through segs, linked by index: lines() is the head, linesTail()
// the tail and -1 the end. Indices stay valid when segs reallocates as it grows.
void parser::appendLine(Node* n, std::string_view text) {
  if (n->Kind == KindTableCell) {
    // A cell has one line, and a wide table has many cells: it keeps the
    // line itself.
    n->SetLiteral(text);
    return;
  }
  segs.push_back({text, -1});
  int32_t id = static_cast<int32_t>(segs.size() - 1);
  if (n->linesTail() >= 0) segs[n->linesTail()].next = id; else n->lines() = id;
  n->linesTail() = id;
  ++n->lineCount();
}

// Returns one view over count chained segments when each follows the one before it directly after
// a '\n' in src, so joined lines need no copy. Otherwise it returns an empty view. Example: "ab"
// at byte 0 and "cd" at byte 3 give "ab\ncd". If "cd" followed a stripped "> " marker, it would
// start at byte 5 and the run is refused.
std::string_view parser::sourceRun(int32_t first, int count, bool newlineAfterLast) const {
  // Segments may also point into the arena: compare addresses with a total
  // order before reading through them.
  std::less<const char*> less;
  const char* lo = src.data();
  const char* hi = src.data() + src.size();
  auto newlineAt = [&](const char* p) { return !less(p, lo) && less(p, hi) && *p == '\n'; };
  const char* start = segs[first].text.data();
  // A start outside src, such as a segment in the arena, is refused before anything is read
  // through it.
  if (count <= 0 || less(start, lo) || less(hi, start)) return {};
  const char* end = start + segs[first].text.size();
  int32_t s = segs[first].next;
  for (int k = 1; k < count; ++k, s = segs[s].next) {
    if (s < 0 || !newlineAt(end) || segs[s].text.data() != end + 1) return {};
    end = segs[s].text.data() + segs[s].text.size();
  }
  // newlineAfterLast widens the view over the '\n' after the last segment, but only if src has one
  // there.
  if (newlineAfterLast) {
    if (!newlineAt(end)) return {};
    ++end;
  }
  return {start, static_cast<size_t>(end - start)};
}

// A table cell answers with its literal, and a one-line block with its segment as is. Several
// lines come back as a source run when possible, else as an arena copy joined with sep.
std::string_view parser::joinLines(const Node* n, char sep) {
  if (n->Kind == KindTableCell) return n->Literal();
  if (n->lineCount() == 0) return {};
  if (n->lineCount() == 1) return segs[n->lines()].text;
  // Most multi-line blocks are still one piece of the source: no copy.
  if (sep == '\n') {
    std::string_view run = sourceRun(n->lines(), n->lineCount(), false);
    if (!run.empty()) return run;
  }
  size_t total = 0;
  // One extra byte per segment covers every separator, with one byte to spare.
  for (int32_t s = n->lines(); s >= 0; s = segs[s].next) total += segs[s].text.size() + 1;
  char* out = arena.Bytes(total);
  size_t k = 0;
  for (int32_t s = n->lines(); s >= 0; s = segs[s].next) {
    if (k > 0) out[k++] = sep;
    std::memcpy(out + k, segs[s].text.data(), segs[s].text.size());
    k += segs[s].text.size();
  }
  return {out, k};
}

// Tabs in the blank run at pos (after a container marker) become spaces to
// the next tab stop, so a marker can take part of a tab's width. Markers and
// the spaces before them are one column each, so the column is the offset.
void parser::expandTabsAt(cursor& c, size_t pos) {
  // Example: ">\tfoo" at pos 1 keeps ">" and turns the tab into three spaces, up to column 4. The
  // quote marker's optional space then takes one, leaving two as indent.
  size_t e = pos;
  bool tab = false;
  while (e < c.text.size() && isBlank(c.text[e])) tab |= c.text[e++] == '\t';
  if (!tab) return;
  expandBuf_.assign(c.text.substr(0, pos));
  for (size_t k = pos; k < e; ++k) {
    if (c.text[k] == ' ') expandBuf_ += ' ';
    else expandBuf_.append(4 - expandBuf_.size() % 4, ' ');
  }
  expandBuf_.append(c.text.substr(e));
  // The scratch buffer is reused, so the expanded line goes through arena.Save. c.text then views
  // what Save returns, and offsets before pos are unchanged.
  c.text = arena.Save(expandBuf_);
}

// Expands only the tabs among the leading blanks, to stops every 4 columns: "\tx" and " \tx" both
// give four spaces then x. A line with no leading tab is returned without a copy.
std::string_view parser::expandTabs(std::string_view line) {
  size_t i = 0;
  bool tab = false;
  while (i < line.size() && isBlank(line[i])) tab |= line[i++] == '\t';
  if (!tab) return line;
  expandBuf_.clear();
  for (size_t k = 0; k < i; ++k) {
    if (line[k] == ' ') expandBuf_ += ' ';
    else expandBuf_.append(4 - expandBuf_.size() % 4, ' ');
  }
  expandBuf_.append(line.substr(i));
  return arena.Save(expandBuf_);
}

// The order matters: blocks first, then closing, then finalisation, then metadata. Metadata is
// skipped in headings-only mode, and a cancelled block parse returns before the rest.
void parser::run() {
  parseBlocks();
  if (cancelled()) return;
  endBlocks();
  finishBlocks();
  if (!headingsOnly) {
    metadataPart part = meta.take();
    collectMetadata(*this, std::span<metadataPart>(&part, 1));
  }
}

void parser::parseBlocks() {
  root = arena.NewNode(KindDocument);
  root->open = true;
  doc.Root = root;
  tip = root;
  // parseFrontMatter may move idx past the front matter before the loop starts.
  if (opts.FrontMatter) parseFrontMatter();
  // One flag per line, set by processLine for lines that are blank inside their containers.
  blankLine.assign(lines.size(), 0);
  while (idx < lines.size()) {
    // Cancellation is polled once every 4096 lines.
    if ((idx & 4095) == 0 && cancelled()) return;
    size_t before = idx;
    processLine();
    // A start that consumed several lines, such as a table, has already moved idx; otherwise this
    // steps to the next line.
    if (idx == before) ++idx;
  }
}

void parser::endBlocks() {
  // blankPrefix[i] counts the blank lines among lines[0, i), whether blank on their own or inside
  // containers. So the blanks between lines a and b number blankPrefix[b] - blankPrefix[a].
  blankPrefix.assign(lines.size() + 1, 0);
  for (size_t i = 0; i < lines.size(); ++i)
    blankPrefix[i + 1] = blankPrefix[i] + ((blankLine[i] || isBlankText(lines[i])) ? 1 : 0);
  // Closes every node still open, from the tip up to the root.
  for (Node* n = tip; n != nullptr; n = n->parent()) n->open = false;
  // Finalisation reads the leaves' segments, not the lines: free them before
  // it builds the inline content, the bulk of a parse.
  std::vector<std::string_view>().swap(lines);
  std::vector<char>().swap(blankLine);
  collectDocumentRefs(*this);
}

void parser::finishBlocks() { finalizeDocument(*this); }

// Front matter exists only when the very first line is "---". It ends at the first later "---" or
// "..." line. Without one, the function returns false and those lines parse as Markdown.
bool parser::parseFrontMatter() {
  if (lines.empty() || trimRightBlanks(lines[0]) != "---") return false;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view t = trimRightBlanks(lines[i]);
    if (t != "---" && t != "...") continue;
    std::string fm;
    for (size_t k = 1; k < i; ++k) {
      if (k > 1) fm += '\n';
      fm += lines[k];
    }
    Node* n = arena.NewNode(KindFrontMatter);
    // The literal is saved here because fm is moved into the document below.
    n->SetLiteral(arena.Save(fm));
    n->SetSourceLine(0);
    // EndLine is the closing line, and idx resumes just after it.
    n->EndLine() = static_cast<int>(i);
    appendChild(root, n);
    doc.FrontMatter = std::move(fm);
    doc.Meta = ParseSimpleYAML(doc.FrontMatter);
    idx = i + 1;
    return true;
  }
  return false;
}

// Counts n and all its ancestors, the root included, so the root alone has depth 1.
int parser::depthOf(const Node* n) const {
  int d = 0;
  for (; n != nullptr; n = n->parent()) ++d;
  return d;
}

// The continuation test of a container; moves the cursor past its markers.
bool parser::matchContainer(Node* n, cursor& c) {
  std::string_view t = c.text;
  switch (n->Kind) {
    case KindBlockQuote:
    case KindCallout: {
      // Up to three blanks, then '>', then one optional space that belongs to the marker.
      size_t i = skipBlanks(t, c.pos);
      if (i - c.pos > 3 || i >= t.size() || t[i] != '>') return false;
      ++i;
      expandTabsAt(c, i);
      if (i < c.text.size() && c.text[i] == ' ') ++i;
      c.pos = i;
      return true;
    }
    case KindListItem:
    case KindFootnoteDef:
    case KindDefinitionDesc: {
      size_t i = skipBlanks(t, c.pos);
      // A blank line continues an item only once the item has a child. So an item whose first line
      // was empty ends at the next blank line.
      if (i == t.size()) {
        if (n->firstChild() == nullptr) return false;
        c.pos = t.size();
        return true;
      }
      // The line needs at least itemIndent blanks and loses exactly that many. Under "- foo"
      // (indent 2), "  bar" continues the item and " bar" does not, though it may still join a
      // paragraph lazily.
      if (static_cast<int>(i - c.pos) < n->itemIndent()) return false;
      expandTabsAt(c, c.pos);
      c.pos += n->itemIndent();
      return true;
    }
    // These continue on every line; their children decide.
    case KindList:
    case KindDefinitionList:
    case KindDocument:
      return true;
    default:
      return false;
  }
}

bool parser::continues(Node* n, cursor& c) {
  std::string_view t = c.text;
  switch (n->Kind) {
    case KindCodeBlock: {
      size_t i = skipBlanks(t, c.pos);
      // Indented code: blank lines continue it and lose up to four blanks, while other lines need
      // four blanks or more.
      if (n->fenceLen() == 0) {
        if (i == t.size()) {
          c.pos = std::min(c.pos + 4, t.size());
          return true;
        }
        if (i - c.pos >= 4) {
          c.pos += 4;
          return true;
        }
        return false;
      }
      // A closing fence has at most three blanks, at least fenceLen of the same character and
      // nothing else after. It closes the block but returns true, so processLine sees a closed
      // block and drops the fence line.
      if (i - c.pos <= 3) {
        size_t k = i;
        while (k < t.size() && t[k] == n->fenceChar()) ++k;
        if (static_cast<int>(k - i) >= n->fenceLen() && isBlankText(t.substr(k))) {
          n->open = false;
          n->EndLine() = static_cast<int>(idx);
          return true;
        }
      }
      // Content lines lose up to fenceIndent blanks, as many as the opening fence was indented.
      size_t k = c.pos;
      while (k < t.size() && isBlank(t[k]) && static_cast<int>(k - c.pos) < n->fenceIndent()) ++k;
      c.pos = k;
      return true;
    }
    case KindHTMLBlock:
      // Types 1 to 5 take every line and close on their end marker once the line is appended;
      // types 6 and 7 end at a blank line.
      if (n->Level() <= 5) return true;
      return !isBlankText(t.substr(c.pos));
    case KindMathBlock:
      // The closing "$$" line is consumed the same way as a closing fence.
      if (trimBlanks(t.substr(c.pos)) == "$$") {
        n->open = false;
        n->EndLine() = static_cast<int>(idx);
      }
      return true;
    case KindParagraph:
    case KindDefinitionTerm:
      return !isBlankText(t.substr(c.pos));
    case KindHeading: case KindThematicBreak: case KindTable: case KindTableRow:
    case KindTableCell: case KindFrontMatter:
      return false;
    default:
      return matchContainer(n, c);
  }
}

// Closes what the previous line left open below cur, at most once per line. A lazy paragraph line
// never calls it, so open containers survive a line that did not match them.
void parser::closeUnmatched(Node* cur) {
  if (allClosed) return;
  for (Node* n = oldTip; n != nullptr && n != cur && n != root; n = n->parent()) n->open = false;
  allClosed = true;
}

// Climbs from from, closing each node that cannot hold k; the root accepts everything, so the
// climb ends. An open leaf at the end of the chosen parent is closed, since a new sibling ends it.
// The new node starts and ends on the current line and becomes the tip.
Node* parser::addChild(Node* from, Kind k) {
  Node* p = from;
  while (p != root && !acceptsChild(p->Kind, k)) {
    p->open = false;
    p = p->parent();
  }
  if (p->last() != nullptr && p->last()->open && !IsContainer(p->last()->Kind)) p->last()->open = false;
  Node* n = arena.NewNode(k);
  n->open = true;
  n->SetSourceLine(n->EndLine() = static_cast<int>(idx));
  // A definition list may take the paragraph out again.
  if (k == KindParagraph) n->before() = p->last();
  appendChild(p, n);
  tip = n;
  return n;
}

// Descends through the open last children while each one continues the line, consuming container
// markers on the way; cur ends as the deepest match. If a child fails, allClosed becomes false,
// and the nodes below cur wait for closeUnmatched.
void parser::processLine() {
  cur_.text = expandTabs(lines[idx]);
  cur_.pos = 0;
  oldTip = tip;
  allClosed = true;
  lineConsumed = false;

  Node* cur = root;
  while (cur->last() != nullptr && cur->last()->open) {
    Node* child = cur->last();
    if (!continues(child, cur_)) {
      allClosed = false;
      break;
    }
    cur = child;
    // A '>' line belongs to its quote even when nothing follows the marker.
    if (child->Kind == KindBlockQuote || child->Kind == KindCallout) child->EndLine() = static_cast<int>(idx);
    // A matched leaf ends the descent; what happens to its content is decided below.
    if (!IsContainer(child->Kind)) break;
  }
  // A line holding only container markers ("> ") is blank inside them.
  if (isBlankText(cur_.text.substr(cur_.pos))) blankLine[idx] = 1;

  // Inside open code, HTML or math, the rest of the line is content as is, and no block start is
  // tried. When continues has just closed the block, the closing line is dropped.
  if (cur->Kind == KindCodeBlock || cur->Kind == KindHTMLBlock || cur->Kind == KindMathBlock) {
    if (cur->open) {
      closeUnmatched(cur);
      std::string_view rest = cur_.text.substr(cur_.pos);
      appendLine(cur, rest);
      cur->EndLine() = static_cast<int>(idx);
      if (cur->Kind == KindHTMLBlock && htmlBlockEnds(cur->Level(), rest)) cur->open = false;
    }
    return;
  }

  if (tryStarts(cur) || lineConsumed) return;
  addContent(cur);
}

// Whether a block start may begin at t[i], the line's first non-blank byte:
// quotes, headings, fences, math, HTML, setext underlines, breaks, list
// items, definitions and footnotes each begin with a byte of their own.
static bool mayStartBlock(std::string_view t, size_t i) {
  switch (t[i]) {
    case '>': case '#': case '`': case '~': case '$': case '<': case '=': case '-': case '*': case '_':
    case '+': case ':': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
    case '8': case '9':
      return true;
    case '[': return i + 1 < t.size() && t[i + 1] == '^';
    default: return false;
  }
}

// Starts are tried in a fixed order, and the first match wins. Setext before thematic break makes
// "---" under a paragraph an underline, and thematic break before list item makes "- - -" a break.
// After a container start the loop tries again on the rest of the line, so "> - # x" opens a
// quote, a list, an item and a heading.
bool parser::tryStarts(Node*& cur) {
  for (;;) {
    bool container = false;
    bool ok = false;
    using Start = bool (parser::*)(Node*&);
    static constexpr Start starts[] = {
        &parser::startBlockquote, &parser::startATXHeading, &parser::startFencedCode,
        &parser::startMathBlock, &parser::startHTMLBlock, &parser::startSetextHeading,
        &parser::startThematicBreak, &parser::startFootnoteDef, &parser::startListItem,
        &parser::startDefinitionItem, &parser::startTable, &parser::startIndentedCode};
    // Most lines start with a byte no block start begins with (a letter, a
    // bracket): only a table, which may begin with anything, is left.
    size_t nsp = skipBlanks(cur_.text, cur_.pos);
    if (nsp < cur_.text.size()) {
      // Four blanks or more may start indented code, whatever the next byte is.
      bool maybe = nsp - cur_.pos >= 4 || mayStartBlock(cur_.text, nsp);
      if (!maybe && !(opts.Tables && cur_.text.find('|', nsp) != std::string_view::npos)) return lineConsumed;
    } else {
      return lineConsumed;
    }
    for (Start s : starts) {
      if ((this->*s)(cur)) {
        ok = true;
        container = IsContainer(cur->Kind);
        break;
      }
    }
    // Returns lineConsumed, which stays false after a container or indented code so that
    // addContent places the rest of the line.
    if (!ok || !container || lineConsumed) return lineConsumed;
  }
}

// Nonblank text goes to an open leaf that takes lines. Failing that, a lazy line joins the open
// paragraph at the tip without closing anything: in "> a" followed by "b", b joins the quote's
// paragraph. Otherwise unmatched containers close and a paragraph starts, with leading blanks
// stripped.
void parser::addContent(Node* cur) {
  std::string_view rest = cur_.text.substr(cur_.pos);
  if (!isBlankText(rest)) {
    if (AcceptsLines(cur->Kind) && cur->open) {
      appendLine(cur, rest);
      cur->EndLine() = static_cast<int>(idx);
      return;
    }
    if (!allClosed && tip->Kind == KindParagraph && tip->open) {
      appendLine(tip, rest.substr(skipBlanks(rest, 0)));
      tip->EndLine() = static_cast<int>(idx);
      return;
    }
    closeUnmatched(cur);
    Node* p = addChild(cur, KindParagraph);
    appendLine(p, rest.substr(skipBlanks(rest, 0)));
    return;
  }
  // A blank line is kept by open leaves that hold raw lines. It ends a paragraph, and anything
  // else left unmatched closes.
  switch (cur->Kind) {
    case KindFrontMatter: case KindHeading: case KindCodeBlock: case KindHTMLBlock:
    case KindMathBlock: case KindDefinitionTerm:
      if (cur->open) {
        appendLine(cur, rest);
        cur->EndLine() = static_cast<int>(idx);
        return;
      }
      break;
    default:
      break;
  }
  closeUnmatched(cur);
  if (cur->Kind == KindParagraph) cur->open = false;
}

// ---- block starts ----------------------------------------------------------

bool parser::startBlockquote(Node*& cur) {
  size_t i = skipBlanks(cur_.text, cur_.pos);
  if (i - cur_.pos > 3 || i >= cur_.text.size() || cur_.text[i] != '>') return false;
  // Past kMaxBlockDepth the line is not read as a quote.
  if (depthOf(cur) >= kMaxBlockDepth) return false;
  ++i;
  expandTabsAt(cur_, i);
  if (i < cur_.text.size() && cur_.text[i] == ' ') ++i;
  cur_.pos = i;
  closeUnmatched(cur);
  cur = addChild(cur, KindBlockQuote);
  return true;
}

bool parser::startATXHeading(Node*& cur) {
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  if (i - cur_.pos > 3 || i >= t.size() || t[i] != '#') return false;
  size_t k = i;
  while (k < t.size() && t[k] == '#') ++k;
  int level = static_cast<int>(k - i);
  // One to six '#' followed by a blank or the end of the line, so "#5" and "#######" are no
  // headings.
  if (level > 6 || (k < t.size() && !isBlank(t[k]))) return false;
  std::string_view content = trimBlanks(t.substr(k));
  // A closing run of '#' goes when a blank precedes it (or it is all there is).
  size_t e = content.size();
  while (e > 0 && content[e - 1] == '#') --e;
  // Examples: "foo ##" gives foo, "foo#" keeps foo#, and "###" alone gives an empty heading.
  if (e == 0) content = {};
  else if (e < content.size() && isBlank(content[e - 1])) content = trimRightBlanks(content.substr(0, e));
  closeUnmatched(cur);
  Node* h = addChild(cur, KindHeading);
  h->SetLevel(level);
  appendLine(h, content);
  // A heading is one line: it is closed at once, and the line is consumed.
  h->open = false;
  cur = h;
  lineConsumed = true;
  return true;
}

bool parser::startFencedCode(Node*& cur) {
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  if (i - cur_.pos > 3 || i >= t.size() || (t[i] != '`' && t[i] != '~')) return false;
  char fc = t[i];
  size_t k = i;
  while (k < t.size() && t[k] == fc) ++k;
  if (k - i < 3) return false;
  std::string_view info = trimBlanks(t.substr(k));
  // When a backtick fence's info string holds a backtick, the line is no fence, and later starts
  // are tried.
  if (fc == '`' && info.find('`') != std::string_view::npos) return false;
  closeUnmatched(cur);
  Node* n = addChild(cur, KindCodeBlock);
  n->fenceChar() = fc;
  n->fenceLen() = clamp16(k - i);
  n->fenceIndent() = clamp16(i - cur_.pos);
  // The info string goes through AppendUnescaped into an arena copy only when a backslash or '&'
  // is present.
  if (info.find('\\') != std::string_view::npos || info.find('&') != std::string_view::npos) {
    expandBuf_.clear();
    AppendUnescaped(expandBuf_, info);
    info = arena.Save(expandBuf_);
  }
  n->Info() = info;
  // The language is the info string up to the first blank or '{': "cpp {.numberLines}" gives cpp.
  size_t w = 0;
  while (w < info.size() && info[w] != ' ' && info[w] != '\t' && info[w] != '{') ++w;
  n->Lang() = info.substr(0, w);
  cur = n;
  lineConsumed = true;
  return true;
}

bool parser::startMathBlock(Node*& cur) {
  if (!opts.Math) return false;
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  if (i - cur_.pos > 3) return false;
  std::string_view text = trimRightBlanks(t.substr(i));
  if (text.size() < 2 || text[0] != '$' || text[1] != '$') return false;
  // A one-line block needs four bytes at least, so "$$$" opens a block with "$" as its first line
  // rather than closing itself.
  bool oneLine = text.size() >= 4 && text.substr(text.size() - 2) == "$$";
  // "$$$$" holds nothing: text, not empty math.
  if (oneLine && trimSpace(text.substr(2, text.size() - 4)).empty()) return false;
  closeUnmatched(cur);
  Node* n = addChild(cur, KindMathBlock);
  if (oneLine) {
    n->SetLiteral(trimSpace(text.substr(2, text.size() - 4)));
    n->fenceLen() = 1;  // the literal is already set
    n->open = false;
  } else {
    // Text after the opening "$$" of a multi-line block becomes its first content line.
    std::string_view rem = t.substr(i + 2);
    if (!isBlankText(rem)) appendLine(n, rem);
  }
  cur = n;
  lineConsumed = true;
  return true;
}

// Start conditions are tried in type order, and only type 7 may not interrupt a paragraph. The
// whole line from the cursor, leading blanks included, is the block's first line.
bool parser::startHTMLBlock(Node*& cur) {
  if (!opts.AllowHTML) return false;
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  if (i - cur_.pos > 3 || i >= t.size() || t[i] != '<') return false;
  std::string_view text = t.substr(i);
  int type = 0;
  size_t markEnd = 0;  // the end condition is looked for after the start marker
  if (htmlType1Start(text)) type = 1, markEnd = 1;
  else if (text.starts_with("<!--")) type = 2, markEnd = 4;
  else if (text.starts_with("<?")) type = 3, markEnd = 2;
  else if (text.size() > 2 && text[1] == '!' && ((text[2] | 0x20) >= 'a' && (text[2] | 0x20) <= 'z'))
    type = 4, markEnd = 2;
  else if (text.starts_with("<![CDATA[")) type = 5, markEnd = 9;
  else if (htmlType6Start(text)) type = 6;
  else if (!(cur->Kind == KindParagraph) && !(tip->Kind == KindParagraph && tip->open) &&
           htmlType7Start(text))
    type = 7;
  if (type == 0) return false;
  closeUnmatched(cur);
  Node* n = addChild(cur, KindHTMLBlock);
  n->SetLevel(type);
  std::string_view rest = t.substr(cur_.pos);
  appendLine(n, rest);
  // The end is looked for after the start marker. So "<!-- x -->" closes on its own line, but in
  // "<!-->" the '>' does not end type 2.
  if (htmlBlockEnds(type, text.substr(markEnd))) n->open = false;
  cur = n;
  lineConsumed = true;
  return true;
}

bool parser::startSetextHeading(Node*& cur) {
  // Only an open paragraph with text can be underlined.
  if (cur->Kind != KindParagraph || cur->lineCount() == 0 || !cur->open) return false;
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  if (i - cur_.pos > 3 || i >= t.size() || (t[i] != '=' && t[i] != '-')) return false;
  char ch = t[i];
  size_t k = i;
  while (k < t.size() && t[k] == ch) ++k;
  if (!isBlankText(t.substr(k))) return false;
  // Definitions are not heading text: with nothing else above, the line is
  // no underline.
  if (!segs[cur->lines()].text.empty() && segs[cur->lines()].text[0] == '[') {
    std::string_view text = joinLines(cur, '\n');
    if (readRefDefs(text, nullptr) == text.size()) return false;
  }
  closeUnmatched(cur);
  // The paragraph becomes the heading in place, keeping its lines.
  cur->Kind = KindHeading;
  cur->fenceChar() = ch;  // underlined: definitions above the text are cut
  cur->SetLevel(ch == '=' ? 1 : 2);
  cur->open = false;
  cur->EndLine() = static_cast<int>(idx);
  lineConsumed = true;
  return true;
}

bool parser::startThematicBreak(Node*& cur) {
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  if (i - cur_.pos > 3 || i >= t.size()) return false;
  char ch = t[i];
  if (ch != '*' && ch != '-' && ch != '_') return false;
  int count = 0;
  // Three or more of one character, with blanks anywhere between: "***", "- - -" and "_ _ _" all
  // count, and any other byte refuses the line.
  for (size_t k = i; k < t.size(); ++k) {
    if (t[k] == ch) ++count;
    else if (!isBlank(t[k])) return false;
  }
  if (count < 3) return false;
  closeUnmatched(cur);
  Node* n = addChild(cur, KindThematicBreak);
  n->open = false;
  cur = n;
  lineConsumed = true;
  return true;
}

bool parser::startFootnoteDef(Node*& cur) {
  if (!opts.Footnotes) return false;
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  // "[^x]:" is five bytes, the shortest possible definition.
  if (i - cur_.pos > 3 || t.size() - i < 5 || t[i] != '[' || t[i + 1] != '^') return false;
  size_t k = i + 2;
  while (k < t.size() && t[k] != ']' && !isBlank(t[k]) && t[k] != '\n' && t[k] != '\r' &&
         t[k] != '\f' && t[k] != '\v')
    ++k;
  // The label must be non-empty and free of blanks, and ']' must be followed directly by ':'.
  if (k == i + 2 || k + 1 >= t.size() || t[k] != ']' || t[k + 1] != ':') return false;
  if (depthOf(cur) >= kMaxBlockDepth) return false;
  std::string_view label = t.substr(i + 2, k - i - 2);
  closeUnmatched(cur);
  Node* n = addChild(cur, KindFootnoteDef);
  n->Label() = label;
  // Continuation lines need four columns of indent.
  n->itemIndent() = 4;
  // Registered as soon as it starts, so a later definition of the same label replaces this one.
  doc.Footnotes[NormalizeLabel(label)] = n;
  // Text after the colon, blanks skipped, is parsed as the definition's first content.
  cur_.pos = skipBlanks(t, k + 2);
  cur = n;
  return true;
}

bool parser::startListItem(Node*& cur) {
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  if (i >= t.size()) return false;
  if (i - cur_.pos > 3) return false;
  bool ordered = false;
  int number = 0;
  char marker = 0, delim = 0;
  size_t k = i;
  if (t[i] == '-' || t[i] == '+' || t[i] == '*') {
    marker = t[i];
    k = i + 1;
  } else if (isDigit(t[i])) {
    while (k < t.size() && isDigit(t[k]) && k - i < 10) ++k;
    // At most nine digits, so the number stays below a billion and fits an int; a tenth digit
    // refuses the line.
    if (k - i > 9 || k >= t.size() || (t[k] != '.' && t[k] != ')')) return false;
    for (size_t d = i; d < k; ++d) number = number * 10 + (t[d] - '0');
    ordered = true;
    delim = t[k];
    ++k;
  } else {
    return false;
  }
  // The marker must be followed by a blank or the end of the line.
  if (k < t.size() && !isBlank(t[k])) return false;
  // Leaves room for both the list and the item.
  if (depthOf(cur) + 2 > kMaxBlockDepth) return false;
  expandTabsAt(cur_, k);
  t = cur_.text;
  bool restBlank = isBlankText(t.substr(k));
  // An item may interrupt a paragraph only if it has content, and an ordered one only as "1." or
  // "1)".
  if (cur->Kind == KindParagraph) {
    if (restBlank) return false;
    if (ordered && !(k - i == 2 && t[i] == '1')) return false;
  }
  int indent = static_cast<int>(i - cur_.pos);
  int width = static_cast<int>(k - i);
  size_t s = k;
  while (s < t.size() && t[s] == ' ') ++s;
  int spaces = static_cast<int>(s - k);
  // One to four spaces after the marker count toward the content column. None, more than four, or
  // a blank rest count as one; in the last two cases content starts one past the marker. So "-
  // x" gets itemIndent 2 and content "    x", indented code, while " 2) x" gets 1 + 2 + 1 = 4.
  size_t pos = s;
  if (spaces == 0) {
    spaces = 1;
  } else if (spaces > 4 || restBlank) {
    spaces = 1;
    pos = k + 1;
  }
  closeUnmatched(cur);
  // A new list starts when the ordering, delimiter or marker differs, so "- a" then "+ b" makes
  // two lists.
  if (cur->Kind != KindList || cur->Ordered != ordered ||
      (ordered ? cur->Delim() != delim : cur->Marker != marker)) {
    Node* list = addChild(cur, KindList);
    list->Ordered = ordered;
    list->Start() = number;
    list->Delim() = delim;
    list->Marker = marker;
    list->Tight = true;
    cur = list;
  }
  Node* item = addChild(cur, KindListItem);
  item->Ordered = ordered;
  item->Start() = number;
  item->Delim() = delim;
  item->Marker = marker;
  item->itemIndent() = clamp16(static_cast<size_t>(indent + width + spaces));
  cur_.pos = pos;
  // "[ ]" marks an open task and any other allowed box a done one; in "[x] buy", buy is left as
  // content.
  if (opts.TaskLists) {
    std::string_view r = t.substr(pos);
    static constexpr std::string_view allowed = " xX~!?/<>-*\"lbikup";
    // The box needs a blank or the end of the line after it, so a link
    // such as "[b](x)" at the start of an item stays a link.
    if (r.size() >= 3 && r[0] == '[' && r[2] == ']' && allowed.find(r[1]) != std::string_view::npos &&
        (r.size() == 3 || isBlank(r[3]))) {
      item->TaskChar() = static_cast<unsigned char>(r[1]);
      item->Task() = r[1] == ' ' ? TaskOpen : TaskDone;
      cur_.pos = skipBlanks(t, pos + 3);
    }
  }
  cur = item;
  return true;
}

// A line starting with ':' and a blank turns the paragraph above, in cur or just before it, into
// terms, one per line, and opens a description. With no such paragraph, it only adds a description
// to a definition list already open.
bool parser::startDefinitionItem(Node*& cur) {
  if (!opts.DefinitionLists) return false;
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  if (i - cur_.pos > 3 || i + 1 >= t.size() || t[i] != ':' || !isBlank(t[i + 1])) return false;
  if (depthOf(cur) + 2 > kMaxBlockDepth) return false;
  Node* para = nullptr;
  Node* container = cur;
  if (cur->Kind == KindParagraph) {
    para = cur;
    container = cur->parent();
  } else if (cur->last() != nullptr && cur->last()->Kind == KindParagraph) {
    para = cur->last();
  }
  if (para != nullptr && para->lineCount() == 0) para = nullptr;
  // A further ": description" under the same terms starts a new description.
  if (para == nullptr && container->Kind != KindDefinitionList) return false;
  closeUnmatched(container);
  Node* list = nullptr;
  if (para != nullptr) {
    int first = para->SourceLine();
    // The tip must not stay on a paragraph taken out of the tree.
    if (tip == para) tip = container;
    para->open = false;
    unlinkNode(para->parent(), para, para->before());
    if (container->Kind == KindDefinitionList) {
      list = container;
    } else if (container->last() != nullptr && container->last()->Kind == KindDefinitionList) {
      Node* dl = container->last();
      // Children follow each other in line order: the last line is on the
      // chain of last children.
      int lastLine = 0;
      for (Node* c = dl; c != nullptr; c = c->last()) lastLine = std::max(lastLine, c->EndLine());
      if (lastLine >= first - 2) {
        list = dl;
        list->open = true;
      }
    }
    if (list == nullptr) list = addChild(container, KindDefinitionList);
    // Every term gets the paragraph's first line as its source line.
    for (int32_t s = para->lines(); s >= 0; s = segs[s].next) {
      Node* term = arena.NewNode(KindDefinitionTerm);
      term->SetSourceLine(term->EndLine() = first);
      appendLine(term, segs[s].text);
      appendChild(list, term);
    }
  } else {
    list = container;
  }
  size_t k = i + 1;
  size_t s = k;
  while (s < t.size() && t[s] == ' ') ++s;
  int spaces = static_cast<int>(s - k);
  cur_.pos = s;
  Node* desc = addChild(list, KindDefinitionDesc);
  // The description's indent is the number of spaces after ':' plus one, or 2 when a tab follows:
  // ":   def" gives 4.
  desc->itemIndent() = clamp16(spaces > 0 ? static_cast<size_t>(spaces) + 1 : 2);
  cur = desc;
  return true;
}

namespace {

// Cells of a table row, handed to cell in order until it returns false:
// outer pipes dropped, split at unescaped pipes outside code spans; "\\|"
// keeps a literal pipe. Cells view the row; a cell with an escaped pipe is
// copied into the arena without the backslash when one is given. No list
// of cells is built: a row may hold millions.
template <class F>
void splitTableRow(std::string_view row, Arena* arena, F&& cell) {
  row = trimBlanks(row);
  if (!row.empty() && row[0] == '|') row.remove_prefix(1);
  // A final pipe escaped as "\|" stays part of the last cell.
  if (!row.empty() && row.back() == '|' && !(row.size() >= 2 && row[row.size() - 2] == '\\'))
    row.remove_suffix(1);
  size_t start = 0;
  bool code = false, escaped = false;
  auto cut = [&](size_t end) {
    std::string_view c = row.substr(start, end - start);
    if (escaped && arena != nullptr) {
      char* out = arena->Bytes(c.size());
      size_t w = 0;
      for (size_t k = 0; k < c.size(); ++k)
        if (!(c[k] == '\\' && k + 1 < c.size() && c[k + 1] == '|')) out[w++] = c[k];
      c = std::string_view(out, w);
    }
    escaped = false;
    return cell(c);
  };
  for (size_t i = 0; i < row.size(); ++i) {
    char c = row[i];
    // The backslash and the pipe are skipped together, and the cell is marked for copying without
    // the backslash.
    if (c == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      escaped = true;
      ++i;
    } else if (c == '`') {
      code = !code;
    } else if (c == '|' && !code) {
      // A false from cell stops the row early.
      if (!cut(i)) return;
      start = i + 1;
    }
  }
  // The last cell is always delivered: "|a|b|" gives a and b, and "a||" gives a and an empty cell.
  cut(row.size());
}

size_t countCells(std::string_view row) {
  size_t n = 0;
  splitTableRow(row, nullptr, [&](std::string_view) {
    ++n;
    return true;
  });
  return n;
}

// Each cell is an optional ':', one or more '-' and an optional ':', with pipes between and blanks
// around. Only an empty piece after a final pipe may lack dashes. "|:--|--:|" and "---" pass, "| a
// |" does not.
bool isDelimiterRow(std::string_view t) {
  t = trimBlanks(t);
  if (t.find('-') == std::string_view::npos) return false;
  size_t i = 0;
  if (i < t.size() && t[i] == '|') ++i;
  bool any = false;
  while (i < t.size()) {
    i = skipBlanks(t, i);
    if (i < t.size() && t[i] == ':') ++i;
    size_t d = i;
    while (i < t.size() && t[i] == '-') ++i;
    if (i == d) return i == t.size() && any;
    if (i < t.size() && t[i] == ':') ++i;
    i = skipBlanks(t, i);
    any = true;
    if (i == t.size()) return true;
    if (t[i] != '|') return false;
    ++i;
  }
  return any;
}

}  // namespace

// Cells past cols are dropped, since add returns false once the count reaches cols. Empty cells
// before a cell with text are stored, so each keeps its column and alignment. With 4 columns,
// "a||b|" stores a, an empty cell and b, and EmptyCells is 1 for the missing fourth.
void parser::addTableRow(Node* table, std::string_view row, bool header, int line, size_t cols,
                         size_t& padBudget) {
  Node* r = arena.NewNode(KindTableRow);
  r->Header = header;
  r->SetSourceLine(line);
  appendChild(table, r);
  std::span<const Align> align = table->Align();
  // A row stores its cells up to the last one with text; the empty ones
  // after it, and the padding up to the table's width, are only counted
  // (EmptyCells), and every reader shows them as empty cells.
  Node* tail = nullptr;
  size_t i = 0, stored = 0;
  auto store = [&](std::string_view text) {
    Node* c = arena.NewNode(KindTableCell);
    c->Header = header;
    c->SetSourceLine(line);
    if (stored < align.size()) c->SetLevel(align[stored]);
    // Rows lie in the source or, with tabs expanded, in the arena: cells
    // view them. The text waits in the Literal for the inline pass.
    c->SetLiteral(text);
    c->SetParent(r);
    if (tail != nullptr) tail->next = c; else r->first() = c;
    tail = c;
    ++stored;
  };
  auto add = [&](std::string_view text) {
    text = trimSpace(text);
    if (!text.empty()) {
      while (stored < i) store({});
      store(text);
    }
    return ++i < cols;
  };
  if (cols > 0) splitTableRow(row, &arena, add);
  // Short rows are padded within the budget, as far as it reaches.
  size_t pad = std::min(cols - std::min(cols, i), padBudget);
  padBudget -= pad;
  r->EmptyCells() = static_cast<int>(i - stored + pad);
}

// A line with a pipe is a header only when the next line, read through the same containers, is a
// delimiter row with as many cells. All body rows are read here at once, up to a line that leaves
// the containers, is empty or has no pipe, and idx jumps past them.
bool parser::startTable(Node*& cur) {
  if (!opts.Tables) return false;
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  if (i - cur_.pos > 3) return false;
  std::string_view text = t.substr(i);
  if (text.find('|') == std::string_view::npos || idx + 1 >= lines.size()) return false;
  // The rows below sit in the same containers: read them without the markers.
  std::vector<Node*> chain;
  Node* container = cur->Kind == KindParagraph ? cur->parent() : cur;
  for (Node* n = container; n != root; n = n->parent()) chain.push_back(n);
  std::reverse(chain.begin(), chain.end());
  auto rowText = [&](size_t li, std::string_view& out) {
    cursor c{expandTabs(lines[li]), 0};
    for (Node* n : chain)
      if (!matchContainer(n, c)) return false;
    out = trimBlanks(c.text.substr(c.pos));
    return true;
  };
  std::string_view delimRow;
  if (!rowText(idx + 1, delimRow) || !isDelimiterRow(delimRow)) return false;
  size_t cols = countCells(text);
  if (cols == 0 || countCells(delimRow) != cols) return false;
  // The paragraph keeps its earlier lines, and the table goes into its parent with only this line
  // as the header.
  if (cur->Kind == KindParagraph) {
    cur->open = false;
    cur = cur->parent();
  }
  closeUnmatched(cur);
  Node* table = addChild(cur, KindTable);
  auto* align = reinterpret_cast<Align*>(arena.Bytes(cols));
  size_t k = 0;
  splitTableRow(delimRow, nullptr, [&](std::string_view d) {
    d = trimBlanks(d);
    bool l = !d.empty() && d.front() == ':', r = !d.empty() && d.back() == ':';
    align[k++] = l && r ? AlignCenter : l ? AlignLeft : r ? AlignRight : AlignNone;
    return true;
  });
  table->Align() = std::span<const Align>(align, cols);
  // Short rows are padded; bound the padding so a wide header over many
  // short rows cannot blow up the tree.
  size_t padBudget = 1 << 16;
  addTableRow(table, text, true, static_cast<int>(idx), cols, padBudget);
  size_t li = idx + 2;
  for (; li < lines.size(); ++li) {
    std::string_view row;
    if (!rowText(li, row) || row.empty() || row.find('|') == std::string_view::npos) break;
    // Each body row adds its length, so the padding allowed grows only with the input: 65536 cells
    // plus one per body-row byte.
    padBudget += row.size();
    addTableRow(table, row, false, static_cast<int>(li), cols, padBudget);
  }
  table->EndLine() = static_cast<int>(li - 1);
  table->open = false;
  // The table is already closed, so the next line starts from its container.
  tip = cur;
  idx = li;
  lineConsumed = true;
  return true;
}

// Needs four blanks or more before text, and never interrupts a paragraph, whether that is cur or
// the open tip a lazy line would join. Four columns go to the marker, and addContent appends the
// rest of the line because lineConsumed stays false.
bool parser::startIndentedCode(Node*& cur) {
  std::string_view t = cur_.text;
  size_t i = skipBlanks(t, cur_.pos);
  if (i - cur_.pos < 4 || i == t.size()) return false;
  if (cur->Kind == KindParagraph || (tip->Kind == KindParagraph && tip->open)) return false;
  closeUnmatched(cur);
  Node* n = addChild(cur, KindCodeBlock);
  n->fenceLen() = 0;
  cur_.pos += 4;
  cur = n;
  return true;
}

Document parseOnOneThread(std::string_view text, const Options& opts, bool borrow, const ParseHooks& hooks) {
  Document doc;
  doc.Options = opts;
  parser p(text, opts, doc, borrow);
  p.hooks = hooks;
  // BlocksOnly sets both modes; headingsOnly makes run skip the metadata.
  p.headingsOnly = p.blocksOnly = hooks.BlocksOnly;
  p.run();
  return doc;
}

namespace {

// Uses two threads only when the hooks allow more than one and the text is at least kSplitMin
// bytes (1 MiB). parseSplit may still fall back to one thread.
Document parse(std::string_view text, const Options& opts, bool borrow, const ParseHooks& hooks = {}) {
  if (hooks.Threads > 1 && text.size() >= kSplitMin) return parseSplit(text, opts, hooks, borrow);
  return parseOnOneThread(text, opts, borrow, hooks);
}

}  // namespace

// Parse passes borrow false, so the text is kept in arena memory the document owns. The
// ParseInPlace forms may leave nodes viewing the caller's text, which must then outlive the
// document.
Document Parse(std::string_view text, const Options& opts) { return parse(text, opts, false); }

Document ParseInPlace(std::string_view text, const Options& opts) { return parse(text, opts, true); }

Document ParseInPlace(std::string_view text, const Options& opts, const ParseHooks& hooks) {
  return parse(text, opts, true, hooks);
}

}  // namespace kiv::markdown
