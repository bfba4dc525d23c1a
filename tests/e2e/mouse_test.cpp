// The mouse in the real program: SGR mouse reports typed into tmux place
// the cursor, select words and dragged ranges, scroll, switch and close
// tabs and tick task boxes; what was done is checked on screen and on disk.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class MouseE2E : public TmuxTest {};

// SGR reports take 1-based cells; these helpers take the screen's 0-based ones.
std::string report(int button, int x, int y, char end) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(x + 1) + ";" + std::to_string(y + 1) + end;
}
std::string click(int x, int y) { return report(0, x, y, 'M') + report(0, x, y, 'm'); }

// Where text first shows on the screen, in cells (the screen here holds
// one-cell characters only).
std::pair<int, int> cellOf(const Tmux& t, const std::string& text) {
  auto ls = t.lines();
  for (size_t y = 0; y < ls.size(); y++) {
    size_t at = ls[y].find(text);
    if (at == std::string::npos) continue;
    int x = 0;
    for (size_t i = 0; i < at; i++) x += (static_cast<unsigned char>(ls[y][i]) & 0xC0) != 0x80;
    return {x, static_cast<int>(y)};
  }
  return {-1, -1};
}

TEST_F(MouseE2E, ClickDoubleClickAndDragEditWhereThePointerWas) {
  TempDir d;
  writeFile(d / "a.md", "alpha beta gamma\nsecond line\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("alpha beta")) << t.screen();
  auto [bx, by] = cellOf(t, "beta");
  t.type(click(bx, by));
  t.type("X");
  ASSERT_TRUE(t.waitFor("alpha Xbeta gamma")) << t.screen();

  // Two clicks at once are a double click: the word is selected and typing
  // replaces it.
  auto [gx, gy] = cellOf(t, "gamma");
  t.type(click(gx + 2, gy) + click(gx + 2, gy));
  t.type("Z");
  ASSERT_TRUE(t.waitFor("alpha Xbeta Z")) << t.screen();

  // Press at the line's start, move with the button held, release.
  auto [sx, sy] = cellOf(t, "second");
  t.type(report(0, sx, sy, 'M') + report(32, sx + 4, sy, 'M') + report(32, sx + 8, sy, 'M') +
         report(0, sx + 8, sy, 'm'));
  t.type("Q");
  ASSERT_TRUE(t.waitFor("Qine")) << t.screen();
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Saved a.md")) << t.screen();
  EXPECT_EQ(readFile(d / "a.md"), "alpha Xbeta Z\nQine\n");
}

TEST_F(MouseE2E, TheWheelScrollsAndTaskBoxesTick) {
  TempDir d;
  std::string doc = "- [ ] first task\n";
  for (int i = 2; i <= 200; i++) doc += "line " + std::to_string(i) + "\n";
  writeFile(d / "tasks.md", doc);
  Tmux t(d.path, "tasks.md");
  ASSERT_TRUE(t.waitFor("first task")) << t.screen();
  auto [x, y] = cellOf(t, "[ ]");
  t.type(click(x + 1, y));
  ASSERT_TRUE(t.waitFor("- [x] first task")) << t.screen();

  // Three notches, three rows each: the tenth line is the first shown.
  t.type(report(65, 20, 10, 'M') + report(65, 20, 10, 'M') + report(65, 20, 10, 'M'));
  ASSERT_TRUE(t.waitForRow(1, "line 10")) << t.screen();
  t.type(report(64, 20, 10, 'M'));
  ASSERT_TRUE(t.waitForRow(1, "line 7")) << t.screen();

  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Saved tasks.md")) << t.screen();
  EXPECT_EQ(readFile(d / "tasks.md").substr(0, 17), "- [x] first task\n");
}

TEST_F(MouseE2E, TabClicksSwitchAndTheCrossCloses) {
  TempDir d;
  writeFile(d / "a.md", "text of a\n");
  writeFile(d / "b.md", "text of b\n");
  Tmux t(d.path, "a.md b.md");
  ASSERT_TRUE(t.waitFor("b.md")) << t.screen();
  auto [ax, ay] = cellOf(t, "a.md ×");
  ASSERT_EQ(ay, 1) << t.screen();
  t.type(click(ax, ay));
  ASSERT_TRUE(t.waitFor("text of a")) << t.screen();
  auto [bx, by] = cellOf(t, "b.md ×");
  t.type(click(bx, by));
  ASSERT_TRUE(t.waitFor("text of b")) << t.screen();
  t.type(click(bx + 5, by));  // b's cross
  ASSERT_TRUE(t.waitFor("b.md", false)) << t.screen();
  EXPECT_NE(t.screen().find("text of a"), std::string::npos);
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

// Ctrl+click hands the system opener the link's destination as the page
// has it (no title, the parentheses kept), and an opener that fails is
// reported as a failure.
TEST_F(MouseE2E, CtrlClickOpensTheDestinationAndReportsAFailingOpener) {
  TempDir d;
  writeFile(d / "links.md",
            "[docs](https://example.com/docs \"Docs\")\n"
            "go https://en.wikipedia.org/wiki/Foo_(bar) now\n"
            "[none](https://example.com/none)\n");
  // A stand-in opener that logs its argument and exits with the code in
  // bin/code (0 when there is none).
  std::filesystem::create_directories(d / "bin");
  writeFile(d / "bin/xdg-open",
            "#!/bin/sh\nd=\"$(dirname \"$0\")\"\necho \"$1\" >> \"$d/opened\"\n"
            "[ -f \"$d/code\" ] && exit \"$(cat \"$d/code\")\"\nexit 0\n");
  chmod((d / "bin/xdg-open").c_str(), 0755);
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (d / "bin" + ":" + oldPath).c_str(), 1);
  Tmux t(d.path, "links.md", 140, 24);
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(t.waitFor("[none]")) << t.screen();
  auto ctrlClick = [&](const std::string& text, int dx) {
    auto [x, y] = cellOf(t, text);
    t.type(report(16, x + dx, y, 'M') + report(16, x + dx, y, 'm'));
  };
  ctrlClick("[docs]", 2);
  ASSERT_TRUE(t.waitFor("Opened https://example.com/docs")) << t.screen();
  ctrlClick("Foo_(bar)", 6);
  ASSERT_TRUE(t.waitFor("Opened https://en.wikipedia.org/wiki/Foo_(bar)")) << t.screen();
  EXPECT_EQ(readFile(d / "bin/opened"), "https://example.com/docs\nhttps://en.wikipedia.org/wiki/Foo_(bar)\n");

  writeFile(d / "bin/code", "3");
  ctrlClick("[none]", 2);
  ASSERT_TRUE(t.waitFor("Could not open https://example.com/none: xdg-open failed with exit status 3")) << t.screen();
  EXPECT_EQ(t.screen().find("Opened https://example.com/none"), std::string::npos);
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

}  // namespace
}  // namespace kiv::testing
