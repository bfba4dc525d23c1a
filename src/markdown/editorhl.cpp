#include "markdown/editorhl.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "markdown/htmltag.h"
#include "sys/runes.h"

namespace kiv::markdown {
namespace {

// Marks the state handed to line 0; cannot come out of any fence info string
// because those never contain NUL.
const std::string kStartMarker("\0start", 6);

bool isDigit(char32_t r) { return r >= '0' && r <= '9'; }
bool isLetter(char32_t r) { return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z'); }
bool isAlnum(char32_t r) { return isDigit(r) || isLetter(r); }
bool isPunct(char32_t r) { return r > ' ' && r < 0x7f && !isAlnum(r); }

void appendUtf8(std::string& out, char32_t r) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(r), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(static_cast<char32_t>(s[i]));
      ++i;
      continue;
    }
    utf8proc_int32_t r;
    auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(s.size() - i), &r);
    if (n <= 0) {
      out.push_back(0xFFFD);  // one replacement per bad byte
      ++i;
    } else {
      out.push_back(static_cast<char32_t>(r));
      i += static_cast<size_t>(n);
    }
  }
  return out;
}

// [a, b) of the line without surrounding white space.
std::pair<int, int> trimmed(std::u32string_view r) {
  int a = 0, b = static_cast<int>(r.size());
  while (a < b && IsWhiteSpace(r[a])) ++a;
  while (b > a && IsWhiteSpace(r[b - 1])) --b;
  return {a, b};
}

bool trimmedIs(std::u32string_view r, std::u32string_view want) {
  auto [a, b] = trimmed(r);
  return r.substr(a, b - a) == want;
}

struct fence {
  char32_t ch = 0;
  int len = 0;
  std::string lang;
};

// The first word of an info string: trimmed, cut before a blank or "{".
std::string firstWord(std::u32string_view s) {
  auto [a, b] = trimmed(s);
  std::string out;
  for (int i = a; i < b; ++i) {
    if (s[i] == ' ' || s[i] == '\t' || s[i] == '{') break;
    appendUtf8(out, s[i]);
  }
  return out;
}

bool openingFence(std::u32string_view r, int j, fence& f) {
  int n = static_cast<int>(r.size());
  if (j >= 4 || j >= n) return false;
  char32_t c = r[j];
  if (c != '`' && c != '~') return false;
  int k = j;
  while (k < n && r[k] == c) ++k;
  if (k - j < 3) return false;
  auto info = r.substr(k);
  if (c == '`' && info.find(U'`') != std::u32string_view::npos) return false;
  f.ch = c;
  f.len = k - j;
  f.lang = firstWord(info);
  return true;
}

int closingFenceLen(std::u32string_view r, char32_t c) {
  int n = static_cast<int>(r.size());
  int b = 0;
  while (b < n && sys::IsBlank(r[b])) ++b;
  if (b > 3 || b == n) return 0;
  int k = b;
  while (k < n && r[k] == c) ++k;
  for (int i = k; i < n; ++i) {
    if (!IsWhiteSpace(r[i])) return 0;
  }
  return k - b;
}

int leadingBlanks(std::u32string_view r) {
  int j = 0;
  while (j < static_cast<int>(r.size()) && sys::IsBlank(r[j])) ++j;
  return j;
}

// Shared by colouring and the state-only pass: the line-spanning constructs.
// Returns true when the line was consumed by one of them (no block or inline
// rules apply), with the spans it gets in *spans when that is not null.
bool multiLine(std::u32string_view r, const LineState& in, LineState& next, std::vector<Span>* spans) {
  int n = static_cast<int>(r.size());
  auto whole = [&](TokenKind k) {
    if (spans && n > 0) spans->push_back({0, n, k});
  };
  if (in.InFrontMatter) {
    if (trimmedIs(r, U"---") || trimmedIs(r, U"...")) {
      whole(TokFence);
      next = in;
      next.InFrontMatter = false;
      return true;
    }
    if (spans) {
      auto colon = r.find(U':');
      if (colon != std::u32string_view::npos) {
        int c = static_cast<int>(colon) + 1;
        spans->push_back({0, c, TokMarker});
        if (c < n) spans->push_back({c, n, TokFrontMatter});
      } else {
        whole(TokFrontMatter);
      }
    }
    next = in;
    return true;
  }
  if (in.InFence) {
    int len = closingFenceLen(r, static_cast<char32_t>(static_cast<unsigned char>(in.FenceChar)));
    if (len > 0 && len >= in.FenceLen) {
      whole(TokFence);
      next = LineState{};
    } else {
      whole(TokCodeBlock);
      next = in;
    }
    return true;
  }
  if (in.InMath) {
    whole(TokMath);
    next = in;
    if (trimmedIs(r, U"$$")) next = LineState{};
    return true;
  }
  return false;
}

bool openers(std::u32string_view r, const LineState& in, const Options& opts, LineState& next,
             std::vector<Span>* spans) {
  int n = static_cast<int>(r.size());
  auto whole = [&](TokenKind k) {
    if (spans && n > 0) spans->push_back({0, n, k});
  };
  if (IsDocumentStart(in) && trimmedIs(r, U"---")) {
    whole(TokFence);
    next = LineState{};
    next.InFrontMatter = true;
    return true;
  }
  fence f;
  if (openingFence(r, leadingBlanks(r), f)) {
    whole(TokFence);
    next = LineState{};
    next.InFence = true;
    next.FenceChar = static_cast<char>(f.ch);
    next.FenceLen = f.len;
    next.FenceLang = std::move(f.lang);
    return true;
  }
  if (opts.Math && trimmedIs(r, U"$$")) {
    whole(TokMath);
    next = LineState{};
    next.InMath = true;
    return true;
  }
  return false;
}

bool isTitleOpener(char32_t c) { return c == '"' || c == '\'' || c == '('; }
char titleCloser(char32_t c) { return c == '(' ? ')' : static_cast<char>(c); }

// The unescaped c at or after k, or -1.
int unescapedAt(std::u32string_view r, int k, char32_t c) {
  for (int n = static_cast<int>(r.size()); k < n; ++k) {
    if (r[k] == '\\') ++k;
    else if (r[k] == c) return k;
  }
  return -1;
}

// A title whose text goes on from column k (after its opening mark, or
// from the line's start when it opened above), coloured from `from`: to its
// end, or to the line's end when it goes on below (the state says so).
LineState definitionTitle(std::u32string_view r, int from, int k, char close, std::vector<Span>* spans) {
  LineState next;
  int n = static_cast<int>(r.size());
  int q = unescapedAt(r, k, static_cast<char32_t>(static_cast<unsigned char>(close)));
  int end = q >= 0 ? q + 1 : n;
  if (q < 0) {
    while (end > from && sys::IsBlank(r[end - 1])) --end;
    next.Definition = LineState::DefTitleOpen;
    next.TitleClose = close;
  }
  if (spans && end > from) spans->push_back({from, end, TokLinkText});
  return next;
}

// What follows "[label]:" from column d: the destination when it is still
// to come, then a title. Returns the state for the next line.
LineState definitionTail(std::u32string_view r, int d, bool destination, std::vector<Span>* spans) {
  int n = static_cast<int>(r.size());
  while (d < n && sys::IsBlank(r[d])) ++d;
  LineState next;
  if (d == n) {
    next.Definition = destination ? LineState::DefDestination : LineState::DefTitle;
    return next;
  }
  int t = d;
  if (destination) {
    int e = d;
    if (r[e] == '<') {
      while (e < n && r[e] != '>') ++e;
      if (e < n) ++e;
    } else {
      while (e < n && !sys::IsBlank(r[e])) ++e;
    }
    if (spans) spans->push_back({d, e, TokURL});
    t = e;
    while (t < n && sys::IsBlank(r[t])) ++t;
    if (t == n) {
      next.Definition = LineState::DefTitle;
      return next;
    }
    if (t == e) return next;
  }
  if (!isTitleOpener(r[t])) return next;
  return definitionTitle(r, t, t + 1, titleCloser(r[t]), spans);
}

// A line below a definition that may go on: true when it does (the line is
// coloured as its destination or title), false when the line is read anew.
bool definitionGoesOn(std::u32string_view r, const LineState& in, LineState& next, std::vector<Span>* spans) {
  if (in.Definition == LineState::DefNone) return false;
  int b = leadingBlanks(r);
  if (b == static_cast<int>(r.size())) return false;  // a blank line ends it
  switch (in.Definition) {
    case LineState::DefDestination:
      next = definitionTail(r, b, true, spans);
      return true;
    case LineState::DefTitle: {
      if (!isTitleOpener(r[b])) return false;
      // A title closed with more text after it is a paragraph's start.
      char close = titleCloser(r[b]);
      int q = unescapedAt(r, b + 1, static_cast<char32_t>(static_cast<unsigned char>(close)));
      if (q >= 0 && leadingBlanks(r.substr(q + 1)) != static_cast<int>(r.size()) - q - 1) return false;
      next = definitionTitle(r, b, b + 1, close, spans);
      return true;
    }
    default:
      next = definitionTitle(r, b, 0, in.TitleClose, spans);
      return true;
  }
}

// Search for c from a start, where a backslash hides the code point after
// it. Remembers the last answer so that a line of many openers without a
// closer is scanned once, not once per opener.
struct escFinder {
  char32_t c;
  int from = -1;
  int res = -1;

  int find(std::u32string_view r, int s) {
    int n = static_cast<int>(r.size());
    if (s >= n) return -1;
    if (from >= 0 && s >= from && (res < 0 || s <= res)) {
      // The scan from s meets the remembered scan after the backslash run at
      // s; only the code point right behind that run can differ.
      int q = s;
      while (q < n && r[q] == '\\') ++q;
      bool seen = (q - s) % 2 == 0;
      if (q < n && r[q] == c && seen) return q;
      if (q != res || seen) return res;
    }
    int k = s;
    while (k < n) {
      if (r[k] == '\\') {
        k += 2;
        continue;
      }
      if (r[k] == c) break;
      ++k;
    }
    from = s;
    res = k < n ? k : -1;
    return res;
  }
};

// First k ≥ s with r[k] == r[k+1] == c (no escapes), remembered likewise.
struct pairFinder {
  char32_t c;
  int from = -1;
  int res = -1;

  int find(std::u32string_view r, int s) {
    if (from >= 0 && s >= from && (res < 0 || s <= res)) return res;
    int n = static_cast<int>(r.size());
    int k = std::max(s, 0);
    while (k + 1 < n && !(r[k] == c && r[k + 1] == c)) ++k;
    from = s;
    res = k + 1 < n ? k : -1;
    return res;
  }
};

// The maximal runs of one character in a line, with a max-tree over their
// lengths: "the first run from here at least L long" in logarithmic time, so
// unmatched openers of growing length stay cheap.
struct runIndex {
  bool built = false;
  std::vector<int> start, len, tree;
  int size = 1;

  void build(std::u32string_view r, char32_t c) {
    built = true;
    int n = static_cast<int>(r.size());
    for (int i = 0; i < n;) {
      if (r[i] != c) {
        ++i;
        continue;
      }
      int k = i;
      while (k < n && r[k] == c) ++k;
      start.push_back(i);
      len.push_back(k - i);
      i = k;
    }
    while (size < static_cast<int>(len.size())) size *= 2;
    tree.assign(2 * size, 0);
    for (size_t i = 0; i < len.size(); ++i) tree[size + i] = len[i];
    for (int i = size - 1; i > 0; --i) tree[i] = std::max(tree[2 * i], tree[2 * i + 1]);
  }

  // Index of the first run at or after run index lo whose length is ≥ L.
  int first(int node, int nlo, int nhi, int lo, int L) const {
    if (nhi <= lo || tree[node] < L) return -1;
    if (nhi - nlo == 1) return nlo;
    int mid = (nlo + nhi) / 2;
    int got = first(2 * node, nlo, mid, lo, L);
    return got >= 0 ? got : first(2 * node + 1, mid, nhi, lo, L);
  }

  // Start column of the first run beginning at or after column s that is at
  // least L long; -1 when none.
  int find(int s, int L) const {
    int lo = static_cast<int>(std::lower_bound(start.begin(), start.end(), s) - start.begin());
    if (lo >= static_cast<int>(start.size())) return -1;
    if (len[lo] >= L) return start[lo];  // the usual case: the next run closes
    int i = first(1, 0, size, lo, L);
    return i >= 0 ? start[i] : -1;
  }
};

class lineHighlighter {
 public:
  lineHighlighter(std::u32string_view r, const Options& o)
      : r_(r), n_(static_cast<int>(r.size())), o_(o) {}

  std::vector<Span> spans;
  LineState defNext;  // a definition's state for the next line

  void blockLine(int s) {
    int c = s;
    while (c < n_ && r_[c] == '>') {
      ++c;
      if (c < n_ && r_[c] == ' ') ++c;
    }
    if (c > s) {
      add(s, c, TokQuote);
      if (o_.Callouts) {
        int e = calloutDeclEnd(c);
        if (e > c) {
          add(c, e, TokMarker);
          c = e;
        }
      }
    }
    int i = c;
    while (i < n_ && sys::IsBlank(r_[i])) ++i;
    auto rest = r_.substr(i);
    if (isThematicBreak(rest)) {
      add(i, n_, TokRule);
      return;
    }
    if (o_.Tables && isTableDelimiter(rest)) {
      add(i, n_, TokTable);
      return;
    }
    int h = i;
    while (h < n_ && r_[h] == '#') ++h;
    if (h > i && h - i <= 6 && (h == n_ || sys::IsBlank(r_[h]))) {
      add(i, h, TokMarker);
      add(h, n_, TokHeading);
      scanInline(h);
      return;
    }
    if (rest.size() >= 2 && (allSame(rest, '=') || allSame(rest, '-'))) {
      add(i, n_, TokMarker);
      return;
    }
    TokenKind kind;
    int e = listMarkerEnd(i, kind);
    if (e > i) {
      add(i, e, kind);
      scanInline(e);
      return;
    }
    if (o_.Footnotes) {
      e = footnoteDefEnd(i);
      if (e > i) {
        add(i, e, TokFootnote);
        scanInline(e);
        return;
      }
    }
    if (refDefinition(i)) return;
    scanInline(c);
  }

  void trailingSpace() {
    int t = n_;
    while (t > 0 && sys::IsBlank(r_[t - 1])) --t;
    if (t > 0 && t < n_) add(t, n_, TokTrailingSpace);
  }

 private:
  void add(int a, int b, TokenKind k) {
    if (b > a) spans.push_back({a, b, k});
  }

  static bool isThematicBreak(std::u32string_view r) {
    while (!r.empty() && sys::IsBlank(r.back())) r.remove_suffix(1);
    if (r.size() < 3) return false;
    char32_t mark = 0;
    int count = 0;
    for (char32_t c : r) {
      if (sys::IsBlank(c)) continue;
      if (c != '*' && c != '-' && c != '_') return false;
      if (mark != 0 && c != mark) return false;
      mark = c;
      ++count;
    }
    return count >= 3;
  }

  static bool isTableDelimiter(std::u32string_view r) {
    auto [a, b] = trimmed(r);
    bool dash = false, pipe = false;
    for (int i = a; i < b; ++i) {
      char32_t c = r[i];
      if (c == '-') dash = true;
      else if (c == '|') pipe = true;
      else if (c != ':' && !sys::IsBlank(c)) return false;
    }
    return dash && pipe;
  }

  static bool allSame(std::u32string_view r, char32_t c) {
    while (!r.empty() && sys::IsBlank(r.back())) r.remove_suffix(1);
    if (r.empty()) return false;
    return std::all_of(r.begin(), r.end(), [c](char32_t x) { return x == c; });
  }

  int listMarkerEnd(int i, TokenKind& kind) {
    int m = i;
    if (m < n_ && (r_[m] == '*' || r_[m] == '+' || r_[m] == '-')) {
      ++m;
    } else {
      while (m < n_ && isDigit(r_[m]) && m - i < 10) ++m;
      if (m == i || m - i > 9 || m >= n_ || (r_[m] != '.' && r_[m] != ')')) return i;
      ++m;
    }
    kind = TokListMarker;
    if (m == n_) return m;
    if (!sys::IsBlank(r_[m])) return i;
    int e = m;
    while (e < n_ && sys::IsBlank(r_[e])) ++e;
    if (o_.TaskLists && n_ - e >= 3 && r_[e] == '[' && r_[e + 2] == ']') {
      kind = r_[e + 1] == ' ' ? TokTaskOpen : TokTaskDone;
      e += 3;
      while (e < n_ && sys::IsBlank(r_[e])) ++e;
    }
    return e;
  }

  int footnoteDefEnd(int i) {
    if (i + 1 >= n_ || r_[i] != '[' || r_[i + 1] != '^') return i;
    for (int k = i + 2; k + 1 < n_; ++k) {
      if (r_[k] == ' ') return i;
      if (r_[k] == ']' && r_[k + 1] == ':') {
        int e = k + 2;
        while (e < n_ && r_[e] == ' ') ++e;
        return e;
      }
    }
    return i;
  }

  // A link reference definition's first line: "[label]:", then the
  // destination and title when they are on it. Lines further down are read
  // on their own.
  bool refDefinition(int i) {
    if (i >= n_ || r_[i] != '[') return false;
    int k = i + 1;
    while (k < n_ && r_[k] != ']' && r_[k] != '[' && k - i <= 1000) k += r_[k] == '\\' && k + 1 < n_ ? 2 : 1;
    if (k == i + 1 || k + 1 >= n_ || r_[k] != ']' || r_[k + 1] != ':') return false;
    add(i, i + 1, TokLinkPunct);
    add(i + 1, k, TokLinkText);
    add(k, k + 2, TokLinkPunct);
    // At the line's start it may go on below; inside a quote or a list
    // item its first line is all that is coloured.
    LineState next = definitionTail(r_, k + 2, true, &spans);
    if (i == leadingBlanks(r_) && i <= 3) defNext = next;
    return true;
  }

  int calloutDeclEnd(int i) {
    if (i + 1 >= n_ || r_[i] != '[' || r_[i + 1] != '!') return i;
    int k = i + 2;
    while (k < n_ && (isAlnum(r_[k]) || r_[k] == '-' || r_[k] == '_')) ++k;
    if (k >= n_ || r_[k] != ']') return i;
    ++k;
    if (k < n_ && (r_[k] == '+' || r_[k] == '-')) ++k;
    return k;
  }

  int tagEndAt(int b) {
    int k = b + 1;
    bool letter = false;
    while (k < n_) {
      char32_t c = r_[k];
      if (isLetter(c) || c > 127) letter = true;
      else if (!isDigit(c) && c != '_' && c != '-' && c != '/') break;
      ++k;
    }
    if (!letter) return b;
    while (k > b + 1 && (r_[k - 1] == '-' || r_[k - 1] == '/' || r_[k - 1] == '_')) --k;
    return k;
  }

  bool prefixAt(int b, std::string_view p) const {
    if (n_ - b < static_cast<int>(p.size())) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      char32_t c = r_[b + static_cast<int>(i)];
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
      if (c != static_cast<char32_t>(p[i])) return false;
    }
    return true;
  }

  int bareURLEnd(int b) {
    if (b > 0 && (isAlnum(r_[b - 1]) || r_[b - 1] == '_')) return b;
    int p = b;
    for (std::string_view pre : {"https://", "http://", "www."}) {
      if (prefixAt(b, pre)) {
        p = b + static_cast<int>(pre.size());
        break;
      }
    }
    if (p == b) return b;
    int e = p;
    while (e < n_ && r_[e] != '\t' && r_[e] != ' ' && r_[e] != ')' && r_[e] != '<') ++e;
    while (e > p && std::u32string_view(U".,;:!?").find(r_[e - 1]) != std::u32string_view::npos) --e;
    return e;
  }

  bool blockIDFrom(int k) {
    if (lastNonID_ == -2) {
      lastNonID_ = -1;
      for (int i = n_ - 1; i >= 0; --i) {
        if (!(isAlnum(r_[i]) || r_[i] == '-')) {
          lastNonID_ = i;
          break;
        }
      }
    }
    return lastNonID_ < k;
  }

  runIndex& runs(char32_t c) {
    int slot = c == '*' ? 0 : c == '_' ? 1 : 2;
    if (!runs_[slot].built) runs_[slot].build(r_, c);
    return runs_[slot];
  }

  // Emphasis and code spans: an opening run of length L closed by the first
  // later run at least L long. Returns where scanning resumes.
  int delimited(int b, bool code) {
    char32_t c = r_[b];
    int k = b;
    while (k < n_ && r_[k] == c) ++k;
    int L = k - b;
    int close = runs(c).find(k, L);
    if (close < 0) return k;
    if (c == '_') {
      bool before = b > 0 && (isAlnum(r_[b - 1]) || r_[b - 1] == '_');
      int after = close + L;
      if (before || (after < n_ && (isAlnum(r_[after]) || r_[after] == '_'))) return k;
    }
    TokenKind kind = code ? TokCode : L == 1 ? TokItalic : L == 2 ? TokBold : TokBoldItalic;
    add(b, close + L, kind);
    return close + L;
  }

  int scanBracket(int x) {
    if (o_.Wikilinks && x + 1 < n_ && r_[x + 1] == '[') {
      int k = wiki_.find(r_, x + 2);
      if (k >= 0) {
        add(x, k + 2, TokWikiLink);
        return k + 2;
      }
    }
    if (o_.Footnotes && x + 1 < n_ && r_[x + 1] == '^') {
      int k = close_.find(r_, x + 2);
      if (k > x + 2) {
        add(x, k + 1, TokFootnote);
        return k + 1;
      }
    }
    int k = close_.find(r_, x + 1);
    if (k < 0) return x;
    if (k + 1 < n_ && r_[k + 1] == '(') {
      int m = paren_.find(r_, k + 2);
      if (m >= 0) {
        add(x, x + 1, TokLinkPunct);
        add(x + 1, k, TokLinkText);
        add(k, k + 2, TokLinkPunct);
        add(k + 2, m, TokURL);
        add(m, m + 1, TokLinkPunct);
        return m + 1;
      }
    } else if (k + 1 < n_ && r_[k + 1] == '[') {
      int m = close_.find(r_, k + 2);
      if (m >= 0) {
        add(x + 1, k, TokLinkText);
        add(k + 2, m, TokURL);
        return m + 1;
      }
    }
    add(x + 1, k, TokLinkText);
    return k + 1;
  }

 public:
  void scanInline(int start) {
    int b = start;
    while (b < n_) {
      int next = step(b, start);
      b = next > b ? next : b + 1;
    }
  }

 private:
  // Tries the rule for the code point at b; returns where scanning goes on,
  // or b when the rule did not apply.
  int step(int b, int start) {
    char32_t c = r_[b];
    switch (c) {
      case '!':
        if (b + 1 < n_ && r_[b + 1] == '[') {
          int e = scanBracket(b + 1);
          if (e > b + 1) {
            add(b, b + 1, TokLinkPunct);
            return e;
          }
        }
        return b;
      case '#': {
        if (!o_.Tags) return b;
        if (b > 0) {
          char32_t p = r_[b - 1];
          if (!sys::IsBlank(p) && p != '(' && p != '[' && p != '{' && p != '>' && p != '"' && p != '\'') return b;
        }
        int e = tagEndAt(b);
        if (e > b + 1) {
          add(b, e, TokTag);
          return e;
        }
        return b;
      }
      case '$': {
        if (!o_.Math) return b;
        int k = dollar_.find(r_, b + 1);
        if (k > b + 1 && !sys::IsBlank(r_[b + 1])) {
          add(b, k + 1, TokMath);
          return k + 1;
        }
        return b;
      }
      case '%': {
        if (!o_.Comments || b + 1 >= n_ || r_[b + 1] != '%') return b;
        int k = percent_.find(r_, b + 2);
        if (k >= 0) {
          add(b, k + 2, TokComment);
          return k + 2;
        }
        add(b, n_, TokComment);
        return n_;
      }
      case '*':
      case '_':
        return delimited(b, false);
      case '`':
        return delimited(b, true);
      case '<': {
        // The inline parser's grammar, within this line.
        size_t len = htmltag::uriLength(r_, static_cast<size_t>(b) + 1);
        if (len == 0) len = htmltag::emailLength(r_, static_cast<size_t>(b) + 1);
        if (len > 0) {
          add(b, b + static_cast<int>(len) + 2, TokURL);
          return b + static_cast<int>(len) + 2;
        }
        auto find = [this](std::string_view end, size_t from) { return htmlFind(end, from); };
        len = htmltag::rawHTMLLength(r_, static_cast<size_t>(b), find);
        if (len > 0) {
          add(b, b + static_cast<int>(len), TokHTML);
          return b + static_cast<int>(len);
        }
        return b;
      }
      case '=':
      case '~': {
        bool on = c == '=' ? o_.Highlight : o_.Strikethrough;
        if (!on || b + 1 >= n_ || r_[b + 1] != c) return b;
        int k = (c == '=' ? equals_ : tilde_).find(r_, b + 2);
        if (k >= 0) {
          add(b, k + 2, c == '=' ? TokHighlight : TokStrike);
          return k + 2;
        }
        return b;
      }
      case '[':
        return scanBracket(b);
      case '\\':
        if (b + 1 < n_ && isPunct(r_[b + 1])) {
          add(b, b + 2, TokEscape);
          return b + 2;
        }
        return b;
      case '^':
        if (o_.BlockIDs && b > start && r_[b - 1] == ' ' && b + 1 < n_ && blockIDFrom(b + 1)) {
          add(b, n_, TokBlockID);
          return n_;
        }
        return b;
      case 'h':
      case 'w':
        if (o_.Autolink) {
          int e = bareURLEnd(b);
          add(b, e, TokURL);
          return e;
        }
        return b;
      case '|':
        if (o_.Tables) {
          add(b, b + 1, TokTable);
          return b + 1;
        }
        return b;
      default:
        return b;
    }
  }

  std::u32string_view r_;
  int n_;
  const Options& o_;
  // Memoised searches for the closers of raw HTML, one per closer.
  size_t htmlFind(std::string_view end, size_t from) {
    static constexpr std::string_view ends[] = {">", "-->", "]]>", "?>", "\"", "'"};
    size_t slot = static_cast<size_t>(std::find(std::begin(ends), std::end(ends), end) - std::begin(ends));
    auto& m = htmlMemo_[slot];
    if (m.from != htmltag::npos && m.from <= from && (m.at == htmltag::npos || from <= m.at)) return m.at;
    size_t at = htmltag::npos;
    for (size_t k = from; k + end.size() <= r_.size(); ++k) {
      size_t j = 0;
      while (j < end.size() && r_[k + j] == static_cast<unsigned char>(end[j])) ++j;
      if (j == end.size()) {
        at = k;
        break;
      }
    }
    m = {from, at};
    return at;
  }

  escFinder close_{']'}, paren_{')'}, dollar_{'$'};
  struct memo {
    size_t from = htmltag::npos, at = htmltag::npos;
  };
  std::array<memo, 6> htmlMemo_;
  pairFinder wiki_{']'}, percent_{'%'}, equals_{'='}, tilde_{'~'};
  std::array<runIndex, 3> runs_;
  int lastNonID_ = -2;
};

}  // namespace

LineState DocumentStart() {
  LineState s;
  s.FenceLang = kStartMarker;
  return s;
}

bool IsDocumentStart(const LineState& s) {
  return !s.InFence && !s.InFrontMatter && !s.InMath && s.FenceLang == kStartMarker;
}

bool IsWhiteSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

bool MayChangeState(char32_t c) {
  return c == '-' || c == '.' || c == '`' || c == '~' || c == '$' || c == '[';
}

LineState CarriedState(const LineState& s) {
  if (s.InFence || s.InFrontMatter || s.InMath) return s;
  return LineState{};
}

HighlightResult HighlightRunes(std::u32string_view r, const LineState& state, const Options& opts) {
  HighlightResult out;
  if (multiLine(r, state, out.Next, &out.Spans) || openers(r, state, opts, out.Next, &out.Spans) ||
      definitionGoesOn(r, state, out.Next, &out.Spans)) {
    return out;
  }
  lineHighlighter h(r, opts);
  h.blockLine(leadingBlanks(r));
  h.trailingSpace();
  out.Spans = std::move(h.spans);
  auto byStart = [](const Span& a, const Span& b) { return a.Start < b.Start; };
  if (!std::is_sorted(out.Spans.begin(), out.Spans.end(), byStart)) {
    std::stable_sort(out.Spans.begin(), out.Spans.end(), byStart);
  }
  out.Next = h.defNext;
  return out;
}

HighlightResult HighlightLine(std::string_view line, const LineState& state, const Options& opts) {
  return HighlightRunes(decode(line), state, opts);
}

LineState NextLineState(std::u32string_view r, const LineState& state, const Options& opts) {
  LineState next;
  if (multiLine(r, state, next, nullptr) || openers(r, state, opts, next, nullptr) ||
      definitionGoesOn(r, state, next, nullptr))
    return next;
  // Only a line that may be a definition's first is coloured to learn more.
  if (int b = leadingBlanks(r); b <= 3 && b < static_cast<int>(r.size()) && r[b] == '[')
    return HighlightRunes(r, state, opts).Next;
  return LineState{};
}

}  // namespace kiv::markdown
