#include "markdown/parallel.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "markdown/parser.h"

namespace kiv::markdown {

bool splitCandidate(std::string_view s, size_t at) {
  if (at == 0 || at >= s.size() || s[at - 1] != '\n' || (at >= 2 && s[at - 2] != '\n')) return false;
  // Not blank or indented (a list item or code would take it), not a
  // quote, list or definition marker (it would join what is above), not a
  // thematic break or front matter rule.
  static constexpr std::string_view refused = " \t\r\n>-+*:0123456789";
  return refused.find(s[at]) == std::string_view::npos;
}

namespace {

// Runs fn on a thread of its own, or here when there is none to be had.
class task {
 public:
  template <class F>
  void start(F&& fn) {
    auto body = [this, fn = std::forward<F>(fn)]() mutable {
      try {
        fn();
      } catch (...) {
        error_ = std::current_exception();
      }
    };
    try {
      thread_ = std::thread(body);  // a copy: body is still whole when no thread starts
    } catch (const std::system_error&) {
      body();
    }
  }
  void join() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }
  ~task() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::exception_ptr error_;
};

// Whether the first half's blocks end where the second half begins. A
// line in column 0 closes every list item, quote and note, so only a
// top-level block (or one in a list, which goes on while its items do not)
// can run across the cut: fenced code, math, HTML up to its closing
// marker. So can front matter not closed in the half, and a definition
// list that a term at the cut would join.
bool endsAtCut(const Document& doc, std::string_view first, const Options& opts) {
  const Node* root = doc.Root;
  const Node* n = root->last();
  while (n != nullptr && n->open && (n->Kind == KindList || n->Kind == KindDefinitionList)) n = n->last();
  if (n != nullptr && n->open &&
      ((n->Kind == KindCodeBlock && n->fenceLen() > 0) || (n->Kind == KindHTMLBlock && n->Level() <= 5) ||
       n->Kind == KindMathBlock))
    return false;
  if (root->last() != nullptr && root->last()->Kind == KindDefinitionList) return false;
  std::string_view line = first.substr(0, first.find('\n'));
  while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
  if (opts.FrontMatter && line == "---" &&
      (root->firstChild() == nullptr || root->firstChild()->Kind != KindFrontMatter))
    return false;
  return true;
}

// Moves every node's lines down by lines, and the top-level blocks under
// root.
void shift(Node* half, int lines, Node* root) {
  Walk(half, [lines](const Node* cn) {
    Node* n = const_cast<Node*>(cn);
    n->SetSourceLine(n->SourceLine() + lines);
    if (n->Kind < KindText) n->EndLine() += lines;  // inline content has no end line
    return true;
  });
  for (Node* c = half->firstChild(); c != nullptr; c = c->next) c->SetParent(root);
}

bool startsNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if ((s[i] | 0x20) != prefix[i]) return false;
  return true;
}

bool findNoCase(std::string_view s, std::string_view needle) {
  for (size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1))
    if (startsNoCase(s.substr(i), needle)) return true;
  return false;
}

// What ends a top-level block that blank lines do not: a fence, "$$" or an
// HTML block's closing marker.
struct opener {
  char fence = 0;  // '`', '~', '$', or '<' for HTML
  size_t len = 0;
  std::string_view close;  // HTML: the marker, or "" for a closing raw tag

  // Whether line, not inside such a block, starts one that stays open.
  bool opens(std::string_view line, size_t i) {
    std::string_view t = line.substr(i);
    if (t.empty()) return false;
    const char c = t[0];
    if (c == '`' || c == '~' || c == '$') {
      size_t k = 0;
      while (k < t.size() && t[k] == c) ++k;
      if (c == '$') {
        if (k != 2 || !trimBlanks(t.substr(2)).empty()) return false;
      } else if (k < 3 || (c == '`' && t.find('`', k) != std::string_view::npos)) {
        return false;
      }
      fence = c, len = k;
      return true;
    }
    if (c != '<') return false;
    static constexpr std::string_view raw[] = {"<script", "<pre", "<style", "<textarea"};
    size_t mark = 0;
    if (t.starts_with("<!--")) close = "-->", mark = 4;
    else if (t.starts_with("<?")) close = "?>", mark = 2;
    else if (t.starts_with("<![CDATA[")) close = "]]>", mark = 9;
    else if (t.size() > 2 && t[1] == '!' && ((t[2] | 0x20) >= 'a' && (t[2] | 0x20) <= 'z')) close = ">", mark = 2;
    else {
      bool any = false;
      for (std::string_view r : raw) {
        if (startsNoCase(t, r) && (t.size() == r.size() || t[r.size()] == ' ' || t[r.size()] == '\t' || t[r.size()] == '>'))
          any = true;
      }
      if (!any) return false;
      close = {}, mark = 1;
    }
    fence = '<';
    return !closes(t.substr(mark));
  }

  bool closes(std::string_view line) const {
    if (fence == '<') {
      if (!close.empty()) return line.find(close) != std::string_view::npos;
      return findNoCase(line, "</script>") || findNoCase(line, "</pre>") || findNoCase(line, "</style>") ||
             findNoCase(line, "</textarea>");
    }
    size_t i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ') ++i;
    if (fence == '$') return trimBlanks(line) == "$$";
    size_t k = i;
    while (k < line.size() && line[k] == fence) ++k;
    return k - i >= len && trimBlanks(line.substr(k)).empty();
  }
};

// Near the middle, once every top-level block open there that blank lines
// do not end is closed (blocks inside others are found after the parse,
// which then runs again on one thread).
size_t findCut(std::string_view s) {
  const size_t middle = s.size() / 2;
  opener open;
  for (size_t at = 0; at < s.size();) {
    const char* nl = static_cast<const char*>(std::memchr(s.data() + at, '\n', s.size() - at));
    const size_t end = nl == nullptr ? s.size() : static_cast<size_t>(nl - s.data());
    const std::string_view line = s.substr(at, end - at);
    if (open.fence != 0) {
      if (open.closes(line)) open.fence = 0;
    } else {
      if (at >= middle && splitCandidate(s, at)) return at;
      size_t i = 0;
      while (i < line.size() && i < 3 && line[i] == ' ') ++i;
      if (!open.opens(line, i)) open.fence = 0;
    }
    at = end + 1;
  }
  return std::string_view::npos;
}

Document splitAt(std::string_view text, const Options& opts, const ParseHooks& hooks, bool borrow, size_t cut,
                 bool* split);

}  // namespace

Document parseSplit(std::string_view text, const Options& opts, const ParseHooks& hooks, bool borrow) {
  // One core would take the halves in turn, and then some.
  if (std::thread::hardware_concurrency() == 1) return parseOnOneThread(text, opts, borrow, hooks);
  // A text with carriage returns or NUL bytes is made plain first, so the
  // cut is looked for in the text the halves parse.
  Document doc;
  const std::string_view src = normalizeSource(text, *doc.arena, borrow);
  const size_t cut = findCut(src);
  if (cut == std::string_view::npos || hooks.Refs != nullptr) return parseOnOneThread(text, opts, borrow, hooks);
  Document out = splitAt(src, opts, hooks, true, cut, nullptr);
  if (src.data() != text.data()) out.moreArenas.push_back(std::move(doc.arena));
  return out;
}

Document parseSplitAt(std::string_view text, const Options& opts, const ParseHooks& hooks, bool borrow, size_t cut,
                      bool* split) {
  if (split != nullptr) *split = false;
  if (hooks.Refs != nullptr || text.find('\r') != std::string_view::npos ||
      text.find('\0') != std::string_view::npos || !splitCandidate(text, cut))
    return parseOnOneThread(text, opts, borrow, hooks);
  return splitAt(text, opts, hooks, borrow, cut, split);
}

namespace {

// The split parse of a text with "\n" line ends and no NUL bytes, at a
// candidate cut.
Document splitAt(std::string_view text, const Options& opts, const ParseHooks& hooks, bool borrow, size_t cut,
                 bool* split) {
  Document doc, second;
  doc.Options = second.Options = opts;
  // The halves view one copy of the text when the caller does not keep it.
  const std::string_view src = borrow ? text : doc.arena->Save(text);
  const std::string_view head = src.substr(0, cut), tail = src.substr(cut);
  std::optional<parser> a, b;
  auto blocks = [&](std::optional<parser>& p, Document& d, std::string_view half) {
    p.emplace(half, opts, d, true);
    p->hooks = hooks;
    p->hooks.Threads = 1;
    p->headingsOnly = p->blocksOnly = hooks.BlocksOnly;
    p->parseBlocks();
  };
  task other;
  other.start([&] { blocks(b, second, tail); });
  blocks(a, doc, head);
  const bool apart = endsAtCut(doc, head, opts);
  other.join();
  if (a->cancelled()) return doc;
  if (!apart) return parseOnOneThread(text, opts, borrow, hooks);
  if (split != nullptr) *split = true;

  // Link reference definitions: the first of a label wins, in either half.
  // No link is made yet: the second half's links will view the joined set.
  other.start([&] { b->endBlocks(); });
  a->endBlocks();
  other.join();
  for (const auto& [label, ref] : second.Refs) doc.Refs.try_emplace(label, ref);
  second.Refs.clear();
  b->hooks.Refs = &doc.Refs;

  // Metadata is gathered per half, then joined in order.
  const bool meta = !hooks.BlocksOnly;
  metadataPart parts[2];
  other.start([&] {
    b->finishBlocks();
    shift(second.Root, static_cast<int>(std::count(head.begin(), head.end(), '\n')), doc.Root);
    if (meta && !b->cancelled()) parts[1] = b->meta.take();
  });
  a->finishBlocks();
  if (meta && !a->cancelled()) parts[0] = a->meta.take();
  other.join();
  if (a->cancelled() || b->cancelled()) {
    doc.Root->count() = 0;
    return doc;
  }

  Node* root = doc.Root;
  Node* rest = second.Root->firstChild();
  if (rest != nullptr) {
    if (root->last() != nullptr) root->last()->next = rest;
    else root->first() = rest;
    root->last() = second.Root->last();
    root->count() += second.Root->count();
  }
  // A footnote defined twice is the later definition, as on one thread.
  for (auto& [label, def] : second.Footnotes) doc.Footnotes[label] = def;
  if (meta) collectMetadata(*a, parts);
  doc.moreArenas.push_back(std::move(second.arena));
  return doc;
}

}  // namespace

}  // namespace kiv::markdown
