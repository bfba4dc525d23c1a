// The graph view in the real program: F7 maps the notes of the document's
// folder, the arrows and Tab move the selection, a filter picks a note and
// Enter opens it in the editor.
#include <gtest/gtest.h>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class GraphE2E : public TmuxTest {};

std::string lastRow(const Tmux& t) {
  auto ls = t.lines();
  return ls.empty() ? "" : ls.back();
}

TEST_F(GraphE2E, SelectFilterAndOpenANote) {
  TempDir d;
  writeFile(d / "alpha.md", "# Alpha\n\n[[beta]] and [[gamma]]\n");
  writeFile(d / "beta.md", "# Beta\n\n[[alpha]]\n");
  writeFile(d / "gamma.md", "# Gamma\n\nthe gamma body #topic\n");
  Tmux t(d.path, "alpha.md", 100, 24);
  ASSERT_TRUE(t.waitFor("alpha.md"));
  t.keys({"F7"});
  ASSERT_TRUE(t.waitFor("3 notes · 2 links")) << t.screen();
  // The current note is the focus and starts selected.
  ASSERT_TRUE(waitUntil([&] { return lastRow(t).find(" alpha.md — 1 in, 2 out") == 0; })) << t.screen();
  t.keys({"Tab"});
  ASSERT_TRUE(waitUntil([&] { return lastRow(t).find(" alpha.md") == std::string::npos; })) << t.screen();
  // A filter by tag selects the note that has it.
  t.keys({"/"});
  ASSERT_TRUE(t.waitFor(" Filter:")) << t.screen();
  t.type("topic");
  t.keys({"Enter"});
  ASSERT_TRUE(waitUntil([&] { return lastRow(t).find(" gamma.md — 1 in, 0 out · #topic") == 0; })) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("the gamma body")) << t.screen();
  EXPECT_EQ(t.screen().find("3 notes"), std::string::npos);
}

}  // namespace
}  // namespace kiv::testing
