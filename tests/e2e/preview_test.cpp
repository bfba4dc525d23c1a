// The preview pane in the real program: F4 shows the document formatted
// beside the source, typing updates it, it follows the editor until the
// wheel scrolls it, and it goes away in a narrow window and on F4.
#include <gtest/gtest.h>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class PreviewE2E : public TmuxTest {};

// Row y of the screen from column x on (the screen's cells are one byte
// each left of the pane in these documents, but for the divider).
std::string paneText(const Tmux& t, size_t y) {
  auto ls = t.lines();
  if (y >= ls.size()) return "";
  const std::string& l = ls[y];
  size_t bar = l.rfind("│");
  return bar == std::string::npos ? "" : l.substr(bar + std::string("│").size());
}

TEST_F(PreviewE2E, ShowsTheDocumentFormattedAndStaysLive) {
  TempDir d;
  writeFile(d / "note.md", "# Heading\n\nsome *text*\n");
  Tmux t(d.path, "note.md", 100, 24);
  ASSERT_TRUE(t.waitFor("note.md"));
  t.keys({"F4"});
  ASSERT_TRUE(t.waitFor("── Preview")) << t.screen();
  ASSERT_TRUE(t.waitForRow(2, "# Heading")) << t.screen();
  EXPECT_EQ(paneText(t, 2), " # Heading");
  EXPECT_NE(t.lines()[3].find("════"), std::string::npos);
  EXPECT_EQ(paneText(t, 5), " some text");  // the markers are gone
  t.keys({"C-End"});
  t.type(" and more");
  ASSERT_TRUE(waitUntil([&] { return paneText(t, 5) == " some text and more"; })) << t.screen();

  t.resize(59, 24);
  ASSERT_TRUE(t.waitFor("── Preview", false)) << t.screen();
  t.resize(100, 24);
  ASSERT_TRUE(t.waitFor("── Preview")) << t.screen();
  t.keys({"F4"});
  ASSERT_TRUE(t.waitFor("── Preview", false)) << t.screen();
}

TEST_F(PreviewE2E, FollowsTheEditorAndTheWheelDetachesIt) {
  TempDir d;
  std::string doc;
  for (int i = 0; i < 300; i++) doc += "para " + std::to_string(i) + "\n\n";
  writeFile(d / "long.md", doc);
  Tmux t(d.path, "long.md", 100, 24);
  ASSERT_TRUE(t.waitFor("long.md"));
  t.keys({"F4"});
  ASSERT_TRUE(waitUntil([&] { return paneText(t, 2) == " para 0"; })) << t.screen();
  // The editor shows 21 rows; three pages down its first line is 60.
  t.keys({"PgDn", "PgDn", "PgDn", "PgDn"});
  ASSERT_TRUE(waitUntil([&] { return paneText(t, 2) != " para 0"; })) << t.screen();
  const std::string followed = paneText(t, 2);
  ASSERT_EQ(followed.rfind(" para ", 0), 0u) << t.screen();
  const std::string editorTop = t.lines()[2].substr(0, 20);

  // Wheel down over the pane (SGR mouse report, column 80, row 10).
  t.type("\x1b[<65;80;10M");
  ASSERT_TRUE(waitUntil([&] { return paneText(t, 2) != followed; })) << t.screen();
  EXPECT_EQ(t.lines()[2].substr(0, 20), editorTop);  // the document stayed

  // The editor's next scroll takes the pane along again.
  t.keys({"PgUp"});
  ASSERT_TRUE(waitUntil([&] {
    std::string top = paneText(t, 2);
    return top.rfind(" para ", 0) == 0 && top != followed;
  })) << t.screen();
}

}  // namespace
}  // namespace kiv::testing
