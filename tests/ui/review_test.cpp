// Faults found by using the editor as a new user would: each test is named
// after what went wrong.
#include <filesystem>

#include <gtest/gtest.h>

#include "ui/files.h"
#include "ui/fixture.h"

namespace kiv::ui::testing {
namespace {

// Cut is guarded and says why; the word and line-part deletions are refused
// quietly by the view.
TEST(ReadOnly, DeleteCommandsChangeNothing) {
  // Each of the five actions runs against a fresh app, so an edit made by one cannot mask or cause
  // a failure in the next; column 5 sits between "alpha" and " beta", so the word deletions and
  // the line-part deletions in both directions all have text they could remove.
  for (Action act : {ActCut, ActDeleteWordLeft, ActDeleteWordRight, ActDeleteToLineEnd, ActDeleteToLineStart}) {
    auto a = headlessApp(80, 24);
    a->Docs().buf().Insert({0, 0}, "alpha beta");
    a->Docs().view().moveTo({0, 5}, false);
    a->Docs().buf().SetReadOnly(true);
    a->Do(act);
    EXPECT_EQ(a->Docs().buf().Text(), "alpha beta\n") << act;
    // Only cut sets a message; the other four leave it empty, which is how the test tells the
    // guarded refusal from the quiet ones.
    EXPECT_EQ(a->Message().Text, act == ActCut ? "This document is read-only." : "") << act;
  }
}

TEST(Reload, DeletedFileDoesNotWipeTheText) {
  ScratchDir d;
  std::string p = d.file("gone.md", "only copy\n");
  Config cfg;
  cfg.Files = {p};
  auto a = headlessApp(80, 24, cfg);
  // The file is removed after it was opened, so the buffer holds the only copy of the text and the
  // reload has nothing on disk to read.
  std::filesystem::remove(p);
  a->handle(key(term::KeyCtrlR));
  EXPECT_EQ(a->Docs().buf().Text(), "only copy\n");
  EXPECT_EQ(a->Message().Kind, msgAlert);
  // rfind from position 0 checks that the message starts with the prefix; the next check wants the
  // system's reason appended after it.
  EXPECT_EQ(a->Message().Text.rfind("Could not reload: ", 0), 0u) << a->Message().Text;
  EXPECT_NE(a->Message().Text.find("no such file"), std::string::npos) << a->Message().Text;
}

TEST(Zen, StartingInZenModeHidesTheTabStripLikeEnteringIt) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("a.md", "a\n"), d.file("b.md", "b\n")};
  cfg.Zen = true;
  auto a = headlessApp(80, 24, cfg);
  // Reports which screen furniture is drawn: the tab strip by the second file's label with its
  // close mark, the menu by "File" on row 0, and the status line by "Ln 1/1" on row 23, the bottom
  // of the 24-row screen; an empty string means none of them is shown.
  auto chrome = [&] {
    std::string text = frame(*a);
    return std::string(text.find("b.md ×") != std::string::npos ? "tabs " : "") +
           (row(*a, 0).find("File") != std::string::npos ? "menu " : "") +
           (row(*a, 23).find("Ln 1/1") != std::string::npos ? "status" : "");
  };
  EXPECT_EQ(chrome(), "");
  a->handle(key(term::KeyF11));  // out
  EXPECT_EQ(chrome(), "tabs menu status");
  a->handle(key(term::KeyF11));  // and in again: the same screen as at start
  EXPECT_EQ(chrome(), "");
}

TEST(Open, FileInAnotherEncodingIsNamedBeforeItIsSaved) {
  ScratchDir d;
  // The Latin-1 file holds a lone 0xE9 byte, which is not valid UTF-8; the other file spells the
  // same character as two valid bytes, so only the first draws the warning.
  std::string latin1 = d.file("latin1.md", "caf\xE9\n");
  std::string utf8 = d.file("utf8.md", "caf\xC3\xA9\n");
  const std::string warning = "latin1.md has bytes that are not UTF-8: they show as <..> and are saved as they were";
  Config cfg;
  cfg.Files = {utf8, latin1};
  auto a = headlessApp(80, 24, cfg);
  EXPECT_EQ(a->Message().Text, warning);
  EXPECT_EQ(a->Message().Kind, msgAlert);
  // The buffer keeps the file's raw bytes, so saving can write them back unchanged.
  EXPECT_EQ(a->Docs().At(1).Buf->Bytes(), "caf\xE9\n");

  // A second app checks the same warning on the Open path and after a reload; the clean UTF-8 file
  // gets only the plain "Opened" message.
  auto b = headlessApp(80, 24);
  openPath(*b, utf8);
  EXPECT_EQ(b->Message().Text, "Opened utf8.md");
  openPath(*b, latin1);
  EXPECT_EQ(b->Message().Text, warning);
  b->Do(ActReload);
  EXPECT_EQ(b->Message().Text, warning);
}

TEST(Mouse, WheelScrollIsNotUndoneByTheNextFrame) {
  auto a = headlessApp(80, 24);
  std::string text;
  // Two hundred lines make the document far taller than the 24-row screen, so the wheel has room
  // to scroll.
  for (int i = 0; i < 200; i++) text += "line\n";
  a->Docs().buf().Insert({0, 0}, text);
  a->Docs().view().moveTo({0, 0}, false);
  a->draw();
  for (int i = 0; i < 5; i++) {
    a->handle(mouse(term::WheelDown, 10, 5));
    a->draw();
  }
  EXPECT_EQ(a->Docs().view().TopLine, 15);
  EXPECT_EQ(a->Docs().view().Cursor.Line, 0) << "the wheel scrolls; it does not move the cursor";
  a->handle(key(term::KeyRight));  // the next key brings the cursor back into view
  a->draw();
  EXPECT_EQ(a->Docs().view().TopLine, 0);
}

TEST(Mouse, ClickPlacesTheCursorInTheText) {
  auto a = headlessApp(80, 24);
  typeString(*a, "hello world");
  // "world" starts at offset 6 of "hello world", so the click must land the cursor there.
  click(*a, "world");
  EXPECT_EQ(a->Docs().view().Cursor.Col, 6);
}

}  // namespace
}  // namespace kiv::ui::testing
