// What a terminal shows of kiv's frames: the cells read back from tmux,
// with their attributes where they matter.
#include <gtest/gtest.h>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class DrawE2E : public TmuxTest {};

// The screen with its attributes, one string a row.
std::vector<std::string> styledLines(const Tmux& t) {
  std::vector<std::string> out;
  std::stringstream ss(t.run("capture-pane -e -p"));
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}

struct attrs {
  bool reverse = false, underline = false;
};

// The attributes in effect at display column col of a row captured with
// its escape sequences (every character one column wide).
attrs attrsAt(const std::string& row, int col) {
  attrs a;
  int x = 0;
  for (size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      size_t end = row.find_first_of("m", i + 2);
      if (end == std::string::npos) break;
      std::stringstream params(row.substr(i + 2, end - i - 2));
      std::string p;
      bool any = false;
      while (std::getline(params, p, ';')) {
        any = true;
        int n = p.empty() ? 0 : std::atoi(p.c_str());
        if (n == 0) a = {};
        if (n == 7) a.reverse = true;
        if (n == 27) a.reverse = false;
        if (n == 4) a.underline = true;
        if (n == 24) a.underline = false;
      }
      if (!any) a = {};
      i = end + 1;
      continue;
    }
    if (x == col) return a;
    size_t len = 1;
    auto c = static_cast<unsigned char>(row[i]);
    if (c >= 0xF0) {
      len = 4;
    } else if (c >= 0xE0) {
      len = 3;
    } else if (c >= 0xC0) {
      len = 2;
    }
    i += len;
    x++;
  }
  return a;
}

// A terminal may give an emoji sequence another width than kiv does:
// switching tabs over each kind leaves none of it behind, and coming back
// shows every line whole.
TEST_F(DrawE2E, EmojiSequencesLeaveNothingBehind) {
  TempDir d;
  const std::vector<std::string> lines = {
      "\U0001F44D\U0001F3FD tone",                          // a skin tone
      "\U0001F1EB\U0001F1F7 flag",                          // a flag
      "\U0001F468\u200D\U0001F469\u200D\U0001F467 family",  // zero-width joiners
      "\u2764\uFE0F heart",                                 // a variation selector 16
      "x \U0001F1EB\U0001F1F7 y \U0001F468\u200D\U0001F469\u200D\U0001F467 z \u2764\uFE0F w",
  };
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  writeFile(d / "a.md", text);
  writeFile(d / "b.md", "1\n2\n3\n4\n5\n");
  Tmux t(d.path, "a.md b.md", 60, 12);
  ASSERT_TRUE(t.waitFor("heart")) << t.screen();
  // How this terminal draws each cluster is its own affair (it may drop a
  // skin tone or draw a heart one cell wide); what follows it starts where
  // kiv placed it, and comes back the same.
  const std::vector<std::string> first = t.lines();
  for (int round = 0; round < 2; round++) {
    t.keys({"F8"});
    ASSERT_TRUE(t.waitFor("heart", false)) << t.screen();
    auto ls = t.lines();
    for (size_t i = 0; i < lines.size(); i++) {
      EXPECT_EQ(ls[2 + i], " " + std::to_string(i + 1) + "  " + std::to_string(i + 1)) << t.screen();
    }
    t.keys({"F8"});
    ASSERT_TRUE(t.waitFor("heart")) << t.screen();
    EXPECT_EQ(t.lines(), first) << t.screen();
  }
}

// The terminal's own colours mark the selection, a dialog's prompt and its
// field by attributes alone.
TEST_F(DrawE2E, TerminalThemeShowsSelectionPromptAndField) {
  TempDir d;
  writeFile(d / "a.md", "hello world\nsecond\n");
  Tmux t(d.path, "--theme terminal a.md");
  ASSERT_TRUE(t.waitFor("hello world"));
  t.keys({"S-Right", "S-Right", "S-Right"});
  ASSERT_TRUE(t.waitFor("3 chars, 1 line selected")) << t.screen();
  std::string row = styledLines(t)[1];
  const int h = static_cast<int>(t.lines()[1].find("hello"));
  for (int x = h; x < h + 3; x++) EXPECT_TRUE(attrsAt(row, x).reverse) << x << ": " << row;
  EXPECT_FALSE(attrsAt(row, h + 3).reverse) << row;

  t.keys({"Right"});
  ASSERT_TRUE(t.waitFor("selected", false)) << t.screen();
  t.keys({"C-g"});
  ASSERT_TRUE(t.waitFor("Line number")) << t.screen();
  auto ls = t.lines();
  auto styled = styledLines(t);
  for (size_t y = 0; y + 1 < ls.size(); y++) {
    size_t at = ls[y].find("Line number");
    if (at == std::string::npos) continue;
    EXPECT_TRUE(attrsAt(styled[y], static_cast<int>(at)).reverse) << styled[y];
    EXPECT_TRUE(attrsAt(styled[y + 1], static_cast<int>(at) + 1).underline) << styled[y + 1];
  }
  t.keys({"Escape"});
}

// The title goes out with the frame it belongs to, also when nothing else
// would make kiv write again.
TEST_F(DrawE2E, TitleComesWithTheFrame) {
  TempDir d;
  Tmux t(d.path, "");
  auto title = [&] { return t.run("display-message -p '#{pane_title}'"); };
  ASSERT_TRUE(t.waitFor("untitled.md"));
  EXPECT_TRUE(waitUntil([&] { return title() == "untitled.md - kiv\n"; }, 3000)) << title();
  t.type("x");
  EXPECT_TRUE(waitUntil([&] { return title() == "* untitled.md - kiv\n"; }, 3000)) << title();
}

// However narrow the window, the tab strip shows the current tab.
TEST_F(DrawE2E, NarrowTabStripShowsTheCurrentTab) {
  TempDir d;
  for (const char* n : {"alpha.md", "bravo.md", "charlie.md", "delta.md"}) writeFile(d / n, std::string(n) + "\n");
  Tmux t(d.path, "alpha.md bravo.md charlie.md delta.md", 59, 12);
  ASSERT_TRUE(t.waitForRow(1, "alpha.md")) << t.screen();
  t.keys({"F8", "F8", "F8"});
  ASSERT_TRUE(t.waitForRow(2, "delta.md")) << t.screen();  // the text
  for (int w : {59, 55, 50, 30}) {
    t.resize(w, 12);
    EXPECT_TRUE(t.waitForRow(1, "delta.md", 3000)) << w << "\n" << t.screen();
  }
}

// In a window of 20 by 5 a question shows, with the letters that answer it.
TEST_F(DrawE2E, SmallWindowShowsTheQuestionAndItsAnswers) {
  TempDir d;
  writeFile(d / "a.md", "alpha\n");
  Tmux t(d.path, "a.md", 20, 5);
  ASSERT_TRUE(t.waitFor("alpha"));
  t.type("x");
  t.keys({"C-q"});
  ASSERT_TRUE(t.waitForRow(4, "S D C")) << t.screen();
  EXPECT_NE(t.lines()[4].find("a.md"), std::string::npos) << t.screen();
  t.type("c");
  ASSERT_TRUE(t.waitFor("S D C", false)) << t.screen();
  EXPECT_TRUE(t.running());
  t.keys({"C-q"});
  ASSERT_TRUE(t.waitForRow(4, "S D C")) << t.screen();
  t.type("d");
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(readFile(d / "a.md"), "alpha\n");
}

}  // namespace
}  // namespace kiv::testing
