#include <gtest/gtest.h>

#include "buffer/buffer.h"

namespace kiv::buffer {
namespace {

using namespace std::chrono_literals;

// A buffer whose history runs on a clock the test moves by hand, with the
// keystrokes an editor view would make.
class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override { reset("hello world\nsecond line"); }

  void reset(std::string_view text) {
    b_ = std::move(FromBytes(std::string(text))).value();
    b_->SetUndoClock([this] { return now_; });
  }

  void wait(std::chrono::milliseconds d) { now_ += d; }

  Pos type(Pos at, std::string_view text) {
    b_->NoteCursor(at);
    Pos end = b_->Insert(at, text);
    b_->SetCursorAfter(end);
    wait(100ms);
    return end;
  }
  Pos backspace(Pos at) {
    b_->NoteCursor(at);
    Pos to{at.Line, at.Col - 1};
    b_->Delete(to, at);
    b_->SetCursorAfter(to);
    wait(100ms);
    return to;
  }
  void del(Pos at) {
    b_->NoteCursor(at);
    b_->Delete(at, {at.Line, at.Col + 1});
    b_->SetCursorAfter(at);
    wait(100ms);
  }

  std::unique_ptr<Buffer> b_;
  std::chrono::steady_clock::time_point now_{};
};

TEST_F(UndoTest, QuickTypingIsOneStep) {
  Pos p = type({0, 5}, "a");
  p = type(p, "b");
  type(p, "c");
  EXPECT_EQ(b_->LineText(0), "helloabc world");
  auto cur = b_->Undo();
  ASSERT_TRUE(cur);
  EXPECT_EQ(*cur, (Pos{0, 5}));
  EXPECT_EQ(b_->LineText(0), "hello world");
  EXPECT_FALSE(b_->CanUndo());
}

TEST_F(UndoTest, PauseSplitsSteps) {
  Pos p = type({0, 5}, "a");
  p = type(p, "b");
  wait(1s);
  type(p, "c");
  ASSERT_TRUE(b_->Undo());
  EXPECT_EQ(b_->LineText(0), "helloab world");
  ASSERT_TRUE(b_->Undo());
  EXPECT_EQ(b_->LineText(0), "hello world");
}

TEST_F(UndoTest, TypingElsewhereIsItsOwnStep) {
  Pos p = type({0, 5}, "a");
  type(p, "b");
  type({0, 0}, "c");
  ASSERT_TRUE(b_->Undo());
  EXPECT_EQ(b_->LineText(0), "helloab world");
}

TEST_F(UndoTest, BackspaceAndDeleteRunsMerge) {
  Pos p = backspace({0, 5});
  p = backspace(p);
  backspace(p);
  EXPECT_EQ(b_->LineText(0), "he world");
  auto cur = b_->Undo();
  EXPECT_EQ(b_->LineText(0), "hello world");
  EXPECT_EQ(*cur, (Pos{0, 5}));

  for (int i = 0; i < 3; ++i) del({0, 6});
  EXPECT_EQ(b_->LineText(0), "hello ld");
  cur = b_->Undo();
  EXPECT_EQ(b_->LineText(0), "hello world");
  EXPECT_EQ(*cur, (Pos{0, 6}));
  EXPECT_FALSE(b_->CanUndo());
  // Redo replays the whole run.
  ASSERT_TRUE(b_->Redo());
  EXPECT_EQ(b_->LineText(0), "hello ld");
}

TEST_F(UndoTest, LineBreaksAndBracketsNeverMerge) {
  Pos p = type({0, 5}, "a");
  p = type(p, "\n");
  type(p, "b");
  ASSERT_TRUE(b_->Undo());
  ASSERT_TRUE(b_->Undo());
  EXPECT_EQ(b_->LineText(0), "helloa world");
  ASSERT_TRUE(b_->Undo());
  EXPECT_FALSE(b_->CanUndo());

  // A bracketed pair, then typing right after it.
  b_->BeginGroup();
  b_->Insert({0, 0}, "(");
  b_->Insert({0, 1}, ")");
  b_->EndGroup();
  type({0, 1}, "x");
  ASSERT_TRUE(b_->Undo());
  EXPECT_EQ(b_->LineText(0), "()hello world");
  ASSERT_TRUE(b_->Undo());
  EXPECT_EQ(b_->LineText(0), "hello world");
}

TEST_F(UndoTest, NestedBracketsAndReplaceAreOneStep) {
  b_->BeginGroup();
  b_->Replace({0, 0}, {0, 5}, "howdy");
  b_->BeginGroup();
  b_->InsertLine(0, "top");
  b_->EndGroup();
  b_->RemoveLine(2);
  b_->EndGroup();
  EXPECT_EQ(b_->Text(), "top\nhowdy world");
  ASSERT_TRUE(b_->Undo());
  EXPECT_EQ(b_->Text(), "hello world\nsecond line");
  EXPECT_FALSE(b_->CanUndo());
  // A bracket without changes leaves no step.
  b_->BeginGroup();
  b_->EndGroup();
  EXPECT_FALSE(b_->CanUndo());
}

TEST_F(UndoTest, UndoIsRefusedInsideAnOpenBracket) {
  type({0, 0}, "x");
  b_->BeginGroup();
  b_->Insert({1, 0}, "y");
  EXPECT_TRUE(b_->CanUndo());
  EXPECT_FALSE(b_->Undo());
  EXPECT_FALSE(b_->Redo());
  EXPECT_EQ(b_->Text(), "xhello world\nysecond line");
  b_->EndGroup();
  ASSERT_TRUE(b_->Undo());
  EXPECT_EQ(b_->Text(), "xhello world\nsecond line");
}

TEST_F(UndoTest, NewEditClearsRedo) {
  type({0, 0}, "x");
  ASSERT_TRUE(b_->Undo());
  EXPECT_TRUE(b_->CanRedo());
  type({0, 3}, "y");
  EXPECT_FALSE(b_->CanRedo());
  EXPECT_FALSE(b_->Redo());
}

TEST_F(UndoTest, RedoCursor) {
  // Recorded cursor-after wins.
  type({0, 0}, "abc");
  b_->Undo();
  EXPECT_EQ(*b_->Redo(), (Pos{0, 3}));
  // Without one: the end of the last insertion, or where the last deletion was.
  wait(1s);
  b_->Insert({1, 6}, "!\n!");
  b_->Undo();
  EXPECT_EQ(*b_->Redo(), (Pos{2, 1}));
  wait(1s);
  b_->Delete({0, 1}, {0, 4});
  b_->Undo();
  EXPECT_EQ(*b_->Redo(), (Pos{0, 1}));
  EXPECT_TRUE(b_->Modified());
}

TEST_F(UndoTest, CursorOutsideTheTextIsClamped) {
  b_->NoteCursor({9, 40});
  b_->Insert({0, 0}, "x");
  EXPECT_EQ(*b_->Undo(), (Pos{1, 11}));
  wait(1s);
  b_->Insert({1, 0}, "zz");
  b_->SetCursorAfter({0, 99});
  b_->Undo();
  EXPECT_EQ(*b_->Redo(), (Pos{0, 11}));
  b_->ClearUndo();
  EXPECT_FALSE(b_->CanUndo());
  EXPECT_FALSE(b_->CanRedo());
}

TEST_F(UndoTest, StaleNotedCursorIsNotReused) {
  type({0, 5}, "a");
  wait(1s);
  // A change made without a fresh note starts where the change is.
  b_->Insert({1, 2}, "z");
  auto cur = b_->Undo();
  ASSERT_TRUE(cur);
  EXPECT_EQ(*cur, (Pos{1, 2}));
}

TEST_F(UndoTest, ReadOnlyBufferDoesNotUndo) {
  type({0, 0}, "x");
  b_->SetReadOnly(true);
  EXPECT_FALSE(b_->Undo());
  EXPECT_EQ(b_->LineText(0), "xhello world");
  b_->SetReadOnly(false);
  ASSERT_TRUE(b_->Undo());
  b_->SetReadOnly(true);
  EXPECT_FALSE(b_->Redo());
}

TEST_F(UndoTest, UndoAndRedoBumpVersionAndSetModified) {
  type({0, 0}, "x");
  b_->SetModified(false);
  uint64_t v = b_->Version();
  b_->Undo();
  EXPECT_GT(b_->Version(), v);
  EXPECT_TRUE(b_->Modified());
}

// Modified means "differs from the text last saved or loaded": undo and redo
// that come back to that text clear the mark, leaving it sets it again.
TEST_F(UndoTest, ComingBackToTheSavedTextClearsModified) {
  EXPECT_FALSE(b_->Modified());
  type({0, 0}, "a");
  wait(1s);
  type({0, 1}, "b");
  EXPECT_TRUE(b_->Modified());
  b_->Undo();
  EXPECT_TRUE(b_->Modified());
  b_->Undo();
  EXPECT_FALSE(b_->Modified()) << "back to the loaded text";
  b_->Redo();
  EXPECT_TRUE(b_->Modified());
  b_->Undo();
  EXPECT_FALSE(b_->Modified());

  // A save is the new reference, even with typing that follows at once
  // (which would otherwise join the saved step).
  type({0, 0}, "x");
  b_->SetModified(false);  // as a save does
  type({0, 1}, "y");
  EXPECT_TRUE(b_->Modified());
  b_->Undo();
  EXPECT_EQ(b_->LineText(0), "xhello world");
  EXPECT_FALSE(b_->Modified());
  b_->Undo();
  EXPECT_TRUE(b_->Modified()) << "the loaded text is no longer the saved one";
  b_->Redo();
  EXPECT_FALSE(b_->Modified());

  // A new edit after undoing past the saved text loses the way back.
  b_->Undo();
  type({0, 0}, "z");
  b_->Undo();
  EXPECT_TRUE(b_->Modified());

  // Text marked modified from outside (recovered text) stays so.
  reset("one");
  type({0, 0}, "1");
  b_->SetModified(true);
  b_->Undo();
  EXPECT_TRUE(b_->Modified());
}

TEST_F(UndoTest, RandomEditsUndoToTheStart) {
  reset("alpha\nbeta\ngamma\n");
  std::string start = b_->Text();
  std::vector<std::string> states{start};
  uint32_t seed = 7;
  auto rnd = [&](int n) {
    seed = seed * 1103515245 + 12345;
    return static_cast<int64_t>((seed >> 16) % static_cast<uint32_t>(n));
  };
  const char* pieces[] = {"x", "\n", "é€", "😀\nq", " ", "ab\ncd\nef"};
  for (int i = 0; i < 200; ++i) {
    Pos a{rnd(b_->LineCount()), 0};
    a.Col = rnd(static_cast<int>(b_->LineLen(a.Line)) + 1);
    if (rnd(3) == 0) {
      Pos c{rnd(b_->LineCount()), 0};
      c.Col = rnd(static_cast<int>(b_->LineLen(c.Line)) + 1);
      b_->Delete(a, c);
    } else {
      b_->Insert(a, pieces[rnd(6)]);
    }
    wait(std::chrono::milliseconds(rnd(1000)));
  }
  std::string end = b_->Text();
  while (b_->Undo()) {
  }
  EXPECT_EQ(b_->Text(), start);
  while (b_->Redo()) {
  }
  EXPECT_EQ(b_->Text(), end);
}

}  // namespace
}  // namespace kiv::buffer
