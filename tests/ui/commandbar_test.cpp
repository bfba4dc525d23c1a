// The command bar: finding a command from a typed word, the suggestions,
// Tab completion, running command lines and the handlers' answers.
#include <functional>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "ui/commandbar.h"
#include "ui/documents.h"
#include "ui/fixture.h"
#include "ui/menu.h"

namespace kiv::ui::testing {
namespace {

// Keeps the rows' names in order, so a suggestion list can be compared with a list of strings.
std::vector<std::string> names(const std::vector<const ActionRow*>& rows) {
  std::vector<std::string> out;
  for (const ActionRow* r : rows) out.push_back(r->Name);
  return out;
}

// A document of n lines "line 1" ... "line n", open in a 80 by 24 editor.
struct Doc {
  ScratchDir dir;
  std::string path;
  std::unique_ptr<App> app;
  explicit Doc(int n, int w = 80, int h = 24) {
    std::string text;
    for (int i = 1; i <= n; i++) text += fmt::format("line {}\n", i);
    path = dir.file("doc.md", text);
    Config cfg;
    cfg.Files = {path};
    app = headlessApp(w, h, cfg);
  }
  App& operator*() { return *app; }
  App* operator->() { return app.get(); }
  void run(std::string_view text) { RunCommand(*app, text); }
  // Adds 1 because Cursor.Line counts from 0, which lets cases be written as 1-based line numbers.
  int64_t line() { return app->Docs().view().Cursor.Line + 1; }
  std::string message() { return app->Message().Text; }
};

TEST(CommandTable, EveryWordIsListedOnceAndRunsSomething) {
  const auto& cmds = Commands();
  EXPECT_EQ(cmds.front()->Name, "help");
  EXPECT_EQ(cmds.back()->Name, "readonly");
  std::set<std::string> words;
  for (const ActionRow* r : cmds) {
    // Names and aliases share one set, so an alias that repeats any other command's name or alias
    // fails as well.
    EXPECT_TRUE(words.insert(r->Name).second) << "twice: " << r->Name;
    for (const std::string& a : r->Aliases) EXPECT_TRUE(words.insert(a).second) << "alias twice: " << a;
    EXPECT_FALSE(r->Help.empty()) << r->Name;
  }
  // The count must equal the number of actions that have a name, so every named action is a
  // command and every command is such an action.
  size_t withWord = 0;
  for (const ActionRow& r : Actions()) withWord += !r.Name.empty();
  EXPECT_EQ(cmds.size(), withWord);
}

TEST(CommandTable, Lookup) {
  // A prefix that fits one command finds it, and a prefix that fits several finds nothing. "for"
  // finds formattable although "fo" is ambiguous.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"help", "help"},       {"h", "help"},          {"?", "help"},         {"w", "save"},
      {"wa", "saveas"},       {"q", "quit"},          {"/", "find"},         {"for", "formattable"},
      {"th", "theme"},        {"rel", "reload"},      {"wr", "wrap"},        {"lgraph", "localgraph"},
      {"re", ""},  // reload, replace, renumber and reindex
      {"tab", ""},  // table and tabwidth
      {"fo", ""},   // footnote and formattable
      {"zzz", ""},            {"", ""},
      {"ol", "numbered"},  // an alias, though "ol" begins no name
      {"e", "open"},  // an exact alias wins over the names beginning with it
  };
  for (const auto& [word, want] : cases) {
    const ActionRow* r = lookupCommand(word);
    EXPECT_EQ(r ? r->Name : "", want) << word;
  }
}

TEST(CommandBar, Suggestions) {
  Doc d(3);
  CommandBar bar(*d);
  bar.setText("/");
  // A lone "/" suggests every command, in the order of the table.
  EXPECT_EQ(bar.suggestions, Commands());
  bar.setText("/w");
  EXPECT_EQ(names(bar.suggestions), (std::vector<std::string>{"wikilink", "wrap", "whitespace", "save", "saveas", "stats"}));
  // Leading blanks and case are ignored, and only the first word is matched, so "on" does not
  // widen the list.
  bar.setText("  /WR on");
  EXPECT_EQ(names(bar.suggestions), (std::vector<std::string>{"wrap"}));
  bar.setText("/zzz");
  EXPECT_TRUE(bar.suggestions.empty());
  // No name or alias begins with it: the letters in order in name and help.
  bar.setText("/rnmbr");
  auto loose = names(bar.suggestions);
  EXPECT_NE(std::find(loose.begin(), loose.end(), "renumber"), loose.end());
  EXPECT_EQ(std::find(loose.begin(), loose.end(), "help"), loose.end());
}

TEST(CommandBar, TabCompletes) {
  struct tc {
    std::string typed;
    int downs;
    std::string want;
  };
  const std::vector<tc> cases = {
      {"/tab", 0, "/table "},  // the first of table and tabwidth, ready for its argument
      {"/tab", 1, "/tabwidth "},
      {"/wr on", 0, "/wrap on"},  // the argument typed so far stays
      {"/bol", 0, "/bold"},       // no argument, no space
      {"th", 0, "/theme "},
      {"/zzz", 0, "/zzz"},  // nothing to complete with
  };
  for (const auto& c : cases) {
    Doc d(3);
    d->Do(ActCommandBar);
    // Ctrl+U clears the "/" the bar opens with, so each case types its own text.
    d->handle(key(term::KeyCtrlU));
    typeString(*d, c.typed);
    for (int i = 0; i < c.downs; i++) d->handle(key(term::KeyDown));
    d->handle(key(term::KeyTab));
    auto* bar = dynamic_cast<CommandBar*>(d->Top());
    ASSERT_NE(bar, nullptr) << c.typed;
    EXPECT_EQ(bar->field.Text(), c.want) << c.typed;
    // The cursor always ends after the last rune of the completed text.
    EXPECT_EQ(bar->field.cur, static_cast<int>(bar->field.runes.size())) << c.typed;
  }
}

TEST(CommandBar, ParseToggle) {
  // Each case is text, current state and expected result. Words are trimmed and compared without
  // case. Empty or unknown text flips the current state: "maybe" turns true into false, and "onn"
  // turns false into true.
  const std::vector<std::tuple<std::string, bool, bool>> cases = {
      {"on", false, true},      {" ENABLED ", false, true}, {"1", false, true},    {"yes", false, true},
      {"true", false, true},    {"enable", false, true},    {"off", true, false},  {"0", true, false},
      {"No", true, false},      {"false", true, false},     {"disabled", true, false},
      {"", true, false},        {"", false, true},  // nothing flips
      {"maybe", true, false},   {"onn", false, true},
  };
  for (const auto& [text, current, want] : cases) EXPECT_EQ(parseToggle(text, current), want) << text << current;
}

TEST(RunCommand, LineNumbersAndUnknownWords) {
  struct tc {
    std::string text;
    int64_t line;  // where the cursor ends, starting from line 5
    std::string message;
  };
  const std::vector<tc> cases = {
      {"/42", 42, ""},
      {":42", 42, ""},
      {"/:42", 42, ""},
      {"  /goto   7 ", 7, ""},
      {"/g 9", 9, ""},
      {"/-3", 1, ""},
      {"/0", 1, ""},
      {"/99999999999999999999", 100, ""},  // far beyond: the last line, nothing wraps
      {"/-99999999999999999999", 1, ""},
      {"/goto 99999999999999999999", 100, ""},
      {"/goto 12x", 5, "\"12x\" is not a line number"},
      {"/goto +", 5, "\"+\" is not a line number"},
      {"/zzz", 5, "Unknown command \"zzz\". Type /help for the list."},
      {"/ZZZ now", 5, "Unknown command \"zzz\". Type /help for the list."},
      {"/re", 5, "Unknown command \"re\". Type /help for the list."},
      {"/", 5, ""},
      {"", 5, ""},
  };
  for (const auto& c : cases) {
    Doc d(100);
    d->Docs().view().MoveToLine(5, false);
    d.run(c.text);
    EXPECT_EQ(d.line(), c.line) << c.text;
    EXPECT_EQ(d.message(), c.message) << c.text;
    EXPECT_EQ(d->Top(), nullptr) << c.text;
  }
}

TEST(RunCommand, Settings) {
  struct tc {
    std::string text;
    std::string message;
    std::function<bool(App&)> holds;
  };
  // These cases show the defaults: wrap on, tab width 4, and the midnight theme.
  auto wrap = [](App& a) { return a.Docs().Opts().Wrap; };
  const std::vector<tc> cases = {
      {"/wrap off", "Word wrap off", [&](App& a) { return !wrap(a); }},
      {"/wrap", "Word wrap off", [&](App& a) { return !wrap(a); }},  // on by default: flips
      {"/wrap ENABLED", "Word wrap on", wrap},
      {"/wrap maybe", "Word wrap off", [&](App& a) { return !wrap(a); }},
      {"/numbers off", "Line numbers off", [](App& a) { return !a.Docs().Opts().LineNumbers; }},
      {"/whitespace on", "Whitespace markers on", [](App& a) { return a.Docs().Opts().ShowWhitespace; }},
      {"/tabwidth 8", "Tab width 8", [](App& a) { return a.Docs().Opts().TabWidth == 8; }},
      {"/tabwidth 17", "Give a tab width between 1 and 16", [](App& a) { return a.Docs().Opts().TabWidth == 4; }},
      {"/tabwidth two", "Give a tab width between 1 and 16", [](App& a) { return a.Docs().Opts().TabWidth == 4; }},
      {"/tabwidth 0", "Give a tab width between 1 and 16", [](App& a) { return a.Docs().Opts().TabWidth == 4; }},
      {"/tabwidth 18446744073709551621", "Give a tab width between 1 and 16",
       [](App& a) { return a.Docs().Opts().TabWidth == 4; }},
      {"/tabwidth", "Give a tab width between 1 and 16", [](App& a) { return a.Docs().Opts().TabWidth == 4; }},
      {"/spaces off", "Indenting with tabs", [](App& a) { return !a.Docs().Opts().UseSpaces; }},
      {"/spaces yes", "Indenting with 4 spaces", [](App& a) { return a.Docs().Opts().UseSpaces; }},
      {"/readonly on", "Read-only on", [](App& a) { return a.Docs().buf().ReadOnly(); }},
      {"/readonly", "Read-only on", [](App& a) { return a.Docs().buf().ReadOnly(); }},
      {"/theme Paper", "Theme: paper", [](App& a) { return a.CurrentTheme().Name == "paper" && a.Top() == nullptr; }},
      {"/theme nope", "Unknown theme \"nope\". Available: gruvbox, midnight, mono, ocean, paper, terminal",
       [](App& a) { return a.Top() != nullptr && a.CurrentTheme().Name == "midnight"; }},  // the picker
      {"/theme", "", [](App& a) { return a.Top() != nullptr; }},
  };
  for (const auto& c : cases) {
    Doc d(3);
    d.run(c.text);
    EXPECT_EQ(d.message(), c.message) << c.text;
    EXPECT_TRUE(c.holds(*d)) << c.text;
  }
}

TEST(RunCommand, VaultShowsAndSetsTheFolder) {
  Doc d(3);
  // A path that names a file, or nothing at all, is refused as a vault.
  d.run("/vault " + d.path);
  EXPECT_EQ(d.message(), d.path + " is not a folder");
  d.run("/vault " + d.dir.path + "/missing");
  EXPECT_EQ(d.message(), d.dir.path + "/missing is not a folder");
  d.run("/vault");
  // Until a vault is set, the document's folder serves as the vault and has not been indexed yet.
  EXPECT_TRUE(shows(*d, "Vault: " + d.dir.path)) << frame(*d);
  EXPECT_TRUE(shows(*d, "The folder holding the current document."));
  EXPECT_TRUE(shows(*d, "Not indexed yet; open the graph or ask for backlinks."));
  d->handle(key(term::KeyEsc));
  d.run("/vault " + d.dir.path);
  // Waiting for the index lets the count cover doc.md, the only note in the folder.
  d->Vault().Wait(*d);
  d.run("/vault");
  EXPECT_TRUE(shows(*d, "Set with --vault or /vault.")) << frame(*d);
  EXPECT_TRUE(shows(*d, "Indexed: 1 note, 0 unresolved link targets.")) << frame(*d);
}

// A key, menu item or command that did nothing would look broken.
TEST(Actions, EveryRowHasAHandler) {
  for (const ActionRow& r : Actions()) EXPECT_NE(r.Run, nullptr) << r.Label;
}

TEST(RunCommand, WithoutArgumentThePromptOpens) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/goto", "Go to line"},     {"/open", "Open — "},         {"/export", "Export to HTML"},
      {"/saveas", "Save As"},      {"/outline", "Document outline"}, {"/stats", "Document statistics"},
  };
  for (const auto& [text, title] : cases) {
    Doc d(3);
    d.run(text);
    // Some prompts may fill in through queued jobs, so those jobs run before the frame is checked.
    d->FinishJobs();
    EXPECT_TRUE(shows(*d, title)) << text << "\n" << frame(*d);
  }
}

TEST(CommandBar, KeysRunAndClose) {
  Doc d(50);
  d->Do(ActCommandBar);
  // The bar takes one row while it is open, and none once it closes.
  EXPECT_EQ(d->Shown().BarRows, 1);
  EXPECT_TRUE(shows(*d, " › /"));
  typeString(*d, "goto 30");
  d->handle(key(term::KeyEnter));
  EXPECT_EQ(d.line(), 30);
  EXPECT_EQ(d->Top(), nullptr);
  EXPECT_EQ(d->Shown().BarRows, 0);

  d->Do(ActCommandBar);
  typeString(*d, "wrap off");
  // Esc drops the typed command without running it, so wrap stays on.
  d->handle(key(term::KeyEsc));
  EXPECT_EQ(d->Top(), nullptr);
  EXPECT_TRUE(d->Docs().Opts().Wrap);

  // A bound key the field has no use for still runs its action; editing
  // keys stay in the bar.
  d->Do(ActCommandBar);
  // Ctrl+N opens a second tab while the bar stays on top.
  d->handle(key(term::KeyCtrlN));
  EXPECT_EQ(d->Docs().Count(), 2);
  EXPECT_NE(d->Top(), nullptr);
  // The pasted line break becomes a space, and only the first word, "the", selects the
  // suggestions.
  d->handle(paste("the\nme"));
  auto* bar = dynamic_cast<CommandBar*>(d->Top());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->field.Text(), "/the me");
  EXPECT_EQ(names(bar->suggestions), (std::vector<std::string>{"theme"}));
}

TEST(CommandBar, Drawing) {
  {
    Doc d(3, 120, 24);
    d->Do(ActCommandBar);
    typeString(*d, "got");
    auto [hx, hy] = find(*d, "Tab complete · Enter run · Esc cancel");
    // At 120 columns, the hint sits on row 22, the bar's row above the status line, with
    // suggestions growing upward from row 21 and their help text from column 32.
    EXPECT_EQ(hx, 82);  // the hint starts after its leading blank at 81
    EXPECT_EQ(hy, 22);
    auto [sx, sy] = find(*d, "/goto [line]");
    EXPECT_EQ(sx, 2);
    EXPECT_EQ(sy, 21);
    EXPECT_EQ(find(*d, "Jump to a line number").first, 32);
  }
  {
    Doc d(3, 40, 24);
    d->Do(ActCommandBar);
    // At 40 columns the hint is left out.
    EXPECT_FALSE(shows(*d, "Tab complete"));
    // The field takes 37 columns: a long text scrolls within them.
    typeString(*d, std::string(60, 'x'));
    const std::string r = row(*d, 22);
    // "›" takes three bytes in UTF-8, so six bytes cover " › x": one blank, three bytes, one blank
    // and "x".
    EXPECT_EQ(r.substr(0, 6), " › x");
    // The cursor stays in column 39, the last one, while earlier text scrolls away.
    EXPECT_EQ(d->Screen().CursorX, 39);
  }
  {
    // Ten rows at most, and never over the menu or the tab strip.
    Doc d(3, 80, 8);
    d->Do(ActCommandBar);
    // With only eight rows, the list is cut off at row 1, just below the menu row.
    EXPECT_EQ(find(*d, "/help").second, 1);  // just below the menu row
  }
}

TEST(CommandBar, Mouse) {
  Doc d(50);
  d->Do(ActCommandBar);
  typeString(*d, "got");
  frame(*d);
  // Clicking a suggestion that takes an argument fills it in, "/goto " with a trailing space, and
  // keeps the bar open.
  click(*d, "/goto [line]");  // takes an argument: ready for it
  auto* bar = dynamic_cast<CommandBar*>(d->Top());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->field.Text(), "/goto ");
  d->handle(key(term::KeyCtrlU));
  typeString(*d, "/wra");
  frame(*d);
  click(*d, "/wrap [on|off]");
  ASSERT_NE(d->Top(), nullptr);
  d->handle(key(term::KeyCtrlU));
  typeString(*d, "/typew");
  frame(*d);
  // A click on a suggestion with no argument runs it at once and closes the bar.
  click(*d, "/typewriter");  // no argument: runs at once
  EXPECT_EQ(d->Top(), nullptr);
  EXPECT_TRUE(d->Docs().Opts().TypewriterMode);
}

// Opening a menu closes the bar, so it is not left open under the menu
// and after the item runs.
TEST(CommandBar, AMenuOpeningClosesIt) {
  const std::vector<std::pair<std::string, std::function<void(App&)>>> openers = {
      {"a click on a title", [](App& a) { click(a, "Edit"); }},
      {"F10", [](App& a) { a.handle(key(term::KeyF10)); }},
      {"Alt and a title's letter", [](App& a) { a.handle(rune(U'e', term::ModAlt)); }},
  };
  for (const auto& [how, open] : openers) {
    for (bool run : {false, true}) {
      Doc d(50);
      d->Do(ActCommandBar);
      typeString(*d, "got");
      frame(*d);
      open(*d);
      ASSERT_NE(dynamic_cast<MenuBar*>(d->Top()), nullptr) << how;
      // Only the menu is left above the document; the bar has closed and holds no row.
      EXPECT_EQ(d->Above().size(), 1u) << how;
      EXPECT_EQ(d->Shown().BarRows, 0) << how;
      // The menu's item runs, or Esc closes it: either way nothing is left.
      d->handle(key(run ? term::KeyEnter : term::KeyEsc));
      EXPECT_EQ(dynamic_cast<CommandBar*>(d->Top()), nullptr) << how;
      EXPECT_FALSE(shows(*d, " › /got")) << how;
    }
  }
}

}  // namespace
}  // namespace kiv::ui::testing
