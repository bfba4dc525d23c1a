// Finding text: a matcher built from the query and three switches, matched
// one line at a time (matches never span a line break).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buffer/line.h"
#include "sys/result.h"

namespace re2 {
class RE2;
}

namespace kiv::buffer {

struct SearchOptions {
  bool CaseSensitive = false;
  bool WholeWord = false;
  bool Regexp = false;
};

class Matcher {
 public:
  Matcher() = default;

  bool Empty() const { return query_.empty(); }
  const std::string& Query() const { return query_; }
  const SearchOptions& Options() const { return opts_; }

  // The matches within one line as [start, end) columns, in order.
  std::vector<std::pair<int64_t, int64_t>> matchLine(LineView line) const;
  // Expands tmpl against the first match of re in text; false when there is
  // no regular expression or it does not match.
  bool expand(std::string_view text, std::string_view tmpl, std::string& out) const;
  // Fails when the replacement template refers to a group the expression
  // does not have, which would otherwise expand to nothing.
  sys::Status CheckTemplate(std::string_view tmpl) const;

 private:
  friend sys::Result<Matcher> NewMatcher(std::string_view query, bool caseSensitive, bool wholeWord, bool regexp);
  friend class Buffer;
  friend class lineScanner;

  SearchOptions opts_;
  std::string query_;
  std::string lowered_;
  std::shared_ptr<const re2::RE2> re_;
  // The same expression in multi-line form, run over many lines at once to
  // skip lines without a match; absent when that could miss one.
  std::shared_ptr<const re2::RE2> multi_;
};

// Fails with the engine's message when the regular expression does not
// compile.
sys::Result<Matcher> NewMatcher(std::string_view query, bool caseSensitive, bool wholeWord, bool regexp);

// Whether the byte span [start, end) of text stands as a word of its own.
bool isWholeWord(std::string_view text, size_t start, size_t end);

// Simple (one to one) lower-case mapping of a code point.
char32_t LowerRune(char32_t r);

// Expands "$1", "${1}", "${name}" and "$$" in tmpl from the groups of one
// match; an unknown group expands to nothing.
std::string ExpandTemplate(const re2::RE2& re, std::string_view tmpl, const std::string_view* groups, int ngroups);

}  // namespace kiv::buffer
