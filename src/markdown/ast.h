// The document tree shared by the whole Markdown engine: node kinds, nodes,
// the parsed document and the two tree operations everyone uses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "markdown/linkrefs.h"
#include "markdown/options.h"

namespace kiv::markdown {

enum Kind : uint8_t {
  KindDocument = 0,
  KindFrontMatter = 1,
  KindHeading = 2,
  KindParagraph = 3,
  KindBlockQuote = 4,
  KindCallout = 5,
  KindList = 6,
  KindListItem = 7,
  KindCodeBlock = 8,
  KindHTMLBlock = 9,
  KindThematicBreak = 10,
  KindTable = 11,
  KindTableRow = 12,
  KindTableCell = 13,
  KindMathBlock = 14,
  KindFootnoteDef = 15,
  KindDefinitionList = 16,
  KindDefinitionTerm = 17,
  KindDefinitionDesc = 18,
  KindText = 19,
  KindEmphasis = 20,
  KindStrong = 21,
  KindStrikethrough = 22,
  KindHighlight = 23,
  KindCodeSpan = 24,
  KindLink = 25,
  KindImage = 26,
  KindWikiLink = 27,
  KindAutolink = 28,
  KindTag = 29,
  KindFootnoteRef = 30,
  KindInlineMath = 31,
  KindSoftBreak = 32,
  KindHardBreak = 33,
  KindRawHTML = 34,
  KindComment = 35,
  // 36 is not used.
  KindEmoji = 37,
};

enum TaskState : uint8_t { TaskNone = 0, TaskOpen = 1, TaskDone = 2 };

enum Align : uint8_t { AlignNone = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };

// Holds block children and may stay open across lines.
bool IsContainer(Kind k);
// The block parser appends raw line text to it.
bool AcceptsLines(Kind k);
// Human-readable kind name ("Heading"), for tests and debugging output.
std::string_view KindName(Kind k);

struct Node;

// A node's children, linked through their next-sibling links: iterate them
// in order. Indexing walks from the first child, so it suits the first few
// children; visit long lists with the iterator.
class NodeList {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node*;
    using difference_type = std::ptrdiff_t;
    using pointer = Node* const*;
    using reference = Node* const&;
    iterator() = default;
    explicit iterator(Node* n) : n_(n) {}
    Node* const& operator*() const { return n_; }
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator&) const = default;

   private:
    Node* n_ = nullptr;
  };

  NodeList() = default;
  NodeList(Node* first, size_t count) : first(first), count(static_cast<uint32_t>(count)) {}
  iterator begin() const { return iterator(first); }
  iterator end() const { return iterator(); }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  Node* operator[](size_t i) const;
  Node* front() const { return first; }
  Node* back() const;

  // The first child, linked while the tree is built; count is set once it
  // is complete.
  Node* first = nullptr;
  uint32_t count = 0;
};

// One tree node. String fields view text owned by the document, so they stay
// valid exactly as long as the document does. Which fields a kind uses:
//   Literal   text (a "\n" in it is a soft line break, kept there where
//             the lines lie back to back in the source), code span, inline
//             math, raw HTML, comment; code block
//             (ends with "\n" unless empty); HTML/math block and front matter
//             raw text; autolink shown text; tag name without '#'; emoji;
//             paragraph's first line in a blocks-only parse; a table
//             cell's or an emphasis's (strong, strikethrough, highlight)
//             text when it is all plain text (it then has no children)
//   Level     heading 1-6; inline math 1 ($) or 2 ($$); HTML block type;
//             table cell Align value; paragraph -1 = callout title; table
//             row: empty cells after its children (EmptyCells); emphasis
//             and the like: the markers used
//   SourceLine blocks, rows, cells, links, images, wiki links, autolinks,
//             footnote references, emoji
//   ID        heading id ({#id} or slug); paragraph block id (^id)
//   Label     footnote def/ref label as written; emoji shortcode
//
// Nodes are the bulk of a parse's memory, and most are small inline ones
// (text, breaks, emphasis, cells), so a node is a 24-byte part every kind
// has and, right behind it in the arena, an extension holding only what its
// kind group uses. A text-like leaf keeps its literal where the children
// would be and has no extension; so may a cell or emphasis of plain text.
// Lines and levels are kept by the kinds that use them; the parent by blocks
// only (rows and cells are read with the table they are in). The accessors
// below reach the extension; on a kind without the field they read its
// default, and a write goes nowhere.
struct Node {
  Node() {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // The next sibling: the parser's working link (with first()); readers use
  // Children().
  Node* next = nullptr;

 private:
  // The children (first and count) or, on a node that holds text, the
  // literal (start and length: a document is below 4 GiB).
  union {
    Node* first_ = nullptr;
    const char* text_;
  };
  uint32_t count_ = 0;

 public:
  markdown::Kind Kind = KindDocument;
  char Marker = 0;
  bool Ordered : 1 = false;
  bool Tight : 1 = false;
  bool Embed : 1 = false;
  bool Header : 1 = false;
  bool open : 1 = false;

 private:
  bool holdsText_ : 1 = false;  // a kind that may have children holds text
  uint8_t levelBits_ : 2 = 0;   // emphasis, strong and inline math

 public:
  // Emphasis and the like: how deeply emphasis nests in it, while its
  // block's inline content is parsed.
  uint8_t nest = 0;

  NodeList Children() const { return HoldsText() ? NodeList() : NodeList(first_, count_); }
  // The first child, also while the tree is built; null on a node holding
  // text.
  Node* firstChild() const { return HoldsText() ? nullptr : first_; }
  // The parser's raw hold on the child list while it builds it (never on a
  // node holding text).
  Node*& first() { return first_; }
  uint32_t& count() { return count_; }
  // Whether the literal sits where the children would: text-like leaves,
  // and a cell or emphasis whose content is one plain text.
  bool HoldsText() const { return holdsText_ || slotKind(Kind); }

  std::string_view Literal() const {
    if (HoldsText()) return {text_, count_};
    return read(&blockExt::literal);
  }
  void SetLiteral(std::string_view s) {
    if (slotKind(Kind)) {
      // Where an empty literal points still tells whether text may join it.
      text_ = s.data(), count_ = static_cast<uint32_t>(s.size());
      return;
    }
    if (mayHoldText(Kind)) {
      holdsText_ = !s.empty();
      if (s.empty()) first_ = nullptr, count_ = 0;
      else text_ = s.data(), count_ = static_cast<uint32_t>(s.size());
      return;
    }
    field(&blockExt::literal) = s;
  }

  // Blocks only: readers that need a cell's row or an inline node's block
  // know it from their walk.
  const Node* Parent() const { return read(&blockExt::parent); }
  Node* parent() const { return read(&blockExt::parent); }
  void SetParent(Node* p) { field(&blockExt::parent) = p; }

  // Blocks, rows and cells, links, images and the other inline nodes that
  // point somewhere (a vault reads their lines).
  int SourceLine() const {
    switch (extOf(Kind)) {
      case extLink: return read(&linkExt::line);
      case extInline: return read(&inlineExt::line);
      case extLine: return read(&lineExt::line);
      case extBlock: return read(&blockExt::line);
      default: return 0;
    }
  }
  void SetSourceLine(int line) {
    switch (extOf(Kind)) {
      case extLink: field(&linkExt::line) = line; break;
      case extInline: field(&inlineExt::line) = line; break;
      case extLine: field(&lineExt::line) = line; break;
      case extBlock: field(&blockExt::line) = line; break;
      default: break;
    }
  }
  int Level() const {
    if (smallLevel(Kind)) return levelBits_;
    switch (extOf(Kind)) {
      case extMarks: return read(&marksExt::level);
      case extLine: return read(&lineExt::level);
      case extBlock: return read(&blockExt::level);
      default: return 0;
    }
  }
  void SetLevel(int level) {
    if (smallLevel(Kind)) {
      levelBits_ = static_cast<uint8_t>(level & 3);
      return;
    }
    switch (extOf(Kind)) {
      case extMarks: field(&marksExt::level) = level; break;
      case extLine: field(&lineExt::level) = level; break;
      case extBlock: field(&blockExt::level) = level; break;
      default: break;
    }
  }

  // Blocks with children: the last child while the tree is built.
  Node*& last() { return field(&tailExt::last); }
  Node* last() const { return read(&tailExt::last); }
  // List start number.
  int& Start() { return field(&containerExt::start); }
  int Start() const { return read(&containerExt::start); }
  // Last source line of a block (a row or cell: its own line, which it
  // does not store).
  int& EndLine() { return field(&containerExt::endLine, SourceLine()); }
  int EndLine() const { return read(&containerExt::endLine, SourceLine()); }

  // Links and images, autolinks.
  std::string_view& Dest() { return extOf(Kind) == extLink ? field(&linkExt::dest) : field(&inlineExt::a); }
  std::string_view Dest() const { return extOf(Kind) == extLink ? read(&linkExt::dest) : read(&inlineExt::a); }
  std::string_view& Title() { return field(&linkExt::title); }
  std::string_view Title() const { return read(&linkExt::title); }
  // Wiki links.
  std::string_view& Target() { return field(&inlineExt::a); }
  std::string_view Target() const { return read(&inlineExt::a); }
  std::string_view& Alias() { return field(&inlineExt::b); }
  std::string_view Alias() const { return read(&inlineExt::b); }
  // A wiki link's section is its literal.
  std::string_view Section() const { return Kind == KindWikiLink ? Literal() : std::string_view(); }
  void SetSection(std::string_view s) {
    if (Kind == KindWikiLink) SetLiteral(s);
  }
  // Footnote definitions and references, emoji.
  std::string_view& Label() {
    return extOf(Kind) == extBlock ? field(&blockExt::id) : field(&inlineExt::a);
  }
  std::string_view Label() const {
    return extOf(Kind) == extBlock ? read(&blockExt::id) : read(&inlineExt::a);
  }

  // Headings and paragraphs.
  std::string_view& ID() { return field(&blockExt::id); }
  std::string_view ID() const { return read(&blockExt::id); }
  // Code blocks.
  std::string_view& Info() { return field(&blockExt::id); }
  std::string_view Info() const { return read(&blockExt::id); }
  std::string_view& Lang() { return field(&blockExt::lang); }
  std::string_view Lang() const { return read(&blockExt::lang); }
  // Callouts.
  std::string_view& CalloutType() { return field(&blockExt::id); }
  std::string_view CalloutType() const { return read(&blockExt::id); }
  std::string_view& CalloutTitle() { return field(&blockExt::lang); }
  std::string_view CalloutTitle() const { return read(&blockExt::lang); }
  int& CalloutFold() { return field(&blockExt::calloutFold); }
  int CalloutFold() const { return read(&blockExt::calloutFold); }
  // Tables.
  std::span<const markdown::Align>& Align() { return field(&blockExt::align); }
  std::span<const markdown::Align> Align() const { return read(&blockExt::align); }
  // Table rows: the empty cells that follow the row's children up to the
  // table's width. They are counted, not stored: a wide header over many
  // short rows would otherwise fill the tree with millions of empty cells.
  int& EmptyCells() {
    if (Kind == KindTableRow) return field(&lineExt::level);
    thread_local int scratch;
    scratch = 0;
    return scratch;
  }
  int EmptyCells() const { return Kind == KindTableRow ? read(&lineExt::level) : 0; }
  // Lists and list items.
  char32_t& TaskChar() { return field(&blockExt::taskChar); }
  char32_t TaskChar() const { return read(&blockExt::taskChar); }
  TaskState& Task() { return field(&blockExt::task); }
  TaskState Task() const { return read(&blockExt::task); }
  char& Delim() { return field(&blockExt::delim); }
  char Delim() const { return read(&blockExt::delim); }

  // Block parser state.
  int32_t& lines() { return field(&linesExt::lines); }  // first raw line segment, -1 when none
  int32_t lines() const { return read(&linesExt::lines, -1); }
  int32_t& linesTail() { return field(&linesExt::linesTail, -1); }
  int32_t& lineCount() { return field(&linesExt::lineCount); }
  int32_t lineCount() const { return read(&linesExt::lineCount); }
  // A paragraph's sibling before it, while the block parser runs.
  Node*& before() { return field(&blockExt::before); }
  int16_t& fenceLen() { return field(&blockExt::fenceLen); }
  int16_t fenceLen() const { return read(&blockExt::fenceLen); }
  int16_t& fenceIndent() { return field(&blockExt::fenceIndent); }
  int16_t& itemIndent() { return field(&blockExt::itemIndent); }
  char& fenceChar() { return field(&blockExt::fenceChar); }
  char fenceChar() const { return read(&blockExt::fenceChar); }

  // Bytes a node of kind k takes in the arena, with its extension.
  static size_t SizeFor(markdown::Kind k);
  // Builds a node of kind k and its extension in storage of SizeFor(k) bytes.
  static Node* Make(void* storage, markdown::Kind k);
  // Whether every kind has its extension group (checked when compiling).
  static constexpr bool ExtensionsRight();

 private:
  // Kinds that never have children and keep their literal in the children's
  // place: text-like leaves; autolinks and emoji (shown text); a wiki
  // link's section.
  static constexpr bool slotKind(markdown::Kind k) {
    switch (k) {
      case KindText: case KindCodeSpan: case KindInlineMath: case KindRawHTML: case KindComment:
      case KindTag: case KindAutolink: case KindEmoji: case KindWikiLink:
        return true;
      default:
        return false;
    }
  }
  // Kinds that hold either children or, when plain, their text.
  static constexpr bool mayHoldText(markdown::Kind k) {
    return k == KindTableCell || k == KindEmphasis || k == KindStrong || k == KindStrikethrough ||
           k == KindHighlight;
  }
  // Kinds whose level (marker count, or 1 or 2 dollars) fits the flag bits.
  static constexpr bool smallLevel(markdown::Kind k) {
    return k == KindEmphasis || k == KindStrong || k == KindInlineMath;
  }

  // Strikethrough and highlight: their run of markers may be any length.
  struct marksExt {
    int level = 0;
    int unused = 0;
  };
  struct linkExt {
    std::string_view dest{}, title{};
    int line = 0;
    int unused = 0;
  };
  struct inlineExt {
    std::string_view a{}, b{};
    int line = 0;
    int unused = 0;
  };
  // Rows and cells, the bulk of a wide table: a line and a level (a cell's
  // alignment, a row's empty cells).
  struct lineExt {
    int line = 0;
    int level = 0;
  };
  struct tailExt {
    Node* last = nullptr;
  };
  struct containerExt : tailExt {
    Node* parent = nullptr;
    int line = 0;
    int level = 0;
    int start = 0;
    int endLine = 0;
  };
  // Leaf blocks, which collect raw lines.
  struct linesExt : containerExt {
    int32_t lines = -1;
    int32_t linesTail = -1;
    int32_t lineCount = 0;
  };
  struct blockExt : linesExt {
    blockExt() {}  // the unions need a constructor of their own
    std::string_view literal{};
    // Fields no block kind uses together share storage.
    union {
      std::string_view id{};  // also code info, callout type, footnote label
    };
    union {
      std::string_view lang{};  // also callout title
      std::span<const markdown::Align> align;
      Node* before;  // a paragraph's
    };
    union {
      char32_t taskChar = 0;
      int calloutFold;
    };
    int16_t fenceLen = 0;
    int16_t fenceIndent = 0;
    int16_t itemIndent = 0;
    char delim = 0;
    TaskState task = TaskNone;
    char fenceChar = 0;
  };
  enum extKind : uint8_t { extNone, extMarks, extLink, extInline, extLine, extBlock };
  static constexpr extKind kExtOf[] = {
      extBlock, extBlock, extBlock, extBlock, extBlock,  extBlock,  extBlock,  extBlock,
      extBlock, extBlock, extBlock, extBlock, extLine,   extLine,   extBlock,  extBlock,
      extBlock, extBlock, extBlock, extNone,  extNone,   extNone,   extMarks,  extMarks,
      extNone,  extLink,  extLink,  extInline, extInline, extNone,  extInline, extNone,
      extNone,  extNone,  extNone,  extNone,  extBlock,  extInline};
  static extKind extOf(markdown::Kind k) { return k < std::size(kExtOf) ? kExtOf[k] : extBlock; }
  // The extension at `at` seen as E when Have holds E's fields.
  template <class E, class Have>
  static E* as(std::byte* at) {
    if constexpr (std::is_base_of_v<E, Have> || std::is_same_v<E, Have>)
      return static_cast<E*>(std::launder(reinterpret_cast<Have*>(at)));
    else return nullptr;
  }
  template <class E>
  E* ext() const {
    std::byte* at = reinterpret_cast<std::byte*>(const_cast<Node*>(this)) + sizeof(Node);
    switch (extOf(Kind)) {
      case extMarks: return as<E, marksExt>(at);
      case extLink: return as<E, linkExt>(at);
      case extInline: return as<E, inlineExt>(at);
      case extLine: return as<E, lineExt>(at);
      case extBlock: return as<E, blockExt>(at);
      default: return nullptr;
    }
  }
  // Where a kind lacks the field, writes land in a scratch value that
  // holds the default again at every call.
  template <class E, class T>
  T& field(T E::*m, T dflt = T{}) {
    if (E* e = ext<E>()) return e->*m;
    thread_local T scratch;
    scratch = dflt;
    return scratch;
  }
  template <class E, class T>
  T read(T E::*m, T dflt = T{}) const {
    if (const E* e = ext<E>()) return e->*m;
    return dflt;
  }
};
static_assert(sizeof(Node) == 24, "nodes are the bulk of a parse: keep them small");

constexpr bool Node::ExtensionsRight() {
  for (markdown::Kind k : {KindText, KindCodeSpan, KindInlineMath, KindRawHTML, KindComment, KindTag})
    if (kExtOf[k] != extNone || !slotKind(k)) return false;
  for (markdown::Kind k : {KindEmphasis, KindStrong, KindStrikethrough, KindHighlight})
    if ((kExtOf[k] != extNone && kExtOf[k] != extMarks) || !mayHoldText(k)) return false;
  for (markdown::Kind k : {KindWikiLink, KindAutolink, KindFootnoteRef, KindEmoji})
    if (kExtOf[k] != extInline) return false;
  return std::size(kExtOf) == KindEmoji + 1 && kExtOf[KindTableCell] == extLine && mayHoldText(KindTableCell) &&
         kExtOf[KindTableRow] == extLine && kExtOf[KindLink] == extLink && kExtOf[KindImage] == extLink &&
         kExtOf[KindSoftBreak] == extNone && kExtOf[KindHardBreak] == extNone &&
         kExtOf[KindDefinitionDesc] == extBlock && kExtOf[KindMathBlock] == extBlock;
}
static_assert(Node::ExtensionsRight(), "every kind has its extension");

inline NodeList::iterator& NodeList::iterator::operator++() {
  n_ = n_->next;
  return *this;
}

inline Node* NodeList::operator[](size_t i) const {
  Node* n = first;
  while (i-- > 0) n = n->next;
  return n;
}

// Walks the list: children are linked one way.
inline Node* NodeList::back() const {
  Node* n = first;
  for (size_t i = 1; i < count; ++i) n = n->next;
  return n;
}

// Storage for nodes and strings of one document; addresses never move.
// Blocks go back to a small process-wide pool when the arena dies, so
// parsing the same document again (the preview does on every change) does
// not fault fresh pages in.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  Node* NewNode(Kind k);
  // Takes back a node that is in no tree, for the next NewNode.
  void Recycle(Node* n);
  // Copies s into the arena.
  std::string_view Save(std::string_view s);
  // Uninitialised bytes that stay valid with the arena.
  char* Bytes(size_t n);

 private:
  // Frees a block by how it was taken (the size tells).
  struct freeBlock {
    size_t size = 0;
    void operator()(std::byte* p) const;
  };
  using blockMem = std::unique_ptr<std::byte[], freeBlock>;
  struct block {
    blockMem mem;
    size_t size;
  };
  static blockMem takeBlock(size_t size);
  std::vector<block> nodeBlocks_;
  Node* free_ = nullptr;
  std::byte* nodePtr_ = nullptr;
  size_t nodeLeft_ = 0;
  std::vector<block> byteBlocks_;
  char* bytePtr_ = nullptr;
  size_t byteLeft_ = 0;
};

// The result of a parse. Move-only: nodes point into its arena.
struct Document {
  Node* Root = nullptr;
  std::string FrontMatter;
  // Front matter read as simple key/value pairs; empty optional without one.
  std::optional<std::unordered_map<std::string, std::string>> Meta;
  LinkRefs Refs;
  std::unordered_map<std::string, Node*> Footnotes;
  std::vector<std::string> FootnoteOrder;
  std::vector<std::string> Tags;
  std::vector<std::string> WikiLinks;
  markdown::Options Options;

  std::unique_ptr<Arena> arena = std::make_unique<Arena>();
  // The arenas of the other parts of a parse split over threads.
  std::vector<std::unique_ptr<Arena>> moreArenas;
};

// Markdown text to a document. Never fails: anything malformed is text.
Document Parse(std::string_view text, const Options& opts = Options{});
// Parse without copying text, which must then outlive the document: for
// one-shot renders of big files, where the copy would be the largest
// allocation after the tree.
Document ParseInPlace(std::string_view text, const Options& opts = Options{});

// For a reader that parses a document a part at a time (a top-level block
// and what follows it up to the next), and for parses that may be given up.
struct ParseHooks {
  // The whole document's link reference definitions, looked up before the
  // part's own: a part links as it does in its document.
  const LinkRefs* Refs = nullptr;
  // Looked at between lines and between top-level blocks; once set, the
  // parse stops early and its tree is partial.
  const std::atomic<bool>* Cancel = nullptr;
  // The blocks and link reference definitions alone, for a reader that only
  // needs where blocks start: no inline content, ids or metadata, and a
  // quote stays a quote (callouts are told from their inline content).
  bool BlocksOnly = false;
  // Up to this many threads for a long text (two are used at most), split
  // where a top-level block begins; the tree is the one a single thread
  // builds.
  int Threads = 1;
};
Document ParseInPlace(std::string_view text, const Options& opts, const ParseHooks& hooks);

// Depth-first, parent before children; children are visited only when fn
// returns true for their parent.
template <class F>
void Walk(const Node* n, F&& fn) {
  if (n == nullptr || !fn(n)) return;
  for (const Node* c : n->Children()) Walk(c, fn);
}

// Plain text of inline content (headings, link text, cells, titles).
std::string Text(const Node* n);

// A label's words joined by single spaces, case-folded (refs, footnotes).
std::string NormalizeLabel(std::string_view label);

// Heading anchor: lower case, separators to '-', other ASCII dropped.
std::string Slug(std::string_view text);

// One level of "key: value" lines of front matter.
std::unordered_map<std::string, std::string> ParseSimpleYAML(std::string_view text);
// "[a, 'b']" -> {"a", "b"}.
std::vector<std::string> SplitMetaList(std::string_view value);

// The emoji for a shortcode ("smile"), or empty when unknown.
std::string_view LookupEmoji(std::string_view name);
// Number of shortcodes in the table.
size_t EmojiCount();

}  // namespace kiv::markdown
