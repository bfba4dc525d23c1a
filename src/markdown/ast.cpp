/*
 * Implements the node arena, node construction, plain-text extraction and label normalisation for
 * the Markdown tree. NewNode sizes each node with Node::SizeFor and builds it and its extension
 * back to back with Node::Make, taking space from bump-allocated blocks. Recycle puts text-sized
 * nodes on a free list that NewNode reuses first. Blocks of exactly kPoolBlock bytes go to a
 * process-wide mutex-guarded pool when an arena is destroyed, and takeBlock hands them out again.
 * Text walks a subtree iteratively through next links, and NormalizeLabel collapses whitespace and
 * case-folds labels so they compare equal.
 */
#include "markdown/ast.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include <utf8proc.h>

#include "sys/block.h"

namespace kiv::markdown {

bool IsContainer(Kind k) {
  switch (k) {
    case KindDocument: case KindBlockQuote: case KindCallout: case KindList:
    case KindListItem: case KindTable: case KindTableRow: case KindFootnoteDef:
    case KindDefinitionList: case KindDefinitionDesc:
      return true;
    default:
      return false;
  }
}

bool AcceptsLines(Kind k) {
  switch (k) {
    case KindFrontMatter: case KindHeading: case KindParagraph: case KindCodeBlock:
    case KindHTMLBlock: case KindMathBlock: case KindDefinitionTerm:
      return true;
    default:
      return false;
  }
}

std::string_view KindName(Kind k) {
  static constexpr std::string_view names[] = {
      "Document", "FrontMatter", "Heading", "Paragraph", "BlockQuote", "Callout",
      "List", "ListItem", "CodeBlock", "HTMLBlock", "ThematicBreak", "Table",
      "TableRow", "TableCell", "MathBlock", "FootnoteDef", "DefinitionList",
      "DefinitionTerm", "DefinitionDesc", "Text", "Emphasis", "Strong",
      "Strikethrough", "Highlight", "CodeSpan", "Link", "Image", "WikiLink",
      "Autolink", "Tag", "FootnoteRef", "InlineMath", "SoftBreak", "HardBreak",
      "RawHTML", "Comment", "?", "Emoji"};
  // Kinds past the table's end map to "?", as does the unused slot between Comment and Emoji.
  return k < std::size(names) ? names[k] : "?";
}

static_assert(std::is_trivially_destructible_v<Node>, "nodes are never destroyed one by one");

namespace {

constexpr size_t kPoolBlock = 1 << 20;      // pooled block size in bytes
constexpr size_t kPoolMaxBlocks = 256;      // at most this many kept for reuse
// Past this many pooled node blocks a document is big: its further blocks
// are larger and sit on huge pages where the system offers them, which
// saves most of the page faults of building millions of nodes.
constexpr size_t kPooledNodeBlocks = 8;
constexpr size_t kLargeBlock = 4 << 20;

struct blockPool {
  std::mutex mu;
  std::vector<std::byte*> free;  // blocks of kPoolBlock bytes from new[]
};

blockPool& pool() {
  static blockPool* p = new blockPool;  // never destroyed: arenas may outlive statics
  return *p;
}

}  // namespace

void Arena::freeBlock::operator()(std::byte* p) const {
  // This test must match takeBlock: sizes below kLargeBlock came from new[], and larger ones from
  // sys::AllocLarge.
  if (size >= kLargeBlock) sys::FreeLarge(p, size); else delete[] p;
}

Arena::blockMem Arena::takeBlock(size_t size) {
  // Only blocks of exactly kPoolBlock bytes are ever pooled, so a pooled block always fits this
  // request.
  if (size == kPoolBlock) {
    blockPool& p = pool();
    std::lock_guard<std::mutex> lock(p.mu);
    if (!p.free.empty()) {
      std::byte* b = p.free.back();
      p.free.pop_back();
      return blockMem(b, freeBlock{size});
    }
  }
  if (size < kLargeBlock) return blockMem(new std::byte[size], freeBlock{size});
  void* mem = sys::AllocLarge(size);
  // AllocLarge reports failure with null, which is turned into the same exception new[] would
  // throw.
  if (mem == nullptr) throw std::bad_alloc();
  return blockMem(static_cast<std::byte*>(mem), freeBlock{size});
}

Arena::~Arena() {
  blockPool& p = pool();
  std::lock_guard<std::mutex> lock(p.mu);
  // Released blocks leave their unique_ptr, so the vectors' destructors do not free them. All
  // other blocks, including those past kPoolMaxBlocks, are freed by freeBlock.
  for (auto* list : {&nodeBlocks_, &byteBlocks_})
    for (block& b : *list)
      if (b.size == kPoolBlock && p.free.size() < kPoolMaxBlocks) p.free.push_back(b.mem.release());
}

size_t Node::SizeFor(markdown::Kind k) {
  switch (extOf(k)) {
    case extNone: return sizeof(Node);
    case extMarks: return sizeof(Node) + sizeof(marksExt);
    case extLink: return sizeof(Node) + sizeof(linkExt);
    case extInline: return sizeof(Node) + sizeof(inlineExt);
    case extLine: return sizeof(Node) + sizeof(lineExt);
    // extBlock, and any kind beyond the table, which extOf also maps to extBlock.
    default: return sizeof(Node) + sizeof(blockExt);
  }
}

Node* Node::Make(void* storage, markdown::Kind k) {
  Node* n = new (storage) Node;
  n->Kind = k;
  std::byte* at = static_cast<std::byte*>(storage) + sizeof(Node);
  switch (extOf(k)) {
    case extNone: break;
    case extMarks: new (at) marksExt; break;
    case extLink: new (at) linkExt; break;
    case extInline: new (at) inlineExt; break;
    case extLine: new (at) lineExt; break;
    default: new (at) blockExt; break;
  }
  return n;
}

static_assert(alignof(Node) == 8 && sizeof(Node) % 8 == 0, "extensions follow nodes unpadded");

Node* Arena::NewNode(Kind k) {
  size_t need = Node::SizeFor(k);
  // Free-list entries are text-sized, so they are reused only for kinds that need no more, such as
  // other extNone kinds.
  if (free_ != nullptr && need <= Node::SizeFor(KindText)) {
    Node* n = free_;
    free_ = n->next;
    return Node::Make(n, k);
  }
  // Whatever is left in the previous block is abandoned. The first block holds 64 bare nodes (1536
  // bytes). Blocks two through nine are 1 MiB pooled blocks, and every later one is 4 MiB.
  if (nodeLeft_ < need) {
    // Small documents start small; large ones use pooled blocks, and huge
    // ones large blocks.
    size_t size = nodeBlocks_.empty()                         ? 64 * sizeof(Node)
                  : nodeBlocks_.size() <= kPooledNodeBlocks ? kPoolBlock
                                                            : kLargeBlock;
    nodeBlocks_.push_back({takeBlock(size), size});
    nodePtr_ = nodeBlocks_.back().mem.get();
    nodeLeft_ = size;
  }
  Node* n = Node::Make(nodePtr_, k);
  nodePtr_ += need;
  nodeLeft_ -= need;
  return n;
}

// The node must already be unlinked from any tree, because its next field is reused as the
// free-list link.
void Arena::Recycle(Node* n) {
  // Only text-sized nodes come back (the inline parser's spent text); a
  // larger one stays where it is.
  if (Node::SizeFor(n->Kind) != Node::SizeFor(KindText)) return;
  n->next = free_;
  free_ = n;
}

char* Arena::Bytes(size_t n) {
  // Rounds up to a multiple of 8 so each piece stays 8-aligned; for example, 13 becomes 16.
  n = (n + 7) & ~size_t{7};
  // Over 256 KiB, the piece gets a block of exactly its size. The current bump block is left
  // untouched for later small requests.
  if (n > kPoolBlock / 4) {
    // Large pieces (the source text) get their own block.
    byteBlocks_.push_back({takeBlock(n), n});
    return reinterpret_cast<char*>(byteBlocks_.back().mem.get());
  }
  if (n > byteLeft_) {
    // The first byte block is 16 KiB so small documents stay small. Later blocks are pooled 1 MiB
    // blocks, and any leftover in the old block is dropped.
    size_t size = byteBlocks_.empty() && n <= 16 * 1024 ? 16 * 1024 : kPoolBlock;
    byteBlocks_.push_back({takeBlock(size), size});
    bytePtr_ = reinterpret_cast<char*>(byteBlocks_.back().mem.get());
    byteLeft_ = size;
  }
  char* p = bytePtr_;
  bytePtr_ += n;
  byteLeft_ -= n;
  return p;
}

std::string_view Arena::Save(std::string_view s) {
  // An empty string takes no arena bytes and returns a view with null data.
  if (s.empty()) return {};
  char* p = Bytes(s.size());
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

namespace {

void plainText(std::string_view text, std::string& out) {
  // Its line feeds are soft breaks.
  size_t from = out.size();
  out += text;
  // Only the newly appended part is rewritten, so earlier output keeps its line feeds.
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\n', ' ');
}

// Iterative over the parser's sibling links, which stay valid after the
// parse, so it works while the tree is being built and at any depth.
void gatherText(const Node* root, std::string& out) {
  std::vector<const Node*> up;  // the ancestors of n below root
  const Node* n = root;
  while (n != nullptr) {
    bool descend = false;
    switch (n->Kind) {
      case KindText:
        plainText(n->Literal(), out);
        break;
      case KindCodeSpan: case KindInlineMath:
        out += n->Literal();
        break;
      case KindWikiLink:
        // The alias is what the link shows; the target stands in when no alias is set.
        out += n->Alias().empty() ? n->Target() : n->Alias();
        break;
      case KindTag:
        out += '#';
        out += n->Literal();
        break;
      case KindSoftBreak: case KindHardBreak:
        out += ' ';
        break;
      case KindComment:
        break;
      case KindTableCell: case KindEmphasis: case KindStrong: case KindStrikethrough: case KindHighlight:
        // Plain content may be held as the node's own text.
        if (n->HoldsText()) plainText(n->Literal(), out);
        // A node holding text has no first child, so this does not descend twice into the same
        // content.
        descend = n->firstChild() != nullptr;
        break;
      default:
        descend = n->firstChild() != nullptr;
        break;
    }
    // The root is never pushed. Climbing back with an empty stack therefore lands on the root,
    // which ends the walk without visiting the root's siblings.
    if (descend && n != root) up.push_back(n);
    if (descend) {
      n = n->firstChild();
      continue;
    }
    // Climbs out of exhausted child lists, popping each ancestor, until a node with a next sibling
    // or the root is reached.
    while (n != root && n->next == nullptr) {
      n = up.empty() ? root : up.back();
      if (!up.empty()) up.pop_back();
    }
    if (n == root) break;
    n = n->next;
  }
}

}  // namespace

std::string Text(const Node* n) {
  std::string out;
  if (n != nullptr) gatherText(n, out);
  return out;
}

std::string NormalizeLabel(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  size_t i = 0;
  bool pendingSpace = false;
  while (i < label.size()) {
    unsigned char c = label[i];
    if (c < 0x80) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        // Whitespace is only noted, and only after some output. Leading and trailing runs
        // therefore vanish, and inner runs become one space; for example, "  Foo\tBAR " becomes
        // "foo bar".
        pendingSpace = !out.empty();
        ++i;
        continue;
      }
      if (pendingSpace) out += ' ', pendingSpace = false;
      // ASCII upper case is lowered by adding 32, the gap between 'A' and 'a'.
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    utf8proc_int32_t cp;
    auto len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(label.data() + i),
                                static_cast<utf8proc_ssize_t>(label.size() - i), &cp);
    // Bytes that are not valid UTF-8 are copied unchanged, one at a time.
    if (len <= 0) {
      if (pendingSpace) out += ' ', pendingSpace = false;
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Unicode space separators count as whitespace, just like the ASCII ones.
    if (utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS) {
      pendingSpace = !out.empty();
      i += len;
      continue;
    }
    if (pendingSpace) out += ' ', pendingSpace = false;
    // Full case folding, so "ẞ" and "SS" name the same label.
    utf8proc_int32_t folded[8];
    int boundclass = 0;
    utf8proc_ssize_t count = utf8proc_decompose_char(cp, folded, 8, UTF8PROC_CASEFOLD, &boundclass);
    // If decomposition fails or needs more than eight code points, this falls back to simple
    // lower-casing of the single code point.
    if (count <= 0 || count > 8) folded[0] = utf8proc_tolower(cp), count = 1;
    for (utf8proc_ssize_t k = 0; k < count; ++k) {
      utf8proc_uint8_t buf[4];
      auto n = utf8proc_encode_char(folded[k], buf);
      out.append(reinterpret_cast<const char*>(buf), n);
    }
    i += len;
  }
  return out;
}

}  // namespace kiv::markdown
