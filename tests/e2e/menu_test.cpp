// The menu bar and the help pages in the built program: F10, Alt and a
// letter, and clicks on the bar open menus and run their items; F1 and F2
// show their pages.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class MenuE2E : public TmuxTest {};

// A left click at a 0-based cell, as the terminal reports it (SGR).
void click(const Tmux& t, int x, int y) {
  const std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
  t.type("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
}

TEST_F(MenuE2E, OpenMenusAndRunItems) {
  TempDir d;
  writeFile(d / "a.md", "# Title\n\nsome text\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitForRow(1, "1  # Title")) << t.screen();
  ASSERT_TRUE(t.waitForRow(0, "F10 menu")) << t.screen();

  // Alt and a letter: View, then "l" runs "Line numbers".
  t.keys({"M-v"});
  ASSERT_TRUE(t.waitFor("Whitespace markers")) << t.screen();
  t.type("l");
  ASSERT_TRUE(t.waitFor("Whitespace markers", false)) << t.screen();
  // The gutter has gone.
  ASSERT_TRUE(waitUntil([&] { return t.lines().size() > 1 && t.lines()[1].rfind("# Title", 0) == 0; })) << t.screen();

  // A click on a title opens its menu; one on an item runs it.
  click(t, 9, 0);  // "Edit"
  ASSERT_TRUE(t.waitFor("Move line down")) << t.screen();
  const auto ls = t.lines();
  int y = -1;
  for (size_t i = 0; i < ls.size(); i++) {
    if (ls[i].find("Select all") != std::string::npos) y = static_cast<int>(i);
  }
  ASSERT_GT(y, 0) << t.screen();
  click(t, 12, y);
  ASSERT_TRUE(t.waitFor("Move line down", false)) << t.screen();
  ASSERT_TRUE(t.waitFor("lines selected")) << t.screen();

  // A click on the open title closes it; a press outside closes it too,
  // without moving the cursor.
  click(t, 9, 0);
  ASSERT_TRUE(t.waitFor("Move line down")) << t.screen();
  click(t, 9, 0);
  ASSERT_TRUE(t.waitFor("Move line down", false)) << t.screen();
  click(t, 16, 0);  // "Format"
  ASSERT_TRUE(t.waitFor("Strikethrough")) << t.screen();
  click(t, 60, 20);
  ASSERT_TRUE(t.waitFor("Strikethrough", false)) << t.screen();
  EXPECT_TRUE(t.waitFor("lines selected")) << t.screen();

  // F10 opens File; "q" runs Quit.
  t.keys({"F10"});
  ASSERT_TRUE(t.waitFor("Reload from disk")) << t.screen();
  t.type("q");
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

TEST_F(MenuE2E, HelpPages) {
  TempDir d;
  writeFile(d / "a.md", "text\n");
  Tmux t(d.path, "a.md", 100, 30);
  ASSERT_TRUE(t.waitFor("a.md")) << t.screen();
  t.keys({"F1"});
  ASSERT_TRUE(t.waitFor("kiv — a markdown editor for the terminal")) << t.screen();
  EXPECT_NE(t.screen().find("Every keyboard shortcut, grouped by task"), std::string::npos) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitFor("kiv — a markdown editor", false)) << t.screen();
  t.keys({"F2"});
  ASSERT_TRUE(t.waitFor("Keyboard reference")) << t.screen();
  ASSERT_TRUE(t.waitFor("F12, Alt+S")) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitFor("Keyboard reference", false)) << t.screen();
  // About, from the Help menu.
  t.keys({"M-h"});
  ASSERT_TRUE(t.waitFor("Document statistics")) << t.screen();
  t.type("a");
  ASSERT_TRUE(t.waitFor("Press F1 for help, or F2 for the key reference.")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("About kiv", false)) << t.screen();
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

}  // namespace
}  // namespace kiv::testing
