// Hostile input: every pathological family at two sizes gives the expected
// shape (speed is the benchmark's business), nesting stays capped, and
// arbitrary bytes never break the parser.
#include <gtest/gtest.h>

#include <random>

#include "markdown/tree.h"

namespace kiv::markdown {
namespace {

using testing::Count;

std::string repeat(std::string_view unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

int depth(const Node* n) {
  int d = 0;
  for (const Node* c : n->Children()) d = std::max(d, depth(c));
  return d + 1;
}

// A single paragraph whose plain text is the whole input.
void expectPlainParagraph(const std::string& md) {
  Document d = Parse(md);
  ASSERT_EQ(d.Root->Children().size(), 1u) << md.substr(0, 20);
  EXPECT_EQ(d.Root->Children()[0]->Kind, KindParagraph);
  EXPECT_EQ(Text(d.Root->Children()[0]), md) << md.substr(0, 20);
}

TEST(Robustness, UnclosedOpenersStayText) {
  for (int n : {1000, 2000}) {
    expectPlainParagraph(repeat("[", n));
    expectPlainParagraph(repeat("[a](", n));
    expectPlainParagraph(repeat("[[", n));
    expectPlainParagraph(repeat("[^", n));
    expectPlainParagraph(repeat("<", n));
    expectPlainParagraph(repeat("[a](b(", n));
    expectPlainParagraph(repeat("a <!-- b", n));
    expectPlainParagraph(repeat("x <a b=\"c <a d='e", n));
    expectPlainParagraph(repeat("x <? b <![CDATA[ <!A", n));
    expectPlainParagraph(repeat("x [a](b \"c", n));
  }
}

TEST(Robustness, DelimiterRunsScale) {
  for (int n : {1000, 2000}) {
    // Every run follows a space: all open, none closes.
    std::string runs = repeat("*a **a ", n);
    Document em = Parse(runs);
    EXPECT_EQ(Count(em, KindEmphasis) + Count(em, KindStrong), 0u);
    EXPECT_EQ(Text(em.Root->Children()[0]), runs.substr(0, runs.size() - 1));
    Document closed = Parse(repeat("*a* **a** ", n));
    EXPECT_EQ(Count(closed, KindEmphasis), static_cast<size_t>(n));
    EXPECT_EQ(Count(closed, KindStrong), static_cast<size_t>(n));
    Document hl = Parse(repeat("==a== ", n));
    EXPECT_EQ(Count(hl, KindHighlight), static_cast<size_t>(n));
    Document st = Parse(repeat("~~a~~ ", n));
    EXPECT_EQ(Count(st, KindStrikethrough), static_cast<size_t>(n));
    Document eq = Parse(repeat("=", n) + "a");
    EXPECT_EQ(Count(eq, KindHighlight), 0u);
  }
}

TEST(Robustness, BacktickRunsOfVaryingLength) {
  for (int n : {500, 1000}) {
    std::string md;
    for (int i = 0; i < n; ++i) md += std::string(static_cast<size_t>(i % 40 + 1), '`') + "a";
    Document d = Parse(md);
    EXPECT_EQ(d.Root->Children().size(), 1u);
    // A run pairs with the next run of its length, 40 runs on.
    EXPECT_EQ(Count(d, KindCodeSpan), static_cast<size_t>((n - 1) / 41));
  }
}

TEST(Robustness, NestingIsCapped) {
  for (int n : {2000, 4000}) {
    Document emph = Parse(repeat("*", n) + "a" + repeat("*", n));
    EXPECT_LT(depth(emph.Root), 64);
    // Past the cap the markers stay as text: none is lost.
    std::string text = Text(emph.Root->Children()[0]);
    EXPECT_EQ(text.size() + 4 * Count(emph, KindStrong) + 2 * Count(emph, KindEmphasis), 2u * n + 1) << text.size();
    EXPECT_NE(text.find('a'), std::string::npos);

    Document img = Parse(repeat("![", n) + "a" + repeat("](b)", n));
    EXPECT_LT(depth(img.Root), 64);

    Document quotes = Parse(repeat("> ", n) + "a");
    EXPECT_LT(depth(quotes.Root), 64);
    EXPECT_GT(Count(quotes, KindBlockQuote), 30u);

    Document lists = Parse(repeat("- ", n) + "a");
    EXPECT_LT(depth(lists.Root), 64);

    std::string lines;
    for (int i = 0; i < n / 10; ++i) lines += std::string(static_cast<size_t>(2 * (i % 80)), ' ') + "- a\n";
    EXPECT_LT(depth(Parse(lines).Root), 64);

    Document parens = Parse("[a](" + repeat("(", n) + "b" + repeat(")", n) + ")");
    EXPECT_EQ(Count(parens, KindLink), 0u);
  }

  // Content too long to measure while parsing is capped once the tree is
  // built, wherever the cap falls, the innermost emphasis (which holds plain
  // text) included.
  std::string wide = "*a*";
  for (int levels = 1; levels < 80; ++levels) {
    wide = "*" + repeat("`c` ", 40) + wide + " `c`*";
    Document d = Parse(wide);
    EXPECT_LE(Count(d, KindEmphasis), 48u) << levels;  // the inline nesting cap
    std::string text = Text(d.Root->Children()[0]);
    EXPECT_EQ(std::count(text.begin(), text.end(), '*') + 2 * Count(d, KindEmphasis), 2u * levels + 2) << levels;
    EXPECT_NE(text.find('a'), std::string::npos) << levels;
  }
}

// Images nested far past the cap: the ones under it become their text, in
// order and whole, whatever each level holds.
TEST(Robustness, DeepImagesKeepTheirText) {
  struct level {
    std::string_view open, inner, close;  // one level's source around the innermost
    // The text each gives; the level at the cap keeps its emphasis markers.
    std::string_view before, atCap, innerText, after;
  };
  const level levels[] = {
      {"![", "a", "](b)", "", "", "a", ""},
      {"![x", "a", "](b)y", "x", "x", "a", "y"},
      {"![*e* `c` ", "![](u)", "](b)z", "e c ", "*e* c ", "", "z"},
      {"![x\n", "$m\nn$ ![i](j)", "](b)", "x ", "x ", "$m n$ i", ""},
  };
  for (const level& l : levels) {
    for (int n : {150, 400}) {
      Document d = Parse(repeat(l.open, n) + std::string(l.inner) + repeat(l.close, n));
      EXPECT_LT(depth(d.Root), 64) << l.open;
      EXPECT_EQ(Count(d, KindImage), 48u) << l.open << n;
      std::string want = repeat(l.before, 47) + std::string(l.atCap) + repeat(l.before, n - 48) +
                         std::string(l.innerText) + repeat(l.after, n);
      EXPECT_EQ(Text(d.Root->Children()[0]), want) << l.open << n;
    }
  }
}

// A marker indented four or more columns past the list is no item however
// deep it sits (indents past 32767 included): the lines continue the first
// item's paragraph.
TEST(Robustness, DeeplyIndentedMarkersAreNoItems) {
  std::string md;
  for (int i = 0; i < 2600; ++i) md += std::string(static_cast<size_t>(13 * i), ' ') + "123456789.    x\n";
  Document d = Parse(md);
  ASSERT_EQ(d.Root->Children().size(), 1u);
  ASSERT_EQ(d.Root->Children()[0]->Kind, KindList);
  ASSERT_EQ(d.Root->Children()[0]->Children().size(), 1u);
  EXPECT_EQ(Count(d, KindSoftBreak), 2599u);
}

TEST(Robustness, ManyReferenceDefinitions) {
  for (int n : {1000, 2000}) {
    std::string md;
    for (int i = 0; i < n; ++i) md += "[r" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n";
    md += "\n";
    for (int i = 0; i < n; ++i) md += "[r" + std::to_string(i) + "] ";
    Document d = Parse(md);
    EXPECT_EQ(d.Refs.size(), static_cast<size_t>(n));
    EXPECT_EQ(Count(d, KindLink), static_cast<size_t>(n));
  }
}

TEST(Robustness, WideTableWithShortRows) {
  for (int n : {2000, 4000}) {
    std::string md = repeat("|a", n) + "|\n" + repeat("|-", n) + "|\n" + repeat("|\n", n);
    Document d = Parse(md);
    ASSERT_EQ(d.Root->Children()[0]->Kind, KindTable);
    // Padding is bounded, so the tree stays proportional to the input.
    EXPECT_LT(Count(d, KindTableCell), md.size() + (1u << 16) + 2u * n);
  }
}

TEST(Robustness, LongSingleLine) {
  for (int n : {20000, 40000}) {
    std::string md = repeat("word *x* `c` [l](u) http://a.b ", n);
    Document d = Parse(md);
    ASSERT_EQ(d.Root->Children().size(), 1u);
    EXPECT_EQ(Count(d, KindLink), static_cast<size_t>(n));
    EXPECT_EQ(Count(d, KindAutolink), static_cast<size_t>(n));
    EXPECT_EQ(Count(d, KindEmphasis), static_cast<size_t>(n));
  }
}

TEST(Robustness, RandomBytesNeverBreak) {
  std::mt19937 rng(42);
  const std::string alphabet = "ab *_~=[]()!<>`$#%:&\\|-+>\n\t 1.^{}\"'/";
  for (int round = 0; round < 2000; ++round) {
    std::string md;
    int len = static_cast<int>(rng() % 200);
    for (int i = 0; i < len; ++i) {
      unsigned r = rng() % 100;
      md += r < 90 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
    }
    Document d = Parse(md);
    ASSERT_NE(d.Root, nullptr);
    Walk(d.Root, [](const Node* n) {
      // Blocks know their parent; rows, cells and inline nodes do not.
      size_t count = 0;
      for (const Node* c : n->Children()) {
        ++count;
        bool block = c->Kind < KindText && c->Kind != KindTableRow && c->Kind != KindTableCell;
        EXPECT_EQ(c->Parent(), block ? n : nullptr);
      }
      EXPECT_EQ(count, n->Children().size());
      return true;
    });
  }
}

}  // namespace
}  // namespace kiv::markdown
