// The find and replace bar in the built program: Ctrl+F, typing, stepping
// with F3 and Shift+F3, replacing one and all, Esc, and the saved file.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class FindE2E : public TmuxTest {};

TEST_F(FindE2E, FindStepReplaceAndSave) {
  TempDir d;
  writeFile(d / "a.md", "cat one\ncat two\ncat three\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("a.md")) << t.screen();
  t.keys({"C-f"});
  ASSERT_TRUE(t.waitFor(" Find: ")) << t.screen();
  t.type("cat");
  ASSERT_TRUE(t.waitFor(" 3 matches ")) << t.screen();
  // The first match is selected; F3 twice and Shift+F3 once end on the second.
  t.keys({"F3", "F3", "S-F3"});
  // Ctrl+H arrives as Backspace in most terminals: Alt+R shows the
  // replacement row instead.
  t.keys({"M-r"});
  ASSERT_TRUE(t.waitFor(" With: ")) << t.screen();
  t.keys({"Tab"});
  t.type("dog");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor(" 2 matches ")) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitFor(" Find: ", false)) << t.screen();
  t.keys({"C-s"});
  ASSERT_TRUE(waitUntil([&] { return readFile(d / "a.md") == "cat one\ndog two\ncat three\n"; }))
      << readFile(d / "a.md") << t.screen();

  // A new bar starts empty (or with the selected match).
  t.keys({"C-f", "C-u"});
  t.type("cat");
  t.keys({"M-r", "Tab"});
  t.type("dog");
  ASSERT_TRUE(t.waitFor(" With: dog")) << t.screen();
  t.keys({"M-a"});
  ASSERT_TRUE(t.waitFor("Replaced 2 occurrences")) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitFor(" Find: ", false)) << t.screen();
  t.keys({"C-s"});
  ASSERT_TRUE(waitUntil([&] { return readFile(d / "a.md") == "dog one\ndog two\ndog three\n"; }))
      << readFile(d / "a.md") << t.screen();
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

// Keys the bar passes on go to the document: the cursor goes with them and
// the bar stops looking as if it took them, until Ctrl+F.
TEST_F(FindE2E, KeysPassedOnLeaveTheBarIdle) {
  TempDir d;
  writeFile(d / "a.md", "The cat sat\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("a.md")) << t.screen();
  const int barRow = 24 - 2;
  auto cursorRow = [&] { return std::atoi(t.run("display-message -p '#{cursor_y}'").c_str()); };
  // The style the field's text is drawn in, as the terminal received it.
  auto fieldStyle = [&] {
    const std::string row = t.run("capture-pane -p -e -S " + std::to_string(barRow) + " -E " + std::to_string(barRow));
    const size_t at = row.find("cax"), esc = row.rfind("\x1b[", at);
    return at == std::string::npos || esc == std::string::npos ? std::string() : row.substr(esc, at - esc);
  };
  t.keys({"C-f"});
  t.type("cax");
  ASSERT_TRUE(t.waitFor(" no matches ")) << t.screen();
  ASSERT_TRUE(waitUntil([&] { return cursorRow() == barRow; })) << cursorRow();
  const std::string live = fieldStyle();
  ASSERT_FALSE(live.empty()) << t.screen();
  t.keys({"C-z", "BSpace"});
  t.type("t");
  ASSERT_TRUE(t.waitFor("The tt sat")) << t.screen();
  EXPECT_TRUE(t.waitFor(" Find: cax")) << t.screen();
  EXPECT_TRUE(waitUntil([&] { return cursorRow() != barRow; })) << "the cursor is in the text\n" << t.screen();
  EXPECT_TRUE(waitUntil([&] { return !fieldStyle().empty() && fieldStyle() != live; })) << "the field looks idle";
  t.keys({"C-f"});
  t.type("z");
  ASSERT_TRUE(t.waitFor(" Find: caxz")) << t.screen();
  EXPECT_TRUE(waitUntil([&] { return cursorRow() == barRow; })) << cursorRow();
  EXPECT_TRUE(waitUntil([&] { return fieldStyle() == live; })) << "and live again";
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitFor(" Find: ", false)) << t.screen();
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Saved a.md")) << t.screen();
  EXPECT_EQ(readFile(d / "a.md"), "The tt sat\n");
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

// A long document: the match near the cursor is selected (the status line
// counts its characters) while the bar is still counting ("…"), and the
// count arrives afterwards.
TEST_F(FindE2E, ALongDocumentAnswersBeforeItIsCounted) {
  TempDir d;
  std::string text = "# Notes\n\nthe needle\n";
  const std::string hay = "hay and more hay, with nothing much to see in it at all\n";
  while (text.size() < (50u << 20)) text += hay;
  text += "a needle at the end\n";
  writeFile(d / "big.md", text);
  Tmux t(d.path, "big.md", 100, 30);
  ASSERT_TRUE(t.waitFor("the needle")) << t.screen();
  t.keys({"C-f"});
  ASSERT_TRUE(t.waitFor(" Find: ")) << t.screen();
  t.type("needle");
  ASSERT_TRUE(t.waitFor("6 chars, 1 line selected")) << t.screen();
  EXPECT_NE(t.screen().find(" … "), std::string::npos) << "answered before counting ended\n" << t.screen();
  ASSERT_TRUE(t.waitFor(" 2 matches ")) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitFor(" Find: ", false)) << t.screen();
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

}  // namespace
// F3 whose next match is at the other end of a long document: the step
// searches between keys and lands there; Shift+F3 comes back round.
TEST_F(FindE2E, AFarStepLands) {
  TempDir d;
  std::string text = "# Notes\n\nthe needle\n";
  const std::string hay = "hay and more hay, with nothing much to see in it at all\n";
  while (text.size() < (10u << 20)) text += hay;
  text += "a needle at the end\n";
  writeFile(d / "big.md", text);
  Tmux t(d.path, "big.md", 100, 30);
  ASSERT_TRUE(t.waitFor("the needle")) << t.screen();
  t.keys({"C-f"});
  t.type("needle");
  ASSERT_TRUE(t.waitFor(" 2 matches ")) << t.screen();
  t.keys({"F3"});
  ASSERT_TRUE(t.waitFor("a needle at the end")) << t.screen();
  EXPECT_EQ(t.screen().find("the needle"), std::string::npos) << t.screen();
  t.keys({"S-F3"});
  ASSERT_TRUE(t.waitFor("the needle")) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitFor(" Find: ", false)) << t.screen();
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

}  // namespace kiv::testing
