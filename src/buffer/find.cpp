// The buffer's search operations. Lines are gathered into chunks of a quarter
// megabyte and searched together to skip lines without a match quickly;
// each line that may hold one is then matched on its own.
#include <re2/re2.h>

#include <algorithm>
#include <cstring>

#include "buffer/buffer.h"
#include "buffer/search.h"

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

}  // namespace

// Finds the lines of a buffer that may hold a match.
class lineScanner {
 public:
  lineScanner(const Buffer& b, const Matcher& m) : b_(b), m_(m) {
    literal_ = !m.re_;
    exhaustive_ = !literal_ && !m.multi_;
    lower_ = literal_ && !m.opts_.CaseSensitive;
    needle_ = lower_ ? m.lowered_ : m.query_;
  }

  // Calls visit(line) for lines in [first, last) that may match, in order,
  // until visit returns false. Returns false when stopped.
  template <class F>
  bool forward(int64_t first, int64_t last, F&& visit) {
    for (int64_t lo = first; lo < last;) {
      int64_t hi = fill(lo, last);
      cand_.clear();
      candidates(hi - lo, false);
      for (int64_t c : cand_) {
        if (!visit(lo + c)) return false;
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
      cand_.clear();
      candidates(hi - lo, true);
      for (auto it = cand_.rbegin(); it != cand_.rend(); ++it) {
        if (!visit(lo + *it)) return false;
      }
      hi = lo;
    }
    return true;
  }

 private:
  // Gathers lines from lo on into the chunk; returns the first line left out.
  // With whole set, every line up to last.
  int64_t fill(int64_t lo, int64_t last, bool whole = false) {
    chunk_.clear();
    starts_.clear();
    int64_t l = lo;
    while (l < last && (whole || l == lo || chunk_.size() < kChunkBytes)) {
      starts_.push_back(chunk_.size());
      if (!exhaustive_) append(b_.LineRunes(l));
      chunk_ += '\n';
      ++l;
    }
    starts_.push_back(chunk_.size());
    return l;
  }

  void append(LineView v) {
    size_t at = chunk_.size();
    v.AppendUtf8(chunk_);
    if (!lower_) return;
    if (chunk_.size() - at == static_cast<size_t>(v.size())) {
      lowerAscii(chunk_.data() + at, chunk_.size() - at);
      return;
    }
    chunk_.resize(at);
    for (int64_t i = 0; i < v.size(); ++i) AppendRune(chunk_, LowerRune(v[i]));
  }

  // Fills cand_ with the indexes (within the chunk) of lines that may match.
  void candidates(int64_t count, bool) {
    if (exhaustive_) {
      for (int64_t i = 0; i < count; ++i) cand_.push_back(i);
      return;
    }
    size_t pos = 0;
    const size_t n = chunk_.size();
    while (pos < n) {
      size_t hit;
      if (literal_) {
        auto* p = static_cast<const char*>(::memmem(chunk_.data() + pos, n - pos, needle_.data(), needle_.size()));
        if (!p) break;
        hit = static_cast<size_t>(p - chunk_.data());
      } else {
        re2::StringPiece m;
        if (!m_.multi_->Match(re2::StringPiece(chunk_), pos, n, RE2::UNANCHORED, &m, 1)) break;
        hit = static_cast<size_t>(m.data() - chunk_.data());
      }
      auto idx = static_cast<int64_t>(std::upper_bound(starts_.begin(), starts_.end(), hit) - starts_.begin()) - 1;
      if (idx >= count) break;
      cand_.push_back(idx);
      pos = starts_[static_cast<size_t>(idx) + 1];
    }
  }

  const Buffer& b_;
  const Matcher& m_;
  bool literal_ = true;
  bool exhaustive_ = false;
  bool lower_ = false;
  std::string needle_;
  std::string chunk_;
  std::vector<size_t> starts_;
  std::vector<int64_t> cand_;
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
  auto firstOf = [&](int64_t l) {
    auto ms = matchLine(*m, l);
    if (ms.empty()) return true;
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
  auto lastOf = [&](int64_t l) {
    auto ms = matchLine(*m, l);
    if (ms.empty()) return true;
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

std::vector<Range> Buffer::FindAll(const Matcher* m, int64_t limit) const {
  std::vector<Range> out;
  if (!m || m->Empty()) return out;
  lineScanner scan(*this, *m);
  scan.forward(0, LineCount(), [&](int64_t l) {
    for (auto c : matchLine(*m, l)) {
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
  // Matches per line, overlapping ones dropped greedily from the left so
  // that each kept match replaces text of the original line only.
  struct lineMatches {
    int64_t line;
    std::vector<std::pair<int64_t, int64_t>> cols;
  };
  std::vector<lineMatches> found;
  lineScanner scan(*this, *m);
  scan.forward(0, LineCount(), [&](int64_t l) {
    auto ms = matchLine(*m, l);
    if (ms.empty()) return true;
    std::vector<std::pair<int64_t, int64_t>> kept;
    for (auto c : ms) {
      if (!kept.empty() && c.first < kept.back().second) continue;
      kept.push_back(c);
    }
    found.push_back({l, std::move(kept)});
    return true;
  });
  if (found.empty()) return 0;
  int64_t count = 0;
  BeginGroup();
  // From the last line up, so earlier positions stay valid even when a
  // replacement holds line breaks. Each line is rebuilt once.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    int64_t l = it->line;
    LineView v = LineRunes(l);
    std::string text;
    int64_t segStart = it->cols.front().first;
    int64_t prev = segStart;
    for (auto c : it->cols) {
      v.Sub(prev, c.first).AppendUtf8(text);
      text += Expansion(m, {l, c.first}, {l, c.second}, tmpl);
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
