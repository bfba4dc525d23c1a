/*
 * Tests Buffer editing, undo and redo, read-only mode, clamping, word motion and counting, and
 * line storage, mostly against literal expected lines and text. The randomized tests drive
 * thousands of inserts and deletes from a fixed-seed generator and compare the buffer after every
 * step with a plain string model, so any failure reproduces exactly. The LineStorage tests build
 * lines of every storage form and every shape a load produces. They then check that undoing
 * everything restores the original text.
 */
#include "buffer/buffer.h"

#include <gtest/gtest.h>

#include "buffer/line.h"
#include "buffer/text.h"
#include "sys/runes.h"

namespace kiv::buffer {
namespace {

// The FromBytes result is checked with EXPECT so that a failed load is reported. The value is then
// taken unconditionally.
std::unique_ptr<Buffer> make(std::string_view text) {
  auto b = FromBytes(std::string(text));
  EXPECT_TRUE(b.ok());
  return std::move(b).value();
}

std::vector<std::string> lines(const Buffer& b) {
  std::vector<std::string> out;
  // Built from LineText, so expected vectors hold no line breaks.
  for (int64_t i = 0; i < b.LineCount(); ++i) out.push_back(b.LineText(i));
  return out;
}

TEST(Buffer, NewBufferHasOneEmptyLine) {
  auto b = NewBuffer();
  EXPECT_EQ(b->LineCount(), 1);
  EXPECT_EQ(b->Text(), "\n");
  EXPECT_EQ(b->Version(), 0u);
  EXPECT_FALSE(b->Modified());
  EXPECT_EQ(b->DisplayName(), "untitled.md");
  EXPECT_EQ(b->LineEnding, DefaultLineEnding);
  // Out-of-range lines read as empty, with length 0, rather than failing.
  EXPECT_EQ(b->LineText(5), "");
  EXPECT_EQ(b->LineLen(-1), 0);
}

TEST(Buffer, InsertPastEndAppendsToLastLine) {
  auto b = make("ab\ncd");
  // The position {7,3} is clamped to the end of the last line, {1,2}. The returned end {1,3} lies
  // just after the inserted "x".
  Pos end = b->Insert({7, 3}, "x");
  EXPECT_EQ(lines(*b), (std::vector<std::string>{"ab", "cdx"}));
  EXPECT_EQ(end, (Pos{1, 3}));
  EXPECT_TRUE(b->Modified());
}

TEST(Buffer, InsertNormalisesLineBreaksAndUndoRestores) {
  auto b = make("12\n34");
  // "\r\n" and a lone "\r" each become one break. Inserting after "1" splits "12" into "1a", "b"
  // and "c2", and the end {2,1} sits after "c".
  Pos end = b->Insert({0, 1}, "a\r\nb\rc");
  EXPECT_EQ(lines(*b), (std::vector<std::string>{"1a", "b", "c2", "34"}));
  EXPECT_EQ(end, (Pos{2, 1}));
  ASSERT_TRUE(b->Undo());
  EXPECT_EQ(lines(*b), (std::vector<std::string>{"12", "34"}));
}

TEST(Buffer, InsertKeepsEachInvalidByte) {
  auto b = NewBuffer();
  // Each invalid byte is kept as its own RawByte code point, four columns in all. AsText shows
  // these as U+FFFD, while Bytes writes them back unchanged.
  Pos end = b->Insert({0, 0}, "a\xff\xfe" "b");
  EXPECT_EQ(end, (Pos{0, 4}));
  EXPECT_EQ(b->LineRunes(0).U32(), (std::u32string{U'a', sys::RawByte(0xFF), sys::RawByte(0xFE), U'b'}));
  EXPECT_EQ(AsText(b->LineText(0)), "a\uFFFD\uFFFDb");
  ASSERT_TRUE(b->Undo());
  EXPECT_EQ(b->LineLen(0), 0);
  ASSERT_TRUE(b->Redo());
  EXPECT_EQ(b->Bytes(), "a\xff\xfe" "b" + std::string(b->LineEnding));
}

TEST(Buffer, DeleteInEitherOrderRemovesTheSameText) {
  for (bool reversed : {false, true}) {
    auto b = make("zero\none two\nthree\n");
    Pos a{2, 0}, c{1, 4};
    // Delete orders its ends, so both calls remove "two\n" from {1,4} to {2,0}.
    std::string got = reversed ? b->Delete(c, a) : b->Delete(a, c);
    EXPECT_EQ(got, "two\n");
    EXPECT_EQ(lines(*b), (std::vector<std::string>{"zero", "one three"}));
  }
}

TEST(Buffer, EmptyDeleteChangesNothing) {
  auto b = make("abc");
  uint64_t v = b->Version();
  EXPECT_EQ(b->Delete({0, 1}, {0, 1}), "");
  // An empty delete does not bump the version or mark the buffer modified.
  EXPECT_EQ(b->Version(), v);
  EXPECT_FALSE(b->Modified());
}

TEST(Buffer, ReadOnlyIgnoresEveryEdit) {
  auto b = make("abc");
  b->SetReadOnly(true);
  uint64_t v = b->Version();
  // On a read-only buffer, Insert returns the position it was given without clamping it.
  EXPECT_EQ(b->Insert({5, 5}, "x"), (Pos{5, 5}));
  EXPECT_EQ(b->Delete({0, 0}, {0, 2}), "");
  b->SetLine(0, "zzz");
  b->RemoveLine(0);
  b->InsertLine(0, "q");
  EXPECT_EQ(b->Version(), v);
  EXPECT_EQ(b->Text(), "abc");
}

TEST(Buffer, LineOperations) {
  auto b = make("abc");
  // Removing the only line leaves one empty line, never zero lines.
  b->RemoveLine(0);
  EXPECT_EQ(lines(*b), (std::vector<std::string>{""}));

  b = make("a\nb\nc");
  b->RemoveLine(2);
  EXPECT_EQ(b->Text(), "a\nb");
  b->RemoveLine(0);
  EXPECT_EQ(b->Text(), "b");

  b = make("a\nb");
  b->InsertLine(1, "x");
  // InsertLine clamps its index: 9 appends at the end and -3 inserts at the top.
  b->InsertLine(9, "end");
  b->InsertLine(-3, "top");
  EXPECT_EQ(lines(*b), (std::vector<std::string>{"top", "a", "x", "b", "end"}));
  // SetLine splits text that contains a break into several lines. An out-of-range index is
  // ignored.
  b->SetLine(1, "p\nq");
  EXPECT_EQ(lines(*b), (std::vector<std::string>{"top", "p", "q", "x", "b", "end"}));
  b->SetLine(17, "ignored");
  EXPECT_EQ(b->LineCount(), 6);
}

TEST(Buffer, ReplaceIsOneUndoStep) {
  auto b = make("hello world");
  // The ends are given in reverse. The result {0,11} is the start 6 plus the five code points of
  // "there".
  Pos end = b->Replace({0, 11}, {0, 6}, "there");
  EXPECT_EQ(b->Text(), "hello there");
  EXPECT_EQ(end, (Pos{0, 11}));
  ASSERT_TRUE(b->Undo());
  EXPECT_EQ(b->Text(), "hello world");
  EXPECT_FALSE(b->CanUndo());
}

TEST(Buffer, TextRangeAndClamp) {
  auto b = make("héllo\nwörld\n€uro");
  // Columns count code points, so cols 1 to 4 of "héllo" are "éll". Reversed ends and out-of-range
  // lines are accepted.
  EXPECT_EQ(b->TextRange({0, 1}, {0, 4}), "éll");
  EXPECT_EQ(b->TextRange({2, 1}, {0, 3}), "lo\nwörld\n€");
  EXPECT_EQ(b->TextRange({-1, 0}, {99, 0}), "héllo\nwörld\n€uro");
  // A line before the start clamps to {0,0}, and a line past the end clamps to the end of the last
  // line, {2,4}, since "€uro" has four code points.
  EXPECT_EQ(b->Clamp({-1, 5}), (Pos{0, 0}));
  EXPECT_EQ(b->Clamp({9, 0}), (Pos{2, 4}));
  EXPECT_EQ(b->Clamp({1, 99}), (Pos{1, 5}));
  EXPECT_EQ(b->Clamp({1, -4}), (Pos{1, 0}));
}

TEST(Buffer, CountsWordsAndChars) {
  auto b = make("ab\ncd");
  // Four letters plus the one line break give 5.
  EXPECT_EQ(b->CountChars(), 5);
  b = make("  well-known  words ");
  EXPECT_EQ(b->CountWords(), 2);
  b = make("a\u00a0b\u3000c\nd");
  // A hyphenated word counts once. The no-break space and the ideographic space both separate
  // words, giving 4.
  EXPECT_EQ(b->CountWords(), 4);
}

TEST(Buffer, WordMotion) {
  auto b = make("foo, bar");
  struct {
    int64_t from, start, end;
  } cases[] = {{5, 4, 8}, {4, 3, 8}, {3, 0, 4}, {0, 0, 3}};
  for (auto c : cases) {
    EXPECT_EQ(b->WordStart({0, c.from}).Col, c.start) << c.from;
    EXPECT_EQ(b->WordEnd({0, c.from}).Col, c.end) << c.from;
  }
  b = make("a\nb\nc\nd");
  EXPECT_EQ(b->WordStart({0, 0}), (Pos{0, 0}));
  // Motion crosses line breaks: WordStart from {3,0} lands at the end of the line above, and
  // WordEnd at the end of the last line stays put.
  EXPECT_EQ(b->WordStart({3, 0}), (Pos{2, 1}));
  EXPECT_EQ(b->WordEnd({2, 1}), (Pos{3, 0}));
  EXPECT_EQ(b->WordEnd({3, 1}), (Pos{3, 1}));
}

TEST(Buffer, WordAt) {
  auto b = make("say well-known\na + b\n\nnaïve");
  // A position just after a word still finds it, and the hyphen is part of the word. A "+" between
  // spaces and an empty line give empty ranges.
  EXPECT_EQ(b->WordAt({0, 14}), (Range{{0, 4}, {0, 14}}));
  EXPECT_EQ(b->WordAt({0, 1}), (Range{{0, 0}, {0, 3}}));
  EXPECT_TRUE(b->WordAt({1, 2}).Empty());
  EXPECT_TRUE(b->WordAt({2, 0}).Empty());
  EXPECT_EQ(b->WordAt({3, 2}), (Range{{3, 0}, {3, 5}}));
}

TEST(Buffer, WordRunes) {
  // Letters in any script, digits including the Arabic-Indic three, underscore and hyphen count as
  // word runes. A currency sign, superscript two and a Roman numeral do not.
  for (char32_t r : {U'a', U'Z', U'0', U'_', U'-', U'é', U'ж', U'中', U'٣'}) EXPECT_TRUE(IsWordRune(r)) << int(r);
  for (char32_t r : {U' ', U'.', U'+', U'\t', U'€', U'²', U'Ⅻ'}) EXPECT_FALSE(IsWordRune(r)) << int(r);
}

TEST(Buffer, LinesKeepTheNarrowestWidth) {
  auto b = make("plain\ncafé\n€\n😀");
  // Width is the bytes per code point of the narrowest form that fits. "café" stays at 1 because
  // é's code point fits in a byte, € needs 2 and the emoji needs 4.
  EXPECT_EQ(b->LineRunes(0).Width(), 1);
  EXPECT_EQ(b->LineRunes(1).Width(), 1);
  EXPECT_EQ(b->LineRunes(2).Width(), 2);
  EXPECT_EQ(b->LineRunes(3).Width(), 4);
  // Deleting the only wide code point narrows the line again.
  b->Insert({0, 2}, "😀");
  EXPECT_EQ(b->LineRunes(0).Width(), 4);
  EXPECT_EQ(b->LineRunes(0)[2], U'😀');
  b->Delete({0, 2}, {0, 3});
  EXPECT_EQ(b->LineRunes(0).Width(), 1);
  EXPECT_EQ(b->LineText(0), "plain");
  EXPECT_EQ(b->LineRunes(3).U32(), U"😀");
  // Iterators keep working after the view they came from is gone.
  auto it = b->LineRunes(1).begin();
  EXPECT_EQ(it[3], U'é');
  LineView v = b->LineRunes(1);
  EXPECT_EQ(std::u32string(v.begin(), v.end()), U"café");
}

TEST(Buffer, VersionAndDirtyLine) {
  auto b = make("a\nb\nc\nd");
  // Loading counts as version 1. The first TakeDirtyLine clears the mark the load left.
  EXPECT_EQ(b->Version(), 1u);
  b->TakeDirtyLine();
  EXPECT_EQ(b->TakeDirtyLine(), kNoDirtyLine);
  b->Insert({3, 0}, "x");
  b->Insert({1, 1}, "y\nz");
  EXPECT_EQ(b->Version(), 3u);
  EXPECT_EQ(b->TakeDirtyLine(), 1);
  EXPECT_EQ(b->TakeDirtyLine(), kNoDirtyLine);
  b->Undo();
  // Undo is an edit too: it bumps the version and marks a dirty line.
  EXPECT_EQ(b->Version(), 4u);
  EXPECT_EQ(b->TakeDirtyLine(), 1);
}

// Random edits checked against a plain model of the text, so that every
// path through line splicing (and the line array's gap) is compared.
TEST(Buffer, RandomEditsMatchAPlainModel) {
  std::string model = "first\nsecond line\nthird\n";
  auto b = make(model);
  uint32_t seed = 12345;
  auto rnd = [&](int64_t n) {
    // A fixed seed makes every run perform the same edit sequence. The shift drops the low bits
    // before the modulo.
    seed = seed * 1664525 + 1013904223;
    return static_cast<int64_t>((seed >> 8) % static_cast<uint32_t>(n));
  };
  // Byte offset in the model of a position (the model is ASCII).
  auto offset = [&](Pos p) {
    size_t at = 0;
    // Walks past p.Line breaks. This works only because the model is ASCII, so columns equal
    // bytes.
    for (int64_t l = 0; l < p.Line; ++l) at = model.find('\n', at) + 1;
    return at + static_cast<size_t>(p.Col);
  };
  const char* pieces[] = {"x", "\n", "ab\ncd", "\n\n\n", "long piece of text", "z\n"};
  for (int i = 0; i < 3000; ++i) {
    Pos a{rnd(b->LineCount()), 0};
    // Columns go up to LineLen inclusive, so ends of lines are chosen as well.
    a.Col = rnd(b->LineLen(a.Line) + 1);
    if (rnd(2) == 0) {
      std::string t = pieces[rnd(6)];
      b->Insert(a, t);
      model.insert(offset(a), t);
    } else {
      // The second end lies at most two lines below, capped at the last line, and is swapped so
      // the ends are in order.
      Pos c{std::min(b->LineCount() - 1, a.Line + rnd(3)), 0};
      c.Col = rnd(b->LineLen(c.Line) + 1);
      if (c < a) std::swap(a, c);
      size_t from = offset(a), to = offset(c);
      EXPECT_EQ(b->Delete(a, c), model.substr(from, to - from));
      model.erase(from, to - from);
    }
    // ASSERT stops at the first divergence and reports the step number.
    ASSERT_EQ(b->Text(), model) << i;
  }
}

}  // namespace
}  // namespace kiv::buffer

namespace kiv::buffer {
namespace {

// Lines of every storage form (borrowed, owned inline, owned long with room,
// 1, 2 and 4 bytes a code point, around the inline length limit) edited in
// place and rebuilt: after every edit the text is what a plain string model
// of the same edits holds, and undo gives the original back.
TEST(LineStorage, EditsOfEveryFormMatchAModel) {
  // Line lengths are taken from Line::kInline, so lines fall exactly at, just over and across that
  // limit.
  const std::string ascii(Line::kInline, 'a');
  std::string text = "short\n" + ascii + "\n" + ascii + "b\n" + ascii + "é" + ascii + "\n" + std::string(30000, 'c') +
                     "\nx😀" + std::string(9000, 'd') + "\n";
  auto b = make(text);
  std::vector<std::string> model = lines(*b);
  struct Edit {
    int64_t line, col, removed;
    const char* inserted;
  } edits[] = {
      {0, 5, 0, "!"},           {1, 0, 0, "x"},        {1, 8000, 0, "é"},     {2, 8191, 1, ""},
      {3, 8191, 1, "😀"},        {4, 15000, 0, "yy"},   {4, 15000, 2, ""},     {4, 0, 0, "漢"},
      {4, 29999, 1, "z"},       {5, 1, 1, "ab"},       {5, 0, 0, "\U0010FFFF"}, {4, 100, 20000, ""},
  };
  // Code point offsets of the model's UTF-8 lines.
  auto byteAt = [](const std::string& s, int64_t col) {
    size_t i = 0;
    // Converts a code point column to a byte offset in the UTF-8 model.
    for (int64_t c = 0; c < col; ++c) DecodeRune(s, i);
    return i;
  };
  for (const auto& e : edits) {
    // A delete followed by an insert at the same position acts as a replace. The last edit removes
    // 20000 code points of the long line.
    if (e.removed) b->Delete({e.line, e.col}, {e.line, e.col + e.removed});
    if (*e.inserted) b->Insert({e.line, e.col}, e.inserted);
    std::string& m = model[static_cast<size_t>(e.line)];
    size_t from = byteAt(m, e.col), to = byteAt(m, e.col + e.removed);
    m.replace(from, to - from, e.inserted);
    ASSERT_EQ(b->LineText(e.line), m) << "line " << e.line << " col " << e.col;
    EXPECT_EQ(b->LineLen(e.line), RuneCount(m));
  }
  EXPECT_EQ(lines(*b), model);
  // Undo everything, then expect the text as loaded.
  while (b->Undo()) {
  }
  EXPECT_EQ(b->Text(), text);
}

// Lines as loaded keep only their place in the file until an edit touches
// them: lines of every shape a load meets (empty, at the length where a line
// stops being kept that way, "\r\n" and lone "\r" breaks, not ASCII, the
// last one with no break) are edited at random, first and last lines
// included, against a model, and undo gives the loaded text back.
TEST(LineStorage, LoadedLinesEditAndUndoLikeAModel) {
  const size_t edge = LineArray::kMaxLoaded;
  const std::string shapes[] = {"",  "a", std::string(edge, 'k'), std::string(edge + 1, 'l'), std::string(edge - 1, 'm') + "\r",
                                "caf\xC3\xA9", "x\ry", "\t tab", std::string(20000, 'n')};
  const char* breaks[] = {"\n", "\r\n", "\n", "\r\n\n"};
  for (bool finalBreak : {true, false}) {
    std::string in;
    // The 40 lines cycle through shapes and break kinds. "\r\n\n" also adds an empty line.
    for (size_t i = 0; i < 40; ++i) in += shapes[i % std::size(shapes)] + breaks[i % std::size(breaks)];
    in += "last";
    if (finalBreak) in += "\r\n";
    auto b = make(in);
    std::string scratch;
    std::string loaded(CleanText(in, scratch));
    // With a final break, the expected text drops its last character, because Text() is compared
    // with one "\n" added back.
    if (finalBreak) loaded.pop_back();
    auto toU32 = [](std::string_view s) {
      std::u32string out;
      for (size_t i = 0; i < s.size();) out += DecodeRune(s, i);
      return out;
    };
    std::u32string model = toU32(loaded);
    ASSERT_EQ(toU32(b->Text()), model + (finalBreak ? U"\n" : U""));
    uint32_t seed = 777;
    auto rnd = [&](int64_t n) {
      seed = seed * 1664525 + 1013904223;
      return static_cast<int64_t>((seed >> 8) % static_cast<uint32_t>(n));
    };
    auto offset = [&](Pos p) {
      size_t at = 0;
      for (int64_t l = 0; l < p.Line; ++l) at = model.find(U'\n', at) + 1;
      return at + static_cast<size_t>(p.Col);
    };
    const char* pieces[] = {"x", "\n", "ab\ncd", "\xE2\x82\xAC", "\n\n"};
    for (int i = 0; i < 400; ++i) {
      // Every fifth edit lands on the first line and every fifth on the last, so both ends of the
      // buffer are edited.
      int64_t line = i % 5 == 0 ? 0 : i % 5 == 1 ? b->LineCount() - 1 : rnd(b->LineCount());
      Pos a{line, rnd(b->LineLen(line) + 1)};
      if (rnd(2) == 0) {
        std::string t = pieces[rnd(5)];
        b->Insert(a, t);
        model.insert(offset(a), toU32(t));
      } else {
        Pos c{std::min(b->LineCount() - 1, a.Line + rnd(3)), 0};
        c.Col = rnd(b->LineLen(c.Line) + 1);
        if (c < a) std::swap(a, c);
        size_t from = offset(a), to = offset(c);
        EXPECT_EQ(toU32(b->Delete(a, c)), model.substr(from, to - from));
        model.erase(from, to - from);
      }
      ASSERT_EQ(toU32(b->Text()), model + (finalBreak ? U"\n" : U"")) << i;
      // Checks that the last line's length matches the model's text after its final break.
      ASSERT_EQ(b->LineLen(b->LineCount() - 1), static_cast<int64_t>(model.size() - model.rfind(U'\n') - 1));
    }
    while (b->Undo()) {
    }
    EXPECT_EQ(b->Text(), loaded + (finalBreak ? "\n" : ""));
    while (b->Redo()) {
    }
    // Redoing every step must give the edited model back.
    EXPECT_EQ(toU32(b->Text()), model + (finalBreak ? U"\n" : U""));
  }
}

// A Line handle must stay 8 bytes, whatever form it holds.
TEST(LineStorage, HandlesStayEightBytes) { EXPECT_EQ(sizeof(Line), 8u); }

}  // namespace
}  // namespace kiv::buffer
