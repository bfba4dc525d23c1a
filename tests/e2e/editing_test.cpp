// Typing real keys into the built program and reading the saved file.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

// Adds nothing to TmuxTest; the fixture only gives these cases their own suite name.
class EditingE2E : public TmuxTest {};

// One scenario: the file's text before, the keys sent to a running editor, and the exact text
// expected on disk after Ctrl+S.
struct Case {
  const char* name;
  const char* before;
  // Called only after the file name is on screen, so no key goes out before the editor has drawn
  // its first frame.
  std::function<void(const Tmux&)> keys;
  const char* after;
  // Left null when only the saved file proves the result; the loop then skips the wait.
  const char* shows = nullptr;  // on screen once the keys are done
};

// A command typed into the command bar and run.
void command(const Tmux& t, const std::string& line) {
  // Ctrl+P opens the bar, the line goes in as plain typing and Enter runs it; callers pass the
  // line without a leading slash.
  t.keys({"C-p"});
  t.type(line);
  t.keys({"Enter"});
}

TEST_F(EditingE2E, KeysChangeTheSavedFile) {
  // Each case gets its own temporary folder and a fresh editor, so nothing carries over from one
  // case to the next.
  const Case cases[] = {
      {"list continues on Enter", "\n",
       [](const Tmux& t) {
         // Only "two" is typed after Enter, so the "- " on the second line of the expected file is
         // the editor's own.
         t.type("- one");
         t.keys({"Enter"});
         t.type("two");
       },
       "- one\n- two\n"},
      {"numbered list counts on", "\n",
       [](const Tmux& t) {
         // Enter after "1. a" must open "2. " on the next line, giving "1. a\n2. b\n".
         t.type("1. a");
         t.keys({"Enter"});
         t.type("b");
       },
       "1. a\n2. b\n"},
      {"pairs close themselves and are typed over", "\n", [](const Tmux& t) { t.type("(x) [y"); }, "(x) [y]\n"},
      {"a quick burst undoes as one step", "\n",
       [](const Tmux& t) {
         // The three letters go out in one burst, well inside the pause that starts a new undo
         // step, so one Ctrl+Z empties the line.
         t.type("abc");
         t.keys({"C-z"});
       },
       "\n"},
      {"a slow burst undoes as two steps", "\n",
       [](const Tmux& t) {
         t.type("a");
         // The pause is what is tested: typing after it starts a new undo step.
         usleep(1200 * 1000);
         t.type("b");
         // This Ctrl+Z takes back only the b, leaving "a\n".
         t.keys({"C-z"});
       },
       "a\n"},
      {"Alt+Up and Alt+Down move lines", "one\ntwo\nthree\n",
       [](const Tmux& t) {
         // Down reaches "two" and Alt+Up puts it first (two, one, three); two Downs reach the last
         // line, where Alt+Down has nowhere to go, so the order stays.
         t.keys({"Down", "M-Up"});
         t.keys({"Down", "Down", "M-Down"});
       },
       "two\none\nthree\n"},
      {"Ctrl+D duplicates the line", "one\n", [](const Tmux& t) { t.keys({"C-d"}); }, "one\none\n"},
      {"Ctrl+K deletes to the end of the line", "hello world\n",
       [](const Tmux& t) { t.keys({"Right", "Right", "Right", "Right", "Right", "C-k"}); }, "hello\n"},
      {"Ctrl+U deletes to the start of the line", "hello world\n",
       [](const Tmux& t) { t.keys({"End", "Left", "Left", "Left", "Left", "Left", "C-u"}); }, "world\n"},
      {"a cut line pastes elsewhere", "one\ntwo\nthree\n",
       [](const Tmux& t) { t.keys({"C-x", "Down", "C-v"}); }, "two\none\nthree\n"},
      {"a pasted list arrives unchanged", "\n",
       [](const Tmux& t) {
         // paste-buffer -p hands the text over as a bracketed paste; the expected file shows no
         // marker or indent was added to the pasted lines.
         t.run("set-buffer -- " + shellQuote("- a\n- b\n  - c"));
         t.run("paste-buffer -p");
       },
       "- a\n- b\n  - c\n"},
      {"nested numbers start at 1 and the list goes on", "\n",
       [](const Tmux& t) {
         // Trace: numbering runs 8, 9, 10; Tab nests the next item, which restarts at 1 with four
         // spaces of indent; Shift+Tab (BTab) after sub2 returns to the outer list, which resumes
         // at 11.
         t.type("8. eight");
         for (const char* l : {"nine", "ten"}) {
           t.keys({"Enter"});
           t.type(l);
         }
         t.keys({"Enter", "Tab"});
         t.type("sub");
         t.keys({"Enter"});
         t.type("sub2");
         t.keys({"Enter", "BTab"});
         t.type("eleven");
       },
       "8. eight\n9. nine\n10. ten\n    1. sub\n    2. sub2\n11. eleven\n", "11. eleven"},
      {"/renumber mends every level", "1. p\n   1. q\n   5. r\n4. s\n",
       [](const Tmux& t) { command(t, "renumber"); }, "1. p\n   1. q\n   2. r\n2. s\n", "Renumbered 2 list(s)"},
      {"Ctrl+B takes the word before a comma", "Alice, hi\n",
       [](const Tmux& t) { t.keys({"Right", "Right", "Right", "Right", "Right", "C-b"}); }, "**Alice**, hi\n",
       "**Alice**, hi"},
      {"Alt+M on display math leaves inline math", "$$x$$\n",
       [](const Tmux& t) { t.keys({"Right", "Right", "M-m"}); }, "$x$\n"},
      {"/image with a space", "\n", [](const Tmux& t) { command(t, "image img/cat photo.png"); },
       "![](<img/cat photo.png>)\n", "![](<img/cat photo.png>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    writeFile(d / "a.md", c.before);
    Tmux t(d.path, "a.md");
    // Waiting for the file name in the status line means the keys below reach an editor that is
    // already drawing.
    ASSERT_TRUE(t.waitFor("a.md")) << t.screen();
    c.keys(t);
    if (c.shows) {
      EXPECT_TRUE(t.waitFor(c.shows)) << t.screen();
    }
    // The terminal delivers keys in order: the save comes after the edits.
    t.keys({"C-s"});
    // The status message proves the write finished before the file is read back.
    ASSERT_TRUE(t.waitFor("Saved a.md")) << t.screen();
    EXPECT_EQ(readFile(d / "a.md"), c.after) << t.screen();
    // The buffer was just saved, so Ctrl+Q quits at once with status 0 and no dialog.
    t.keys({"C-q"});
    EXPECT_EQ(t.waitExit(), 0) << t.screen();
  }
}

// The sequences a new user types, as they arrive from a real terminal; each
// waits for its last line on screen, saves and reads the file.
TEST_F(EditingE2E, TypingLeavesNoStrayCharacters) {
  // Every entry names the text to wait for, so keys that auto-pairing or list continuation react
  // to are all handled before the save.
  struct {
    const char* name;
    const char* before;
    std::function<void(const Tmux&)> keys;
    const char* shown;  // on screen once every key has been handled
    const char* after;
  } cases[] = {
      {"an equals sign", "\n", [](const Tmux& t) { t.type("a = b"); }, "a = b", "a = b\n"},
      {"a product", "\n", [](const Tmux& t) { t.type("2 * 3 = 6"); }, "2 * 3 = 6", "2 * 3 = 6\n"},
      {"italics", "\n", [](const Tmux& t) { t.type("*it* x"); }, "*it* x", "*it* x\n"},
      {"bold", "\n", [](const Tmux& t) { t.type("**bold** text"); }, "**bold** text", "**bold** text\n"},
      {"three backticks", "\n", [](const Tmux& t) { t.type("```"); }, "```", "```\n"},
      {"a bullet list", "\n",
       [](const Tmux& t) {
         // Enter after a "* " bullet continues with the same marker, so the last line on screen
         // reads "* three".
         t.type("* one");
         t.keys({"Enter"});
         t.type("two");
         t.keys({"Enter"});
         t.type("three");
       },
       "* three", "* one\n* two\n* three\n"},
      {"stars in a fence", "```\n\n```\n",
       [](const Tmux& t) {
         // Down moves into the empty line between the fences, where stars and backticks must stay
         // exactly as typed.
         t.keys({"Down"});
         t.type("a *b* `c`");
       },
       "a *b* `c`", "```\na *b* `c`\n```\n"},
      {"Right then Backspace takes a whole flag", "f\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7g\n",
       [](const Tmux& t) {
         // After f come two flags of two regional indicators each; two Rights pass f and the whole
         // first flag, and Backspace removes that flag at once, so the bar lands right after f.
         t.keys({"Right", "Right", "BSpace"});
         t.type("|");
       },
       "f|", "f|\U0001F1EB\U0001F1F7g\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    writeFile(d / "a.md", c.before);
    Tmux t(d.path, "a.md");
    ASSERT_TRUE(t.waitFor("a.md")) << t.screen();
    c.keys(t);
    // Saving only once the shown text is there keeps the save from overtaking keys still being
    // handled.
    ASSERT_TRUE(t.waitFor(c.shown)) << t.screen();
    t.keys({"C-s"});
    ASSERT_TRUE(t.waitFor("Saved a.md")) << t.screen();
    EXPECT_EQ(readFile(d / "a.md"), c.after) << t.screen();
    t.keys({"C-q"});
    EXPECT_EQ(t.waitExit(), 0) << t.screen();
  }
}

// kill -TSTP hands the terminal back as on quit; kill -CONT takes it again,
// redraws, and the keys work as before.
TEST_F(EditingE2E, SuspendAndContinue) {
  TempDir d;
  writeFile(d / "a.md", "first\nsecond\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("second")) << t.screen();
  // The editor draws on the alternate screen; SIGTSTP must leave it and SIGCONT return to it.
  ASSERT_TRUE(t.alternateScreen());
  ::kill(t.pid(), SIGTSTP);
  // Polls every 25 ms up to 400 times, about ten seconds, then checks once more so the answer is
  // the state after the last wait.
  auto until = [](const std::function<bool()>& ok) {
    for (int i = 0; i < 400 && !ok(); ++i) usleep(25 * 1000);
    return ok();
  };
  ASSERT_TRUE(until([&] { return !t.alternateScreen(); })) << t.screen();
  // Off the alternate screen the document text is no longer in the pane.
  EXPECT_TRUE(t.waitFor("second", false)) << t.screen();
  ::kill(t.pid(), SIGCONT);
  ASSERT_TRUE(until([&] { return t.alternateScreen(); })) << t.screen();
  ASSERT_TRUE(t.waitFor("second")) << t.screen();
  t.keys({"Down"});
  t.type("x");
  ASSERT_TRUE(t.waitFor("xsecond")) << t.screen();
  // A literal "^[[" would be an escape sequence echoed as text instead of read as a key after the
  // resume.
  EXPECT_EQ(t.screen().find("^[["), std::string::npos) << t.screen();
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Saved a.md")) << t.screen();
  EXPECT_EQ(readFile(d / "a.md"), "first\nxsecond\n");
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen();
  // The stty settings captured before the start and after the exit match: suspending and resuming
  // left the terminal modes as they were.
  EXPECT_EQ(t.sttyAfter(), t.sttyBefore());
}

}  // namespace
}  // namespace kiv::testing
