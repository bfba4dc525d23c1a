// The inline parser: a left-to-right scan that emits text runs between
// trigger bytes, pushes delimiter runs and brackets onto one stack, and
// resolves emphasis with per-class opener floors. Every search for a closer
// is memoised so no input makes the scan quadratic.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include <utf8proc.h>

#include "markdown/html_escape.h"
#include "markdown/htmltag.h"
#include "markdown/parser.h"

namespace kiv::markdown {
namespace {

constexpr size_t npos = std::string_view::npos;

bool isASCIIPunct(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}
bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The code point at i (U+FFFD for a broken sequence) and its length.
char32_t decodeAt(std::string_view s, size_t i, size_t* len) {
  unsigned char c = s[i];
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  utf8proc_int32_t cp;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(std::min<size_t>(4, s.size() - i)), &cp);
  if (n <= 0) {
    *len = 1;
    return 0xFFFD;
  }
  *len = static_cast<size_t>(n);
  return static_cast<char32_t>(cp);
}

// The code point ending just before i; ' ' at the start of the text.
char32_t decodeBefore(std::string_view s, size_t i) {
  if (i == 0) return ' ';
  unsigned char c = s[i - 1];
  if (c < 0x80) return c;
  size_t b = i - 1;
  while (b > 0 && i - b < 4 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
  size_t len;
  char32_t cp = decodeAt(s, b, &len);
  return b + len == i ? cp : 0xFFFD;
}

bool isSpaceCP(char32_t c) {
  if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v';
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

bool isPunctCP(char32_t c) {
  if (c < 0x80) return isASCIIPunct(static_cast<unsigned char>(c));
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO: case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK: case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

bool isLetterCP(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO;
}

bool isDigitCP(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ND;
}

bool isMarkCP(char32_t c) {
  if (c < 0x300) return false;
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_MC || cat == UTF8PROC_CATEGORY_ME;
}

// An e-mail address as the angle and bare autolinks accept it.
bool isEmail(std::string_view t) {
  size_t at = npos, dot = npos;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '<' || c == '>' || c == ',') return false;
    if (c == '@' && at == npos) at = i;
    else if (c == '.' && at != npos && dot == npos) dot = i;
  }
  return at != npos && at > 0 && at + 1 < t.size() && dot != npos && dot != at + 1;
}

// Memo of "the next occurrence at or after p" for one needle: queries move
// forward, so each byte is searched about once.
struct nextMemo {
  size_t from = npos;
  size_t at = npos;
};

// A delimiter run or bracket waiting for its match. It costs no node: its
// text is the source bytes [start, start + len) lying just after node `at`
// (the block's start when null), and becomes text only if it is still shown
// when it leaves the list. A run right after another waiting one, with no
// node between them, is pinned instead: a text node just after `at` holds
// it, so no two waiting runs ever share a place. Either way `at` is the node
// before the entry's text, which is what taking nodes out of the one-way
// list needs.
struct delim {
  Node* at;
  uint32_t start, len;
  int32_t prev, next;
  union {
    int32_t count;        // runs: markers still free to match
    int32_t prevBracket;  // brackets
  };
  union {
    int32_t origLen;  // runs
    uint32_t seq;     // brackets
  };
  int32_t line;
  char ch;
  bool pinned : 1, canOpen : 1, canClose : 1, active : 1, bracket : 1, image : 1;
};
static_assert(sizeof(delim) <= 40, "delimiter entries stay small: a line may hold millions");

// The delimiter list's storage: fixed chunks, so growing never copies and
// a slot's address stays put.
class delimStore {
 public:
  delim& operator[](int id) { return chunks_[static_cast<size_t>(id) >> kShift][id & kMask]; }
  int add() {
    if (!free_.empty()) {
      int id = free_.back();
      free_.pop_back();
      return id;
    }
    if ((size_ & kMask) == 0) chunks_.push_back(std::make_unique_for_overwrite<delim[]>(kMask + 1));
    return size_++;
  }
  void release(int id) { free_.push_back(id); }

 private:
  static constexpr int kShift = 10, kMask = (1 << kShift) - 1;
  std::vector<std::unique_ptr<delim[]>> chunks_;
  std::vector<int> free_;
  int size_ = 0;
};

class inlineParser {
 public:
  inlineParser(parser& p, Node* block, std::string_view text, int line)
      : p_(p), block_(block), tail_(block->last()), s_(text), line_(line) {
    const Options& o = p.opts;
    for (auto& row : floors_)
      for (uint32_t& f : row) f = kNoFloor;
    auto at = [](std::string_view t) { return reinterpret_cast<uintptr_t>(t.data()); };
    breaksInText_ = !o.HardBreaks && at(text) >= at(p.src) && at(text) + text.size() <= at(p.src) + p.src.size();
  }

  void run();

 private:
  // ---- node list -----------------------------------------------------------
  Node* newNode(Kind k) {
    Node* n = p_.arena.NewNode(k);
    n->SetSourceLine(line_);
    return n;
  }
  void append(Node* n) {
    n->next = nullptr;
    if (tail_ != nullptr) tail_->next = n; else block_->first() = n;
    tail_ = n;
  }
  Node* after(Node* at) const { return at != nullptr ? at->next : block_->firstChild(); }
  // The node an entry's text is in (pinned) or follows.
  Node* place(const delim& d) const { return d.pinned ? after(d.at) : d.at; }
  // A plain text node (no delimiter entry refers to it) that ends where
  // text at p begins can simply grow, so failed constructs cost no nodes.
  bool extendsLast(const char* p) const {
    const Node* last = tail_;
    if (last == nullptr || last->Kind != KindText || last->Marker != 0) return false;
    std::string_view lit = last->Literal();
    return lit.data() + lit.size() == p;
  }
  void flush() {
    if (textStart_ >= tok_) return;
    if (extendsLast(s_.data() + textStart_)) {
      std::string_view lit = tail_->Literal();
      tail_->SetLiteral(std::string_view(lit.data(), lit.size() + (tok_ - textStart_)));
    } else if (growing()) {
      copyToLast(s_.substr(textStart_, tok_ - textStart_));
    } else {
      Node* t = newNode(KindText);
      t->SetLiteral(s_.substr(textStart_, tok_ - textStart_));
      append(t);
    }
    textStart_ = tok_;
  }
  // Notes a link over the bytes [from, to) for a reader that asked.
  void spanned(Kind k, size_t from, size_t to, std::string_view dest, std::string_view target = {},
               std::string_view section = {}) {
    if (p_.spans != nullptr) p_.spans->push_back({s_.data() + from, s_.data() + to, k, dest, target, section});
  }
  // Appends a node produced by the current handler.
  void add(Node* n) {
    flush();
    added_ = true;
    append(n);
  }
  // Text that is not where the last text node ends in the source (an
  // escaped character) is copied onto that node when it may grow, rather
  // than made a node of its own: "a\\*b\\*c" costs one node, not one per
  // piece. The copy grows in arena buffers that double, so a run of
  // escapes costs a few bytes each.
  void addText(std::string_view lit) {
    flush();
    added_ = true;
    Node* last = tail_;
    if (last != nullptr && last->Kind == KindText && last->Marker == 0 &&
        !(top_ >= 0 && place(dl_[top_]) == last)) {
      copyToLast(lit);
      return;
    }
    Node* t = newNode(KindText);
    t->SetLiteral(lit);
    append(t);
  }
  // The last node is the one copied onto, and no waiting entry sits after it.
  bool growing() {
    const Node* last = tail_;
    return last != nullptr && last == grow_ && last->Literal().data() == growBuf_ &&
           !(top_ >= 0 && place(dl_[top_]) == last);
  }
  void copyToLast(std::string_view piece) {
    Node* last = tail_;
    std::string_view lit = last->Literal();
    size_t need = lit.size() + piece.size();
    if (!(last == grow_ && lit.data() == growBuf_ && need <= growCap_)) {
      growCap_ = std::max<size_t>(2 * need, 64);
      growBuf_ = p_.arena.Bytes(growCap_);
      std::memcpy(growBuf_, lit.data(), lit.size());
      grow_ = last;
    }
    std::memcpy(growBuf_ + lit.size(), piece.data(), piece.size());
    last->SetLiteral(std::string_view(growBuf_, need));
  }
  void countLines(size_t from, size_t to) {
    for (size_t k = from; k < to; ++k)
      if (s_[k] == '\n') ++line_;
  }

  // ---- delimiter list --------------------------------------------------------
  // Adds an entry for the source bytes [start, start + len) just scanned;
  // the caller sets what its kind needs. Built in its slot field by field: a
  // whole entry copied in right after its fields were written stalls on
  // every push.
  int push(char ch, size_t start, size_t len) {
    flush();
    added_ = true;
    Node* last = tail_;
    bool pinned = top_ >= 0 && !dl_[top_].pinned && dl_[top_].at == last;
    if (pinned) {
      Node* t = newNode(KindText);
      t->SetLiteral(s_.substr(start, len));
      t->Marker = 1;  // a delimiter entry refers to it
      append(t);
    }
    int id = dl_.add();
    delim& d = dl_[id];
    d.at = last;
    d.start = static_cast<uint32_t>(start);
    d.len = static_cast<uint32_t>(len);
    d.prev = top_;
    d.next = -1;
    d.count = 0;
    d.origLen = 0;
    d.line = line_;
    d.ch = ch;
    d.pinned = pinned;
    d.canOpen = d.canClose = d.bracket = d.image = false;
    d.active = true;
    if (top_ >= 0) dl_[top_].next = id;
    top_ = id;
    return id;
  }
  // The shown text of entry id changed.
  void shown(const delim& d) {
    if (d.pinned) after(d.at)->SetLiteral(s_.substr(d.start, d.len));
  }
  // Node `gone` left the list and `to` was before it: the entries from
  // `from` on that followed it follow `to` now (an entry, and a pinned one
  // sharing its place).
  void moveAnchors(int from, const Node* gone, Node* to) {
    for (int x = from; x >= 0 && dl_[x].at == gone; x = dl_[x].next) dl_[x].at = to;
  }
  // Entry id leaves the list; what it still shows stays as text.
  void remove(int id) {
    delim& d = dl_[id];
    finish(d);
    if (d.prev >= 0) dl_[d.prev].next = d.next;
    if (d.next >= 0) dl_[d.next].prev = d.prev; else top_ = d.prev;
    if (d.bracket && lastBracket_ == id) lastBracket_ = d.prevBracket;
    if (d.bracket) --openBrackets_;
    if (id == bottomBracket_) bottomBracket_ = -1;
    dl_.release(id);
  }
  void finish(delim& d);
  // Moves the nodes after `from` up to `last` into the inline container c
  // and puts c in their place.
  void wrap(Node* from, Node* last, Node* c);
  static bool freeText(const Node* n) { return n != nullptr && n->Kind == KindText && n->Marker == 0; }
  // Per class and closer kind (length mod 3, can open), the source position
  // at or below which no entry can open for such a closer; kNoFloor when
  // none is known. Positions, not entry ids, which are reused: an entry in
  // the list still shows some of its run, so starts rise along the list.
  static constexpr uint32_t kNoFloor = UINT32_MAX;
  using floorTable = uint32_t[4][6];
  // Matches the closers from entry `from` up to (not including) `end`
  // against the entries before them, never below `bottom`; what stays waits
  // for later closers.
  void processClosers(int bottom, int from, floorTable& floors, int end = -1);
  // Matches the closers above the bracket `bottom`, then empties the list
  // down to it.
  void processEmphasis(int bottom);
  // A closer only looks back, and a link's brackets work on their own range,
  // so with no bracket open a closer is matched as it arrives: runs that
  // match cost nothing until the paragraph ends. The floors of these
  // matches carry from one closer to the next.
  floorTable floors_;
  int capOpener_ = -1, capCloser_ = -1, capDepth_ = 0;
  void findLastClosers();
  void dropBracket(int id);
  void joinDropped(int id, int after);
  // Counts a bracket just pushed.
  void bracketPushed(int id);
  // Drops the brackets a new one would leave out of reach of the ']' after it.
  void dropUnreachable();
  // The ']' bytes after p (p only grows between calls).
  size_t closeBracketsAfter(size_t p) {
    if (closeTotal_ == npos) closeTotal_ = static_cast<size_t>(std::count(s_.begin(), s_.end(), ']'));
    if (p + 1 > closeScan_) {
      closeSeen_ += static_cast<size_t>(std::count(s_.begin() + static_cast<std::ptrdiff_t>(closeScan_),
                                                    s_.begin() + static_cast<std::ptrdiff_t>(p + 1), ']'));
      closeScan_ = p + 1;
    }
    return closeTotal_ - closeSeen_;
  }
  int openBrackets_ = 0;
  int bottomBracket_ = -1;
  size_t closeTotal_ = npos, closeScan_ = 0, closeSeen_ = 0;
  // A bracket with no ']' after it can never close: it is text, and costs
  // no entry.
  bool closeBracketAfter(size_t p) { return closeBracketsAfter(p) > 0; }

  // ---- memoised searches ---------------------------------------------------
  size_t findStr(nextMemo& m, std::string_view needle, size_t p) {
    if (m.from != npos && m.from <= p && (m.at == npos || p <= m.at)) return m.at;
    size_t r = s_.find(needle, p);
    m.from = p;
    m.at = r;
    return r;
  }
  size_t findWhite(size_t p) {
    nextMemo& m = white_;
    if (m.from != npos && m.from <= p && (m.at == npos || p <= m.at)) return m.at;
    size_t r = p;
    while (r < s_.size() && s_[r] != ' ' && s_[r] != '\t' && s_[r] != '\n') ++r;
    m.from = p;
    m.at = r < s_.size() ? r : npos;
    return m.at;
  }
  size_t findBackticks(size_t from, size_t n);

  // ---- handlers ---------------------------------------------------------------
  bool step(unsigned char c);
  bool parseNewline();
  bool parseBackslash();
  bool parseCodeSpan();
  bool parseEmphasisRun(char c);
  bool parseOpenBracket();
  bool parseBang();
  bool parseCloseBracket();
  bool parseWikiLink(size_t open, bool embed);
  bool parseFootnoteRef();
  bool parseAngle();
  size_t htmlFind(std::string_view end, size_t from);
  bool parseBareAutolink();
  bool parseMath();
  bool parseComment();
  bool parseEntity();
  bool parseEmoji();
  bool parseTag();
  bool inlineDestination(size_t at, std::string_view* dest, std::string_view* title, size_t* end);
  const LinkRef* lookupRef(std::string_view label);
  static bool isLinkKind(Kind k) { return k == KindLink || k == KindImage; }
  Node* newLink(Kind k) {
    if (spentLinks_.empty()) return p_.arena.NewNode(k);
    Node* n = Node::Make(spentLinks_.back(), k);
    spentLinks_.pop_back();
    return n;
  }
  void sinkDeepLinks(Node* x);
  std::vector<Node*> spentLinks_, sinkPath_, sinkLeaves_, sinkGone_, sinkUp_;
  size_t nextUnescaped(char ch, size_t p) { return unescaped_.next(ch, p); }
  std::string_view unescape(std::string_view s);

  parser& p_;
  Node* block_;
  Node*& tail_;  // the block's last child
  std::string_view s_;
  size_t i_ = 0;
  size_t tok_ = 0;
  size_t textStart_ = 0;
  bool added_ = false;
  int line_;
  bool breaksInText_;
  const std::array<bool, 256>& special_ = p_.inlineStarts;

  delimStore dl_;
  int top_ = -1;
  int lastBracket_ = -1;
  uint32_t seq_ = 0;
  uint32_t linkBarrier_ = 0;  // brackets with a smaller seq can no longer form links

  // The bytes [from, to) hold `opens` '(' and nothing that ends or lowers
  // a destination.
  struct parenRun {
    size_t from = 0, to = 0;
    int opens = 0;
  } parens_;
  nextMemo gt_, comment_, cdata_, pi_, dquote_, squote_, math2_, pct2_, wikiClose_, wikiOpen_, newline_, closeBr_, white_;
  // Backtick runs: the last position of a run of each length, once the rest
  // of the text has been scanned.
  bool btScanned_ = false;
  std::unordered_map<size_t, size_t> btLast_;
  std::string scratch_;
  // The text node whose literal was copied into growBuf_ (growCap_ bytes).
  Node* grow_ = nullptr;
  char* growBuf_ = nullptr;
  size_t growCap_ = 0;
  size_t lastCloser_[4] = {npos, npos, npos, npos};
  bool openerSeen_[4] = {};
  bool closersKnown_ = false;
  unescapedFinder unescaped_{s_};
  size_t btScanFrom_ = 0;
};

// Where the last closing run could start, per delimiter character: inside
// the last run not preceded by white space. The scan's runs start at such
// runs or inside them after a character another construct took (an escape,
// a bare link), never right after white space, so this over-approximates
// and never loses a match.
void inlineParser::findLastClosers() {
  closersKnown_ = true;
  int left = 4;
  for (size_t k = s_.size(); k > 0 && left > 0; --k) {
    char c = s_[k - 1];
    int at = c == '*' ? 0 : c == '_' ? 1 : c == '~' ? 2 : c == '=' ? 3 : -1;
    if (at < 0 || lastCloser_[at] != npos) continue;
    size_t b = k - 1;
    while (b > 0 && s_[b - 1] == c) --b;
    if (b > 0 && !isSpaceCP(decodeBefore(s_, b))) {
      lastCloser_[at] = k - 1;
      --left;
    }
    k = b + 1;
  }
}

void inlineParser::run() {
  const size_t n = s_.size();
  while (i_ < n) {
    unsigned char c = s_[i_];
    if (!special_[c]) {
      ++i_;
      continue;
    }
    tok_ = i_;
    added_ = false;
    if (step(c)) {
      if (added_) textStart_ = i_;
    } else {
      i_ = tok_ + 1;
    }
  }
  tok_ = n;
  flush();
  // Closers after the lowest bracket still open have waited for it.
  int from = -1;
  for (int b = lastBracket_; b >= 0; b = dl_[b].prevBracket) from = b;
  if (from >= 0) processClosers(-1, from, floors_);
  while (top_ >= 0) remove(top_);
}

bool inlineParser::step(unsigned char c) {
  switch (c) {
    case '\n': return parseNewline();
    case '!': return parseBang();
    case '#': return parseTag();
    case '$': return parseMath();
    case '%': return parseComment();
    case '&': return parseEntity();
    case '*': case '_': case '~': case '=': return parseEmphasisRun(static_cast<char>(c));
    case ':': return parseEmoji();
    case '<': return parseAngle();
    case '[': return parseOpenBracket();
    case '\\': return parseBackslash();
    case ']': return parseCloseBracket();
    case '`': return parseCodeSpan();
    case 'f': case 'h': case 'm': case 'w': return parseBareAutolink();
    default: return false;
  }
}

bool inlineParser::parseNewline() {
  // A soft break between two lines that lie back to back in the source
  // stays in the text run as its "\n", which readers take for the break: a
  // long paragraph of short lines then costs one node, not two per line.
  // (Text joined from lines with their container prefixes cut keeps break
  // nodes.)
  if (breaksInText_ && tok_ > 0 && s_[tok_ - 1] != ' ' && tok_ + 1 < s_.size() && s_[tok_ + 1] != ' ' &&
      s_[tok_ + 1] != '\t') {
    ++line_;
    return false;
  }
  // Trailing spaces of the text before the break decide its kind.
  size_t spaces = 0;
  size_t e = tok_;
  while (e > textStart_ && s_[e - 1] == ' ') --e, ++spaces;
  // (Only text that ends right here: a waiting delimiter may sit between.)
  const Node* last = tail_;
  if (e == textStart_ && textStart_ == tok_ && last != nullptr && last->Kind == KindText &&
      last->Literal().data() + last->Literal().size() == s_.data() + tok_) {
    // (A node left empty goes with the other empty ones at the end.)
    std::string_view lit = tail_->Literal();
    while (!lit.empty() && lit.back() == ' ') lit.remove_suffix(1), ++spaces;
    tail_->SetLiteral(lit);
  }
  size_t saved = tok_;
  tok_ = e;
  flush();
  tok_ = saved;
  Node* br = newNode(spaces >= 2 || p_.opts.HardBreaks ? KindHardBreak : KindSoftBreak);
  append(br);
  added_ = true;
  ++line_;
  i_ = tok_ + 1;
  while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  return true;
}

bool inlineParser::parseBackslash() {
  if (i_ + 1 >= s_.size()) return false;
  unsigned char c = s_[i_ + 1];
  if (c == '\n') {
    Node* br = newNode(KindHardBreak);
    add(br);
    ++line_;
    i_ += 2;
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    return true;
  }
  if (!isASCIIPunct(c)) return false;
  addText(s_.substr(i_ + 1, 1));
  i_ += 2;
  return true;
}

size_t inlineParser::findBackticks(size_t from, size_t n) {
  if (btScanned_ && from >= btScanFrom_) {
    auto it = btLast_.find(n);
    if (it == btLast_.end() || it->second < from) return npos;
  }
  size_t j = from;
  while (true) {
    const void* q = std::memchr(s_.data() + j, '`', s_.size() - j);
    if (q == nullptr) break;
    j = static_cast<const char*>(q) - s_.data();
    size_t k = j;
    while (k < s_.size() && s_[k] == '`') ++k;
    size_t& last = btLast_[k - j];
    last = std::max(last, j);
    if (k - j == n) return j;
    j = k;
  }
  if (!btScanned_ || from < btScanFrom_) {
    btScanned_ = true;
    btScanFrom_ = from;
  }
  return npos;
}

bool inlineParser::parseCodeSpan() {
  size_t k = i_;
  while (k < s_.size() && s_[k] == '`') ++k;
  size_t n = k - i_;
  size_t close = findBackticks(k, n);
  if (close == npos) {
    i_ = k;  // the whole run is text
    return true;
  }
  flush();  // the text before it is on the line it starts on
  Node* cs = newNode(KindCodeSpan);
  std::string_view content = s_.substr(k, close - k);
  if (content.find('\n') != npos) {
    char* buf = p_.arena.Bytes(content.size());
    for (size_t x = 0; x < content.size(); ++x) {
      buf[x] = content[x] == '\n' ? ' ' : content[x];
      if (content[x] == '\n') ++line_;
    }
    content = std::string_view(buf, content.size());
  }
  if (content.size() > 1 && content.front() == ' ' && content.back() == ' ' &&
      content.find_first_not_of(' ') != npos)
    content = content.substr(1, content.size() - 2);
  cs->SetLiteral(content);
  add(cs);
  i_ = close + n;
  return true;
}

bool inlineParser::parseEmphasisRun(char c) {
  size_t k = i_;
  while (k < s_.size() && s_[k] == c) ++k;
  size_t n = k - i_;
  if (c == '=' && n == 1) return false;
  char32_t before = decodeBefore(s_, i_);
  size_t len;
  char32_t after = k < s_.size() ? decodeAt(s_, k, &len) : U' ';
  bool spaceAfter = isSpaceCP(after), spaceBefore = isSpaceCP(before);
  bool punctAfter = isPunctCP(after), punctBefore = isPunctCP(before);
  bool left = !spaceAfter && (!punctAfter || spaceBefore || punctBefore);
  bool right = !spaceBefore && (!punctBefore || spaceAfter || punctAfter);
  bool open, close;
  if (c == '_') {
    open = left && (!right || punctBefore);
    close = right && (!left || punctAfter);
  } else {
    open = left;
    close = right;
  }
  // An opener needs a closer somewhere after it, and a closer an opener
  // before it. A run that can be neither is plain text: no node, no entry,
  // so unmatched runs and intraword underscores cost nothing. (Its flags
  // stay as they are when it is kept: the rule of three reads them.)
  const int cls = c == '*' ? 0 : c == '_' ? 1 : c == '~' ? 2 : 3;
  if (!closersKnown_) findLastClosers();  // only blocks with runs pay for it
  bool mayOpen = open && lastCloser_[cls] != npos && lastCloser_[cls] > i_;
  bool mayClose = close && openerSeen_[cls];
  if (open) openerSeen_[cls] = true;
  if (!mayOpen && !mayClose) {
    i_ = k;
    return true;
  }
  int id = push(c, i_, n);
  delim& d = dl_[id];
  d.count = d.origLen = static_cast<int>(n);
  d.canOpen = open;
  d.canClose = close;
  if (close && lastBracket_ < 0) processClosers(-1, id, floors_);
  i_ = k;
  return true;
}

// What an entry still shows becomes text at its place: it joins the text
// node it touches when there is one, so runs left over cost nothing.
void inlineParser::finish(delim& d) {
  if (d.pinned) {
    Node* n = after(d.at);
    // An empty node stays (as empty text, dropped later) while the next
    // entry's place is given by it.
    bool anchors = d.next >= 0 && !dl_[d.next].pinned && dl_[d.next].at == n;
    n->Marker = 0;
    if (d.len == 0 && !anchors) {
      // Nothing refers to it now: the next node made takes its place (a
      // link's or image's node takes the one of its bracket).
      moveAnchors(d.next, n, d.at);
      unlinkNode(block_, n, d.at);
      p_.arena.Recycle(n);
    }
    return;
  }
  if (d.len == 0) return;
  const char* b = s_.data() + d.start;
  Node* before = d.at;
  Node* next = after(before);
  bool joinsAfter = freeText(next) && next->Literal().data() == b + d.len;
  if (freeText(before) && before->Literal().data() + before->Literal().size() == b) {
    size_t size = before->Literal().size() + d.len;
    if (joinsAfter) {
      // Both neighbours become one node; the next entries may sit after the
      // one that goes.
      size += next->Literal().size();
      moveAnchors(d.next, next, before);
      unlinkNode(block_, next, before);
      p_.arena.Recycle(next);
    }
    before->SetLiteral(std::string_view(before->Literal().data(), size));
  } else if (joinsAfter) {
    next->SetLiteral(std::string_view(b, d.len + next->Literal().size()));
  } else {
    Node* t = p_.arena.NewNode(KindText);
    t->SetLiteral(std::string_view(b, d.len));
    insertAfter(block_, before, t);
    // A pinned entry that shared the place follows the new text.
    moveAnchors(d.next, before, t);
  }
  d.len = 0;
}

void inlineParser::wrap(Node* from, Node* last, Node* c) {
  Node*& link = from != nullptr ? from->next : block_->first();
  c->first() = link;
  c->next = last->next;
  last->next = nullptr;
  link = c;
  if (c->next == nullptr) tail_ = c;
}

void inlineParser::processEmphasis(int bottom) {
  floorTable floors;
  for (auto& row : floors)
    for (uint32_t& f : row) f = kNoFloor;
  processClosers(bottom, dl_[bottom].next, floors);
  // Everything above the bottom leaves the stack.
  while (top_ >= 0 && top_ != bottom) remove(top_);
}

void inlineParser::processClosers(int bottom, int from, floorTable& floors, int end) {
  auto cls = [](char c) { return c == '*' ? 0 : c == '_' ? 1 : c == '~' ? 2 : 3; };
  capOpener_ = capCloser_ = -1;  // entry slots are reused between calls
  int closer = from;
  while (closer >= 0 && closer != end) {
    delim& c = dl_[closer];
    if (c.bracket || !c.canClose || c.count == 0) {
      closer = c.next;
      continue;
    }
    int slot = c.origLen % 3 + (c.canOpen ? 3 : 0);
    uint32_t& floor = floors[cls(c.ch)][slot];
    int opener = -1;
    for (int o = c.prev; o >= 0 && o != bottom && (floor == kNoFloor || dl_[o].start > floor);
         o = dl_[o].prev) {
      const delim& od = dl_[o];
      if (od.bracket || od.ch != c.ch || !od.canOpen || od.count == 0) continue;
      bool odd = (od.canClose || c.canOpen) && (od.origLen % 3 != 0 || c.origLen % 3 != 0) &&
                 (od.origLen + c.origLen) % 3 == 0;
      if (!odd) {
        opener = o;
        break;
      }
    }
    if (opener < 0) {
      if (c.prev >= 0 && c.prev != bottom) floor = dl_[c.prev].start;
      int next = c.next;
      if (!c.canOpen) remove(closer);
      closer = next;
      continue;
    }
    delim& od = dl_[opener];
    int use;
    Kind kind;
    if (c.ch == '~' || c.ch == '=') {
      use = std::min(od.count, c.count);
      kind = c.ch == '~' ? KindStrikethrough : KindHighlight;
    } else {
      use = od.count >= 2 && c.count >= 2 ? 2 : 1;
      kind = use == 2 ? KindStrong : KindEmphasis;
    }
    // Entries between opener and closer are used up: their text stays.
    for (int x = od.next; x != closer;) {
      int nx = dl_[x].next;
      finish(dl_[x]);
      dl_.release(x);
      x = nx;
    }
    od.next = closer;
    c.prev = opener;
    // The content: the nodes after the opener's text up to the closer's.
    Node* from = place(od);
    Node* last = c.at;
    bool empty = last == from;
    // Past the nesting cap the markers stay as text: no node, nothing moves.
    // The same pair meets again with the same content until one side runs
    // out, so its depth is worked out once, and only over a short content
    // (a long one is built; the cap on the finished tree still holds it).
    if (opener != capOpener_ || closer != capCloser_) {
      int depth = 0, seen = 0;
      if (!empty) {
        for (Node* m = after(from); seen < 64; m = m->next, ++seen) {
          if (isEmphasisKind(m->Kind)) depth = std::max<int>(depth, m->nest);
          if (m == last) break;
        }
      }
      if (seen == 64) depth = 0;
      capOpener_ = opener, capCloser_ = closer, capDepth_ = depth;
    }
    if (capDepth_ < kMaxInlineDepth) {
      Node* e = p_.arena.NewNode(kind);
      // The markers, for when nesting too deep turns the node back into text,
      // and the nesting depth of emphasis (read only while parsing).
      e->Marker = c.ch;
      e->SetLevel(use);
      e->nest = static_cast<uint8_t>(capDepth_ + 1);
      if (empty) insertAfter(block_, from, e);
      else wrap(from, last, e);
      moveAnchors(closer, last, e);
      // Made now, its text node feeds the next text the scan makes.
      if (holdPlainText(p_.arena, e) && last == grow_) grow_ = nullptr;
      od.len -= static_cast<uint32_t>(use);
      c.start += static_cast<uint32_t>(use);
      c.len -= static_cast<uint32_t>(use);
      shown(od);
      shown(c);
      capOpener_ = -1;
    }
    od.count -= use;
    c.count -= use;
    // A single '=' never matches: it cannot open or close again.
    if (c.ch == '=') {
      if (od.count < 2) od.canOpen = false;
      if (c.count < 2) c.canClose = false;
    }
    if (od.count == 0) remove(opener);
    if (c.count == 0 || !c.canClose) {
      int next = c.next;
      if (c.count == 0) remove(closer);
      closer = next;
    }
  }
}

// ---- brackets and links -------------------------------------------------------

bool inlineParser::parseOpenBracket() {
  if (p_.opts.Wikilinks && i_ + 1 < s_.size() && s_[i_ + 1] == '[') return parseWikiLink(i_ + 2, false);
  if (p_.opts.Footnotes && i_ + 1 < s_.size() && s_[i_ + 1] == '^' && parseFootnoteRef()) return true;
  if (!closeBracketAfter(i_)) return false;
  dropUnreachable();
  int id = push('[', i_, 1);
  dl_[id].bracket = true;
  dl_[id].prevBracket = lastBracket_;
  dl_[id].seq = seq_++;
  lastBracket_ = id;
  bracketPushed(lastBracket_);
  i_ += 1;
  return true;
}

bool inlineParser::parseBang() {
  if (i_ + 1 >= s_.size() || s_[i_ + 1] != '[') return false;
  if (p_.opts.Wikilinks && i_ + 2 < s_.size() && s_[i_ + 2] == '[') return parseWikiLink(i_ + 3, true);
  if (!closeBracketAfter(i_)) return false;
  dropUnreachable();
  int id = push('[', i_, 2);
  dl_[id].bracket = dl_[id].image = true;
  dl_[id].prevBracket = lastBracket_;
  dl_[id].seq = seq_++;
  lastBracket_ = id;
  bracketPushed(lastBracket_);
  i_ += 2;
  return true;
}

bool inlineParser::parseWikiLink(size_t start, bool embed) {
  size_t close = findStr(wikiClose_, "]]", start);
  if (close == npos) return false;
  // Searched forward with memos: "[" x n before "]" x n asks here at every
  // bracket, and each ask must not read up to the close again.
  if (findStr(newline_, "\n", start) < close || findStr(wikiOpen_, "[[", start) < close) return false;
  std::string_view inner = s_.substr(start, close - start);
  Node* w = newNode(KindWikiLink);
  size_t bar = inner.find('|');
  std::string_view head = inner.substr(0, bar);
  if (bar != npos) w->Alias() = trimSpace(inner.substr(bar + 1));
  size_t hash = head.find('#');
  if (hash != npos) w->SetSection(trimSpace(head.substr(hash + 1)));
  w->Target() = trimSpace(head.substr(0, hash));
  w->Embed = embed;
  add(w);
  spanned(KindWikiLink, i_, close + 2, {}, w->Target(), w->Section());
  i_ = close + 2;
  return true;
}

bool inlineParser::parseFootnoteRef() {
  size_t start = i_ + 2;
  size_t close = findStr(closeBr_, "]", start);
  if (close == npos || close == start) return false;
  size_t w = findWhite(start);
  if (w != npos && w < close) return false;
  if (close + 1 < s_.size() && s_[close + 1] == ':') return false;
  Node* f = newNode(KindFootnoteRef);
  f->Label() = s_.substr(start, close - start);
  add(f);
  i_ = close + 1;
  return true;
}

std::string_view inlineParser::unescape(std::string_view s) {
  if (s.find('\\') == npos && s.find('&') == npos) return s;
  std::string& buf = scratch_;
  buf.clear();
  AppendUnescaped(buf, s);
  return p_.arena.Save(buf);
}

// A bracket that forms no link is text: it leaves the list and joins the
// plain text around it, so unmatched brackets cost no nodes.
void inlineParser::dropBracket(int id) {
  int after = dl_[id].next;
  joinDropped(id, after);
  // The closers that waited for the last open bracket are matched now.
  if (lastBracket_ < 0 && after >= 0) processClosers(-1, after, floors_);
}

// Each ']' takes at most one bracket off the top, and only the top, so a
// bracket lying deeper than the ']' still to come is never reached: it is
// text at once, rather than an entry and a node until the block ends. This
// runs before a new bracket is pushed, so the text of one dropped joins the
// text before it and the text still to come simply extends that.
void inlineParser::dropUnreachable() {
  const size_t reach = closeBracketsAfter(i_);
  while (openBrackets_ > 0 && static_cast<size_t>(openBrackets_) >= reach) {
    int b0 = bottomBracket_;
    int after = dl_[b0].next;
    int b1 = after;
    while (b1 >= 0 && !dl_[b1].bracket) b1 = dl_[b1].next;
    if (b1 >= 0) dl_[b1].prevBracket = -1;
    joinDropped(b0, after);
    bottomBracket_ = b1;
    // The closers between them waited for the dropped bracket alone: they
    // are matched now, in the order they would be at the end.
    if (after != b1) processClosers(-1, after, floors_, b1);
  }
}

// Counts a bracket just pushed.
void inlineParser::bracketPushed(int id) {
  ++openBrackets_;
  if (bottomBracket_ < 0) bottomBracket_ = id;
}

void inlineParser::joinDropped(int id, int after) {
  if (!dl_[id].pinned) {
    remove(id);
    return;
  }
  Node* before = dl_[id].at;
  Node* n = this->after(before);
  remove(id);
  auto joins = [](const Node* a, const Node* b) {
    return freeText(a) && freeText(b) && a->Literal().data() + a->Literal().size() == b->Literal().data();
  };
  // `from` goes into the node before it.
  auto absorb = [&](Node* into, Node* from) {
    into->SetLiteral(std::string_view(into->Literal().data(), into->Literal().size() + from->Literal().size()));
    // The next entries may sit just after the node that goes.
    moveAnchors(after, from, into);
    unlinkNode(block_, from, into);
    p_.arena.Recycle(from);
  };
  if (joins(before, n)) {
    absorb(before, n);
    n = before;
  }
  while (joins(n, n->next)) absorb(n, n->next);
}

// CommonMark's link destination and title after "(" at `at`.
bool inlineParser::inlineDestination(size_t at, std::string_view* dest, std::string_view* title,
                                     size_t* end) {
  const size_t n = s_.size();
  auto skipWS = [&](size_t j) {
    bool nl = false;
    while (j < n && (s_[j] == ' ' || s_[j] == '\t' || (s_[j] == '\n' && !nl))) {
      if (s_[j] == '\n') nl = true;
      ++j;
    }
    return j;
  };
  size_t j = skipWS(at + 1);
  *dest = {};
  *title = {};
  if (j < n && s_[j] == ')') {
    *end = j + 1;
    return true;
  }
  if (j >= n) return false;
  if (s_[j] == '<') {
    size_t k = j + 1;
    while (k < n && s_[k] != '>') {
      if (s_[k] == '\n' || s_[k] == '<') return false;
      if (s_[k] == '\\' && k + 1 < n && isASCIIPunct(static_cast<unsigned char>(s_[k + 1]))) k += 2;
      else ++k;
    }
    if (k >= n) return false;
    *dest = unescape(s_.substr(j + 1, k - j - 1));
    j = k + 1;
  } else {
    int depth = 0;
    size_t k = j;
    // Bytes a destination starting earlier passed with no ')', '\\' or end
    // in them only raise the depth: it is known from their count of '(', so
    // a run of open parentheses is read once, not once per ']' before it.
    parenRun& r = parens_;
    if (j < r.from || j > r.to) r = {j, j, 0};
    for (; r.from < j; ++r.from) r.opens -= s_[r.from] == '(';
    depth = r.opens;
    k = r.to;
    bool plain = true;
    while (k < n) {
      unsigned char c = s_[k];
      if (c == '\\' && k + 1 < n && isASCIIPunct(static_cast<unsigned char>(s_[k + 1]))) {
        plain = false;
        k += 2;
        continue;
      }
      if (c == '(') {
        if (++depth > 32) return false;
      } else if (c == ')') {
        if (depth == 0) break;
        --depth;
        plain = false;
      } else if (c <= ' ' || c == 0x7F) {
        break;
      } else if (c == '\\') {
        plain = false;
      }
      ++k;
      if (plain) r.to = k, r.opens = depth;
    }
    if (depth != 0 || k == j) return false;
    *dest = unescape(s_.substr(j, k - j));
    j = k;
  }
  size_t beforeWS = j;
  j = skipWS(j);
  if (j < n && j > beforeWS && (s_[j] == '"' || s_[j] == '\'' || s_[j] == '(')) {
    char closeCh = s_[j] == '(' ? ')' : s_[j];
    size_t k = nextUnescaped(closeCh, j + 1);
    if (k == npos) return false;
    if (closeCh == ')') {
      size_t open = nextUnescaped('(', j + 1);
      if (open != npos && open < k) return false;
    }
    *title = unescape(s_.substr(j + 1, k - j - 1));
    j = skipWS(k + 1);
  }
  if (j >= n || s_[j] != ')') return false;
  *end = j + 1;
  return true;
}

const LinkRef* inlineParser::lookupRef(std::string_view label) {
  const auto* outer = p_.hooks.Refs;
  if ((p_.doc.Refs.empty() && (outer == nullptr || outer->empty())) || label.size() > 999 ||
      trimSpace(label).empty())
    return nullptr;
  const std::string key = NormalizeLabel(label);
  if (outer != nullptr) {
    if (const LinkRef* r = outer->find(key)) return r;
  }
  return p_.doc.Refs.find(key);
}

bool inlineParser::parseCloseBracket() {
  int ob = lastBracket_;
  if (ob < 0) return false;
  flush();
  delim& o = dl_[ob];
  bool active = o.active && (o.image || o.seq >= linkBarrier_);
  if (!active) {
    dropBracket(ob);
    return false;
  }
  size_t textPos = o.start + o.len;
  std::string_view linkText = s_.substr(textPos, i_ - textPos);
  size_t after = i_ + 1;
  std::string_view dest, title;
  size_t end = 0;
  bool found = false;
  if (after < s_.size() && s_[after] == '(' && inlineDestination(after, &dest, &title, &end)) {
    found = true;
  }
  if (!found) {
    bool labelled = false;
    if (after < s_.size() && s_[after] == '[') {
      size_t k = after + 1;
      while (k < s_.size() && s_[k] != ']' && s_[k] != '[' && k - after <= 1000) {
        if (s_[k] == '\\' && k + 1 < s_.size()) ++k;
        ++k;
      }
      if (k < s_.size() && s_[k] == ']') {
        labelled = true;
        std::string_view label = s_.substr(after + 1, k - after - 1);
        if (label.empty()) label = linkText;
        if (const LinkRef* r = lookupRef(label)) {
          found = true;
          dest = r->Dest;
          title = r->Title;
          end = k + 1;
        }
      }
    }
    if (!labelled) {
      if (const LinkRef* r = lookupRef(linkText)) {
        found = true;
        dest = r->Dest;
        title = r->Title;
        end = after;
      }
    }
  }
  if (!found) {
    dropBracket(ob);
    return false;
  }
  bool image = dl_[ob].image;
  processEmphasis(ob);
  Node* link = newLink(image ? KindImage : KindLink);
  link->SetSourceLine(dl_[ob].line);
  link->Dest() = dest;
  link->Title() = title;
  spanned(link->Kind, dl_[ob].start, end, dest);
  // Everything after the bracket is the link's text.
  Node* from = place(dl_[ob]);
  if (this->after(from) != nullptr) {
    wrap(from, tail_, link);
    unlinkNode(block_, link, from);
    int h = 0;
    for (Node* c = link->firstChild(); c != nullptr; c = c->next)
      if (isLinkKind(c->Kind)) h = std::max<int>(h, c->nest);
    link->nest = static_cast<uint8_t>(h + 1);
    if (h + 1 > 2 * kMaxInlineDepth) sinkDeepLinks(link);
  }
  dl_[ob].len = 0;  // the brackets are the link's now
  remove(ob);
  append(link);
  added_ = true;
  if (!image) linkBarrier_ = seq_;
  countLines(i_, end);
  i_ = end;
  return true;
}

// Links nest only through images, and content nested past the cap becomes
// its plain text when the tree is finished; only that text is read of it.
// So once a chain of images runs twice the cap deep, the one at the cap
// below the new link keeps just the leaves of its content, in order: it
// reads as the same text, and the images under it are reused. A link's nest
// is how deep images chain in it (a lower bound: emphasis between is not
// counted); a link cut so is 0, and stands for a leaf.
void inlineParser::sinkDeepLinks(Node* x) {
  auto deepest = [](Node* n) {
    Node* d = nullptr;
    for (Node* c = n->firstChild(); c != nullptr; c = c->next)
      if (isLinkKind(c->Kind) && (d == nullptr || c->nest > d->nest)) d = c;
    return d;
  };
  std::vector<Node*>& path = sinkPath_;
  path.clear();
  Node* n = x;
  for (int d = 0; d < kMaxInlineDepth; ++d) {
    path.push_back(n);
    n = deepest(n);
  }
  // The leaves under n, in order; the containers between go.
  std::vector<Node*>& leaves = sinkLeaves_;
  std::vector<Node*>& gone = sinkGone_;
  leaves.clear();
  gone.clear();
  std::vector<Node*>& up = sinkUp_;  // the containers m is in below n
  up.clear();
  bool shows = false;
  for (Node* m = n->firstChild(); m != nullptr;) {
    if (m->firstChild() != nullptr && !(isLinkKind(m->Kind) && m->nest == 0)) {
      gone.push_back(m);
      up.push_back(m);
      m = m->firstChild();
      continue;
    }
    leaves.push_back(m);
    if (!(m->Kind == KindText && m->Literal().empty())) shows = true;
    while (m != n && m->next == nullptr) {
      if (up.empty()) m = n;
      else m = up.back(), up.pop_back();
    }
    m = m != n ? m->next : nullptr;
  }
  if (!shows) {
    // Nothing would hold the place of the content: stop following the chain.
    x->nest = 1;
    return;
  }
  Node* prev = nullptr;
  for (Node* l : leaves) {
    l->next = nullptr;
    if (prev != nullptr) prev->next = l; else n->first() = l;
    prev = l;
  }
  n->nest = 0;
  for (Node* g : gone)
    if (Node::SizeFor(g->Kind) == Node::SizeFor(KindLink)) spentLinks_.push_back(g);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    Node* d = deepest(*it);
    (*it)->nest = static_cast<uint8_t>(d != nullptr ? d->nest + 1 : 1);
  }
}

// ---- autolinks, HTML, math, comments, entities, emoji, tags ------------------

// One memo per closer the raw HTML grammar searches for.
size_t inlineParser::htmlFind(std::string_view end, size_t from) {
  nextMemo& m = end == ">" ? gt_ : end == "-->" ? comment_ : end == "]]>" ? cdata_ : end == "?>" ? pi_
                : end == "\"" ? dquote_ : squote_;
  return findStr(m, end, from);
}

bool inlineParser::parseAngle() {
  // Text of the source as unsigned bytes, so the grammar's "< 0x80" tests
  // see UTF-8 lead bytes as what they are.
  std::span<const unsigned char> u(reinterpret_cast<const unsigned char*>(s_.data()), s_.size());
  size_t len = htmltag::uriLength(u, i_ + 1);
  bool email = false;
  if (len == 0) email = (len = htmltag::emailLength(u, i_ + 1)) != 0;
  if (len > 0) {
    std::string_view inner = s_.substr(i_ + 1, len);
    Node* a = newNode(KindAutolink);
    if (email) {
      std::string dest = "mailto:";
      dest += inner;
      a->Dest() = p_.arena.Save(dest);
    } else {
      a->Dest() = inner;
    }
    a->SetLiteral(inner);
    add(a);
    spanned(KindAutolink, i_, i_ + len + 2, a->Dest());
    i_ += len + 2;
    return true;
  }
  auto find = [this](std::string_view end, size_t from) { return htmlFind(end, from); };
  if (!p_.opts.AllowHTML || (len = htmltag::rawHTMLLength(u, i_, find)) == 0) return false;
  Node* h = newNode(KindRawHTML);
  h->SetLiteral(s_.substr(i_, len));
  add(h);
  countLines(i_, i_ + len);
  i_ += len;
  return true;
}

bool inlineParser::parseBareAutolink() {
  std::string_view rest = s_.substr(i_);
  static constexpr std::string_view prefixes[] = {"https://", "http://", "ftp://", "www.", "mailto:"};
  std::string_view prefix;
  for (auto pre : prefixes) {
    if (rest.size() < pre.size() || lower(rest[0]) != pre[0]) continue;
    bool eq = true;
    for (size_t k = 1; k < pre.size() && eq; ++k) eq = lower(rest[k]) == pre[k];
    if (eq) {
      prefix = pre;
      break;
    }
  }
  if (prefix.empty()) return false;
  char32_t before = decodeBefore(s_, i_);
  if (i_ > 0 && (isLetterCP(before) || isDigitCP(before))) return false;
  // Inside brackets the link stops at ']', so "[url](url)" keeps working.
  bool inBracket = lastBracket_ >= 0;
  size_t k = i_;
  while (k < s_.size()) {
    unsigned char c = s_[k];
    if (c == '<' || (inBracket && c == ']')) break;
    if (c < 0x80) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') break;
      ++k;
      continue;
    }
    size_t len;
    char32_t cp = decodeAt(s_, k, &len);
    if (isSpaceCP(cp)) break;
    k += len;
  }
  std::string_view link = s_.substr(i_, k - i_);
  for (bool changed = true; changed && !link.empty();) {
    changed = false;
    // A trailing character reference ("&hl;") is not part of the link.
    if (link.back() == ';') {
      size_t a = link.size() - 1;
      while (a > 0 && isAlnum(static_cast<unsigned char>(link[a - 1]))) --a;
      if (a > 0 && a < link.size() - 1 && link[a - 1] == '&') {
        link.remove_suffix(link.size() - (a - 1));
        changed = true;
        continue;
      }
    }
    while (!link.empty() && std::string_view(".,;:!?'\"*_~").find(link.back()) != npos) {
      link.remove_suffix(1);
      changed = true;
    }
    if (!link.empty() && link.back() == ')') {
      size_t open = std::count(link.begin(), link.end(), '('), close = std::count(link.begin(), link.end(), ')');
      if (close > open) {
        link.remove_suffix(1);
        changed = true;
      }
    }
  }
  if (link.size() <= prefix.size()) return false;
  Node* a = newNode(KindAutolink);
  if (prefix == "www.") {
    std::string dest = "https://";
    dest += link;
    a->Dest() = p_.arena.Save(dest);
  } else if (prefix == "mailto:") {
    if (!isEmail(link.substr(prefix.size()))) return false;
    a->Dest() = link;
  } else {
    a->Dest() = link;
  }
  a->SetLiteral(link);
  add(a);
  spanned(KindAutolink, i_, i_ + link.size(), a->Dest());
  i_ += link.size();
  return true;
}

bool inlineParser::parseMath() {
  const size_t n = s_.size();
  if (i_ + 1 < n && s_[i_ + 1] == '$') {
    size_t close = findStr(math2_, "$$", i_ + 2);
    // "$$$$" holds nothing: text, not empty math.
    if (close != npos && close > i_ + 2) {
      Node* m = newNode(KindInlineMath);
      m->SetLevel(2);
      m->SetLiteral(s_.substr(i_ + 2, close - i_ - 2));
      add(m);
      countLines(i_, close);
      i_ = close + 2;
      return true;
    }
  }
  if (i_ + 1 >= n) return false;
  char c = s_[i_ + 1];
  if (c == ' ' || c == '\t' || c == '\n' || c == '$') return false;
  size_t k = i_ + 1;
  while (k < n && s_[k] != '$') {
    if (s_[k] == '\n') return false;
    if (s_[k] == '\\' && k + 1 < n && s_[k + 1] != '\n') ++k;
    ++k;
  }
  if (k >= n) return false;
  if (s_[k - 1] == ' ' || s_[k - 1] == '\t') return false;
  if (k + 1 < n && s_[k + 1] >= '0' && s_[k + 1] <= '9') return false;
  Node* m = newNode(KindInlineMath);
  m->SetLevel(1);
  m->SetLiteral(s_.substr(i_ + 1, k - i_ - 1));
  add(m);
  i_ = k + 1;
  return true;
}

bool inlineParser::parseComment() {
  if (i_ + 1 >= s_.size() || s_[i_ + 1] != '%') return false;
  size_t close = findStr(pct2_, "%%", i_ + 2);
  if (close == npos) return false;
  Node* c = newNode(KindComment);
  c->SetLiteral(s_.substr(i_ + 2, close - i_ - 2));
  add(c);
  countLines(i_, close);
  i_ = close + 2;
  return true;
}

bool inlineParser::parseEntity() {
  size_t len = MatchEntity(s_, i_, nullptr);
  if (len == 0) return false;
  Node* h = newNode(KindRawHTML);
  h->SetLiteral(s_.substr(i_, len));
  add(h);
  i_ += len;
  return true;
}

bool inlineParser::parseEmoji() {
  size_t k = i_ + 1;
  while (k < s_.size() && k - i_ <= 41) {
    char c = s_[k];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-') ++k;
    else break;
  }
  if (k == i_ + 1 || k - i_ - 1 > 40 || k >= s_.size() || s_[k] != ':') return false;
  std::string_view name = s_.substr(i_ + 1, k - i_ - 1);
  std::string_view emoji = LookupEmoji(name);
  if (emoji.empty()) return false;
  Node* e = newNode(KindEmoji);
  e->Label() = name;
  e->SetLiteral(emoji);
  add(e);
  i_ = k + 1;
  return true;
}

bool inlineParser::parseTag() {
  if (i_ > 0) {
    char32_t before = decodeBefore(s_, i_);
    if (!isSpaceCP(before) && std::u32string_view(U"([{>\"'").find(before) == std::u32string_view::npos)
      return false;
  }
  size_t k = i_ + 1;
  bool allDigits = true;
  bool afterLetter = false;
  while (k < s_.size()) {
    size_t len;
    char32_t cp = decodeAt(s_, k, &len);
    bool letter = isLetterCP(cp);
    bool digit = isDigitCP(cp);
    // Combining marks belong to the letter before them (Devanagari etc).
    bool mark = afterLetter && isMarkCP(cp);
    if (!(letter || digit || mark || cp == '_' || cp == '-' || cp == '/')) break;
    if (!digit) allDigits = false;
    afterLetter = letter || mark;
    k += len;
  }
  if (k == i_ + 1 || allDigits) return false;
  size_t e = k;
  while (e > i_ + 1 && (s_[e - 1] == '/' || s_[e - 1] == '-' || s_[e - 1] == '_')) --e;
  if (e == i_ + 1) return false;
  Node* t = newNode(KindTag);
  t->SetLiteral(s_.substr(i_ + 1, e - i_ - 1));
  add(t);
  i_ = e;
  return true;
}

// Adjacent text nodes become one; empty ones go, and the nodes that go are
// reused by the next block's. Iterative over the block's inline subtree.
void mergeTexts(Arena& arena, Node* block) {
  std::vector<Node*> up;  // the nodes n is in below block, innermost last
  auto parentOf = [&] { return up.empty() ? block : up.back(); };
  Node* n = block->firstChild();
  Node* before = nullptr;  // n's sibling before it
  while (n != nullptr) {
    if (n->Kind == KindText) {
      size_t total = 0;
      bool contiguous = true;
      int count = 0;
      const char* start = nullptr;
      const char* endp = nullptr;
      Node* m = n;
      for (; m != nullptr && m->Kind == KindText; m = m->next, ++count) {
        std::string_view lit = m->Literal();
        if (lit.empty()) continue;
        if (start == nullptr) start = lit.data();
        else if (lit.data() != endp) contiguous = false;
        endp = lit.data() + lit.size();
        total += lit.size();
      }
      if (count > 1) {
        std::string_view merged;
        if (contiguous) {
          merged = start ? std::string_view(start, total) : std::string_view();
        } else {
          char* buf = arena.Bytes(total);
          size_t w = 0;
          for (Node* x = n; x != m; x = x->next) {
            std::memcpy(buf + w, x->Literal().data(), x->Literal().size());
            w += x->Literal().size();
          }
          merged = std::string_view(buf, total);
        }
        n->SetLiteral(merged);
        while (n->next != m) {
          Node* x = n->next;
          unlinkNode(parentOf(), x, n);
          arena.Recycle(x);
        }
      }
      if (n->Literal().empty()) {
        Node* next = n->next;
        Node* parent = parentOf();
        unlinkNode(parent, n, before);
        arena.Recycle(n);
        if (next != nullptr) {
          n = next;
          continue;
        }
        n = parent;
        if (n != block) up.pop_back();
        while (n != block && n->next == nullptr) {
          n = parentOf();
          if (n != block) up.pop_back();
        }
        if (n == block) break;
        before = n;
        n = n->next;
        continue;
      }
      // Merged into the only child of an emphasis, it moves into it.
      if (n->next == nullptr && before == nullptr && !up.empty() && holdPlainText(arena, up.back())) {
        n = up.back();
        up.pop_back();
      }
    }
    if (n->firstChild() != nullptr) {
      up.push_back(n);
      before = nullptr;
      n = n->firstChild();
      continue;
    }
    while (n != block && n->next == nullptr) {
      n = parentOf();
      if (n != block) up.pop_back();
    }
    if (n == block) break;
    before = n;
    n = n->next;
  }
}

}  // namespace

bool holdPlainText(Arena& arena, Node* e) {
  if (!isEmphasisKind(e->Kind)) return false;
  Node* t = e->firstChild();
  if (t == nullptr || t->next != nullptr || t->Kind != KindText || t->Marker != 0 || t->Literal().empty()) return false;
  e->SetLiteral(t->Literal());
  arena.Recycle(t);
  return true;
}

bool startsInline(const Options& o, unsigned char c) {
  switch (c) {
    case '\n': case '!': case '&': case '*': case '_': case '<': case '[': case '\\': case ']': case '`':
      return true;
    case '#': return o.Tags;
    case '$': return o.Math;
    case '%': return o.Comments;
    case ':': return o.Emoji;
    case '=': return o.Highlight;
    case '~': return o.Strikethrough;
    case 'f': case 'h': case 'm': case 'w': return o.Autolink;
    default: return false;
  }
}

bool plainInline(const parser& p, std::string_view text) {
  for (unsigned char c : text)
    if (p.inlineStarts[c]) return false;
  return true;
}

void parseInlines(parser& p, Node* block, std::string_view text, int line) {
  block->first() = block->last() = nullptr;
  if (text.empty()) return;
  if (text.size() > UINT32_MAX) {
    // Beyond what the delimiter list can address: plain text.
    Node* t = p.arena.NewNode(KindText);
    t->SetLiteral(text);
    appendChild(block, t);
    return;
  }
  inlineParser ip(p, block, text, line);
  ip.run();
  mergeTexts(p.arena, block);
}

}  // namespace kiv::markdown
