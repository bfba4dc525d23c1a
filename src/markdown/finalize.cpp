// Block finalisation: link reference definitions, literals of code, HTML and
// math blocks, inline content, heading and block IDs, callouts, list
// tightness; then the child counts that readers use.
#include <algorithm>
#include <cstring>
#include <vector>

#include "markdown/html_escape.h"
#include "markdown/parser.h"

namespace kiv::markdown {

namespace {

bool isPunct(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Reads definitions one after another; titles may run over many lines, so
// the search for a title's end is memoised across definitions.
class refReader {
 public:
  explicit refReader(std::string_view s) : s_(s) {}

  // One definition at i: the position after its last line, or npos.
  size_t read(size_t i, std::string* label, std::string* dest, std::string* title) {
    const size_t n = s_.size();
    if (i >= n || s_[i] != '[') return npos;
    size_t k = i + 1;
    bool content = false;
    while (k < n && s_[k] != ']') {
      if (s_[k] == '[' || k - i > 1000) return npos;
      if (s_[k] == '\\' && k + 1 < n && isPunct(static_cast<unsigned char>(s_[k + 1]))) ++k;
      if (!isSpace(s_[k])) content = true;
      ++k;
    }
    if (k >= n || !content || k + 1 >= n || s_[k + 1] != ':') return npos;
    *label = NormalizeLabel(s_.substr(i + 1, k - i - 1));
    k = skipSpace(k + 2);
    // The destination.
    size_t d = k, de;
    if (k < n && s_[k] == '<') {
      ++k;
      while (k < n && s_[k] != '>') {
        if (s_[k] == '\n' || s_[k] == '<') return npos;
        if (s_[k] == '\\' && k + 1 < n && isPunct(static_cast<unsigned char>(s_[k + 1]))) ++k;
        ++k;
      }
      if (k >= n) return npos;
      de = ++k;
      dest->clear();
      AppendUnescaped(*dest, s_.substr(d + 1, de - d - 2));
    } else {
      int depth = 0;
      while (k < n) {
        unsigned char c = s_[k];
        if (c <= ' ' || c == 0x7F) break;
        if (c == '\\' && k + 1 < n && isPunct(static_cast<unsigned char>(s_[k + 1]))) {
          k += 2;
          continue;
        }
        if (c == '(' && ++depth > 32) return npos;
        if (c == ')' && --depth < 0) return npos;
        ++k;
      }
      if (k == d || depth != 0) return npos;
      de = k;
      dest->clear();
      AppendUnescaped(*dest, s_.substr(d, de - d));
    }
    title->clear();
    size_t lineEnd = endOfLine(de);
    // A title needs blank space before it and nothing but blanks after it.
    size_t t = skipSpace(de);
    if (t > de && t < n && (s_[t] == '"' || s_[t] == '\'' || s_[t] == '(')) {
      char close = s_[t] == '(' ? ')' : s_[t];
      size_t e = nextUnescaped(close, t + 1);
      if (close == ')' && e != npos) {
        size_t open = nextUnescaped('(', t + 1);
        if (open < e) e = npos;
      }
      if (e != npos) {
        size_t after = endOfLine(e + 1);
        if (after != npos) {
          AppendUnescaped(*title, s_.substr(t + 1, e - t - 1));
          return after;
        }
      }
    }
    return lineEnd;
  }

 private:
  static constexpr size_t npos = std::string_view::npos;
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

  // Blanks with at most one line feed among them.
  size_t skipSpace(size_t k) const {
    bool nl = false;
    while (k < s_.size() && (isBlank(s_[k]) || (s_[k] == '\n' && !nl))) {
      nl |= s_[k] == '\n';
      ++k;
    }
    return k;
  }
  // The position after the line end when only blanks follow k, else npos.
  size_t endOfLine(size_t k) const {
    while (k < s_.size() && isBlank(s_[k])) ++k;
    if (k == s_.size()) return k;
    return s_[k] == '\n' ? k + 1 : npos;
  }
  size_t nextUnescaped(char ch, size_t p) { return find_.next(ch, p); }

  std::string_view s_;
  unescapedFinder find_{s_};
};

}  // namespace

size_t unescapedFinder::next(char ch, size_t p) {
  memo& m = ch == '"' ? dq_ : ch == '\'' ? sq_ : ch == ')' ? close_ : open_;
  for (;;) {
    size_t q;
    if (m.from != npos && m.from <= p && (m.at == npos || p <= m.at)) {
      q = m.at;
    } else {
      q = s_.find(ch, p);
      m.from = p;
      m.at = q;
    }
    if (q == npos) return npos;
    if (q != escapedAt_) {
      size_t b = q;
      while (b > 0 && s_[b - 1] == '\\') --b;
      escapedAt_ = q;
      escaped_ = (q - b) % 2 == 1;
    }
    if (!escaped_) return q;
    p = q + 1;
  }
}

size_t readRefDefs(std::string_view text, LinkRefs* refs) {
  refReader r(text);
  // Each definition is added once the next is read: the table's memory for
  // it is fetched meanwhile, which on a long run of definitions saves most
  // of the wait for it.
  struct def {
    std::string label, dest, title;
    uint64_t hash = 0;
  } read, held;
  bool holding = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = r.read(at, &read.label, &read.dest, &read.title);
    if (next == std::string_view::npos) break;
    at = next;
    if (refs == nullptr || read.label.empty()) continue;
    read.hash = refs->Hash(read.label);
    if (holding) refs->try_emplace(held.label, LinkRef{held.dest, held.title}, held.hash);
    std::swap(read, held);
    holding = true;
  }
  if (holding) refs->try_emplace(held.label, LinkRef{held.dest, held.title}, held.hash);
  return at;
}

namespace {

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void collectRefs(parser& p, Node* n) {
  // Paragraphs, and headings underlined from one, may open with definitions.
  if (n->Kind == KindParagraph || (n->Kind == KindHeading && n->fenceChar() != 0)) {
    if (n->lines() < 0 || p.segs[n->lines()].text.empty() || p.segs[n->lines()].text[0] != '[') return;
    std::string_view text = p.joinLines(n, '\n');
    size_t used = readRefDefs(text, &p.doc.Refs);
    if (used == 0) return;
    int count = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used), '\n'));
    if (used == text.size()) ++count;
    for (int k = 0; k < count && n->lines() >= 0; ++k) {
      n->lines() = p.segs[n->lines()].next;
      --n->lineCount();
      n->SetSourceLine(n->SourceLine() + 1);
    }
    if (n->lines() < 0) n->linesTail() = -1;
    return;
  }
  Node* before = nullptr;
  for (Node* c = n->firstChild(); c != nullptr;) {
    Node* next = c->next;
    collectRefs(p, c);
    if (c->Kind == KindParagraph && c->lineCount() == 0) unlinkNode(n, c, before);
    else before = c;
    c = next;
  }
}

bool isBreak(const Node* n) { return n->Kind == KindSoftBreak || n->Kind == KindHardBreak; }

void maybeCallout(parser& p, Node* quote) {
  Node* para = quote->firstChild();
  if (para == nullptr || para->Kind != KindParagraph) return;
  Node* text = para->firstChild();
  if (text == nullptr || text->Kind != KindText) return;
  std::string_view lit = text->Literal();
  size_t nl = lit.find('\n');
  std::string_view first = lit.substr(0, nl);
  // "[!type]" with an optional fold sign, then the title.
  if (first.size() < 4 || first[0] != '[' || first[1] != '!') return;
  size_t i = 2;
  while (i < first.size() && (isAlnum(first[i]) || first[i] == '_' || first[i] == '-')) ++i;
  if (i == 2 || i >= first.size() || first[i] != ']') return;
  std::string type(first.substr(2, i - 2));
  ++i;
  int fold = 0;
  if (i < first.size() && (first[i] == '+' || first[i] == '-')) fold = first[i++] == '+' ? 1 : -1;
  while (i < first.size() && isBlank(first[i])) ++i;
  for (char& c : type) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  quote->Kind = KindCallout;
  quote->CalloutType() = p.arena.Save(type);
  quote->CalloutFold() = fold;
  // The title runs to the first line end: a break node, or a line feed
  // kept in a text.
  text->SetLiteral(lit.substr(i));
  Node* before = nullptr;  // the node before at
  Node* at = text;
  size_t cut = std::string_view::npos;
  while (at != nullptr && !isBreak(at) &&
         (at->Kind != KindText || (cut = at->Literal().find('\n')) == std::string_view::npos)) {
    before = at;
    at = at->next;
  }
  Node* body = nullptr;
  if (at != nullptr) {
    Node* rest = at->next;
    Node* keep = at;  // the title's last node
    std::string_view tail;
    if (isBreak(at)) {
      unlinkNode(para, at, before);
      keep = before;
    } else {
      tail = at->Literal().substr(cut + 1);
      at->SetLiteral(at->Literal().substr(0, cut));
      if (at != text && at->Literal().empty()) {
        unlinkNode(para, at, before);
        keep = before;
      }
    }
    if (!tail.empty() || rest != nullptr) {
      body = p.arena.NewNode(KindParagraph);
      if (!tail.empty()) {
        Node* t = p.arena.NewNode(KindText);
        t->SetLiteral(tail);
        appendChild(body, t);
      }
      while (rest != nullptr) {
        Node* m = rest->next;
        unlinkNode(para, rest, keep);
        appendChild(body, rest);
        rest = m;
      }
    }
  }
  if (text->Literal().empty()) unlinkNode(para, text, nullptr);
  para->SetLevel(-1);
  quote->CalloutTitle() = p.arena.Save(Text(para));
  if (body != nullptr) {
    body->SetSourceLine(para->SourceLine() + 1);
    body->EndLine() = std::max(para->EndLine(), body->SourceLine());
    para->EndLine() = para->SourceLine();
    insertAfter(quote, para, body);
  }
}

// Loose when a blank line separates two items, or two blocks of one item.
// Blank lines inside a child (fenced code, a nested list, a quote's '>'
// lines) lie within its line range and do not count.
bool listIsLoose(const parser& p, const Node* list) {
  const auto& bp = p.blankPrefix;
  auto gap = [&](const Node* a, const Node* b) {
    return b->SourceLine() > a->EndLine() + 1 && bp[b->SourceLine()] > bp[a->EndLine() + 1];
  };
  for (const Node* item = list->firstChild(); item != nullptr; item = item->next) {
    if (item->next != nullptr && gap(item, item->next)) return true;
    for (const Node* c = item->firstChild(); c != nullptr && c->next != nullptr; c = c->next)
      if (gap(c, c->next)) return true;
  }
  return false;
}

// Cuts "{#id}" from the end of a heading's text.
std::string_view headingID(std::string_view& text) {
  if (text.empty() || text.back() != '}') return {};
  size_t e = text.size() - 1;
  size_t i = e;
  while (i > 0 && (isAlnum(text[i - 1]) || text[i - 1] == '_' || text[i - 1] == '-')) --i;
  if (i == e || i < 2 || text[i - 1] != '#' || text[i - 2] != '{') return {};
  std::string_view id = text.substr(i, e - i);
  text = trimSpace(text.substr(0, i - 2));
  return id;
}

// Cuts " ^id" from the end of a paragraph's last line.
std::string_view blockID(std::string_view& line) {
  size_t e = line.size();
  size_t i = e;
  while (i > 0 && (isAlnum(line[i - 1]) || line[i - 1] == '-')) --i;
  if (i == e || !isAlnum(line[i]) || i < 2 || line[i - 1] != '^' || !isBlank(line[i - 2])) return {};
  std::string_view id = line.substr(i);
  size_t cut = i - 1;
  while (cut > 0 && isBlank(line[cut - 1])) --cut;
  line = line.substr(0, cut);
  return id;
}

// Returns false when n is to go: a paragraph left with no lines.
bool finalize(parser& p, Node* n) {
  if (n->Kind == KindTableRow) {
    // A wide table has millions of cells: they are done here in one loop.
    // The parser trimmed each cell's text, which waits for the inline pass.
    n->open = false;
    if (p.headingsOnly)
      for (Node* c = n->firstChild(); c != nullptr; c = c->next) c->SetLiteral({});
    return true;
  }
  Node* before = nullptr;
  for (Node* c = n->firstChild(); c != nullptr;) {
    Node* next = c->next;
    if (n->Kind == KindDocument && p.cancelled()) return true;
    if (finalize(p, c)) before = c;
    else unlinkNode(n, c, before);
    c = next;
  }
  n->open = false;
  if (n->firstChild() != nullptr && n->Kind != KindDocument) {
    n->SetSourceLine(std::min(n->SourceLine(), n->firstChild()->SourceLine()));
    for (Node* c = n->firstChild(); c != nullptr; c = c->next) n->EndLine() = std::max(n->EndLine(), c->EndLine());
  }
  switch (n->Kind) {
    case KindHeading: {
      std::string_view text = trimSpace(p.joinLines(n, '\n'));
      std::string_view id = headingID(text);
      if (!id.empty()) n->ID() = id;
      if (!p.blocksOnly) n->SetLiteral(text);  // parsed by finishInlines
      break;
    }
    case KindParagraph: {
      if (n->lineCount() == 0) {
        p.clearLines(n);
        return false;
      }
      if (p.headingsOnly) {
        if (p.blocksOnly) n->SetLiteral(p.segs[n->lines()].text);
        break;
      }
      if (p.opts.BlockIDs) {
        std::string_view last = p.segs[n->linesTail()].text;
        std::string_view id = blockID(last);
        if (!id.empty()) n->ID() = id, p.segs[n->linesTail()].text = last;
      }
      std::string_view text = p.joinLines(n, '\n');
      while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
      n->SetLiteral(text);
      break;
    }
    case KindList:
      n->Tight = !listIsLoose(p, n);
      break;
    case KindCodeBlock: {
      // Trailing blank lines are not part of the code.
      // (A fenced block keeps them: its fence says where it ends.)
      int keep = 0, k = 0;
      for (int32_t s = n->lines(); s >= 0; s = p.segs[s].next) {
        ++k;
        if (n->fenceLen() > 0 || !isBlankText(p.segs[s].text)) keep = k;
      }
      // An indented block has one line per source line: its last line is
      // its last non-blank one.
      if (n->fenceLen() == 0 && keep > 0) n->EndLine() = n->SourceLine() + keep - 1;
      if (keep == 0) {
        n->SetLiteral({});
        break;
      }
      if (std::string_view run = p.sourceRun(n->lines(), keep, true); !run.empty()) {
        n->SetLiteral(run);
        break;
      }
      size_t total = 0;
      k = 0;
      for (int32_t s = n->lines(); s >= 0 && k < keep; s = p.segs[s].next, ++k) total += p.segs[s].text.size() + 1;
      char* out = p.arena.Bytes(total);
      size_t w = 0;
      k = 0;
      for (int32_t s = n->lines(); s >= 0 && k < keep; s = p.segs[s].next, ++k) {
        std::memcpy(out + w, p.segs[s].text.data(), p.segs[s].text.size());
        w += p.segs[s].text.size();
        out[w++] = '\n';
      }
      n->SetLiteral(std::string_view(out, w));
      break;
    }
    case KindHTMLBlock:
    case KindMathBlock: {
      if (n->Kind == KindMathBlock && n->fenceLen() == 1) break;
      std::string_view lit = p.joinLines(n, '\n');
      while (!lit.empty() && lit.back() == '\n') lit.remove_suffix(1);
      n->SetLiteral(lit);
      break;
    }
    case KindDefinitionTerm:
      n->SetLiteral(p.headingsOnly ? std::string_view() : trimSpace(p.joinLines(n, ' ')));
      break;
    default:
      break;
  }
  p.clearLines(n);
  return true;
}

// Text of an inline subtree that keeps emphasis markers as written, for
// nesting too deep to keep as nodes. Iterative: the subtree may be deep.
std::string markedText(const Node* root) {
  std::string out;
  auto marks = [&](const Node* e) { out.append(static_cast<size_t>(std::max(e->Level(), 0)), e->Marker); };
  std::vector<const Node*> up;  // the emphasis n is in, innermost last
  const Node* n = root;
  for (;;) {
    if (isEmphasisKind(n->Kind)) {
      marks(n);
      if (n->firstChild() != nullptr) {
        up.push_back(n);
        n = n->firstChild();
        continue;
      }
      out += Text(n);  // plain text held by the node
      marks(n);
    } else {
      out += Text(n);
    }
    for (;;) {
      if (n == root) return out;
      if (n->next != nullptr) {
        n = n->next;
        break;
      }
      n = up.back();
      up.pop_back();
      marks(n);
    }
  }
}

// Child counts for readers; inline content nested too deeply becomes its
// plain text; the metadata. Iterative: the inline tree may be arbitrarily
// deep here. Each node counts itself into its parent as the walk reaches it,
// so every node is read once (a paragraph may hold millions of children).
void buildChildren(parser& p, Node* root) {
  std::vector<Node*> up;  // n's ancestors, its parent last
  Node* n = root;
  Node* before = nullptr;  // n's sibling before it
  int inlineDepth = 0;
  const bool meta = !p.headingsOnly;
  while (n != nullptr) {
    bool isInline = n->Kind >= KindText;
    const bool content = n->firstChild() != nullptr || (isEmphasisKind(n->Kind) && n->HoldsText());
    if (isInline && inlineDepth >= kMaxInlineDepth && content) {
      Node* t = p.arena.NewNode(KindText);
      t->SetLiteral(p.arena.Save(markedText(n)));
      insertAfter(up.back(), before, t);
      unlinkNode(up.back(), n, t);
      n = t;
    }
    if (meta) p.meta.visit(n);
    if (!n->HoldsText()) n->count() = 0;
    if (n != root) ++up.back()->count();
    if (n->firstChild() != nullptr) {
      if (isInline) ++inlineDepth;
      up.push_back(n);
      before = nullptr;
      n = n->firstChild();
      continue;
    }
    while (n != root && n->next == nullptr) {
      n = up.back();
      up.pop_back();
      if (n->Kind >= KindText) --inlineDepth;
    }
    if (n == root) break;
    before = n;
    n = n->next;
  }
}

// Whether finalize left n's inline text in its literal to be parsed.
bool inlinesPending(const parser& p, const Node* n) {
  switch (n->Kind) {
    case KindHeading: return !p.blocksOnly;
    case KindParagraph: case KindTableCell: case KindDefinitionTerm: return !p.headingsOnly;
    default: return false;
  }
}

// A cell of plain text holds it as its literal: a wide table is mostly such
// cells, and a text child would more than double each one.
void keepPlainCell(parser& p, Node* cell, std::string_view text) {
  Node* t = cell->firstChild();
  if (t == nullptr || t->next != nullptr || t->Kind != KindText || t->Marker != 0 || t->Literal() != text) return;
  cell->first() = cell->last() = nullptr;
  cell->SetLiteral(text);
  p.arena.Recycle(t);
}

// The inline content of every block, once the raw lines are gone; then
// callouts, which are told from it.
void finishInlines(parser& p, Node* n) {
  for (Node* c = n->firstChild(); c != nullptr;) {
    Node* next = c->next;
    if (n->Kind == KindDocument && p.cancelled()) return;
    finishInlines(p, c);
    c = next;
  }
  if (inlinesPending(p, n)) {
    std::string_view text = n->Literal();
    // A cell of plain text, the bulk of a wide table, already holds it.
    if (n->Kind == KindTableCell && plainInline(p, text)) return;
    n->SetLiteral({});
    parseInlines(p, n, text, n->SourceLine());
    if (n->Kind == KindTableCell) keepPlainCell(p, n, text);
  } else if (n->Kind == KindBlockQuote && p.opts.Callouts) {
    maybeCallout(p, n);
  }
}

}  // namespace

void collectDocumentRefs(parser& p) { collectRefs(p, p.doc.Root); }

void finalizeDocument(parser& p) {
  Node* root = p.doc.Root;
  finalize(p, root);
  if (p.cancelled()) return;  // given up: the root keeps no children
  // The raw lines are spent, and in a long paragraph they weigh as much as
  // its inline nodes will: let them go first.
  std::vector<lineSeg>().swap(p.segs);
  std::vector<int>().swap(p.blankPrefix);
  finishInlines(p, root);
  if (p.cancelled()) return;
  buildChildren(p, root);
}

}  // namespace kiv::markdown
