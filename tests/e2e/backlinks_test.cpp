// The backlinks list in the real program: it lists the linking line and
// opens it.
#include <gtest/gtest.h>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class BacklinksE2E : public TmuxTest {};

TEST_F(BacklinksE2E, OpensTheLinkingLine) {
  TempDir d;
  writeFile(d / "target.md", "# Target\n");
  std::string other = "# Other\n";
  for (int i = 2; i < 60; i++) other += "filler " + std::to_string(i) + "\n";
  other += "  here we cite [[target|the target]]\n";
  for (int i = 61; i <= 120; i++) other += "after " + std::to_string(i) + "\n";
  writeFile(d / "other.md", other);
  Tmux t(d.path, "target.md");
  ASSERT_TRUE(t.waitFor("target.md")) << t.screen();
  t.keys({"M-j"});
  ASSERT_TRUE(t.waitFor("Backlinks to target — 1 note")) << t.screen();
  ASSERT_TRUE(t.waitFor("line 60")) << t.screen();
  ASSERT_TRUE(t.waitFor("here we cite [[target|the target]]")) << t.screen();
  t.keys({"Down", "Enter"});
  // other.md opens on that line, centred: lines above and below it show.
  ASSERT_TRUE(t.waitFor("Ln 60/120  Col 3")) << t.screen();
  EXPECT_TRUE(t.waitFor("filler 55")) << t.screen();
  EXPECT_TRUE(t.waitFor("after 65")) << t.screen();
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

}  // namespace
}  // namespace kiv::testing
