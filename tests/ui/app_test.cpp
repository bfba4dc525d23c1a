// The document life cycle, key routing and the recovery files, on a headless
// terminal.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "support/unprivileged.h"
#include "sys/file.h"
#include "ui/commandbar.h"
#include "ui/files.h"
#include "ui/fixture.h"
#include "ui/overlay.h"
#include "ui/util.h"

namespace kiv::ui::testing {
namespace {

// Reads at most 1 MiB (1 << 20 bytes) and gives "<missing>" when the read fails, so an absent file
// can never equal any expected text.
std::string slurp(const std::string& p) {
  auto r = sys::ReadFile(p, 1 << 20);
  return r ? *r : "<missing>";
}

// Replaces the text of the open Save As field with path and accepts it.
void answerSaveAs(App& a, const std::string& path) {
  // An ASSERT in a void helper returns from the helper only, not from the test that called it.
  ASSERT_TRUE(shows(a, "Save As")) << frame(a);
  // Ctrl+U empties the field first, so the path typed replaces the suggested name instead of being
  // appended to it.
  a.handle(key(term::KeyCtrlU));
  typeString(a, path);
  a.handle(key(term::KeyEnter));
}

// Blanks and one pair of quotes are stripped, and "~" expands only when alone or followed by "/",
// so "~x" stays as typed. The extension test ignores case, accepts .Rmd, and looks only at the
// last path component, so a folder named a.md does not count.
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
  // Alt and Ctrl+Alt runes insert nothing, so the text stays "ab\nc\n", with a final newline
  // although none was typed after "c".
  a->handle(rune(U'x', term::ModCtrl | term::ModAlt));  // AltGr: not typed
  a->handle(rune(U'y', term::ModAlt));
  EXPECT_EQ(a->Docs().buf().Text(), "ab\nc\n");
  // The two Backspaces remove "c" and then the line break, leaving "ab\n"; after Ctrl+Home, Delete
  // removes "a".
  a->handle(key(term::KeyBackspace));
  a->handle(key(term::KeyBackspace));
  a->handle(key(term::KeyHome, term::ModCtrl));
  a->handle(key(term::KeyDelete));
  EXPECT_EQ(a->Docs().buf().Text(), "b\n");
  // One Ctrl+Z undoes only the Delete, bringing back "a" but not the two Backspaces.
  a->handle(key(term::KeyCtrlZ));
  EXPECT_EQ(a->Docs().buf().Text(), "ab\n");
  // Once read-only, typed keys change nothing and raise an alert message instead.
  a->Docs().buf().SetReadOnly(true);
  typeString(*a, "z");
  EXPECT_EQ(a->Docs().buf().Text(), "ab\n");
  EXPECT_EQ(a->Message().Text, "This document is read-only.");
  EXPECT_EQ(a->Message().Kind, msgAlert);
}

// An overlay covers the document: what is pasted must not edit it unseen.
TEST(Routing, PasteUnderAnOverlayLeavesTheDocumentAlone) {
  auto a = headlessApp(80, 24);
  typeString(*a, "text");
  a->Push(std::make_unique<Overlay>("Help", std::vector<olLine>{{olText, "a page", ""}}));
  // The paste goes to the overlay on top; after Esc removes it, the same kind of event reaches the
  // document at the cursor, giving "text!".
  a->handle(paste("pasted"));
  EXPECT_EQ(a->Docs().buf().Text(), "text\n");
  EXPECT_TRUE(shows(*a, "a page"));
  a->handle(key(term::KeyEsc));
  a->handle(paste("!"));
  EXPECT_EQ(a->Docs().buf().Text(), "text!\n");
}

TEST(Routing, EscClosesTheTopLayerOnly) {
  auto a = headlessApp(80, 24);
  // ActPickTheme opens the theme picker, recognised by its "Arrows preview" text; the help page
  // goes above it, so each Esc removes exactly one layer.
  a->Do(ActPickTheme);
  a->Push(std::make_unique<Overlay>("Help", std::vector<olLine>{{olText, "a page", ""}}));
  a->handle(key(term::KeyEsc));
  EXPECT_FALSE(shows(*a, "a page"));
  EXPECT_TRUE(shows(*a, "Arrows preview"));
  a->handle(key(term::KeyEsc));
  EXPECT_FALSE(shows(*a, "Arrows preview"));
  EXPECT_EQ(a->Top(), nullptr);
}

TEST(Drawing, ControlsAndInvisiblesShowAndClustersTakeOnePlace) {
  ScratchDir d;
  Config cfg;
  cfg.NoMenu = true;
  // Both the name and the text hold U+202E; the text also holds the control byte 0x01, a two-rune
  // flag and an "e" followed by a combining accent.
  cfg.Files = {d.file("ev\u202Eil.md", "a\x01" "b\u202Ec\U0001F1EF\U0001F1F5e\u0301!\n")};
  auto a = headlessApp(60, 6, cfg);
  a->draw();
  const term::Screen& scr = a->Screen();
  int x0 = 0;
  while (x0 < scr.Width() && scr.At(x0, 0).Rune != U'a') x0++;
  // The control is drawn as "^A" and the override as "<202e>", while the flag and the accented
  // letter are drawn as they are.
  EXPECT_EQ(scr.Row(0).substr(static_cast<size_t>(x0)), "a^Ab<202e>c\U0001F1EF\U0001F1F5e\u0301!");
  // x0 + 1 is the "^" of "^A", which is drawn in reverse video.
  EXPECT_TRUE(scr.At(x0 + 1, 0).Style.Attr & term::AttrReverse);
  // Row 5 is the last of the six rows and shows the file name with the override escaped in the
  // same way.
  EXPECT_NE(scr.Row(5).find(" ev<202e>il.md"), std::string::npos) << scr.Row(5);
  // The cursor steps over the control, the override, the flag and the
  // accented letter one at a time, and is drawn after each.
  const int want[] = {1, 3, 4, 10, 11, 13, 14, 15};
  // Starting at 0 ("a"): ^A takes cells 1 and 2, "b" is at 3, "<202e>" takes 4 to 9, "c" is at 10,
  // the flag takes 11 and 12, the accented e is at 13, "!" is at 14 and the line ends at 15.
  for (int x : want) {
    a->handle(key(term::KeyRight));
    a->draw();
    EXPECT_EQ(scr.CursorX, x0 + x);
  }
}

TEST(Tabs, OpenReplacesPristineAndSwitchesToOpenFile) {
  ScratchDir d;
  std::string p = d.file("a.md", "alpha\n");
  auto a = headlessApp(80, 24);
  // The empty start tab is replaced rather than kept, so only one tab remains.
  openPath(*a, p);
  ASSERT_EQ(a->Docs().Count(), 1);
  EXPECT_EQ(a->Message().Text, "Opened a.md");
  // Clearing the message lets the next check show that opening an already open file announces
  // nothing.
  a->Notify(msgInfo, "");
  openPath(*a, d.path + "/./a.md");  // the same file, named differently
  EXPECT_EQ(a->Docs().Count(), 1);
  EXPECT_TRUE(a->Message().Text.empty());
  // Text typed into the Ctrl+N tab means it is no longer pristine, so b.md gets a third tab and
  // becomes the current one, at index 2.
  a->handle(key(term::KeyCtrlN));
  typeString(*a, "typed");
  openPath(*a, d.file("b.md", "beta\n"));
  EXPECT_EQ(a->Docs().Count(), 3);
  EXPECT_EQ(a->Docs().Current(), 2);
}

TEST(Tabs, ClosingPicksTheFollowingTabAndClicksSwitch) {
  auto a = headlessApp(80, 24);
  a->Do(ActNew);
  a->Do(ActNew);
  std::vector<editor::View*> views;
  // The views are remembered by address, so the tests below can tell which tab is current after
  // tabs have been closed and shifted.
  for (int i = 0; i < a->Docs().Count(); i++) views.push_back(a->Docs().At(i).View.get());
  a->Docs().Select(1);
  // Closing the middle tab makes the tab that followed it current.
  a->handle(key(term::KeyCtrlW));
  EXPECT_EQ(&a->Docs().view(), views[2]);
  a->Docs().Select(0);
  typeString(*a, "first");
  // The first tab's label lies on row 1, under the menu row; the offsets 20 and 29 land on the
  // second tab's label and on its cross.
  auto [x, y] = find(*a, "untitled.md ×");
  ASSERT_EQ(y, 1);
  a->handle(mouse(term::ButtonLeft, x + 20, y));  // the second tab's label
  EXPECT_EQ(&a->Docs().view(), views[2]);
  // The closed tab was current and had no tab after it, so the first tab becomes current.
  a->handle(mouse(term::ButtonLeft, x + 29, y));  // its cross
  EXPECT_EQ(&a->Docs().view(), views[0]);
  EXPECT_EQ(a->Docs().Count(), 1);
  a->Do(ActNextTab);  // one tab: nothing to switch to
  EXPECT_EQ(a->Docs().Current(), 0);
}

TEST(Saving, SaveAsOntoOwnPathWritesAndReadOnlyIsCleared) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("a.md", "alpha\n")};
  cfg.ReadOnly = true;
  auto a = headlessApp(80, 24, cfg);
  // The save is refused with its own message, and F12 then opens Save As with the document's path
  // filled in.
  a->handle(key(term::KeyCtrlS));
  EXPECT_EQ(a->Message().Text, "This document is read-only; use Save As.");
  a->handle(key(term::KeyF12));
  EXPECT_TRUE(shows(*a, d.path + "/a.md"));
  a->handle(key(term::KeyEnter));  // own path: no question
  EXPECT_EQ(a->Top(), nullptr);
  EXPECT_EQ(a->Message().Text, "Saved a.md");
  EXPECT_FALSE(a->Docs().buf().ReadOnly());
}

TEST(Saving, UnreadableStatusIsNotTakenAsMissing) {
  // Run without privileges, because the superuser ignores a folder mode of 0 and the status could
  // then be read.
  kiv::testing::RunUnprivileged([] {
    ScratchDir d;
    std::string locked = d.path + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    d.file("locked/x.md", "keep\n");
    // With the folder at mode 0, asking for x.md's status fails; the save must report that failure
    // instead of taking the file as absent.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    auto a = headlessApp(80, 24);
    typeString(*a, "new");
    doSave(*a, locked + "/x.md");
    // The mode is restored before the checks, so the old text can be read back and the folder can
    // be removed.
    chmod(locked.c_str(), 0700);
    EXPECT_EQ(a->Message().Kind, msgAlert);
    // rfind with a start of 0 checks that the message begins with the prefix.
    EXPECT_EQ(a->Message().Text.rfind("Could not save: ", 0), 0u) << a->Message().Text;
    EXPECT_EQ(slurp(locked + "/x.md"), "keep\n");
    EXPECT_TRUE(a->Docs().buf().Modified());
  });
}

TEST(Saving, SaveInCloseDialogOfUntitledOpensSaveAsAndCancelKeepsTheTab) {
  auto a = headlessApp(80, 24);
  typeString(*a, "x");
  a->handle(key(term::KeyCtrlW));
  ASSERT_TRUE(shows(*a, "Save before closing?"));
  // For an untitled document, "s" leads to Save As; cancelling that with Esc cancels the close as
  // well, and the text stays modified.
  a->handle(rune(U's'));
  ASSERT_TRUE(shows(*a, "Save As"));
  a->handle(key(term::KeyEsc));
  EXPECT_EQ(a->Top(), nullptr);
  EXPECT_TRUE(a->Docs().buf().Modified());
  EXPECT_EQ(a->Docs().buf().Text(), "x\n");
}

// "Save, then carry on" goes on exactly when the save succeeded, also when
// the save had to ask for a file name first.
TEST(Saving, QuitThenSaveThroughSaveAsQuits) {
  ScratchDir d;
  auto a = headlessApp(80, 24);
  typeString(*a, "keep me");
  a->handle(key(term::KeyCtrlQ));
  // The quit question names an untitled document "untitled.md".
  ASSERT_TRUE(shows(*a, "untitled.md has unsaved changes."));
  a->handle(rune(U's'));
  answerSaveAs(*a, d.path + "/kept.md");
  EXPECT_EQ(slurp(d.path + "/kept.md"), "keep me\n");
  EXPECT_TRUE(a->Quitting());
}

TEST(Saving, CloseThenSaveThroughSaveAsCloses) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("other.md", "other\n")};
  auto a = headlessApp(80, 24, cfg);
  a->Do(ActNew);
  typeString(*a, "new text");
  // Ctrl+W asks about the new tab only; once its save succeeds the tab closes, leaving other.md
  // current.
  a->handle(key(term::KeyCtrlW));
  a->handle(rune(U's'));
  answerSaveAs(*a, d.path + "/new.md");
  EXPECT_EQ(slurp(d.path + "/new.md"), "new text\n");
  EXPECT_EQ(a->Docs().Count(), 1);
  EXPECT_EQ(a->Docs().buf().Text(), "other\n");
}

TEST(Saving, AFailedOrRefusedSaveDoesNotCarryOn) {
  ScratchDir d;
  d.file("taken.md", "theirs\n");
  auto a = headlessApp(80, 24);
  typeString(*a, "mine");
  a->handle(key(term::KeyCtrlQ));
  a->handle(rune(U's'));
  answerSaveAs(*a, d.path + "/taken.md");
  // Answering "n" to the replace question refuses the save, so the quit that asked for it does not
  // go on.
  ASSERT_TRUE(shows(*a, "Replace it?"));
  a->handle(rune(U'n'));
  EXPECT_FALSE(a->Quitting());
  EXPECT_EQ(slurp(d.path + "/taken.md"), "theirs\n");

  // A folder of that name: replacing it fails.
  std::filesystem::create_directory(d.path + "/folder.md");
  a->handle(key(term::KeyCtrlQ));
  a->handle(rune(U's'));
  answerSaveAs(*a, d.path + "/folder.md");
  // Agreeing to replace a folder makes the write fail; the failure must raise an alert and stop
  // the quit.
  a->handle(rune(U'y'));
  EXPECT_EQ(a->Message().Kind, msgAlert) << a->Message().Text;
  EXPECT_FALSE(a->Quitting());
  EXPECT_TRUE(a->Docs().buf().Modified());
}

// Enter on a question that would destroy text answers it safely.
TEST(Saving, DestructiveQuestionsStartOnTheSafeAnswer) {
  struct Case {
    const char* name;
    const char* question;
    std::function<void(App&, const std::string&)> ask;  // given the other file
  };
  // Each case starts the question from a modified mine.md; "other" is the file a Save As would
  // overwrite.
  const Case cases[] = {
      {"overwrite", "Replace it?",
       [](App& a, const std::string& other) {
         a.Do(ActSaveAs);
         answerSaveAs(a, other);
       }},
      {"reload", "Discard them and reload?", [](App& a, const std::string&) { a.handle(key(term::KeyCtrlR)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d;
    std::string other = d.file("other.md", "theirs\n");
    Config cfg;
    cfg.Files = {d.file("mine.md", "disk\n")};
    auto a = headlessApp(80, 24, cfg);
    typeString(*a, "typed ");
    c.ask(*a, other);
    ASSERT_TRUE(shows(*a, c.question)) << frame(*a);
    // Enter must take the safe answer: no file is written and the typed text is kept.
    a->handle(key(term::KeyEnter));
    EXPECT_FALSE(shows(*a, c.question));
    EXPECT_EQ(slurp(other), "theirs\n");
    EXPECT_EQ(slurp(d.path + "/mine.md"), "disk\n");
    // The text was typed at the start of "disk\n", giving "typed disk\n".
    EXPECT_EQ(a->Docs().buf().Text(), "typed disk\n");
    EXPECT_TRUE(a->Docs().buf().Modified());
  }
}

// Text from standard input arrives in a private file that goes away at exit:
// it is an untitled document, so saving asks for a name and quitting asks.
TEST(Saving, StandardInputIsUntitled) {
  ScratchDir d;
  Config cfg;
  cfg.StdinFile = d.file("kiv-stdin-1.md", "# hi\n");
  cfg.Files = {d.file("b.md", "b\n")};
  auto a = headlessApp(80, 24, cfg);
  // The standard-input document comes before the named files and is current, with an empty path.
  ASSERT_EQ(a->Docs().Count(), 2);
  EXPECT_EQ(a->Docs().Current(), 0);
  EXPECT_EQ(a->Docs().buf().Path(), "");
  EXPECT_EQ(a->Docs().buf().Text(), "# hi\n");
  typeString(*a, "x");
  a->handle(key(term::KeyCtrlS));
  ASSERT_TRUE(shows(*a, "Save As"));
  // The private file's name never appears as the name to save under.
  EXPECT_FALSE(shows(*a, "kiv-stdin"));
  a->handle(key(term::KeyEsc));
  EXPECT_EQ(slurp(cfg.StdinFile), "# hi\n");
  a->handle(key(term::KeyCtrlQ));
  EXPECT_TRUE(shows(*a, "untitled.md has unsaved changes.")) << frame(*a);
  a->handle(rune(U's'));
  answerSaveAs(*a, d.path + "/kept.md");
  EXPECT_TRUE(a->Quitting());
  // "x" was typed at the start of "# hi\n"; the private file keeps its first text throughout.
  EXPECT_EQ(slurp(d.path + "/kept.md"), "x# hi\n");
  EXPECT_EQ(slurp(cfg.StdinFile), "# hi\n");
}

TEST(Reload, KeepsReadOnlyMarkAndLine) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("a.md", "1\n2\n3\n")};
  cfg.ReadOnly = true;
  auto a = headlessApp(80, 24, cfg);
  a->Docs().view().MoveToLine(3, false);
  a->handle(key(term::KeyCtrlR));
  EXPECT_EQ(a->Message().Text, "Reloaded a.md");
  EXPECT_TRUE(a->Docs().buf().ReadOnly());
  EXPECT_EQ(a->Docs().view().Cursor.Line, 2);
}

TEST(Quit, EscapeHintAndQuitWithNothingModified) {
  auto a = headlessApp(80, 24);
  a->handle(key(term::KeyEsc));
  // Row 23 is the last of the 24 rows.
  EXPECT_NE(row(*a, 23).find("Press Ctrl+Q to quit, F1 for help"), std::string::npos);
  a->handle(key(term::KeyCtrlQ));
  EXPECT_TRUE(a->Quitting());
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
  // An error event from the terminal makes the app quit without asking anything.
  gone.Kind = term::EventError;
  a->handle(gone);
  EXPECT_TRUE(a->Quitting());
  // One copy is made for each modified document: a.md and the scratch tab, but not the unchanged
  // b.md. The copy of a.md goes into the same folder as a.md.
  auto rec = a->WriteRecovery();
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(sys::Dir(rec[0].file), d.path);
  EXPECT_EQ(slurp(rec[0].file), "new old\n");
  EXPECT_EQ(slurp(rec[1].file), "scratch\n");
  (void)sys::Remove(rec[1].file);
  // The recovery copy leaves the document's own file as it was.
  EXPECT_EQ(slurp(d.path + "/a.md"), "old\n");
}

// Whatever opens a document in a new tab and goes to a line there centres
// that line, although no frame has sized the new tab's view yet.
TEST(NewTab, OpenedAtALineCentresIt) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 300; i++) text += i == 200 ? "## Deep [[target]]\n" : fmt::format("line {}\n", i);
  const std::string source = dir.file("source.md", text);
  const std::string target = dir.file("target.md", "# Target\n");
  struct Case {
    std::string how;
    std::function<void(App&)> go;
    int64_t line;  // where the cursor goes; -1: the note's start, nothing to centre
  };
  const std::vector<Case> cases = {
      {"go to line", [&](App& a) { openPath(a, source); RunCommand(a, "/goto 200"); }, 199},
      {"outline",
       [&](App& a) {
         openPath(a, source);
         a.Do(ActOutline);
         a.FinishJobs();
         typeString(a, "deep");
         a.handle(key(term::KeyEnter));
       },
       199},
      {"backlink",
       [&](App& a) {
         a.Do(ActBacklinks);
         // The vault index must be complete before the backlinks can list the source note;
         // FinishJobs then runs the work still queued.
         a.Vault().Wait(a);
         a.FinishJobs();
         a.handle(key(term::KeyEnter));
       },
       199},
      {"graph",
       [&](App& a) {
         a.Do(ActGraph);
         a.Vault().Wait(a);
         typeString(a, "/source");
         a.handle(key(term::KeyEnter));
         a.handle(key(term::KeyEnter));
       },
       -1},
  };
  for (const Case& c : cases) {
    Config cfg;
    cfg.Files = {target};
    cfg.Vault = dir.path;
    auto a = headlessApp(80, 24, cfg);
    // The frame sizes the first tab's view only; the tab each case opens has never been drawn.
    frame(*a);
    c.go(*a);
    ASSERT_TRUE(a->Docs().buf().IsFile(source)) << c.how << "\n" << frame(*a);
    editor::View& v = a->Docs().view();
    // 24 rows minus the menu row, the tab strip and the status line leave 21.
    EXPECT_EQ(v.Height, 21) << c.how << ": the menu row, the tab strip and the status line are left";
    // Opening from the graph puts the cursor at the note's start, so there is nothing to centre.
    if (c.line < 0) continue;
    EXPECT_EQ(v.Cursor.Line, c.line) << c.how;
    frame(*a);
    // After one frame, the cursor's line is on row Height / 2, that is row 10 of 21.
    EXPECT_EQ(v.CursorScreenPos().Y, v.Height / 2) << c.how;
  }
}

}  // namespace
}  // namespace kiv::ui::testing
