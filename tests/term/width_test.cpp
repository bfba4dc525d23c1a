#include <gtest/gtest.h>

#include "term/width.h"
#include "term/width_tables.h"

namespace kiv::term {
namespace {

TEST(Width, RuneWidth) {
  struct {
    char32_t r;
    int want;
  } cases[] = {
      {0, 0},        {0x1f, 0},     {'a', 1},      {0x7f, 0},      {0x85, 0},     {0x9f, 0},
      {0xa0, 1},     {0xe9, 1},     {0x2ff, 1},    {0x300, 0},     {0x36f, 0},    {0x903, 0},
      {0x200b, 0},   {0x200f, 0},   {0x202e, 0},   {0x2064, 0},    {0x206f, 0},   {0xfeff, 0},
      {0xfffb, 0},   {0xfe0f, 0},   {0xe0001, 0},  {0xe01ef, 0},   {0x1100, 2},   {0x115f, 2},
      {0x1160, 1},   {0x4e2d, 2},   {0xac00, 2},   {0xd7a3, 2},    {0xff01, 2},   {0xff60, 2},
      {0xff61, 1},   {0xffe0, 2},   {0x1f300, 2},  {0x1f600, 2},   {0x1f947, 2},  {0x2a6df, 2},
      {0x2fffd, 2},  {0x3fffd, 2},  {0x3fffe, 1},  {0x2500, 1},    {0x10ffff, 1}, {0x110000, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(RuneWidth(c.r), c.want) << std::hex << static_cast<uint32_t>(c.r);
}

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

TEST(Width, StringWidthAndTruncate) {
  EXPECT_EQ(StringWidth("abc"), 3);
  EXPECT_EQ(StringWidth("中文x"), 5);
  EXPECT_EQ(StringWidth("e\u0301"), 1);
  EXPECT_EQ(StringWidth("a\xff"), 2);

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
      {"ab\xff" "cdef", 4, "…", "ab\xEF\xBF\xBD…"},
  };
  for (const auto& c : cases) EXPECT_EQ(Truncate(c.text, c.width, c.tail), c.want) << c.text << " " << c.width;
}

}  // namespace
}  // namespace kiv::term
