// Internal to the Markdown engine: the working record shared by the block
// parser, finalisation, the inline parser and metadata collection.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "markdown/ast.h"

namespace kiv::markdown {

// Deepest block nesting (node levels) and inline nesting; deeper input
// degrades to plain text so nothing recurses without bound.
inline constexpr int kMaxBlockDepth = 48;
inline constexpr int kMaxInlineDepth = 48;

// A raw line's bytes: a view with a 32-bit length (a document is far
// smaller than 4 GiB), so that a segment takes 16 bytes, not 24.
class segText {
 public:
  segText() = default;
  segText(std::string_view s) : p_(s.data()), n_(static_cast<uint32_t>(s.size())) {}
  operator std::string_view() const { return {p_, n_}; }
  const char* data() const { return p_; }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  char operator[](size_t i) const { return p_[i]; }

 private:
  const char* p_ = nullptr;
  uint32_t n_ = 0;
};

// One raw line collected by a leaf block.
struct lineSeg {
  [[no_unique_address]] segText text;
  int32_t next;
};
static_assert(sizeof(lineSeg) == 16, "one per source line: keep it small");

// The metadata of a part of a tree, in document order, before heading ids
// are numbered; parts are gathered on any task, and joined in order.
struct metadataPart {
  std::vector<std::pair<Node*, std::string>> headings;  // each heading and its id
  std::vector<std::string_view> tags, links;           // the first of each
  std::vector<std::string> notes;                       // footnote labels, the first of each
};
// Gathers a part's metadata from its nodes, given in document order.
class metadataGatherer {
 public:
  void visit(const Node* n);
  // The part; heading ids are made here, once the headings' inline content
  // is final.
  metadataPart take();

 private:
  metadataPart part_;
  std::unordered_set<std::string_view> seenTags_, seenLinks_;
  std::unordered_set<std::string> seenNotes_;
};

// A link the inline parser made and the source bytes it took, for a reader
// that asks what lies at a position.
struct linkSpan {
  const char* from;
  const char* to;
  Kind kind;
  std::string_view dest, target, section;
};

class parser {
 public:
  parser(std::string_view text, const Options& opts, Document& doc, bool borrow);
  void run();
  // The phases of run, for a parse split over threads: the block loop; then
  // closing what is open and reading the link reference definitions; then
  // the inline content, the child counts and the metadata (in meta).
  void parseBlocks();
  void endBlocks();
  void finishBlocks();
  bool cancelled() const { return hooks.Cancel != nullptr && hooks.Cancel->load(std::memory_order_relaxed); }

  // Shared with finalisation and the inline parser.
  Options opts;
  // The bytes that may start inline syntax under opts.
  std::array<bool, 256> inlineStarts{};
  // Inline content of headings only (an outline): the blocks are the same.
  bool headingsOnly = false;
  // Not even of headings; a paragraph keeps its first line as its Literal.
  bool blocksOnly = false;
  ParseHooks hooks;
  // When set, every link made is noted here.
  std::vector<linkSpan>* spans = nullptr;
  Document& doc;
  Arena& arena;
  std::string_view src;                 // the normalised source
  std::vector<std::string_view> lines;  // its lines, until finalisation
  std::vector<lineSeg> segs;
  // Prefix count of blank source lines, for the looseness test.
  std::vector<int> blankPrefix;
  std::vector<char> blankLine;  // blank once container markers are removed
  // Filled by finalisation's last walk over the tree, unless headingsOnly.
  metadataGatherer meta;

  void appendLine(Node* n, std::string_view text);
  void clearLines(Node* n) { n->lines() = n->linesTail() = -1; n->lineCount() = 0; }
  // The node's lines joined with sep.
  std::string_view joinLines(const Node* n, char sep);
  // The first count lines from segment first, each followed by "\n" when
  // newlineAfterLast (else all but the last), as they stand in the source;
  // empty when they are not one unbroken run of it.
  std::string_view sourceRun(int32_t first, int count, bool newlineAfterLast) const;

 private:
  struct cursor {
    std::string_view text;
    size_t pos = 0;
  };

  void processLine();
  bool continues(Node* n, cursor& c);
  bool matchContainer(Node* n, cursor& c);
  void expandTabsAt(cursor& c, size_t pos);
  void closeUnmatched(Node* cur);
  Node* addChild(Node* from, Kind k);
  void addContent(Node* cur);
  bool tryStarts(Node*& cur);
  int depthOf(const Node* n) const;

  bool startBlockquote(Node*& cur);
  bool startATXHeading(Node*& cur);
  bool startFencedCode(Node*& cur);
  bool startMathBlock(Node*& cur);
  bool startHTMLBlock(Node*& cur);
  bool startSetextHeading(Node*& cur);
  bool startThematicBreak(Node*& cur);
  bool startFootnoteDef(Node*& cur);
  bool startListItem(Node*& cur);
  bool startDefinitionItem(Node*& cur);
  bool startTable(Node*& cur);
  bool startIndentedCode(Node*& cur);
  void addTableRow(Node* table, std::string_view row, bool header, int line, size_t cols,
                   size_t& padBudget);

  bool parseFrontMatter();
  std::string_view expandTabs(std::string_view line);

  size_t idx = 0;
  Node* root = nullptr;
  Node* tip = nullptr;
  Node* oldTip = nullptr;
  bool allClosed = true;
  bool lineConsumed = false;
  cursor cur_;
  std::string expandBuf_;
};

// Blank: space or tab.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBlankText(std::string_view s);
std::string_view trimBlanks(std::string_view s);
std::string_view trimSpace(std::string_view s);  // also line feeds

// Node list helpers. Children are linked one way, so a caller that takes a
// node out names the sibling before it (null for the first).
inline void appendChild(Node* parent, Node* child) {
  child->SetParent(parent);
  child->next = nullptr;
  Node*& last = parent->last();
  if (last != nullptr) last->next = child; else parent->first() = child;
  last = child;
}
void unlinkNode(Node* parent, Node* n, Node* before);
// Puts n among parent's children after `at` (first when at is null).
void insertAfter(Node* parent, Node* at, Node* n);

// The next ch ('"', '\'', '(' or ')') at or after p that no backslash
// escapes, in s; npos when none. Titles may run far ahead, so each
// character's search is memoised: searches that move forward scan each byte
// about once.
class unescapedFinder {
 public:
  explicit unescapedFinder(std::string_view s) : s_(s) {}
  size_t next(char ch, size_t p);

 private:
  static constexpr size_t npos = std::string_view::npos;
  struct memo {
    size_t from = npos, at = npos;
  };
  std::string_view s_;
  memo dq_, sq_, close_, open_;
  size_t escapedAt_ = npos;
  bool escaped_ = false;
};

// Reads the link reference definitions that open text and adds them to refs
// when given (the first of a label wins); returns the length they cover, a
// whole number of lines.
size_t readRefDefs(std::string_view text, LinkRefs* refs);

// The text with line endings made "\n" and NUL bytes U+FFFD: text itself
// when it needs neither and borrow is set, else a copy in the arena.
std::string_view normalizeSource(std::string_view text, Arena& arena, bool borrow);

// The link reference definitions that open paragraphs, taken out of them.
void collectDocumentRefs(parser& p);
// Block finalisation: literals, inline content, callouts, list tightness;
// then the child counts readers use.
void finalizeDocument(parser& p);
// Inline content of a block from text starting at source line `line`.
void parseInlines(parser& p, Node* block, std::string_view text, int line);
// Whether byte c may start inline syntax under o; text with no such byte
// parses to itself as one plain text.
bool startsInline(const Options& o, unsigned char c);
bool plainInline(const parser& p, std::string_view text);
// Emphasis, strong, strikethrough and highlight: the kinds made from
// delimiter runs.
inline bool isEmphasisKind(Kind k) {
  return k == KindEmphasis || k == KindStrong || k == KindStrikethrough || k == KindHighlight;
}
// An emphasis (strong, strikethrough, highlight) whose content is one plain
// text takes the text as its literal and gives the node back to the arena.
bool holdPlainText(Arena& arena, Node* e);
// Heading ids, tag, wiki-link and footnote lists, front matter tags, from
// the parts of a document in order.
void collectMetadata(parser& p, std::span<metadataPart> parts);

}  // namespace kiv::markdown
