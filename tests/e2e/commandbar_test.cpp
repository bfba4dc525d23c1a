// The command bar in the real program: suggestions, Tab, running commands,
// and the prompts and files they lead to.
#include <gtest/gtest.h>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class CommandBarE2E : public TmuxTest {};

TEST_F(CommandBarE2E, SuggestsCompletesAndRuns) {
  TempDir dir;
  std::string text = "# Notes\n\n";
  for (int i = 3; i <= 40; i++) text += "line " + std::to_string(i) + "\n";
  writeFile(dir / "notes.md", text);
  Tmux t(dir.path, "notes.md", 100, 30);
  ASSERT_TRUE(t.waitFor("Ln 1/40")) << t.screen();

  t.keys({"C-p"});
  ASSERT_TRUE(t.waitFor("Tab complete · Enter run · Esc cancel")) << t.screen();
  t.type("got");
  ASSERT_TRUE(t.waitFor("Jump to a line number")) << t.screen();
  t.keys({"Tab"});
  t.type("12");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Ln 12/40")) << t.screen();
  EXPECT_FALSE(t.waitFor("Tab complete", true, 200));

  t.keys({"C-p"});
  t.type("theme paper");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Theme: paper")) << t.screen();

  t.keys({"C-p"});
  t.type("re");  // ambiguous: listed, and refused when run
  ASSERT_TRUE(t.waitFor("/reload")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Unknown command \"re\". Type /help for the list.")) << t.screen();

  // The export never replaces the document, and writes the page elsewhere.
  t.keys({"C-p"});
  t.type("export notes.md");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Export failed: notes.md is an open document")) << t.screen();
  EXPECT_EQ(readFile(dir / "notes.md"), text);
  t.keys({"C-p"});
  t.type("export page.html");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Wrote " + dir.path + "/page.html")) << t.screen();
  EXPECT_NE(readFile(dir / "page.html").find("Notes"), std::string::npos);

  // Without an argument the prompt opens; Ctrl+O browses the folder.
  t.keys({"C-p"});
  t.type("goto");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Line number (1 to 40)")) << t.screen();
  t.type("3");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Ln 3/40")) << t.screen();

  writeFile(dir / "other.md", "the other note\n");
  t.keys({"C-o"});
  ASSERT_TRUE(t.waitFor("Filter (type to narrow, Enter to open)")) << t.screen();
  t.type("other");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("the other note")) << t.screen();

  // A command with arguments edits, and the edit is saved.
  t.keys({"C-p"});
  t.type("table 3 2");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("| Column 1 | Column 2 | Column 3 |")) << t.screen();
  t.keys({"C-p"});
  t.type("w");
  t.keys({"Enter"});
  ASSERT_TRUE(waitUntil([&] { return readFile(dir / "other.md").find("| Column 3 |\n| --- |") != std::string::npos; }))
      << readFile(dir / "other.md");

  t.keys({"C-p"});
  t.type("q");
  t.keys({"Enter"});
  EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
}  // namespace kiv::testing
