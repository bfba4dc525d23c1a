// The buffer's search operations. Lines are gathered into chunks of a quarter
// megabyte and searched together to skip lines without a match quickly;
// each line that may hold one is then matched on its own.
#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "buffer/buffer.h"
#include "buffer/search.h"
#include "sys/runes.h"

namespace kiv::buffer {

namespace {

constexpr size_t kChunkBytes = 256 << 10;

// Lower-cases ASCII letters eight bytes at a time.
void lowerAscii(char* s, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    uint64_t h = w & 0x7F7F7F7F7F7F7F7Full;
    uint64_t geA = h + 0x3F3F3F3F3F3F3F3Full;
    uint64_t gtZ = h + 0x2525252525252525ull;
    uint64_t upper = geA & ~gtZ & ~w & 0x8080808080808080ull;
    w |= upper >> 2;
    std::memcpy(s + i, &w, 8);
  }
  for (; i < n; ++i) {
    if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] + 32);
  }
}

// First occurrence of needle in [s, s + n), or null.
const char* findBytes(const char* s, size_t n, std::string_view needle) {
#ifdef __GLIBC__
  return static_cast<const char*>(::memmem(s, n, needle.data(), needle.size()));
#else
  auto at = std::string_view(s, n).find(needle);
  return at == std::string_view::npos ? nullptr : s + at;
#endif
}

}  // namespace

using Cols = std::span<const std::pair<int64_t, int64_t>>;

// Finds the matches of a buffer's lines a chunk at a time.
class lineScanner {
 public:
  lineScanner(const Buffer& b, const Matcher& m) : b_(b), m_(m) {
    literal_ = !m.re_;
    exhaustive_ = !literal_ && !m.multi_;
    lower_ = literal_ && !m.opts_.CaseSensitive;
    needle_ = lower_ ? m.lowered_ : m.query_;
  }

  // Calls visit(line, matches) for the lines in [first, last) that have
  // matches, in order, until visit returns false. Returns false when stopped.
  template <class F>
  bool forward(int64_t first, int64_t last, F&& visit) {
    for (int64_t lo = first; lo < last;) {
      int64_t hi = fill(lo, last);
      collect(lo, hi - lo);
      for (const hit& h : hits_) {
        if (!visit(h.line, cols(h))) return false;
      }
      lo = hi;
    }
    return true;
  }

  // The same, from last − 1 down to first.
  template <class F>
  bool backward(int64_t first, int64_t last, F&& visit) {
    for (int64_t hi = last; hi > first;) {
      int64_t lo = hi;
      size_t bytes = 0;
      while (lo > first && bytes < kChunkBytes) {
        --lo;
        bytes += static_cast<size_t>(b_.LineLen(lo)) + 1;
      }
      fill(lo, hi, true);
      collect(lo, hi - lo);
      for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
        if (!visit(it->line, cols(*it))) return false;
      }
      hi = lo;
    }
    return true;
  }

 private:
  struct hit {
    int64_t line;
    size_t from, to;  // its matches in cols_
  };

  Cols cols(const hit& h) const { return Cols(cols_.data() + h.from, h.to - h.from); }

  // Gathers lines from lo on into the chunk, each followed by "\n"; returns
  // the first line left out. With whole set, every line up to last.
  int64_t fill(int64_t lo, int64_t last, bool whole = false) {
    chunk_.clear();
    starts_.clear();
    ascii_.clear();
    int64_t l = lo;
    while (l < last && (whole || l == lo || chunk_.size() < kChunkBytes)) {
      starts_.push_back(chunk_.size());
      ascii_.push_back(exhaustive_ || append(b_.LineRunes(l)));
      chunk_ += '\n';
      ++l;
    }
    starts_.push_back(chunk_.size());
    return l;
  }

  // Appends a line (lower-cased when the search ignores case); true when it
  // is plain ASCII, so that byte offsets are columns.
  bool append(LineView v) {
    size_t at = chunk_.size();
    v.AppendText(chunk_);
    bool ascii = chunk_.size() - at == static_cast<size_t>(v.size());
    if (!lower_) return ascii;
    if (ascii) {
      lowerAscii(chunk_.data() + at, chunk_.size() - at);
      return true;
    }
    chunk_.resize(at);
    for (int64_t i = 0; i < v.size(); ++i) AppendRune(chunk_, LowerRune(sys::TextRune(v[i])));
    return false;
  }

  void addLine(int64_t line) {
    auto ms = m_.matchLine(b_.LineRunes(line));
    if (ms.empty()) return;
    size_t from = cols_.size();
    cols_.insert(cols_.end(), ms.begin(), ms.end());
    hits_.push_back({line, from, cols_.size()});
  }

  // Finds the matches of the count lines in the chunk, which begins with
  // line lo. The chunk search only skips lines without a match: a line it
  // stops in is matched on its own unless it is plain ASCII and the query
  // literal, where the chunk's bytes are the line's columns.
  void collect(int64_t lo, int64_t count) {
    hits_.clear();
    cols_.clear();
    if (exhaustive_) {
      for (int64_t i = 0; i < count; ++i) addLine(lo + i);
      return;
    }
    const char* s = chunk_.data();
    const size_t n = chunk_.size();
    const size_t q = needle_.size();
    size_t pos = 0;
    size_t idx = 0;
    while (pos < n) {
      size_t at;
      re2::StringPiece m;
      if (literal_) {
        auto* p = findBytes(s + pos, n - pos, needle_);
        if (!p) break;
        at = static_cast<size_t>(p - s);
      } else {
        if (!m_.multi_->Match(re2::StringPiece(chunk_), pos, n, RE2::UNANCHORED, &m, 1)) break;
        at = static_cast<size_t>(m.data() - s);
      }
      while (starts_[idx + 1] <= at) ++idx;
      if (static_cast<int64_t>(idx) >= count) break;
      size_t lineStart = starts_[idx], lineEnd = starts_[idx + 1] - 1;
      if (literal_ && ascii_[idx]) {
        size_t from = cols_.size();
        std::string_view text(s, n);
        while (at + q <= lineEnd) {
          if (!m_.opts_.WholeWord || isWholeWord(text, at, at + q)) {
            auto col = static_cast<int64_t>(at - lineStart);
            cols_.emplace_back(col, col + static_cast<int64_t>(q));
          }
          auto* p = findBytes(s + at + 1, lineEnd - at - 1, needle_);
          if (!p) break;
          at = static_cast<size_t>(p - s);
        }
        if (cols_.size() > from) hits_.push_back({lo + static_cast<int64_t>(idx), from, cols_.size()});
      } else if (ascii_[idx] && regexpInLine(m, lineStart, lineEnd)) {
        if (cols_.size() > hitFrom_) hits_.push_back({lo + static_cast<int64_t>(idx), hitFrom_, cols_.size()});
      } else {
        addLine(lo + static_cast<int64_t>(idx));
      }
      pos = lineEnd + 1;
    }
  }

  // The matches of an ASCII line taken straight from the chunk, starting
  // with m, the first one found there. A match that reaches past the line
  // (through its "\n") means the chunk saw something the line alone would
  // not: then nothing is kept and false returned. Inside one line the chunk
  // and the line agree: the expression is multi-line, so "^", "$" and "\b"
  // see the "\n" around the line as the line's own edges.
  bool regexpInLine(re2::StringPiece m, size_t lineStart, size_t lineEnd) {
    hitFrom_ = cols_.size();
    const re2::StringPiece text(chunk_);
    for (;;) {
      auto start = static_cast<size_t>(m.data() - chunk_.data());
      size_t end = start + m.size();
      if (end > lineEnd) {
        cols_.resize(hitFrom_);
        return false;
      }
      size_t next;
      if (end > start) {
        cols_.emplace_back(static_cast<int64_t>(start - lineStart), static_cast<int64_t>(end - lineStart));
        next = end;
      } else {
        if (start >= lineEnd) return true;
        next = start + 1;
      }
      if (!m_.multi_->Match(text, next, lineEnd, RE2::UNANCHORED, &m, 1)) return true;
    }
  }

  const Buffer& b_;
  const Matcher& m_;
  size_t hitFrom_ = 0;
  bool literal_ = true;
  bool exhaustive_ = false;
  bool lower_ = false;
  std::string needle_;
  std::string chunk_;
  std::vector<size_t> starts_;
  std::vector<bool> ascii_;
  std::vector<hit> hits_;
  std::vector<std::pair<int64_t, int64_t>> cols_;
};

std::vector<std::pair<int64_t, int64_t>> Buffer::matchLine(const Matcher& m, int64_t line) const {
  return m.matchLine(LineRunes(line));
}

std::optional<Range> Buffer::FindNext(const Matcher* m, Pos from, bool wrap) const {
  if (!m || m->Empty()) return std::nullopt;
  from = Clamp(from);
  auto range = [](int64_t line, std::pair<int64_t, int64_t> c) { return Range{{line, c.first}, {line, c.second}}; };
  for (auto c : matchLine(*m, from.Line)) {
    if (c.first >= from.Col) return range(from.Line, c);
  }
  std::optional<Range> found;
  lineScanner scan(*this, *m);
  auto firstOf = [&](int64_t l, Cols ms) {
    found = range(l, ms.front());
    return false;
  };
  scan.forward(from.Line + 1, LineCount(), firstOf);
  if (found || !wrap) return found;
  scan.forward(0, from.Line, firstOf);
  if (found) return found;
  for (auto c : matchLine(*m, from.Line)) {
    if (c.first < from.Col) return range(from.Line, c);
  }
  return std::nullopt;
}

std::optional<Range> Buffer::FindPrev(const Matcher* m, Pos from, bool wrap) const {
  if (!m || m->Empty()) return std::nullopt;
  from = Clamp(from);
  auto range = [](int64_t line, std::pair<int64_t, int64_t> c) { return Range{{line, c.first}, {line, c.second}}; };
  auto here = matchLine(*m, from.Line);
  for (auto it = here.rbegin(); it != here.rend(); ++it) {
    if (it->second <= from.Col) return range(from.Line, *it);
  }
  std::optional<Range> found;
  lineScanner scan(*this, *m);
  auto lastOf = [&](int64_t l, Cols ms) {
    found = range(l, ms.back());
    return false;
  };
  scan.backward(0, from.Line, lastOf);
  if (found || !wrap) return found;
  scan.backward(from.Line + 1, LineCount(), lastOf);
  if (found) return found;
  // Last of all, the matches on the starting line not found above: those
  // starting at the position (or running across it).
  for (auto it = here.rbegin(); it != here.rend(); ++it) {
    if (it->second > from.Col) return range(from.Line, *it);
  }
  return std::nullopt;
}

std::vector<Range> Buffer::FindAll(const Matcher* m, int64_t limit) const { return FindIn(m, 0, LineCount(), limit); }

std::vector<Range> Buffer::FindIn(const Matcher* m, int64_t first, int64_t last, int64_t limit) const {
  std::vector<Range> out;
  first = std::max<int64_t>(first, 0);
  last = std::min(last, LineCount());
  if (!m || m->Empty() || first >= last) return out;
  lineScanner scan(*this, *m);
  scan.forward(first, last, [&](int64_t l, Cols ms) {
    for (auto c : ms) {
      out.push_back({{l, c.first}, {l, c.second}});
      if (limit > 0 && static_cast<int64_t>(out.size()) >= limit) return false;
    }
    return true;
  });
  return out;
}

std::string Buffer::Expansion(const Matcher* m, Pos start, Pos end, std::string_view tmpl) const {
  std::string out;
  if (!m || !m->expand(TextRange(start, end), tmpl, out)) return std::string(tmpl);
  return out;
}

int64_t Buffer::ReplaceAll(const Matcher* m, std::string_view tmpl) {
  if (!m || m->Empty() || readOnly_) return 0;
  return ReplaceMatches(m, FindAll(m, 0), tmpl);
}

int64_t Buffer::ReplaceMatches(const Matcher* m, std::span<const Range> matches, std::string_view tmpl) {
  if (!m || m->Empty() || readOnly_ || matches.empty()) return 0;
  int64_t count = 0;
  std::vector<std::pair<int64_t, int64_t>> kept;
  BeginGroup();
  // From the last line up, so earlier positions stay valid even when a
  // replacement holds line breaks. Each line is rebuilt once.
  for (size_t end = matches.size(); end > 0;) {
    const int64_t l = matches[end - 1].Start.Line;
    size_t begin = end;
    while (begin > 0 && matches[begin - 1].Start.Line == l) --begin;
    // Overlapping matches dropped greedily from the left, so that each kept
    // one replaces text of the original line only.
    kept.clear();
    for (size_t i = begin; i < end; ++i) {
      std::pair<int64_t, int64_t> c{matches[i].Start.Col, matches[i].End.Col};
      if (!kept.empty() && c.first < kept.back().second) continue;
      kept.push_back(c);
    }
    end = begin;
    LineView v = LineRunes(l);
    std::string text;
    const int64_t segStart = kept.front().first;
    int64_t prev = segStart;
    for (auto c : kept) {
      v.Sub(prev, c.first).AppendUtf8(text);
      // Only an expression has groups to expand.
      if (m->re_) {
        text += Expansion(m, {l, c.first}, {l, c.second}, tmpl);
      } else {
        text += tmpl;
      }
      prev = c.second;
      ++count;
    }
    Pos a{l, segStart}, b{l, prev};
    Delete(a, b);
    if (!text.empty()) Insert(a, text);
  }
  EndGroup();
  return count;
}

}  // namespace kiv::buffer
