// The shared text helpers: white space, trimming, UTF-8 and the counter.
#include "sys/text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kiv::sys {
namespace {

// Each byte of an invalid or cut sequence becomes its own U+FFFD. For example, the two-byte
// overlong C0 AF yields two replacements, not one.
TEST(Text, DecodeTakesValidSequencesAndOneBadByteAtATime) {
  struct Case {
    std::string in;
    std::u32string want;
  };
  const std::vector<Case> cases = {
      {"aé€😀", U"aé€😀"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},          // overlong
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},  // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE2\x82", U"\uFFFD\uFFFD"},            // cut short at the end
      {"\xE2\x82" "a", U"\uFFFD\uFFFDa"},
      {"\x80" "b\xFF", U"\uFFFDb\uFFFD"},
      {std::string("\0", 1), std::u32string(1, U'\0')},
  };
  for (const Case& c : cases) {
    std::u32string got;
    // DecodeUtf8 moves i past what it read, so the loop ends once every byte is used. A NUL byte
    // decodes to U+0000 rather than ending the text.
    for (size_t i = 0; i < c.in.size();) got += DecodeUtf8(c.in, i);
    EXPECT_EQ(got, c.want) << c.in;
  }
  // Every code point goes out and back.
  for (char32_t r : {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
    std::string s;
    AppendUtf8(s, r);
    size_t i = 0;
    EXPECT_EQ(DecodeUtf8(s, i), r);
    // The index must land exactly on the end, so the decoder reads back as many bytes as the
    // encoder wrote.
    EXPECT_EQ(i, s.size());
  }
}

TEST(Text, TrimmingAndSpaces) {
  EXPECT_EQ(Trim(" \t\n\v\f\ra b\r\n"), "a b");
  // Trim removes only ASCII white space, so a leading no-break space stays.
  EXPECT_EQ(Trim("\xC2\xA0" "a"), "\xC2\xA0" "a");
  // TrimBlanks removes only spaces and tabs, so the trailing line feed stays.
  EXPECT_EQ(TrimBlanks(" \ta\n \t"), "a\n");
  // Ideographic space, line separator and U+0085 are stripped from the ends, while the inner
  // no-break space is kept.
  EXPECT_EQ(TrimUnicode("\xE3\x80\x80 a\xC2\xA0" "b\xE2\x80\xA8\xC2\x85"), "a\xC2\xA0" "b");
  // An invalid byte is not space, so trimming stops at it.
  EXPECT_EQ(TrimUnicode("\xFF a "), "\xFF a");
  EXPECT_EQ(TrimUnicode(" \xE3\x80\x80 "), "");
  for (char32_t r : {U' ', U'\t', U'\n', U'\r', U'\x85', U'\xA0', U'\x3000', U'\x2028', U'\x2029', U'\x2003'})
    EXPECT_TRUE(IsUnicodeSpace(r)) << static_cast<uint32_t>(r);
  for (char32_t r : {U'a', U'\0', U'\x200B', U'\xFEFF', U'\xFFFD'}) EXPECT_FALSE(IsUnicodeSpace(r));
}

TEST(Text, CountsWordsCharactersAndLineFeeds) {
  struct Case {
    std::string in;
    TextCounts unicode, ascii;
  };
  // Runs longer than eight bytes take the fast path; the rest byte by byte.
  const std::vector<Case> cases = {
      {"", {0, 0, 0}, {0, 0, 0}},
      {"one two  three\n", {3, 15, 1}, {3, 15, 1}},
      {"  lead and trail  \n\n", {3, 20, 2}, {3, 20, 2}},
      {"a\tb\vc\fd\re", {5, 9, 0}, {5, 9, 0}},
      {"a\xC2\xA0" "b c\xE3\x80\x80" "d", {4, 7, 0}, {2, 7, 0}},
      {"日本語のテキスト です", {2, 11, 0}, {2, 11, 0}},
      {"emoji 😀😀 and\xFF" "bad", {3, 16, 0}, {3, 16, 0}},
      {"abcdefgh ijklmnop\nqrstuvwx yz\n", {4, 30, 2}, {4, 30, 2}},
      {"abcdefg\xC2\x85" "hijklmnopq", {2, 18, 0}, {1, 18, 0}},
  };
  for (const Case& c : cases) {
    for (bool unicode : {true, false}) {
      const TextCounts want = unicode ? c.unicode : c.ascii;
      // In the mixed-space case, unicode counting splits at the no-break and ideographic spaces
      // and finds 4 words, while ascii counting finds 2. Both count 7 characters, one per code
      // point, and an invalid byte counts as one character.
      const TextCounts got = CountText(c.in, unicode);
      EXPECT_EQ(got.Words, want.Words) << c.in << (unicode ? " unicode" : " ascii");
      EXPECT_EQ(got.Chars, want.Chars) << c.in;
      EXPECT_EQ(got.LineFeeds, want.LineFeeds) << c.in;
    }
  }
  // Counting in parts goes on from where the last part ended.
  WordCounter w(true);
  w.Add("one tw");
  w.Add("o three");
  // "one tw" and "o three" join to "one two three", so the word split across parts is counted
  // once: 3 words and 13 characters.
  EXPECT_EQ(w.Counts().Words, 3);
  EXPECT_EQ(w.Counts().Chars, 13);
}

}  // namespace
}  // namespace kiv::sys
