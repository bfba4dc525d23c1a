// The code highlighter's language table: one definition per language,
// registered under its canonical name, and the aliases that lead to them.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv::markdown {

// Which scanner a language uses.
enum scanStyle : std::uint8_t {
  styleCode = 0,
  styleMarkup = 1,
  styleData = 2,
  styleDiff = 3,
  styleCSS = 4,
};

// One kind of string literal.
struct stringRule {
  std::string_view open;
  std::string_view close;
  char escape = 0;  // skips the byte after it; 0 for none
  bool multiline = false;
  std::string_view cls;  // empty means "str"
};

// Classes a word can have, in lookup precedence.
enum wordClass : std::uint8_t { wordNone, wordKw, wordTyp, wordCn, wordBi };

struct langDef {
  std::vector<std::string_view> keywords, types, builtins, consts;
  std::vector<std::string_view> lineComments;
  std::string_view blockOpen, blockClose;  // empty opener: none
  std::vector<stringRule> strings;
  std::string_view identStart;
  bool caseSensitive = true;
  scanStyle style = styleCode;
  // The four lists as one set, each word with its winning class.
  std::unordered_map<std::string_view, wordClass> words;
  std::size_t longestWord = 0;

  wordClass Classify(std::string_view word) const;
};

// The definition for a fence's language name, or nullptr for plain text.
// Unknown names get the generic definition.
const langDef* lookupLang(std::string_view lang);

}  // namespace kiv::markdown
