/*
 * Tests the width and text-splitting functions. RuneWidth gives the cells a code point takes; a
 * control or invisible character takes as many cells as the printable mark it is shown as. Mark,
 * HasMark and Printable produce those marks. ClusterEnd, ClusterWidth and PrevBoundary split text
 * into grapheme clusters and move between them. The tests also check the order of the generated
 * width tables, and check StringWidth and Truncate on UTF-8 strings; no test shares state with
 * another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/grapheme.h"
#include "term/width.h"
#include "term/width_tables.h"

namespace kiv::term {
namespace {

// Combining marks and selectors count 0, wide characters 2, and marked characters the length of
// their mark: 0x85 shows as "<85>", so 4 cells. Past the last code point, 0x110000 counts 1.
TEST(Width, RuneWidth) {
  struct {
    char32_t r;
    int want;
  } cases[] = {
      {'a', 1},      {0xa0, 1},     {0xe9, 1},     {0x2ff, 1},     {0x300, 0},    {0x36f, 0},
      {0x903, 0},    {0x2064 + 1, 1}, {0xfe0f, 0}, {0xe0100, 0},   {0xe01ef, 0},  {0x1100, 2},
      {0x115f, 2},   {0x1160, 1},   {0x4e2d, 2},   {0xac00, 2},    {0xd7a3, 2},   {0xff01, 2},
      {0xff60, 2},   {0xff61, 1},   {0xffe0, 2},   {0x1f300, 2},   {0x1f600, 2},  {0x1f947, 2},
      {0x2a6df, 2},  {0x2fffd, 2},  {0x3fffd, 2},  {0x3fffe, 1},   {0x2500, 1},   {0x10ffff, 1},
      {0x110000, 1},
      // Shown as marks, as wide as the mark.
      {0, 2},        {0x1f, 2},     {0x7f, 2},     {0x85, 4},      {0x9f, 4},     {0x200b, 6},
      {0x200f, 6},   {0x202e, 6},   {0x2066, 6},   {0x61c, 6},     {0xfeff, 6},   {0xe0001, 7},
      {0xe007f, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(RuneWidth(c.r), c.want) << std::hex << static_cast<uint32_t>(c.r);
}

// C0 controls and DEL get caret notation, and C1 controls two lowercase hex digits. Other
// invisibles get at least four digits, as 0x61c gives "<061c>". A raw byte carried as 0xdc00 plus
// the byte gets uppercase digits, which keeps it apart from a C1 control.
TEST(Width, MarksForWhatATerminalWouldNotShow) {
  struct {
    char32_t r;
    const char* want;
  } cases[] = {
      {0x01, "^A"},      {0x00, "^@"},      {0x1b, "^["},      {0x1f, "^_"},      {0x7f, "^?"},
      {0x80, "<80>"},    {0x9f, "<9f>"},    {0x200b, "<200b>"}, {0x200d, "<200d>"}, {0x202e, "<202e>"},
      {0x2069, "<2069>"}, {0x200e, "<200e>"}, {0x61c, "<061c>"}, {0xfeff, "<feff>"}, {0xe0041, "<e0041>"},
      {'a', ""},         {0xe9, ""},        {0x301, ""},       {0x1f600, ""},
      // A byte of a file that is not UTF-8.
      {0xdc80, "<80>"},  {0xdce9, "<E9>"},  {0xdcff, "<FF>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Mark(c.r), c.want) << std::hex << static_cast<uint32_t>(c.r);
    EXPECT_EQ(HasMark(c.r), *c.want != 0);
    if (*c.want) {
      // Marks are ASCII, so their byte count equals their columns.
      EXPECT_EQ(RuneWidth(c.r), static_cast<int>(std::string(c.want).size()));
    }
  }
  // A joiner or a tag belongs to an emoji sequence; elsewhere it is shown.
  EXPECT_EQ(Printable("a\u202Eb\u200Dc"), "a<202e>b<200d>c");
  EXPECT_EQ(Printable("\U0001F468\u200D\U0001F469"), "\U0001F468\u200D\U0001F469");
  EXPECT_EQ(Printable("x\U000E0041\U000E0042"), "x<e0041><e0042>");
  const char* scotland = "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
  EXPECT_EQ(Printable(scotland), scotland);
  // A tab is a control like any other here, not expanded to spaces.
  EXPECT_EQ(Printable("tab\there"), "tab^Ihere");
}

TEST(Width, GraphemeClusters) {
  // Each text as its clusters, separated by "|", and the width of each.
  struct {
    std::u32string text;
    std::vector<int64_t> ends;
    std::vector<int> widths;
  } cases[] = {
      {U"ab", {1, 2}, {1, 1}},
      {U"e\u0301x", {2, 3}, {1, 1}},                                            // combining accent
      {U"f\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7g", {1, 3, 5, 6}, {1, 2, 2, 1}},  // two flags
      {U"\U0001F468\u200D\U0001F469\u200D\U0001F467!", {5, 6}, {2, 1}},          // a family
      {U"\U0001F44D\U0001F3FD", {2}, {2}},                                    // skin tone
      {U"\u261D\U0001F3FD", {2}, {2}},                                        // narrow base, skin tone
      {U"\u2764\uFE0F", {2}, {2}},                                            // emoji presentation
      {U"1\uFE0F\u20E3", {3}, {2}},                                           // keycap
      {U"\u1100\u1161\u11A8\uAC00", {3, 4}, {2, 2}},                           // Hangul jamo, a syllable
      {U"\u0301a", {1, 2}, {1, 1}},                                            // a mark with no base
      {U"\u0600" U"1x", {2, 3}, {1, 1}},                                       // a Prepend sign joins its digit
      {U"a\u200Db", {1, 2, 3}, {1, 6, 1}},                                     // a joiner outside emoji
      {U"a\u200Cb", {1, 2, 3}, {1, 6, 1}},                                     // a non-joiner
      {U"a\U000E0041", {1, 2}, {1, 7}},                                        // a tag outside a flag
      {U"a\u202Eb", {1, 2, 3}, {1, 6, 1}},                                     // bidi override
      {U"a\x01" U"b", {1, 2, 3}, {1, 2, 1}},                                       // a control
      // A byte that is not UTF-8 stands alone, inside a cluster too.
      {{U'e', 0x301, 0xdcff, 0x301, U'x'}, {2, 3, 4, 5}, {1, 4, 1, 1}},
      {{0x1f468, 0x200d, 0xdc80, 0x200d, 0x1f469}, {2, 3, 4, 5}, {2, 4, 6, 2}},
  };
  for (const auto& c : cases) {
    const auto n = static_cast<int64_t>(c.text.size());
    std::vector<int64_t> ends;
    std::vector<int> widths;
    // Each cluster's end is where the next one starts; the walk stops at n.
    for (int64_t i = 0; i < n;) {
      int64_t e = ClusterEnd(c.text, i, n);
      ends.push_back(e);
      widths.push_back(ClusterWidth(c.text, i, e));
      i = e;
    }
    EXPECT_EQ(ends, c.ends) << ends.size();
    EXPECT_EQ(widths, c.widths) << ends.size();
    // Stepping back finds the same boundaries from anywhere inside.
    for (int64_t i = 1; i <= n; ++i) {
      int64_t want = 0;
      for (int64_t e : c.ends) {
        if (e < i) want = e;
      }
      EXPECT_EQ(PrevBoundary(c.text, i, n), want) << i;
    }
  }
}

// The lower bound of more than 100 entries catches an empty or cut-off table. The "+1" rejects
// ranges that merely touch as well as overlapping ones.
TEST(Width, GeneratedTablesAreSortedAndDisjoint) {
  using widthtables::Range;
  for (auto [table, n] : {std::pair<const Range*, size_t>{widthtables::kZeroWidth, widthtables::kZeroWidthCount},
                          std::pair<const Range*, size_t>{widthtables::kWide, widthtables::kWideCount}}) {
    ASSERT_GT(n, 100u);
    for (size_t i = 0; i < n; i++) {
      EXPECT_LE(table[i].lo, table[i].hi);
      if (i > 0) {
        EXPECT_GT(table[i].lo, table[i - 1].hi + 1) << i;
      }
    }
  }
}

// "a\x01" is 3 because the control shows as "^A". The bad byte in "a\xff" counts one cell, as the
// U+FFFD it becomes in Truncate below.
TEST(Width, StringWidthAndTruncate) {
  EXPECT_EQ(StringWidth("abc"), 3);
  EXPECT_EQ(StringWidth("中文x"), 5);
  EXPECT_EQ(StringWidth("e\u0301"), 1);
  EXPECT_EQ(StringWidth("\U0001F44D\U0001F3FD"), 2);
  EXPECT_EQ(StringWidth("a\x01"), 3);
  EXPECT_EQ(StringWidth("a\xff"), 2);

  // The tail counts against the width, and a cluster is never split. For "中文字" at width 4, 中 plus
  // "…" take 3, and adding 文 would need 5. Two flags at width 3 keep only the first flag.
  struct {
    const char* text;
    int width;
    const char* tail;
    const char* want;
  } cases[] = {
      {"abcdef", 4, "…", "abc…"},
      {"abcdef", 6, "…", "abcdef"},
      {"abcdef", 0, "…", ""},
      {"abcdef", -3, "…", ""},
      {"中文字", 4, "…", "中…"},
      {"中文字", 5, "…", "中文…"},
      {"abcdef", 2, "...", "..."},
      {"e\u0301fgh", 2, "…", "e\u0301…"},
      {"\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7", 3, "…", "\U0001F1EF\U0001F1F5…"},
      {"ab\xff" "cdef", 4, "…", "ab\xEF\xBF\xBD…"},
  };
  for (const auto& c : cases) EXPECT_EQ(Truncate(c.text, c.width, c.tail), c.want) << c.text << " " << c.width;
}

}  // namespace
}  // namespace kiv::term
