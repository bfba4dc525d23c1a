// The Markdown actions from keys and the command bar, and their prompts.
#include <gtest/gtest.h>

#include <string>

#include "ui/fixture.h"
#include "ui/format.h"

namespace kiv::ui::testing {
namespace {

// Joins the buffer's lines with newlines. A buffer whose text ends in a newline has an empty last
// line, so the joined string then ends in "\n", as the table expectations below do.
std::string text(App& a) {
  std::string out;
  const buffer::Buffer& b = a.Docs().buf();
  for (int64_t n = 0; n < b.LineCount(); ++n) out += (n ? "\n" : "") + b.LineText(n);
  return out;
}

// Inserting moves the cursor, so Cursor and Anchor are both set back to the origin: each test
// starts at the document's start with nothing selected.
std::unique_ptr<App> withText(const std::string& t) {
  auto a = headlessApp(100, 30);
  a->Docs().buf().Insert({0, 0}, t);
  a->Docs().view().Cursor = a->Docs().view().Anchor = {0, 0};
  return a;
}

TEST(TableSize, DefaultsLimitsAndHugeNumbers) {
  struct {
    const char* text;
    // The table holds the expected size for each input. From the cases: empty input gives 3 by 2,
    // one number sets only the columns, and values past 20 columns or 100 rows are refused,
    // including ones too long to fit an int.
    int columns, rows;  // 0: refused
  } cases[] = {
      {"", 3, 2},         {"4", 4, 2},       {"x 4", 3, 4},     {"  5\t7 ", 5, 7}, {"20 100", 20, 100},
      {"+2 3", 2, 3},     {"3x 2", 3, 2},    {"25 3", 0, 0},    {"3 101", 0, 0},   {"0 2", 0, 0},
      {"-1", 0, 0},       {"99999999999", 0, 0}, {"2 99999999999999999999999", 0, 0},
  };
  for (const auto& c : cases) {
    auto s = parseTableSize(c.text);
    // A refused case has only ok() to check, since no size comes back.
    if (c.columns == 0) {
      EXPECT_FALSE(s.ok()) << c.text;
      continue;
    }
    ASSERT_TRUE(s.ok()) << c.text;
    EXPECT_EQ(s->Columns, c.columns) << c.text;
    EXPECT_EQ(s->Rows, c.rows) << c.text;
  }
}

TEST(FormatActions, KeysCommandsAndReadOnly) {
  auto a = withText("word");
  a->handle(key(term::KeyCtrlB));
  EXPECT_EQ(text(*a), "**word**");
  // The level may carry spaces around it, and "0" takes the heading away again.
  a->Do(ActSetHeading, " 2 ");
  EXPECT_EQ(text(*a), "## **word**");
  a->Do(ActSetHeading, "0");
  EXPECT_EQ(text(*a), "**word**");
  // Each bad level leaves the text as it was and shows the same message.
  for (const char* bad : {"", "7", "x", "99999999999999999999"}) {
    a->Do(ActSetHeading, bad);
    EXPECT_EQ(a->Message().Text, "Give a heading level from 1 to 6, or 0 to remove it") << bad;
  }
  a->Do(ActFormatTable);
  EXPECT_EQ(a->Message().Text, "The cursor is not in a table");
  a->Docs().view().MoveDocEnd(false);
  a->Do(ActTable, "x 1");
  // Moving up from the end puts the cursor on a table row, so ActFormatTable has a table to work
  // on; a moment earlier it found none.
  a->Docs().view().MoveUp(false);
  a->Do(ActFormatTable);
  EXPECT_EQ(a->Message().Text, "Table reformatted");
  // Reformatting widens each dash row to its header's width; compare the unformatted "---" cells
  // inserted from the prompt further down.
  EXPECT_EQ(text(*a), "**word**\n| Column 1 | Column 2 | Column 3 |\n| -------- | -------- | -------- |\n|          |          |          |\n");
  a->Do(ActTable, "99999999999 2");
  EXPECT_EQ(a->Message().Text, "Use 1 to 20 columns and 1 to 100 rows");
  a->Do(ActRenumber);
  // The document has no lists, so the count is 0.
  EXPECT_EQ(a->Message().Text, "Renumbered 0 list(s)");

  auto ro = withText("word");
  ro->Docs().buf().SetReadOnly(true);
  // Each action is refused before it opens anything: Top() stays null and the text is unchanged.
  for (Action act : {ActBold, ActHeading1, ActRule, ActTable, ActLink, ActFormatTable}) {
    ro->Do(act);
    EXPECT_EQ(ro->Message().Text, "This document is read-only.") << act;
    EXPECT_EQ(ro->Top(), nullptr) << act;
  }
  EXPECT_EQ(text(*ro), "word");
}

TEST(FormatPrompts, TablePromptChecksItsNumbers) {
  auto a = withText("");
  a->Do(ActTable);
  ASSERT_TRUE(shows(*a, "Columns and rows, for example: 3 2")) << frame(*a);
  // The field starts filled with "3 2", so the steps below clear it with Ctrl+U before typing.
  EXPECT_TRUE(shows(*a, "3 2"));
  a->handle(key(term::KeyCtrlU));
  typeString(*a, "99999999999 1");
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Message().Text, "Use 1 to 20 columns and 1 to 100 rows");
  // A refused size inserts nothing.
  EXPECT_EQ(text(*a), "");
  a->Do(ActTable);
  a->handle(key(term::KeyCtrlU));
  typeString(*a, "2");
  a->handle(key(term::KeyEnter));
  // Only the column count was typed, so the rows fall back to 2, and the cells stay unpadded.
  EXPECT_EQ(text(*a), "| Column 1 | Column 2 |\n| --- | --- |\n|     |     |\n|     |     |\n");
}

TEST(FormatPrompts, InputPromptsInsertWhatIsTyped) {
  struct {
    Action act;
    const char* title;
    // Per the cases, a link target is trimmed, and a target with a space is wrapped in angle
    // brackets.
    const char* typed;
    const char* after;
  } cases[] = {
      {ActLink, "Insert link", " https://a.b ", "[](https://a.b)"},
      {ActWikiLink, "Insert wikilink", "Note#Part", "[[Note#Part]]"},
      {ActImage, "Insert image", "p.png", "![](p.png)"},
      {ActImage, "Insert image", "img/cat photo.png", "![](<img/cat photo.png>)"},
      {ActLink, "Insert link", "my notes.md", "[](<my notes.md>)"},
  };
  for (const auto& c : cases) {
    auto a = withText("");
    a->Do(c.act);
    ASSERT_TRUE(shows(*a, c.title)) << frame(*a);
    a->handle(key(term::KeyCtrlU));
    typeString(*a, c.typed);
    a->handle(key(term::KeyEnter));
    EXPECT_EQ(text(*a), c.after) << c.title;
    // Cancelling changes nothing.
    a->Do(c.act);
    a->handle(key(term::KeyEsc));
    EXPECT_EQ(text(*a), c.after) << c.title;
  }
}

TEST(FormatPrompts, PickersOfferCalloutsAndAnyLanguage) {
  auto a = withText("");
  a->Do(ActCallout);
  ASSERT_TRUE(shows(*a, "[!NOTE]")) << frame(*a);
  typeString(*a, "warn");
  a->handle(key(term::KeyEnter));
  // Typing "warn" narrows the callouts so that Enter picks WARNING.
  EXPECT_EQ(text(*a), "> [!WARNING]\n> ");

  auto b = withText("");
  b->Do(ActCodeBlock);
  ASSERT_TRUE(shows(*b, "(no language)")) << frame(*b);
  typeString(*b, "mathematica");
  std::string f = frame(*b);
  EXPECT_NE(f.find("custom"), std::string::npos) << f;
  // One custom item, not one per letter typed.
  EXPECT_EQ(f.find("mathematic "), std::string::npos) << f;
  // find and rfind meet only when "custom" appears exactly once in the frame.
  EXPECT_EQ(f.find("custom"), f.rfind("custom")) << f;
  b->handle(key(term::KeyEnter));
  EXPECT_EQ(text(*b), "```mathematica\n\n```");

  auto c = withText("");
  c->Do(ActCodeBlock);
  typeString(*c, "pyth");
  c->handle(key(term::KeyEnter));
  EXPECT_EQ(text(*c), "```python\n\n```");
}

// Enter inserts the language typed: one named so, or by another of its
// names, comes first, then those whose names begin with the text.
TEST(FormatPrompts, CodeBlockPickerPutsTheTypedLanguageFirst) {
  const struct {
    const char* typed;
    const char* first;  // the row under the field
    const char* fence;
  } cases[] = {
      {"sh", "shell", "```shell"}, {"r", "r", "```r"},       {"c", "c", "```c"},
      {"go", "go", "```go"},       {"GO", "go", "```go"},    {"js", "javascript", "```javascript"},
      {"cs", "csharp", "```csharp"}, {"ru", "rust", "```rust"}, {"pyth", "python", "```python"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto a = withText("");
    a->Do(ActCodeBlock);
    typeString(*a, c.typed);
    // The row of the prompt title locates the list; the first item is drawn three rows below it.
    const int y = find(*a, "Language (type any name)").second;
    ASSERT_GE(y, 0) << frame(*a);
    // The spaces around the name keep a short one such as "c" or "r" from matching inside a longer
    // name.
    EXPECT_NE(row(*a, y + 3).find(" " + std::string(c.first) + " "), std::string::npos) << frame(*a);
    a->handle(key(term::KeyEnter));
    EXPECT_EQ(text(*a), std::string(c.fence) + "\n\n```");
  }
}

}  // namespace
}  // namespace kiv::ui::testing
