// A note in another encoding, edited and saved in the real program: the
// bytes that are not UTF-8 go back to the file as they were.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class BytesE2E : public TmuxTest {};

TEST_F(BytesE2E, Latin1NoteSavesItsBytesBack) {
  TempDir d;
  writeFile(d / "latin1.md", "# Caf\xE9 notes\n\nna\xEFve \xE0 la carte\n");
  Tmux t(d.path, "latin1.md");
  ASSERT_TRUE(t.waitFor("latin1.md has bytes that are not UTF-8")) << t.screen();
  ASSERT_TRUE(t.waitFor("# Caf<E9> notes")) << t.screen();
  ASSERT_TRUE(t.waitFor("na<EF>ve <E0> la carte")) << t.screen();
  // The cursor steps over a mark as one character, and Backspace takes it.
  t.keys({"End", "Left", "Left", "Left", "Left", "Left", "Left", "BSpace"});
  t.keys({"Down", "Down", "End"});
  t.type(" and more");
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Saved latin1.md")) << t.screen();
  writeFile(d / "want.md", "# Caf notes\n\nna\xEFve \xE0 la carte and more\n");
  EXPECT_EQ(std::system(("cmp -s " + shellQuote(d / "latin1.md") + " " + shellQuote(d / "want.md")).c_str()), 0)
      << t.screen();
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
}

}  // namespace
}  // namespace kiv::testing
