// The editor as a user meets it: the built program in tmux, keys in, the
// screen and the files out.
#include <signal.h>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

namespace fs = std::filesystem;

class EditorE2E : public TmuxTest {};

// Quits with nothing modified and checks the terminal came back as it was.
void expectCleanExit(const Tmux& t) {
  // An ASSERT in a void helper returns only from the helper; the failure is still recorded, and
  // err() adds what the editor wrote to standard error.
  ASSERT_EQ(t.waitExit(), 0) << t.screen() << t.err();
  EXPECT_EQ(t.sttyBefore(), t.sttyAfter());
  // The editor must have switched back from the alternate screen on its way out.
  EXPECT_TRUE(t.leftAlternateScreen());
}

TEST_F(EditorE2E, FirstScreenOfUntitledDocument) {
  TempDir d;
  Tmux t(d.path, "");
  ASSERT_TRUE(t.waitFor("untitled.md")) << t.screen();
  auto ls = t.lines();
  // Default pane: row 0 the menu, row 1 the first line with its number, rows 2 to 22 " ~" past the
  // end of the text, row 23 the status line.
  ASSERT_EQ(ls.size(), 24u);
  EXPECT_NE(ls[0].find("File"), std::string::npos);
  EXPECT_NE(ls[0].find("Help"), std::string::npos);
  EXPECT_NE(ls[1].find("1"), std::string::npos);
  for (int y = 2; y < 23; y++) EXPECT_EQ(ls[static_cast<size_t>(y)], " ~") << y;
  EXPECT_NE(ls[23].find("untitled.md"), std::string::npos);
  EXPECT_NE(ls[23].find("Ln 1/1  Col 1"), std::string::npos);
  t.keys({"C-q"});
  expectCleanExit(t);
}

TEST_F(EditorE2E, TypeAndSaveThroughSaveAs) {
  TempDir d;
  Tmux t(d.path, "");
  ASSERT_TRUE(t.waitFor("untitled.md"));
  t.type("# Notes");
  t.keys({"Enter"});
  t.type("first line");
  ASSERT_TRUE(t.waitFor("first line"));
  t.keys({"C-s"});  // no path yet: Save As
  ASSERT_TRUE(t.waitFor("Save As"));
  // The Save As field comes filled with untitled.md in the working folder; Ctrl+U clears it before
  // the full path is typed.
  EXPECT_NE(t.screen().find(d / "untitled.md"), std::string::npos);
  t.keys({"C-u"});
  t.type(d / "notes.md");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Saved notes.md")) << t.screen();
  // Enter after "# Notes" adds no list marker, and the written file ends with a newline.
  EXPECT_EQ(readFile(d / "notes.md"), "# Notes\nfirst line\n");
  t.keys({"C-q"});
  expectCleanExit(t);
}

TEST_F(EditorE2E, UnsavedChangesOnQuit) {
  TempDir d;
  writeFile(d / "a.md", "alpha\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("alpha"));
  t.type("X");
  t.keys({"C-q"});
  // The dialog names the file; after c the dialog must be gone while the process still runs.
  ASSERT_TRUE(t.waitFor("a.md has unsaved changes.")) << t.screen();
  t.type("c");  // Cancel keeps everything
  ASSERT_TRUE(t.waitFor("Unsaved changes", false));
  EXPECT_TRUE(t.running());
  t.keys({"C-q"});
  ASSERT_TRUE(t.waitFor("Unsaved changes"));
  t.type("d");  // Discard leaves the file as it was
  expectCleanExit(t);
  EXPECT_EQ(readFile(d / "a.md"), "alpha\n");

  // A second editor on the same folder starts from the file Discard left; Y at the start of the
  // text gives "Yalpha\n" once s saves it.
  Tmux t2(d.path, "a.md");
  ASSERT_TRUE(t2.waitFor("alpha"));
  t2.type("Y");
  t2.keys({"C-q"});
  ASSERT_TRUE(t2.waitFor("Unsaved changes"));
  t2.type("s");  // Save writes, then quits
  expectCleanExit(t2);
  EXPECT_EQ(readFile(d / "a.md"), "Yalpha\n");
}

// Saving an untitled document on the way out asks for its name, writes it
// and then quits.
TEST_F(EditorE2E, QuitThenSaveThroughSaveAs) {
  TempDir d;
  Tmux t(d.path, "");
  ASSERT_TRUE(t.waitFor("untitled.md"));
  t.type("kept");
  t.keys({"C-q"});
  // An untitled document has no file to write: s leads to Save As, and the quit only happens after
  // Enter completes it.
  ASSERT_TRUE(t.waitFor("Save before closing?")) << t.screen();
  t.type("s");
  ASSERT_TRUE(t.waitFor("Save As")) << t.screen();
  t.keys({"C-u"});
  t.type(d / "kept.md");
  t.keys({"Enter"});
  expectCleanExit(t);
  EXPECT_EQ(readFile(d / "kept.md"), "kept\n");
}

// Text read from standard input has no file of its own: saving it asks for
// a name, and what was saved there stays after the editor ends.
TEST_F(EditorE2E, StandardInputThenSaveAsksForAName) {
  TempDir d;
  writeFile(d / "in.txt", "# hi\n");
  // The redirect fills standard input from in.txt, and "-" as the argument names it as the
  // document.
  Tmux t(d.path, "- < in.txt");
  ASSERT_TRUE(t.waitFor("# hi")) << t.screen() << t.err();
  t.type("x");
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Save As")) << t.screen();
  // No kiv-stdin name may appear in the dialog: text from standard input is offered no path of its
  // own.
  EXPECT_EQ(t.screen().find("kiv-stdin"), std::string::npos) << t.screen();
  t.keys({"C-u"});
  t.type(d / "kept.md");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Saved kept.md")) << t.screen();
  t.keys({"C-q"});
  expectCleanExit(t);
  // The x went in at the start of the text, before "# hi".
  EXPECT_EQ(readFile(d / "kept.md"), "x# hi\n");
}

TEST_F(EditorE2E, UnsavedChangesOnClose) {
  TempDir d;
  writeFile(d / "a.md", "alpha\n");
  writeFile(d / "b.md", "beta\n");
  Tmux t(d.path, "a.md b.md");
  ASSERT_TRUE(t.waitFor("alpha"));
  // With two tabs, the strip on row 1 lists b.md as well.
  EXPECT_NE(t.lines()[1].find("b.md"), std::string::npos) << "tab strip";
  t.type("1");
  t.keys({"C-w"});
  ASSERT_TRUE(t.waitFor("Save before closing?"));
  t.type("c");
  ASSERT_TRUE(t.waitFor("Save before closing?", false));
  EXPECT_NE(t.screen().find("1alpha"), std::string::npos);
  t.keys({"C-w"});
  ASSERT_TRUE(t.waitFor("Save before closing?"));
  t.type("s");  // saved, then closed: b.md is left
  ASSERT_TRUE(t.waitFor("beta"));
  EXPECT_EQ(readFile(d / "a.md"), "1alpha\n");
  t.type("2");
  t.keys({"C-w"});
  ASSERT_TRUE(t.waitFor("Save before closing?"));
  t.type("d");  // discarded: the last tab closes into a new untitled one
  // Discarding the last tab leaves an empty untitled document, so "2beta" must go and the status
  // read Ln 1/1.
  ASSERT_TRUE(t.waitFor("2beta", false));
  EXPECT_NE(t.screen().find("Ln 1/1  Col 1"), std::string::npos) << t.screen();
  EXPECT_EQ(readFile(d / "b.md"), "beta\n");
  t.keys({"C-q"});
  expectCleanExit(t);
}

TEST_F(EditorE2E, ThreeModifiedDocumentsOnQuit) {
  TempDir d;
  // Each file holds its own name and a newline, so after the loop the first tab shows "Za.md".
  for (const char* n : {"a.md", "b.md", "c.md"}) writeFile(d / n, std::string(n) + "\n");
  Tmux t(d.path, "a.md b.md c.md");
  ASSERT_TRUE(t.waitFor("a.md"));
  // Z goes into the current tab and F8 moves to the next; after three rounds every document is
  // modified and a.md is current again.
  for (int i = 0; i < 3; i++) {
    t.type("Z");
    t.keys({"F8"});
  }
  ASSERT_TRUE(t.waitFor("Za.md"));
  // The dot before c.md marks a modified tab on the strip; the comparison asks that the text be
  // found.
  EXPECT_EQ(t.lines()[1].find("● c.md") == std::string::npos, false) << t.lines()[1];
  t.keys({"C-q"});
  // The message names the first modified file and counts the other two; d discards them all,
  // leaving each file as it was written.
  ASSERT_TRUE(t.waitFor("a.md (and 2 more) has unsaved changes.")) << t.screen();
  t.type("d");
  expectCleanExit(t);
  for (const char* n : {"a.md", "b.md", "c.md"}) EXPECT_EQ(readFile(d / n), std::string(n) + "\n");
}

TEST_F(EditorE2E, SaveAsOntoAnExistingFileAsks) {
  TempDir d;
  writeFile(d / "a.md", "mine\n");
  writeFile(d / "other.md", "theirs\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("mine"));
  // F12 opens Save As even though the document already has a path.
  t.keys({"F12"});
  ASSERT_TRUE(t.waitFor("Save As"));
  t.keys({"C-u"});
  t.type("other.md");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Replace it?")) << t.screen();
  EXPECT_NE(t.screen().find("other.md already exists."), std::string::npos);
  // n declines, so other.md keeps "theirs"; the second try answers y and the current text replaces
  // it.
  t.type("n");
  ASSERT_TRUE(t.waitFor("Replace it?", false));
  EXPECT_EQ(readFile(d / "other.md"), "theirs\n");
  t.keys({"F12"});
  ASSERT_TRUE(t.waitFor("Save As"));
  t.keys({"C-u"});
  t.type("other.md");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Replace it?"));
  t.type("y");
  ASSERT_TRUE(t.waitFor("Saved other.md"));
  EXPECT_EQ(readFile(d / "other.md"), "mine\n");
  t.keys({"C-q"});
  expectCleanExit(t);
}

TEST_F(EditorE2E, ReloadWithAndWithoutChanges) {
  TempDir d;
  writeFile(d / "a.md", "one\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("one"));
  // The document is unmodified, so Ctrl+R reloads without a question.
  writeFile(d / "a.md", "two\n");
  t.keys({"C-r"});
  ASSERT_TRUE(t.waitFor("Reloaded a.md"));
  ASSERT_TRUE(t.waitFor("two"));
  t.type("edit ");
  // With "edit two" in the buffer the same change makes Ctrl+R ask: n keeps the edits, y takes
  // "three".
  writeFile(d / "a.md", "three\n");
  t.keys({"C-r"});
  ASSERT_TRUE(t.waitFor("Discard them and reload?"));
  t.type("n");
  ASSERT_TRUE(t.waitFor("Discard them and reload?", false));
  EXPECT_NE(t.screen().find("edit two"), std::string::npos);
  t.keys({"C-r"});
  ASSERT_TRUE(t.waitFor("Discard them and reload?"));
  t.type("y");
  ASSERT_TRUE(t.waitFor("three"));
  t.keys({"C-q"});
  expectCleanExit(t);
  // No step wrote the buffer, so the file still holds what the test wrote last.
  EXPECT_EQ(readFile(d / "a.md"), "three\n");
}

TEST_F(EditorE2E, ReadOnlyDocument) {
  TempDir d;
  writeFile(d / "a.md", "fixed\n");
  // --read-only marks the tab: typing and Ctrl+S are refused with a message, and the mark stays
  // after Ctrl+R.
  Tmux t(d.path, "--read-only a.md");
  ASSERT_TRUE(t.waitFor("[read-only]")) << t.screen();
  t.type("x");
  ASSERT_TRUE(t.waitFor("This document is read-only.")) << t.screen();
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("This document is read-only; use Save As."));
  t.keys({"C-r"});  // reloading keeps the mark
  ASSERT_TRUE(t.waitFor("Reloaded a.md"));
  t.type("y");
  ASSERT_TRUE(t.waitFor("This document is read-only."));
  t.keys({"C-q"});
  expectCleanExit(t);
  EXPECT_EQ(readFile(d / "a.md"), "fixed\n");
}

TEST_F(EditorE2E, EscapeHintAndThemeCycling) {
  TempDir d;
  Tmux t(d.path, "");
  ASSERT_TRUE(t.waitFor("untitled.md"));
  t.keys({"Escape"});
  // Escape with nothing open shows this hint; from the default theme each F6 steps on, to mono and
  // then to ocean.
  ASSERT_TRUE(t.waitFor("Press Ctrl+Q to quit, F1 for help")) << t.screen();
  t.keys({"F6"});
  ASSERT_TRUE(t.waitFor("Theme: mono")) << t.screen();
  t.keys({"F6"});
  ASSERT_TRUE(t.waitFor("Theme: ocean")) << t.screen();
  t.keys({"C-q"});
  expectCleanExit(t);
}

TEST_F(EditorE2E, TabSwitchingAndClosing) {
  TempDir d;
  writeFile(d / "a.md", "alpha\n");
  writeFile(d / "b.md", "beta\n");
  writeFile(d / "c.md", "gamma\n");
  // a.md given twice opens one tab; find equals rfind only when the name occurs once in the strip.
  Tmux t(d.path, "a.md b.md c.md a.md");
  ASSERT_TRUE(t.waitFor("alpha"));
  std::string strip = t.lines()[1];
  EXPECT_NE(strip.find("a.md"), std::string::npos);
  EXPECT_NE(strip.find("c.md"), std::string::npos);
  EXPECT_EQ(strip.find("a.md"), strip.rfind("a.md")) << "a file named twice is one tab";
  t.keys({"F8"});
  ASSERT_TRUE(t.waitFor("beta"));
  t.keys({"C-w"});  // the tab after the closed one becomes current
  ASSERT_TRUE(t.waitFor("gamma"));
  EXPECT_EQ(t.lines()[1].find("b.md"), std::string::npos);
  t.keys({"C-w"});
  ASSERT_TRUE(t.waitFor("alpha"));
  // With one tab left there is no strip and row 1 holds text, so a.md is not found there.
  EXPECT_EQ(t.lines()[1].find("a.md"), std::string::npos) << "one tab: no strip";
  t.keys({"C-q"});
  expectCleanExit(t);
}

TEST_F(EditorE2E, ResizingHidesChrome) {
  TempDir d;
  writeFile(d / "a.md", "alpha\n");
  writeFile(d / "b.md", "beta\n");
  // At 60 by 10 the menu is on row 0 and the tab strip on row 1.
  Tmux t(d.path, "a.md b.md", 60, 10);
  ASSERT_TRUE(t.waitFor("alpha"));
  auto ls = t.lines();
  EXPECT_NE(ls[0].find("File"), std::string::npos);
  EXPECT_NE(ls[1].find("b.md"), std::string::npos);
  // Until the program redraws, tmux shows the old screen cut to the new size.
  t.resize(60, 5);  // menu, no tab strip
  // At 5 rows the strip is dropped and row 1 holds the first line with its number.
  ASSERT_TRUE(t.waitForRow(1, "1  alpha")) << t.screen();
  ls = t.lines();
  ASSERT_EQ(ls.size(), 5u);
  EXPECT_NE(ls[0].find("File"), std::string::npos);
  t.resize(60, 4);  // no menu
  ASSERT_TRUE(t.waitForRow(0, "alpha")) << t.screen();
  EXPECT_TRUE(t.waitForRow(3, "Ln 1/1")) << t.screen();
  t.resize(60, 3);  // no status line
  // The status line must be gone at 3 rows, and back at 24.
  ASSERT_TRUE(t.waitFor("Ln 1/1", false));
  t.resize(60, 24);
  ASSERT_TRUE(t.waitFor("Ln 1/1"));
  t.keys({"C-q"});
  expectCleanExit(t);
}

// A signal that ends the editor keeps every modified document in a recovery
// file and leaves the terminal as it found it.
void checkRecoveryAfter(int sig) {
  TempDir d;
  writeFile(d / "a.md", "saved\n");
  writeFile(d / "b.md", "untouched\n");
  // b.md stays unmodified so the check can show that only modified documents get a recovery file.
  Tmux t(d.path, "a.md b.md");
  ASSERT_TRUE(t.waitFor("saved"));
  t.type("lost? ");
  ASSERT_TRUE(t.waitFor("lost? saved"));
  ASSERT_EQ(kill(t.pid(), sig), 0);
  // Everything was kept, and still the run did not end as a quit does.
  ASSERT_EQ(t.waitExit(), 1) << t.err();
  // The message carries the signal's number, e.g. "kiv: ended by signal 15" for SIGTERM.
  EXPECT_NE(t.err().find("kiv: ended by signal " + std::to_string(sig) + "\n"), std::string::npos) << t.err();
  EXPECT_EQ(t.sttyBefore(), t.sttyAfter());
  EXPECT_TRUE(t.leftAlternateScreen());
  // The signal never writes over a.md; the modified text goes only to the recovery file.
  EXPECT_EQ(readFile(d / "a.md"), "saved\n");
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(d.path)) {
    std::string n = e.path().filename().string();
    // Hidden: a recovery file is no document of the folder.
    if (n.rfind(".a.md.recovered-", 0) == 0) found.push_back(e.path().string());
    EXPECT_EQ(n.find("b.md.recovered-"), std::string::npos) << "unmodified documents need no recovery";
  }
  // Exactly one recovery file for a.md, holding the modified text, with its path reported on
  // standard error.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(readFile(found[0]), "lost? saved\n");
  EXPECT_NE(t.err().find(found[0]), std::string::npos) << t.err();
}

// SIGTERM and SIGHUP run the same scenario through checkRecoveryAfter.
TEST_F(EditorE2E, SigtermRestoresTerminalAndWritesRecovery) { checkRecoveryAfter(SIGTERM); }
TEST_F(EditorE2E, SighupRestoresTerminalAndWritesRecovery) { checkRecoveryAfter(SIGHUP); }

// When the text can be kept nowhere (its folder is gone, and so is the
// temporary folder), the editor says so and does not end with success.
TEST_F(EditorE2E, UnkeptChangesAfterASignalAreAFailure) {
  TempDir d;
  fs::create_directory(d / "sub");
  writeFile(d / "sub/a.md", "saved\n");
  ::setenv("TMPDIR", (d / "no-such-folder").c_str(), 1);
  Tmux t(d.path, "sub/a.md");
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(t.waitFor("saved"));
  t.type("lost ");
  ASSERT_TRUE(t.waitFor("lost saved"));
  // With sub removed, the document's own folder is gone as well, so the recovery file has nowhere
  // to go.
  fs::remove_all(d / "sub");
  ASSERT_EQ(kill(t.pid(), SIGTERM), 0);
  EXPECT_EQ(t.waitExit(), 1) << t.err();
  // Standard error names the document whose changes were lost, then adds a summary line.
  EXPECT_NE(t.err().find("unsaved changes of " + d / "sub/a.md" + " could not be kept"), std::string::npos) << t.err();
  EXPECT_NE(t.err().find("kiv: some unsaved changes could not be kept"), std::string::npos) << t.err();
  EXPECT_EQ(t.sttyBefore(), t.sttyAfter());
}

TEST_F(EditorE2E, CrashRestoresTerminalBeforeItEnds) {
  TempDir d;
  Tmux t(d.path, "");
  ASSERT_TRUE(t.waitFor("untitled.md"));
  // SIGSEGV comes from outside; the terminal must still come back as it was.
  ASSERT_EQ(kill(t.pid(), SIGSEGV), 0);
  int rc = t.waitExit();
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, -1);
  EXPECT_EQ(t.sttyBefore(), t.sttyAfter());
  EXPECT_TRUE(t.leftAlternateScreen());
}

TEST_F(EditorE2E, BrowserPreviewIsOpenedAndRemovedAtExit) {
  TempDir d;
  writeFile(d / "a.md", "# Title\n\nbody\n");
  // A stand-in browser opener that records the address it was given.
  std::filesystem::create_directories(d / "bin");
  // The script writes its first argument to opened.writing and then renames it to opened, so the
  // waiting test never reads a half-written file.
  writeFile(d / "bin/xdg-open",
            "#!/bin/sh\nd=\"$(dirname \"$0\")\"\necho \"$1\" > \"$d/opened.writing\" && mv \"$d/opened.writing\" \"$d/opened\"\n");
  chmod((d / "bin/xdg-open").c_str(), 0755);
  // Only the editor's start sees bin at the front of PATH, so this xdg-open is found first; the
  // old PATH, or /usr/bin:/bin when PATH was unset, is put back afterwards.
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (d / "bin" + ":" + oldPath).c_str(), 1);
  Tmux t(d.path, "a.md");
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(t.waitFor("a.md")) << t.screen();
  t.keys({"M-b"});
  ASSERT_TRUE(t.waitFor("Opened .a.kiv-preview.html in your browser")) << t.screen();
  ASSERT_TRUE(waitUntil([&] { return fs::exists(d / "bin/opened"); }));
  EXPECT_EQ(readFile(d / "bin/opened"), "file://" + d.path + "/.a.kiv-preview.html\n");
  EXPECT_NE(readFile(d / ".a.kiv-preview.html").find("<h1"), std::string::npos);
  t.keys({"C-q"});
  expectCleanExit(t);
  // Quitting removes the preview file the editor wrote.
  EXPECT_FALSE(std::filesystem::exists(d / ".a.kiv-preview.html"));
}

}  // namespace
}  // namespace kiv::testing
