// The document life cycle, key routing and the recovery files, on a headless
// terminal.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/unprivileged.h"
#include "sys/file.h"
#include "ui/fixture.h"
#include "ui/keymap.h"

namespace kiv::ui::testing {
namespace {

std::string slurp(const std::string& p) {
  auto r = sys::ReadFile(p, 1 << 20);
  return r ? *r : "<missing>";
}

TEST(Paths, ExpandAndMarkdown) {
  EXPECT_EQ(expandPath("  \"a b.md\" "), "a b.md");
  EXPECT_EQ(expandPath("~/x.md"), sys::Join(sys::HomeDir(), "x.md"));
  EXPECT_EQ(expandPath("~"), sys::HomeDir());
  EXPECT_EQ(expandPath("~x"), "~x");
  EXPECT_TRUE(isMarkdownPath("/a/B.MD"));
  EXPECT_TRUE(isMarkdownPath("n.Rmd"));
  EXPECT_FALSE(isMarkdownPath("/a.md/readme"));
  EXPECT_FALSE(isMarkdownPath("x.html"));
}

TEST(Editing, TypingCtrlAltAndReadOnly) {
  auto a = headlessApp(80, 24);
  typeString(*a, "ab");
  a->handle(key(term::KeyEnter));
  typeString(*a, "c");
  a->handle(rune(U'x', term::ModCtrl | term::ModAlt));  // AltGr: not typed
  a->handle(rune(U'y', term::ModAlt));
  EXPECT_EQ(a->buf().Text(), "ab\nc\n");
  a->handle(key(term::KeyBackspace));
  a->handle(key(term::KeyBackspace));
  a->handle(key(term::KeyHome, term::ModCtrl));
  a->handle(key(term::KeyDelete));
  EXPECT_EQ(a->buf().Text(), "b\n");
  a->handle(key(term::KeyCtrlZ));
  EXPECT_EQ(a->buf().Text(), "ab\n");
  a->buf().SetReadOnly(true);
  typeString(*a, "z");
  EXPECT_EQ(a->buf().Text(), "ab\n");
  EXPECT_EQ(a->message, "This document is read-only.");
  EXPECT_EQ(a->msgStyle, msgAlert);
}

TEST(Drawing, ControlsAndInvisiblesShowAndClustersTakeOnePlace) {
  ScratchDir d;
  Config cfg;
  cfg.NoMenu = true;
  cfg.Files = {d.file("ev\u202Eil.md", "a\x01" "b\u202Ec\U0001F1EF\U0001F1F5e\u0301!\n")};
  auto a = headlessApp(60, 6, cfg);
  a->draw();
  const int x0 = a->rEditor.X;
  EXPECT_EQ(a->scr->Row(0).substr(static_cast<size_t>(x0)), "a^Ab<202e>c\U0001F1EF\U0001F1F5e\u0301!");
  EXPECT_TRUE(a->scr->At(x0 + 1, 0).Style.Attr & term::AttrReverse);
  EXPECT_NE(a->scr->Row(5).find(" ev<202e>il.md"), std::string::npos) << a->scr->Row(5);
  // The cursor steps over the control, the override, the flag and the
  // accented letter one at a time, and is drawn after each.
  const int want[] = {1, 3, 4, 10, 11, 13, 14, 15};
  for (int x : want) {
    a->handle(key(term::KeyRight));
    a->draw();
    EXPECT_EQ(a->scr->CursorX, x0 + x);
  }
}

TEST(Tabs, OpenReplacesPristineAndSwitchesToOpenFile) {
  ScratchDir d;
  std::string p = d.file("a.md", "alpha\n");
  auto a = headlessApp(80, 24);
  a->OpenPath(p);
  ASSERT_EQ(a->tabs.size(), 1u);
  EXPECT_EQ(a->message, "Opened a.md");
  a->message.clear();
  a->OpenPath(d.path + "/./a.md");  // the same file, named differently
  EXPECT_EQ(a->tabs.size(), 1u);
  EXPECT_TRUE(a->message.empty());
  a->Do(ActNew);
  typeString(*a, "typed");
  a->OpenPath(d.file("b.md", "beta\n"));
  EXPECT_EQ(a->tabs.size(), 3u);
  EXPECT_EQ(a->cur, 2);
}

TEST(Tabs, ClosingPicksTheFollowingTab) {
  auto a = headlessApp(80, 24);
  a->Do(ActNew);
  a->Do(ActNew);
  std::vector<editor::View*> views;
  for (auto& t : a->tabs) views.push_back(t->View.get());
  a->cur = 1;
  a->Do(ActClose);
  EXPECT_EQ(&a->view(), views[2]);
  a->Do(ActClose);
  EXPECT_EQ(&a->view(), views[0]);
  a->Do(ActClose);
  ASSERT_EQ(a->tabs.size(), 1u);
  EXPECT_TRUE(a->buf().Path().empty());
  a->switchTab(5);  // one tab: nothing to switch to
  EXPECT_EQ(a->cur, 0);
}

TEST(Saving, SaveAsOntoOwnPathWritesAndReadOnlyIsCleared) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("a.md", "alpha\n")};
  cfg.ReadOnly = true;
  auto a = headlessApp(80, 24, cfg);
  a->Do(ActSave);
  EXPECT_EQ(a->message, "This document is read-only; use Save As.");
  a->Do(ActSaveAs);
  ASSERT_TRUE(a->dialog);
  EXPECT_EQ(a->dialog->field.Text(), d.path + "/a.md");
  a->handle(key(term::KeyEnter));  // own path: no question
  EXPECT_FALSE(a->dialog);
  EXPECT_EQ(a->message, "Saved a.md");
  EXPECT_FALSE(a->buf().ReadOnly());
}

TEST(Saving, UnreadableStatusIsNotTakenAsMissing) {
  kiv::testing::RunUnprivileged([] {
    ScratchDir d;
    std::string locked = d.path + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    d.file("locked/x.md", "keep\n");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    auto a = headlessApp(80, 24);
    typeString(*a, "new");
    a->doSave(locked + "/x.md");
    chmod(locked.c_str(), 0700);
    EXPECT_EQ(a->msgStyle, msgAlert);
    EXPECT_EQ(a->message.rfind("Could not save: ", 0), 0u) << a->message;
    EXPECT_EQ(slurp(locked + "/x.md"), "keep\n");
    EXPECT_TRUE(a->buf().Modified());
  });
}

TEST(Saving, SaveInCloseDialogOfUntitledOpensSaveAs) {
  auto a = headlessApp(80, 24);
  typeString(*a, "x");
  a->Do(ActClose);
  ASSERT_TRUE(a->dialog);
  a->handle(rune(U's'));
  ASSERT_TRUE(a->dialog);
  EXPECT_EQ(a->dialog->title, "Save As");
  EXPECT_EQ(a->tabs.size(), 1u);
  EXPECT_TRUE(a->buf().Modified());
}

TEST(Reload, KeepsReadOnlyMarkAndLine) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("a.md", "1\n2\n3\n")};
  cfg.ReadOnly = true;
  auto a = headlessApp(80, 24, cfg);
  a->view().MoveToLine(3, false);
  a->Do(ActReload);
  EXPECT_EQ(a->message, "Reloaded a.md");
  EXPECT_TRUE(a->buf().ReadOnly());
  EXPECT_EQ(a->view().Cursor.Line, 2);
}

TEST(Quit, EscapeHintAndQuitWithNothingModified) {
  auto a = headlessApp(80, 24);
  a->handle(key(term::KeyEsc));
  EXPECT_EQ(a->message, "Press Ctrl+Q to quit, F1 for help");
  a->handle(key(term::KeyCtrlQ));
  EXPECT_TRUE(a->quit);
}

TEST(Quit, TerminalGoneWritesRecoveryBesideTheDocument) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("a.md", "old\n"), d.file("b.md", "same\n")};
  auto a = headlessApp(80, 24, cfg);
  typeString(*a, "new ");
  a->Do(ActNew);
  typeString(*a, "scratch");
  term::Event gone;
  gone.Kind = term::EventError;
  a->handle(gone);
  EXPECT_TRUE(a->quit);
  auto rec = a->writeRecovery();
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(sys::Dir(rec[0].file), d.path);
  EXPECT_EQ(slurp(rec[0].file), "new old\n");
  EXPECT_EQ(slurp(rec[1].file), "scratch\n");
  (void)sys::Remove(rec[1].file);
  EXPECT_EQ(slurp(d.path + "/a.md"), "old\n");
}

}  // namespace
}  // namespace kiv::ui::testing
