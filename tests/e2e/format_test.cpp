// Formatting through the real chords and prompts, read back from the saved file.
#include <gtest/gtest.h>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class FormatE2E : public TmuxTest {};

TEST_F(FormatE2E, BoldATableAndRealignIt) {
  TempDir d;
  writeFile(d / "a.md", "word\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("a.md")) << t.screen();
  t.keys({"C-b"});
  ASSERT_TRUE(t.waitFor("**word**")) << t.screen();
  t.keys({"End", "C-t"});
  ASSERT_TRUE(t.waitFor("Columns and rows")) << t.screen();
  t.keys({"C-u"});
  t.type("2 1");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("| Column 1 | Column 2 |")) << t.screen();
  // Type into the body cell, then realign with Alt+P.
  t.keys({"Up", "Home", "Right", "Right"});
  t.type("a long cell");
  t.keys({"M-p"});
  ASSERT_TRUE(t.waitFor("Table reformatted")) << t.screen();
  t.keys({"Up", "Up", "M-1"});
  ASSERT_TRUE(t.waitFor("# | Column 1")) << t.screen();
  t.keys({"C-z"});
  ASSERT_TRUE(t.waitFor("# | Column 1", false)) << t.screen();
  t.keys({"Up", "M-t"});
  ASSERT_TRUE(t.waitFor("- [ ] **word**")) << t.screen();
  t.keys({"M-c"});
  ASSERT_TRUE(t.waitFor("- [x] **word**")) << t.screen();
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Saved a.md")) << t.screen();
  EXPECT_EQ(readFile(d / "a.md"),
            "- [x] **word**\n"
            "| Column 1    | Column 2 |\n"
            "| ----------- | -------- |\n"
            "| a long cell |          |\n"
            "\n");
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

// A link and a code block, each through its prompt, read back from the file.
TEST_F(FormatE2E, InsertALinkAndACodeBlockThroughTheirPrompts) {
  TempDir d;
  writeFile(d / "a.md", "word\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("a.md")) << t.screen();
  t.keys({"S-End", "C-l"});
  ASSERT_TRUE(t.waitFor("Destination (URL or path)")) << t.screen();
  t.keys({"C-u"});
  t.type("https://example.com/a");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("[word](https://example.com/a)")) << t.screen();
  t.keys({"M-k"});
  ASSERT_TRUE(t.waitFor("Language (type any name)")) << t.screen();
  // A name the list does not know is offered as one item of its own.
  t.type("mathematica");
  ASSERT_TRUE(t.waitFor("custom")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("```mathematica")) << t.screen();
  t.type("x = 1");
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Saved a.md")) << t.screen();
  EXPECT_EQ(readFile(d / "a.md"), "[word](https://example.com/a)\n```mathematica\nx = 1\n```\n");
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

// Enter in a picker takes what was typed: the language named "sh", and the
// file named "notes.md" rather than one that merely holds the letters.
TEST_F(FormatE2E, PickersTakeTheNameTyped) {
  TempDir d;
  writeFile(d / "a.md", "\n");
  for (const char* f : {"a-notes.md", "meeting notes.md"}) writeFile(d / f, "wrong note\n");
  writeFile(d / "notes.md", "the right note\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("a.md")) << t.screen();
  t.keys({"M-k"});
  ASSERT_TRUE(t.waitFor("Language (type any name)")) << t.screen();
  t.type("sh");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("```shell")) << t.screen();
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Saved a.md")) << t.screen();
  EXPECT_EQ(readFile(d / "a.md"), "```shell\n\n```\n");
  t.keys({"C-o"});
  ASSERT_TRUE(t.waitFor("Filter (type to narrow, Enter to open)")) << t.screen();
  t.type("notes.md");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("the right note")) << t.screen();
  EXPECT_FALSE(t.waitFor("wrong note", true, 200)) << t.screen();
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

}  // namespace
}  // namespace kiv::testing
