/*
 * Finds a query in text one line at a time and fills in replacement templates. NewMatcher keeps
 * the query as valid UTF-8 plus a lower-cased copy for plain case-insensitive search. For a
 * regular expression, it compiles the pattern with the case and whole-word switches folded in, and
 * adds a multi-line form when multiLineUnsafe allows. matchLine turns a line into UTF-8, collects
 * byte-offset matches and converts them to code point columns. walkTemplate parses "$" references
 * for both ExpandTemplate, which fills them from a match, and CheckTemplate, which rejects groups
 * the expression lacks.
 */
#include "buffer/search.h"

#include <re2/re2.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "buffer/buffer.h"
#include "buffer/text.h"
#include "sys/runes.h"

namespace kiv::buffer {

namespace {

// Rune before byte offset i of valid UTF-8 text.
char32_t runeBefore(std::string_view s, size_t i) {
  // Needs i > 0. It steps back over continuation bytes (10xxxxxx) to the lead byte, so for "aé"
  // and i = 3 it decodes from offset 1.
  size_t k = i - 1;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  return DecodeRune(s, k);
}

// The expression could see a line's edges differently once lines are
// searched together: fall back to one line at a time.
bool multiLineUnsafe(std::string_view q) {
  // "\A" and "\z" still mean the edges of the whole searched text, and a flag group holding m can
  // change the multi-line setting, so either could stop a match a single line finds. An escaped
  // character is skipped, so "\\A" is a backslash then A; the flag scan stops at ')' or ':' and
  // counts any m before it.
  for (size_t i = 0; i + 1 < q.size(); ++i) {
    if (q[i] == '\\') {
      if (q[i + 1] == 'A' || q[i + 1] == 'z') return true;
      ++i;
    } else if (q[i] == '(' && q[i + 1] == '?') {
      for (size_t k = i + 2; k < q.size() && q[k] != ')' && q[k] != ':'; ++k) {
        if (q[k] == 'm') return true;
      }
    }
  }
  return false;
}

bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

char32_t LowerRune(char32_t r) {
  // ASCII is mapped directly ('A' 65 becomes 'a' 97); values past U+10FFFF are not code points and
  // come back unchanged.
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  if (r > 0x10FFFF) return r;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r)));
}

bool isWholeWord(std::string_view text, size_t start, size_t end) {
  if (start > 0 && IsWordRune(runeBefore(text, start))) return false;
  if (end < text.size()) {
    // Copied because DecodeRune moves the index it is given; the text's own edges count as
    // non-word sides.
    size_t k = end;
    if (IsWordRune(DecodeRune(text, k))) return false;
  }
  return true;
}

sys::Result<Matcher> NewMatcher(std::string_view query, bool caseSensitive, bool wholeWord, bool regexp) {
  Matcher m;
  m.opts_ = {caseSensitive, wholeWord, regexp};
  m.query_ = ToValidUtf8(query);
  for (size_t i = 0; i < m.query_.size();) AppendRune(m.lowered_, LowerRune(DecodeRune(m.query_, i)));
  if (!regexp) return m;
  std::string pattern(m.query_);
  if (!caseSensitive) pattern = "(?i)" + pattern;
  // The case flag sits inside the word group: query "foo", case-insensitive and whole-word, gives
  // "\b(?:(?i)foo)\b".
  if (wholeWord) pattern = "\\b(?:" + pattern + ")\\b";
  RE2::Options o;
  o.set_log_errors(false);
  auto re = std::make_shared<RE2>(pattern, o);
  if (!re->ok()) return sys::Error(re->error());
  m.re_ = re;
  if (!multiLineUnsafe(m.query_)) {
    auto multi = std::make_shared<RE2>("(?m)" + pattern, o);
    if (multi->ok()) m.multi_ = multi;
  }
  return m;
}

std::vector<std::pair<int64_t, int64_t>> Matcher::matchLine(LineView line) const {
  std::vector<std::pair<int64_t, int64_t>> out;
  if (query_.empty()) return out;
  // While ascii holds, byte offsets are columns; it is cleared when a lowered rune is not ASCII or
  // the text takes more bytes than the line has entries.
  bool ascii = line.Width() == 1;
  std::string text;
  text.reserve(static_cast<size_t>(line.size()));
  if (!re_ && !opts_.CaseSensitive) {
    for (int64_t i = 0; i < line.size(); ++i) {
      char32_t r = LowerRune(sys::TextRune(line[i]));
      if (r >= 0x80) ascii = false;
      AppendRune(text, r);
    }
  } else {
    line.AppendText(text);
    ascii = ascii && text.size() == static_cast<size_t>(line.size());
  }
  // Byte offsets become columns by counting code points, moving forward only.
  size_t lastByte = 0;
  int64_t lastCol = 0;
  // Offsets arrive in rising order, so only the bytes since the previous call are counted: matches
  // at bytes 4–6 then 10–12 count the spans 0–4, 4–6, 6–10 and 10–12; a smaller offset restarts
  // from zero.
  auto col = [&](size_t byte) {
    if (ascii) return static_cast<int64_t>(byte);
    if (byte < lastByte) {
      lastByte = 0;
      lastCol = 0;
    }
    lastCol += RuneCount(std::string_view(text).substr(lastByte, byte - lastByte));
    lastByte = byte;
    return lastCol;
  };
  if (!re_) {
    const std::string& q = opts_.CaseSensitive ? query_ : lowered_;
    std::string_view s = text;
    // Searching again from at + 1 reports overlapping matches: "aa" in "aaa" gives [0,2) and
    // [1,3).
    for (size_t at = s.find(q); at != std::string_view::npos; at = s.find(q, at + 1)) {
      if (opts_.WholeWord && !isWholeWord(s, at, at + q.size())) continue;
      int64_t a = col(at);
      int64_t b = col(at + q.size());
      out.emplace_back(a, b);
    }
    return out;
  }
  re2::StringPiece s(text);
  re2::StringPiece m;
  size_t pos = 0;
  // A non-empty match resumes at its end, so regular expression matches never overlap, unlike
  // plain search.
  while (pos <= text.size()) {
    if (!re_->Match(s, pos, text.size(), RE2::UNANCHORED, &m, 1)) break;
    auto start = static_cast<size_t>(m.data() - text.data());
    size_t end = start + m.size();
    if (end > start) {
      int64_t a = col(start);
      int64_t b = col(end);
      out.emplace_back(a, b);
      pos = end;
    } else {
      // Empty matches are dropped; step over one code point.
      if (start >= text.size()) break;
      size_t k = start;
      DecodeRune(text, k);
      pos = k;
    }
  }
  return out;
}

namespace {

// Walks a replacement template: literal text goes to text(piece), each
// group reference ("$1", "${1}", "${name}") to group(name); "$$" is a
// dollar sign, and a "$" that starts no reference stays as it is.
template <class Text, class Group>
void walkTemplate(std::string_view tmpl, Text&& text, Group&& group) {
  for (size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c != '$' || i + 1 >= tmpl.size()) {
      text(tmpl.substr(i, 1));
      continue;
    }
    char d = tmpl[i + 1];
    if (d == '$') {
      text("$");
      ++i;
      continue;
    }
    std::string_view name;
    size_t next;
    if (d == '{') {
      size_t close = tmpl.find('}', i + 2);
      // Without a closing brace the "$" is literal and the "{" is read as text on the next pass.
      if (close == std::string_view::npos) {
        text("$");
        continue;
      }
      name = tmpl.substr(i + 2, close - i - 2);
      bool valid = !name.empty() && std::all_of(name.begin(), name.end(), isNameByte);
      if (!valid) {
        text("$");
        continue;
      }
      next = close + 1;
    } else {
      // The bare form takes every following name byte: "$1x" names "1x", not group 1 then "x".
      size_t k = i + 1;
      while (k < tmpl.size() && isNameByte(tmpl[k])) ++k;
      if (k == i + 1) {
        text("$");
        continue;
      }
      name = tmpl.substr(i + 1, k - i - 1);
      next = k;
    }
    group(name);
    i = next - 1;
  }
}

bool isNumber(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

int groupNumber(std::string_view name) {
  int idx = 0;
  for (char ch : name) {
    idx = idx * 10 + (ch - '0');
    // Digits stop counting once the value passes 1000000, keeping int from overflowing; "12" gives
    // 1 then 12.
    if (idx > 1000000) break;
  }
  return idx;
}

}  // namespace

std::string ExpandTemplate(const RE2& re, std::string_view tmpl, const std::string_view* groups, int ngroups) {
  std::string out;
  const auto& names = re.NamedCapturingGroups();
  auto group = [&](int i) {
    // A group that took no part in the match has a null data pointer and adds nothing; group 0 is
    // the whole match.
    if (i >= 0 && i < ngroups && groups[i].data()) out.append(groups[i]);
  };
  walkTemplate(
      tmpl, [&](std::string_view piece) { out.append(piece); },
      [&](std::string_view name) {
        if (isNumber(name)) {
          group(groupNumber(name));
        } else if (auto it = names.find(std::string(name)); it != names.end()) {
          group(it->second);
        }
      });
  return out;
}

sys::Status Matcher::CheckTemplate(std::string_view tmpl) const {
  if (!re_) return sys::Ok();
  std::string missing;
  walkTemplate(
      tmpl, [](std::string_view) {},
      [&](std::string_view name) {
        // Only the first bad reference is reported. NumberOfCapturingGroups leaves out group 0, so
        // with two groups "$0" to "$2" pass and "$3" fails.
        if (!missing.empty()) return;
        if (isNumber(name)) {
          if (groupNumber(name) > re_->NumberOfCapturingGroups()) missing = fmt::format("${}", name);
        } else if (!re_->NamedCapturingGroups().contains(std::string(name))) {
          missing = fmt::format("${{{}}}", name);
        }
      });
  if (missing.empty()) return sys::Ok();
  return sys::Error(fmt::format("the expression has no group {}", missing));
}

bool Matcher::expand(std::string_view text, std::string_view tmpl, std::string& out) const {
  if (!re_) return false;
  int n = re_->NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> sub(static_cast<size_t>(n));
  if (!re_->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, sub.data(), n)) {
    return false;
  }
  std::vector<std::string_view> groups;
  for (const auto& g : sub) groups.emplace_back(g.data(), g.size());
  out = ExpandTemplate(*re_, tmpl, groups.data(), n);
  return true;
}

}  // namespace kiv::buffer
