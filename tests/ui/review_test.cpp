// Faults found by using the editor as a new user would: each test is named
// after what went wrong.
#include <filesystem>

#include <gtest/gtest.h>

#include "ui/fixture.h"
#include "ui/keymap.h"

namespace kiv::ui::testing {
namespace {

// Cut is guarded and says why; the word and line-part deletions are refused
// quietly by the view.
TEST(ReadOnly, DeleteCommandsChangeNothing) {
  for (Action act : {ActCut, ActDeleteWordLeft, ActDeleteWordRight, ActDeleteToLineEnd, ActDeleteToLineStart}) {
    auto a = headlessApp(80, 24);
    a->buf().Insert({0, 0}, "alpha beta");
    a->view().moveTo({0, 5}, false);
    a->buf().SetReadOnly(true);
    a->message.clear();
    a->Do(act);
    EXPECT_EQ(a->buf().Text(), "alpha beta\n") << act;
    EXPECT_EQ(a->message, act == ActCut ? "This document is read-only." : "") << act;
  }
}

TEST(Reload, DeletedFileDoesNotWipeTheText) {
  ScratchDir d;
  std::string p = d.file("gone.md", "only copy\n");
  Config cfg;
  cfg.Files = {p};
  auto a = headlessApp(80, 24, cfg);
  std::filesystem::remove(p);
  a->Do(ActReload);
  EXPECT_EQ(a->buf().Text(), "only copy\n");
  EXPECT_EQ(a->msgStyle, msgAlert);
  EXPECT_EQ(a->message.rfind("Could not reload: ", 0), 0u) << a->message;
  EXPECT_NE(a->message.find("no such file"), std::string::npos) << a->message;
}

TEST(Zen, StartingInZenModeHidesTheTabStripLikeEnteringIt) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("a.md", "a\n"), d.file("b.md", "b\n")};
  cfg.Zen = true;
  auto a = headlessApp(80, 24, cfg);
  a->draw();
  EXPECT_TRUE(a->rTabs.Empty());
  EXPECT_TRUE(a->rMenu.Empty());
  EXPECT_TRUE(a->rStatus.Empty());
  a->Do(ActZen);  // out
  a->draw();
  EXPECT_FALSE(a->rTabs.Empty());
  a->Do(ActZen);  // and in again: the same screen as at start
  a->draw();
  EXPECT_TRUE(a->rTabs.Empty());
}

TEST(Open, FileInAnotherEncodingIsNamedBeforeItIsSaved) {
  ScratchDir d;
  std::string latin1 = d.file("latin1.md", "caf\xE9\n");
  std::string utf8 = d.file("utf8.md", "caf\xC3\xA9\n");
  const std::string warning = "latin1.md is not valid UTF-8: unreadable bytes show as \uFFFD and are saved that way";
  Config cfg;
  cfg.Files = {utf8, latin1};
  auto a = headlessApp(80, 24, cfg);
  EXPECT_EQ(a->message, warning);
  EXPECT_EQ(a->msgStyle, msgAlert);
  EXPECT_EQ(a->tabs[1]->Buf->Text(), "caf\uFFFD\n");

  auto b = headlessApp(80, 24);
  b->OpenPath(utf8);
  EXPECT_EQ(b->message, "Opened utf8.md");
  b->OpenPath(latin1);
  EXPECT_EQ(b->message, warning);
  b->Do(ActReload);
  EXPECT_EQ(b->message, warning);
}

TEST(Mouse, WheelScrollIsNotUndoneByTheNextFrame) {
  auto a = headlessApp(80, 24);
  std::string text;
  for (int i = 0; i < 200; i++) text += "line\n";
  a->buf().Insert({0, 0}, text);
  a->view().moveTo({0, 0}, false);
  a->draw();
  term::Event wheel;
  wheel.Kind = term::EventMouse;
  wheel.Action = term::MousePress;
  wheel.Button = term::WheelDown;
  wheel.X = 10;
  wheel.Y = 5;
  for (int i = 0; i < 5; i++) {
    a->handle(wheel);
    a->draw();
  }
  EXPECT_EQ(a->view().TopLine, 15);
  EXPECT_EQ(a->view().Cursor.Line, 0) << "the wheel scrolls; it does not move the cursor";
  a->handle(key(term::KeyRight));  // the next key brings the cursor back into view
  a->draw();
  EXPECT_EQ(a->view().TopLine, 0);
}

}  // namespace
}  // namespace kiv::ui::testing
