// The hostile Markdown input families the parse and memory benchmarks
// share: each builds a document from a count n of its repeated unit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kiv::bench {

// Builds n back-to-back copies of unit, reserving the full length first so the string grows once;
// for example repeat("[a(", 3) gives "[a([a([a(", and n of 0 gives an empty string.
inline std::string repeat(std::string_view unit, int n) {
  std::string s;
  s.reserve(unit.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// One input family: name labels it, and make turns a count n into the document.
struct family {
  const char* name;
  std::function<std::string(int)> make;
};

// Families that divide n (by 2, 4, 10 or 50) scale their unit count down, so an n below the
// divisor builds an empty or nearly empty document.
inline const family kFamilies[] = {
    {"open_brackets", [](int n) { return repeat("[", n); }},
    {"open_links", [](int n) { return repeat("[a](", n); }},
    {"open_wikilinks", [](int n) { return repeat("[[", n); }},
    {"open_footnotes", [](int n) { return repeat("[^", n) + "]:"; }},
    {"open_angles", [](int n) { return repeat("<", n) + ">"; }},
    {"bracket_lines", [](int n) { return repeat("[a\n", n); }},
    {"bracket_lines_closed", [](int n) { return repeat("[a\n", n) + "]"; }},
    {"emphasis_alternating", [](int n) { return repeat("*a", n); }},
    {"underscore_alternating", [](int n) { return repeat("_a", n); }},
    {"emphasis_runs", [](int n) { return repeat("*a **a ", n); }},
    {"underscore_runs", [](int n) { return repeat("_a __a ", n); }},
    {"highlight_runs", [](int n) { return repeat("==a =", n) + repeat("a== ", n); }},
    {"strike_runs", [](int n) { return repeat("~~a ~", n); }},
    {"nested_emphasis", [](int n) { return repeat("*", n) + "a" + repeat("*", n); }},
    {"nested_brackets", [](int n) { return repeat("[", n) + "a" + repeat("]", n); }},
    {"nested_images", [](int n) { return repeat("![", n) + "a" + repeat("](b)", n); }},
    {"backtick_runs",
     [](int n) {
       std::string s;
       // Backtick runs grow from 1 to 64 and then start again at 1: i of 0 gives "`a", i of 63
       // gives 64 backticks, and i of 64 gives 1 again.
       for (int i = 0; i < n; ++i) s += std::string(static_cast<size_t>(i % 64 + 1), '`') + "a";
       return s;
     }},
    {"link_parens", [](int n) { return "[a](" + repeat("(", n) + "b" + repeat(")", n) + ")"; }},
    {"link_parens_open", [](int n) { return repeat("[a](b(", n); }},
    {"quotes_one_line", [](int n) { return repeat("> ", n) + "a"; }},
    {"quotes_lines",
     [](int n) {
       std::string s;
       // n/50 lines, each with 100 quote markers; for example n of 100 gives two lines.
       for (int i = 0; i < n / 50; ++i) s += repeat("> ", 100) + "a\n";
       return s;
     }},
    {"lists_one_line", [](int n) { return repeat("- ", n) + "a"; }},
    {"lists_nested_lines",
     [](int n) {
       std::string s;
       // Indents cycle through 0, 2, up to 158 spaces, then back to 0 at i of 80.
       for (int i = 0; i < n / 10; ++i) s += std::string(static_cast<size_t>(2 * (i % 80)), ' ') + "- a\n";
       return s;
     }},
    {"reference_defs",
     [](int n) {
       std::string s;
       // Defines labels r0 to r(n/10 - 1), and the blank line ends the definitions before the
       // paragraph that uses every one of them.
       for (int i = 0; i < n / 10; ++i) s += "[r" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n";
       s += "\n";
       for (int i = 0; i < n / 10; ++i) s += "[r" + std::to_string(i) + "] ";
       return s;
     }},
    {"wide_table",
     [](int n) {
       // A header row of n/4 cells and its delimiter row, then n/4 body rows holding only a pipe.
       std::string s = repeat("|a", n / 4) + "|\n" + repeat("|-", n / 4) + "|\n";
       s += repeat("|\n", n / 4);
       return s;
     }},
    {"one_long_line", [](int n) { return repeat("word *x* `c` [l](u) http://a.b ", n / 4); }},
    {"entities_and_tags", [](int n) { return repeat("&a #t :x &#1 $a ", n / 2); }},
    {"dollar_runs", [](int n) { return repeat("$$a $", n); }},
    {"comment_runs", [](int n) { return repeat("%%a %", n); }},
    {"html_comments", [](int n) { return repeat("<!-- a ", n); }},
    {"tag_unclosed_quotes", [](int n) { return repeat("<a b=\"c <a d='e ", n / 2); }},
    {"tag_attributes", [](int n) { return repeat("<a b=c d ", n); }},
    {"processing_instructions", [](int n) { return repeat("<? a ", n); }},
    {"cdata_and_declarations", [](int n) { return repeat("<![CDATA[ <!A ", n / 2); }},
    {"link_titles_open", [](int n) { return repeat("[a](b \"c ", n); }},
    {"reference_defs_multiline",
     [](int n) {
       std::string s;
       // Each definition spreads its label, destination and two-line title over separate lines;
       // the closing [r1] names a definition only once n/10 reaches 2.
       for (int i = 0; i < n / 10; ++i) s += "[r" + std::to_string(i) + "]:\n/u\n'ti\ntle'\n";
       return s + "[r1]";
     }},
    {"reference_titles_open", [](int n) { return "[a]: /u\n" + repeat("'x\n[a]: /u\n", n / 5); }},
    {"escapes", [](int n) { return repeat("a\\*", n); }},
};

// n for a family so that its document is about `bytes` long.
inline int FamilyCount(const family& f, size_t bytes) {
  // Measures the length of the n = 10000 document and scales n to the wanted size; for example
  // open_links gives 40000 bytes, so 1000000 bytes gives 1e6 / 40000 * 10000 = 250000. Fixed tails
  // such as "]:" are counted as part of those 10000 units, and the cast truncates.
  size_t unit = f.make(10000).size();
  return static_cast<int>(static_cast<double>(bytes) / static_cast<double>(unit) * 10000);
}

}  // namespace kiv::bench
