// Another program changes the open file: the editor notices by itself and
// asks before a save overwrites it.
#include <gtest/gtest.h>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class DiskE2E : public TmuxTest {};

TEST_F(DiskE2E, OutsideChangeReloadsThenAsksBeforeOverwriting) {
  TempDir d;
  writeFile(d / "notes.md", "first\n");
  Tmux t(d.path, "notes.md", 120);  // room for the whole warning
  ASSERT_TRUE(t.waitFor("first"));
  // Unmodified: taken in without a key pressed.
  writeFile(d / "notes.md", "second, from elsewhere\n");
  ASSERT_TRUE(t.waitFor("Reloaded notes.md: it changed on disk")) << t.screen();
  EXPECT_TRUE(t.waitFor("second, from elsewhere"));

  t.type("mine ");
  ASSERT_TRUE(t.waitFor("mine second"));
  writeFile(d / "notes.md", "third\n");
  ASSERT_TRUE(t.waitFor("notes.md changed on disk; saving will ask before overwriting")) << t.screen();
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Overwrite it?")) << t.screen();
  t.keys({"Enter"});  // Cancel is selected
  ASSERT_TRUE(t.waitFor("Overwrite it?", false));
  EXPECT_EQ(readFile(d / "notes.md"), "third\n");
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Overwrite it?"));
  t.type("o");
  ASSERT_TRUE(t.waitFor("Saved notes.md")) << t.screen();
  EXPECT_EQ(readFile(d / "notes.md"), "mine second, from elsewhere\n");
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
}  // namespace kiv::testing
