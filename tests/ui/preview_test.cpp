// The preview pane in the running editor: switched on and off, live as the
// text changes, fresh after a reload, following the editor and the wheel.
#include "ui/preview.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "term/utf8.h"
#include "ui/commandbar.h"
#include "ui/fixture.h"

namespace kiv::ui {
namespace {

using namespace testing;

// Frames until the pane has no build under way; the build runs on another
// thread, so this waits for it rather than for a fixed time.
void settle(App& a) {
  for (int i = 0; i < 20000; i++) {
    a.draw();
    const Tab& t = a.Docs().tab();
    if (t.Preview && !t.Preview->Updating() && t.Preview->src) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FAIL() << "the preview never finished";
}

// Content row i of the pane (below the menu and the pane's title), from
// the pane's first column, trailing spaces removed.
std::string paneRow(App& a, int i) {
  a.draw();
  const term::Screen& s = a.Screen();
  const int pw = s.Width() > 161 ? 80 : s.Width() / 2;
  std::string out;
  for (int x = s.Width() - pw; x < s.Width(); x++) {
    const term::Cell& c = s.At(x, 2 + i);
    if (c.width == 0) continue;
    term::AppendRune(out, c.Rune);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(PreviewPane, F4ShowsTheDocumentFormattedAndHidesIt) {
  auto a = headlessApp(100, 20);
  typeString(*a, "# Title");
  a->handle(key(term::KeyF4));
  EXPECT_EQ(a->Message().Text, "Preview pane on");
  settle(*a);
  EXPECT_TRUE(shows(*a, "── Preview"));
  EXPECT_EQ(paneRow(*a, 0), " # Title");
  EXPECT_EQ(paneRow(*a, 1), " " + [] {
    std::string s;
    for (int i = 0; i < 48; i++) s += "═";
    return s;
  }());
  typeString(*a, " two");
  settle(*a);
  EXPECT_EQ(paneRow(*a, 0), " # Title two");
  a->handle(key(term::KeyF4));
  EXPECT_EQ(a->Message().Text, "Preview pane off");
  EXPECT_FALSE(shows(*a, "── Preview"));
}

// A byte that is not UTF-8 shows as its mark in the editor and as U+FFFD
// in the pane.
TEST(PreviewPane, ByteThatIsNotUtf8ReadsAsReplacementCharacter) {
  auto a = headlessApp(100, 20);
  a->Docs().buf().Insert({0, 0}, "# Caf\xE9 \xFF");
  a->handle(key(term::KeyF4));
  settle(*a);
  EXPECT_TRUE(shows(*a, "# Caf<E9> <FF>"));
  EXPECT_EQ(paneRow(*a, 0), " # Caf\uFFFD \uFFFD");
}

// A reloaded document starts counting versions again; rows of the text
// before the reload must not come back.
TEST(PreviewPane, ReloadShowsTheNewText) {
  ScratchDir dir;
  const std::string p = dir.file("note.md", "old text\n");
  Config cfg;
  cfg.Files = {p};
  auto a = headlessApp(100, 20, cfg);
  a->handle(key(term::KeyF4));
  settle(*a);
  ASSERT_EQ(paneRow(*a, 0), " old text");
  std::ofstream(p, std::ios::binary | std::ios::trunc) << "new text\n";
  a->handle(key(term::KeyCtrlR));
  settle(*a);
  EXPECT_EQ(paneRow(*a, 0), " new text");
}

TEST(PreviewPane, FollowsTheEditorUntilTheWheelScrollsIt) {
  std::string doc;
  for (int i = 0; i < 200; i++) doc += "line " + std::to_string(i) + "\n\n";
  ScratchDir dir;
  Config cfg;
  cfg.Files = {dir.file("long.md", doc)};
  auto a = headlessApp(100, 20, cfg);
  a->handle(key(term::KeyF4));
  settle(*a);
  EXPECT_EQ(paneRow(*a, 0), " line 0");
  // Each paragraph is two source lines; the editor's first line is 40.
  for (int i = 0; i < 40; i++) a->handle(key(term::KeyDown));
  a->handle(key(term::KeyPgDn));
  a->draw();
  const int64_t top = a->Docs().view().TopLine;
  ASSERT_GT(top, 0);
  EXPECT_EQ(paneRow(*a, 0), " line " + std::to_string((top + 1) / 2));

  // The wheel over the pane scrolls the pane, not the document.
  a->handle(mouse(term::WheelDown, 90, 10));
  EXPECT_EQ(a->Docs().view().TopLine, top);
  EXPECT_EQ(paneRow(*a, 0), "");  // the blank row after the paragraph, then the next
  EXPECT_EQ(paneRow(*a, 1), " line " + std::to_string((top + 1) / 2 + 2));
  a->handle(mouse(term::WheelUp, 90, 10, term::ModCtrl));  // half the editor's height
  EXPECT_EQ(a->Docs().view().TopLine, top);

  // The editor's next scroll takes the pane along again.
  a->handle(key(term::KeyPgDn));
  a->draw();
  const int64_t top2 = a->Docs().view().TopLine;
  ASSERT_NE(top2, top);
  EXPECT_EQ(paneRow(*a, 0), " line " + std::to_string((top2 + 1) / 2));
}

// A document too long to snapshot in one frame: a second key while the
// snapshot is being taken must reach the pane too.
TEST(PreviewPane, KeysDuringTheSnapshotReachThePane) {
  std::string doc;
  for (int i = 0; i < 30000; i++) doc += "line " + std::to_string(i) + "\n";
  ScratchDir dir;
  Config cfg;
  cfg.Files = {dir.file("long.md", doc)};
  auto a = headlessApp(100, 20, cfg);
  a->handle(key(term::KeyF4));
  settle(*a);
  typeString(*a, "X");
  a->draw();  // the snapshot starts, and cannot finish in this frame
  ASSERT_TRUE(a->Docs().tab().Preview->snapLine >= 0);
  a->handle(key(term::KeyDown));
  typeString(*a, "Y");
  settle(*a);
  EXPECT_EQ(paneRow(*a, 0).substr(0, 16), " Xline 0 lYine 1");
}

// A new theme makes the rows again from the parts already found; an edit
// looks for them again.
TEST(PreviewPane, ThemeChangeKeepsTheParts) {
  auto a = headlessApp(100, 20);
  typeString(*a, "# Title");
  a->handle(key(term::KeyF4));
  settle(*a);
  const int64_t searches = PreviewPartSearches();
  RunCommand(*a, "/theme paper");
  settle(*a);
  EXPECT_EQ(PreviewPartSearches(), searches);
  EXPECT_EQ(a->Docs().tab().Preview->src->theme.Name, "paper");
  EXPECT_EQ(paneRow(*a, 0), " # Title");
  typeString(*a, " two");
  settle(*a);
  EXPECT_GT(PreviewPartSearches(), searches);
  EXPECT_EQ(paneRow(*a, 0), " # Title two");
}

TEST(PreviewPane, NarrowWindowHasNoPane) {
  auto a = headlessApp(59, 20);
  a->handle(key(term::KeyF4));
  a->draw();
  EXPECT_FALSE(shows(*a, "── Preview"));
}

}  // namespace
}  // namespace kiv::ui
