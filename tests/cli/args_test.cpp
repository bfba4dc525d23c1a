/*
 * Tests the kiv::cli argument handling through a small parse wrapper. parseArgs turns an argument
 * list into options or an error, and each error message is compared word for word. chooseMode then
 * picks a run mode from the parsed options. helpOptions and optionList expose the parser's option
 * table, and their tests feed every listed name back through parse, so the help listing and the
 * parser must stay in step. programName reduces a path to the name shown to the user.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/args.h"
#include "ui/theme.h"

namespace kiv::cli {
namespace {

// The lists passed here hold no program name: their first entry is already an option or an
// operand.
sys::Result<options> parse(std::vector<std::string> args) { return parseArgs(args); }

TEST(ParseArgs, ErrorMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Extra leading dashes still reach the option ("---export"), but "---" alone is unknown. A
  // 20-digit number counts as not a number rather than out of range. Control characters are
  // escaped in the message, and "--help" does not stop later arguments from being checked.
  const Case cases[] = {
      {{"--theme"}, "option --theme needs a value"},
      {{"---export"}, "option --export needs a value"},
      {{"--line", "x"}, "option --line needs a number, not \"x\""},
      {{"--goto=abc"}, "option --goto needs a number, not \"abc\""},
      {{"--line=0"}, "option --line must be between 1 and 1073741824"},
      {{"--tab-width", "17"}, "option --tab-width must be between 1 and 16"},
      {{"--wrap-column=19"}, "option --wrap-column must be between 20 and 500"},
      {{"--line=99999999999999999999"}, "option --line needs a number, not \"99999999999999999999\""},
      {{"--line=1.5"}, "option --line needs a number, not \"1.5\""},
      {{"--frobnicate=7"}, "unknown option \"--frobnicate=7\""},
      {{"---"}, "unknown option \"---\""},
      {{"--Help"}, "unknown option \"--Help\""},
      {{"--x\tq"}, "unknown option \"--x\\tq\""},
      {{"--theme="},
       "unknown theme \"\"; available themes are gruvbox, midnight, mono, ocean, paper, terminal"},
      {{"--theme", "Midnight"},
       "unknown theme \"Midnight\"; available themes are gruvbox, midnight, mono, ocean, paper, terminal"},
      {{"--print", "--export", "o.html"}, "--print and --export cannot be used together"},
      {{"--help", "--bogus"}, "unknown option \"--bogus\""},
  };
  for (const Case& c : cases) {
    auto r = parse(c.args);
    // Every case has a non-empty list, so front() labels the failing case.
    ASSERT_FALSE(r.ok()) << c.args.front();
    EXPECT_EQ(r.error().Message(), c.message);
  }
}

TEST(ParseArgs, OperandsAndEndOfOptions) {
  // After "--" every argument is an operand, even one starting with dashes. The lone "-" still
  // sets readStdin and is not added to files.
  auto r = parse({"a.md", "--", "-notes.md", "-", "--zen"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->files, (std::vector<std::string>{"a.md", "-notes.md", "--zen"}));
  EXPECT_TRUE(r->readStdin);
  EXPECT_FALSE(r->zen);
}

TEST(ParseArgs, ValuesDashesAndOrder) {
  // A single dash works for long options, and "=no" on a switch still turns it on.
  auto r = parse({"-zen=no", "---theme=paper", "--line", "-5"});
  ASSERT_FALSE(r.ok());  // -5 is a number out of range, not an option
  EXPECT_EQ(r.error().Message(), "option --line must be between 1 and 1073741824");

  // "+12" is read as 12. "--tabs" after "--tab-width" clears UseSpaces but keeps the width.
  r = parse({"-zen=no", "---theme=paper", "--goto", "+12", "--tab-width=8", "--tabs"});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->zen);
  EXPECT_EQ(r->theme, "paper");
  EXPECT_EQ(r->startLine, 12);
  EXPECT_EQ(r->editor.TabWidth, 8);
  EXPECT_FALSE(r->editor.UseSpaces);

  // Wrap switches apply in order: "--no-wrap" last turns wrapping off, while a later
  // "--wrap-column" turns it back on.
  r = parse({"--wrap-column", "20", "--no-wrap"});
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->editor.Wrap);
  EXPECT_EQ(r->editor.WrapColumn, 20);

  r = parse({"--no-wrap", "--wrap-column=30"});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->editor.Wrap);
}

TEST(ParseArgs, MarkdownSwitchesApplyInOrder) {
  // "--strict" turns off extensions such as tables but leaves raw HTML allowed; "--hard-breaks"
  // after it still applies. In the next case, "--commonmark" after "--hard-breaks" clears
  // HardBreaks again.
  auto r = parse({"--strict", "--hard-breaks"});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->markdown.HardBreaks);
  EXPECT_TRUE(r->markdown.AllowHTML);
  EXPECT_FALSE(r->markdown.Tables);

  r = parse({"--hard-breaks", "--commonmark"});
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->markdown.HardBreaks);

  r = parse({"--no-obsidian", "--no-html"});
  ASSERT_TRUE(r.ok());
  // The expected value starts from the defaults and turns off the six Obsidian features plus HTML.
  // Every other field must stay at its default for the equality to hold.
  markdown::Options want;
  want.Wikilinks = want.Tags = want.Highlight = want.Callouts = want.Comments = want.BlockIDs = false;
  want.AllowHTML = false;
  EXPECT_EQ(r->markdown, want);
}

TEST(ParseArgs, Defaults) {
  auto r = parse({});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->theme, "midnight");
  EXPECT_EQ(r->editor, editor::Options{});
  EXPECT_EQ(r->markdown, markdown::Options{});
  EXPECT_EQ(r->startLine, 0);
}

TEST(ChooseMode, Precedence) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
  };
  // Precedence is Help, then Version, then Headless, then Stdin, then Interactive, whatever the
  // argument order. A lone "-" with a file selects Stdin, but with "--stdout" it is headless.
  const Case cases[] = {
      {{"--version", "--help"}, Mode::Help},
      {{"-v"}, Mode::Version},
      {{"--version", "--print"}, Mode::Version},
      {{"--browse", "--export", "o.html", "a.md"}, Mode::Headless},
      {{"--stdout", "-"}, Mode::Headless},
      {{"-", "a.md"}, Mode::Stdin},
      {{"a.md", "b.md"}, Mode::Interactive},
      {{}, Mode::Interactive},
  };
  for (const Case& c : cases) {
    auto r = parse(c.args);
    ASSERT_TRUE(r.ok());
    // One case has an empty list, so the label is guarded.
    EXPECT_EQ(chooseMode(*r), c.mode) << (c.args.empty() ? "" : c.args.front());
  }
}

// The help's option list comes from the parser's table: every name it
// shows is one the parser takes, with a value where it names one.
TEST(HelpOptions, EveryListedNameParses) {
  auto listed = helpOptions();
  ASSERT_GE(listed.size(), 20u);
  EXPECT_EQ(listed.front().Names, "-h, --help");
  EXPECT_EQ(listed.back().Names, "-");
  for (const ui::HelpOption& o : listed) {
    EXPECT_FALSE(o.What.empty()) << o.Names;
    std::string names = o.Names, value;
    // For "--wrap-column N" the last space splits off the value name "N". For "-h, --help" the
    // space follows a comma, so there is no value.
    if (auto sp = names.rfind(' '); sp != std::string::npos && names[sp - 1] != ',') {
      value = names.substr(sp + 1);
      names.resize(sp);
    }
    for (size_t at = 0; at < names.size();) {
      size_t comma = names.find(", ", at);
      std::string name = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      std::vector<std::string> args = {name};
      // The values are picked to fall inside each option's range, such as 40 for wrap-column (20
      // to 500).
      if (value == "N") args.push_back(name == "--wrap-column" ? "40" : "4");
      if (value == "NAME") args.push_back("paper");
      if (!value.empty() && value != "N" && value != "NAME") args.push_back("x");
      auto r = parse(args);
      EXPECT_TRUE(r.ok()) << o.Names << ": " << (r.ok() ? "" : r.error().Message());
      // Skip the two characters of ", " to reach the next name.
      at = comma == std::string::npos ? names.size() : comma + 2;
    }
  }
}

// The manual and the shell completions read the whole table: every option
// has a line of help, and the value each completion offers is one the
// parser takes.
TEST(OptionList, EveryOptionHasHelpAndTakesTheValueItsKindOffers) {
  auto all = optionList();
  // The full table is larger than the help list, so some options appear only outside the help.
  ASSERT_GT(all.size(), helpOptions().size());
  for (const OptionInfo& o : all) {
    ASSERT_FALSE(o.names.empty());
    EXPECT_FALSE(o.help.empty()) << o.names.front();
    // A value name exists exactly when the option takes an argument.
    EXPECT_EQ(o.valueName.empty(), o.arg == OptionArg::None) << o.names.front();
    // One-letter names take a single dash, longer ones two.
    std::vector<std::string> args = {(o.names.front().size() == 1 ? "-" : "--") + o.names.front()};
    switch (o.arg) {
      case OptionArg::None: break;
      case OptionArg::Number:
        EXPECT_LT(o.lo, o.hi) << o.names.front();
        // hi is an inclusive bound, so hi itself must parse.
        args.push_back(std::to_string(o.hi));
        break;
      case OptionArg::Theme: args.push_back(ui::SortedThemeNames().front()); break;
      case OptionArg::File:
      case OptionArg::Folder: args.push_back("x"); break;
    }
    auto r = parse(args);
    EXPECT_TRUE(r.ok()) << args.front() << ": " << (r.ok() ? "" : r.error().Message());
  }
  struct Case {
    std::string name;
    OptionArg arg;
  };
  for (const Case& c : std::vector<Case>{{"theme", OptionArg::Theme},
                                         {"vault", OptionArg::Folder},
                                         {"export", OptionArg::File},
                                         {"tab-width", OptionArg::Number},
                                         {"zen", OptionArg::None}}) {
    auto it = std::find_if(all.begin(), all.end(), [&](const OptionInfo& o) { return o.names.front() == c.name; });
    ASSERT_NE(it, all.end()) << c.name;
    EXPECT_EQ(it->arg, c.arg) << c.name;
  }
}

TEST(ProgramName, StripsFolderAndExe) {
  // An empty list falls back to "kiv". Both slash and backslash folders are stripped, but ".exe"
  // is removed only in lower case.
  EXPECT_EQ(programName(std::vector<std::string>{}), "kiv");
  EXPECT_EQ(programName(std::vector<std::string>{"/usr/bin/kiv"}), "kiv");
  EXPECT_EQ(programName(std::vector<std::string>{"C:\\bin\\kiv.exe"}), "kiv");
  EXPECT_EQ(programName(std::vector<std::string>{"kiv.EXE"}), "kiv.EXE");
}

}  // namespace
}  // namespace kiv::cli
