// Typing real keys into the built program and reading the saved file.
#include <gtest/gtest.h>

#include <functional>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class EditingE2E : public TmuxTest {};

struct Case {
  const char* name;
  const char* before;
  std::function<void(const Tmux&)> keys;
  const char* after;
};

TEST_F(EditingE2E, KeysChangeTheSavedFile) {
  const Case cases[] = {
      {"list continues on Enter", "\n",
       [](const Tmux& t) {
         t.type("- one");
         t.keys({"Enter"});
         t.type("two");
       },
       "- one\n- two\n"},
      {"numbered list counts on", "\n",
       [](const Tmux& t) {
         t.type("1. a");
         t.keys({"Enter"});
         t.type("b");
       },
       "1. a\n2. b\n"},
      {"pairs close themselves and are typed over", "\n", [](const Tmux& t) { t.type("(x) [y"); }, "(x) [y]\n"},
      {"a quick burst undoes as one step", "\n",
       [](const Tmux& t) {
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
         t.keys({"C-z"});
       },
       "a\n"},
      {"Alt+Up and Alt+Down move lines", "one\ntwo\nthree\n",
       [](const Tmux& t) {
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
         t.run("set-buffer -- " + shellQuote("- a\n- b\n  - c"));
         t.run("paste-buffer -p");
       },
       "- a\n- b\n  - c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    writeFile(d / "a.md", c.before);
    Tmux t(d.path, "a.md");
    ASSERT_TRUE(t.waitFor("a.md")) << t.screen();
    c.keys(t);
    // The terminal delivers keys in order: the save comes after the edits.
    t.keys({"C-s"});
    ASSERT_TRUE(t.waitFor("Saved a.md")) << t.screen();
    EXPECT_EQ(readFile(d / "a.md"), c.after) << t.screen();
    t.keys({"C-q"});
    EXPECT_EQ(t.waitExit(), 0) << t.screen();
  }
}

}  // namespace
}  // namespace kiv::testing
