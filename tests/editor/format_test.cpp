/*
 * Tests of the View's formatting commands: inline marker toggles, line-prefix toggles for
 * headings, quotes, lists and tasks, list renumbering, insertion of links, images, code blocks,
 * callouts, footnotes, rules and tables, and table realignment. In these tables ¦ marks the cursor
 * and « the anchor. check() runs an op on a MarkedDoc and compares show(); it then requires either
 * that one Undo restores the text or, when nothing changed, that no undo step was recorded, and
 * that the same op leaves a read-only copy unchanged. Other tests parse inserted destinations back
 * with the markdown parser or call the table helpers directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/table.h"
#include "markdown/ast.h"
#include "marked.h"
#include "term/width.h"

namespace kiv::editor {
namespace {

using namespace marked;
using Op = std::function<void(View&)>;

struct Case {
  const char* name;
  const char* before;
  Op op;
  const char* after;
};

// Each command gives the marked result, one undo gives the text back, and
// a read-only document is left as it was.
void check(const Case& c) {
  // Every failure inside check carries the case name.
  SCOPED_TRACE(c.name);
  {
    MarkedDoc d(c.before);
    c.op(d.view);
    EXPECT_EQ(show(d.view), c.after);
    // A second, untouched document supplies the original lines to compare against.
    MarkedDoc orig(c.before);
    // A command that changes nothing must not push an empty undo step; one that changes text must
    // be undone by exactly one Undo.
    if (lines(*d.buf) != lines(*orig.buf)) {
      EXPECT_TRUE(d.view.Undo());
      EXPECT_EQ(lines(*d.buf), lines(*orig.buf));
    } else {
      EXPECT_FALSE(d.buf->CanUndo());
    }
  }
  // Fresh documents again, so the read-only run doesn't see the first run's edits.
  MarkedDoc ro(c.before), orig(c.before);
  ro.buf->SetReadOnly(true);
  c.op(ro.view);
  EXPECT_EQ(lines(*ro.buf), lines(*orig.buf));
}

Op bold = [](View& v) { v.ToggleBold(); };
Op italic = [](View& v) { v.ToggleItalic(); };

TEST(FormatInline, TogglesMarkersAroundWordOrSelection) {
  // Without a selection, the word at the cursor is selected and wrapped; toggling again unwraps.
  // *** counts as bold plus italic, so removing one keeps the other: "***¦x***" with italic gives
  // "**«x¦**". Combining marks and any script stay in the word, and punctuation ends it.
  const Case cases[] = {
      {"bold a word", "a wo¦rd b", bold, "a **«word¦** b"},
      {"bold again unwraps", "a **wo¦rd** b", bold, "a «word¦ b"},
      {"bold on a blank", "a ¦ b", bold, "a **¦** b"},
      {"bold at a line end", "word¦", bold, "**«word¦**"},
      {"markers selected along", "a «**word**¦ b", bold, "a «word¦ b"},
      {"two lines", "«one\ntwo¦", bold, "**«one\ntwo¦**"},
      {"italic on bold adds italic", "**wo¦rd**", italic, "***«word¦***"},
      {"italic on bold selected with its stars", "«**word**¦", italic, "*«**word**¦*"},
      {"italic off bold italic keeps bold", "***¦x***", italic, "**«x¦**"},
      {"bold off bold italic keeps italic", "***¦x***", bold, "*«x¦*"},
      {"bold on italic", "*¦x*", bold, "***«x¦***"},
      {"italic off", "*¦x*", italic, "«x¦"},
      {"strike", "a¦b", [](View& v) { v.ToggleStrikethrough(); }, "~~«ab¦~~"},
      {"highlight", "==a¦b==", [](View& v) { v.ToggleHighlight(); }, "«ab¦"},
      {"code", "a¦b", [](View& v) { v.ToggleCodeSpan(); }, "`«ab¦`"},
      {"math off display math leaves inline math", "$$¦x$$", [](View& v) { v.ToggleMath(); }, "$«x¦$"},
      {"math off display math selected with it", "«$$x$$¦", [](View& v) { v.ToggleMath(); }, "«$x$¦"},
      {"comment", "%%¦x%%", [](View& v) { v.ToggleComment(); }, "«x¦"},
      {"accented word", "caf¦e\u0301 x", bold, "**«cafe\u0301¦** x"},
      {"letters of any script", "日本¦語 x", bold, "**«日本語¦** x"},
      {"punctuation ends a word", "(wo¦rd).", bold, "(**«word¦**)."},
  };
  for (const Case& c : cases) check(c);
}

// The cursor right after a word, before punctuation or a blank, still
// touches the word: every toggle takes it rather than writing empty markers.
TEST(FormatInline, TheWordBeforeTheCursorCounts) {
  const struct {
    Op op;
    const char* marker;
  } toggles[] = {
      {bold, "**"},
      {italic, "*"},
      {[](View& v) { v.ToggleStrikethrough(); }, "~~"},
      {[](View& v) { v.ToggleHighlight(); }, "=="},
      {[](View& v) { v.ToggleCodeSpan(); }, "`"},
      {[](View& v) { v.ToggleMath(); }, "$"},
      {[](View& v) { v.ToggleComment(); }, "%%"},
  };
  for (const auto& t : toggles) {
    const std::string m = t.marker;
    // For "**" the expected strings are "Hi **«Alice¦**, and" and "(**«word¦**)".
    const std::string comma = "Hi " + m + "«Alice¦" + m + ", and", end = "(" + m + "«word¦" + m + ")";
    // The c_str() pointers stay valid because check runs to completion before comma and end go out
    // of scope.
    check({m.c_str(), "Hi Alice¦, and", t.op, comma.c_str()});
    check({m.c_str(), "(word¦)", t.op, end.c_str()});
  }
  // With blanks on both sides, or only punctuation after a line start, there is no word, so empty
  // markers go in at the cursor.
  check({"a blank before and after", "a ¦ b", bold, "a **¦** b"});
  check({"at the start of a line", "¦, x", bold, "**¦**, x"});
}

TEST(FormatLines, HeadingsQuotesListsAndTasks) {
  auto h = [](int n) -> Op { return [n](View& v) { v.ToggleHeading(n); }; };
  Op cycle = [](View& v) { v.CycleHeading(); };
  Op quote = [](View& v) { v.ToggleQuote(); };
  Op bullet = [](View& v) { v.ToggleBulletList(); };
  Op numbered = [](View& v) { v.ToggleNumberedList(); };
  Op task = [](View& v) { v.ToggleTaskList(); };
  Op done = [](View& v) { v.ToggleTaskDone(); };
  // ToggleHeading(n) removes the same level, replaces another and ignores 7. CycleHeading goes
  // from none to 1 and from 6 back to none. Numbering counts lines, so in "a, blank, c" the c gets
  // 3. ToggleTaskDone ticks an open box, unticks any other state, and adds a ticked box to a plain
  // item.
  const Case cases[] = {
      {"same level removes", "## Ti¦tle", h(2), "Ti¦tle"},
      {"other level replaces", "### Ti¦tle", h(2), "## Ti¦tle"},
      {"indent kept", "  te¦xt", h(2), "  ## te¦xt"},
      {"mixed lines all get it", "«## a\nb¦", h(2), "«## a\n## b¦"},
      {"empty line", "¦", h(1), "# ¦"},
      {"level 7 is none", "a¦", h(7), "a¦"},
      {"cycle from none", "¦plain", cycle, "# ¦plain"},
      {"cycle up", "## x¦", cycle, "### x¦"},
      {"cycle past six", "###### x¦", cycle, "x¦"},
      {"no space is no heading", "#x¦", cycle, "# #x¦"},
      {"remove", "   ### Ti¦tle", [](View& v) { v.RemoveHeading(); }, "   Ti¦tle"},
      {"remove leaves text", "#x¦", [](View& v) { v.RemoveHeading(); }, "#x¦"},
      {"remove never adds", "«## a\n### b\nc¦", [](View& v) { v.RemoveHeading(); }, "«a\nb\nc¦"},
      {"quote adds a level", "«a\n> b¦", quote, "«> a\n> > b¦"},
      {"quote removes a level", "«> a\n> > b¦", quote, "«a\n> b¦"},
      {"bullet drops a box", "«- [x] done\nplain¦", bullet, "«- done\n- plain¦"},
      {"bullet off", "«- a\n- b¦", bullet, "«a\nb¦"},
      {"bullet across a blank line off", "«- a\n\n- b¦", bullet, "«a\n\nb¦"},
      {"numbers", "«- a\n- b¦", numbered, "«1. a\n2. b¦"},
      {"numbers off", "«1. a\n2) b¦", numbered, "«a\nb¦"},
      {"numbers skip a blank line", "«a\n\nc¦", numbered, "«1. a\n\n3. c¦"},
      {"numbers on one blank line", "¦", numbered, "1. ¦"},
      {"task on text", "te¦xt", task, "- [ ] te¦xt"},
      {"tasks off", "«- [x] a\n- [ ] b¦", task, "«- a\n- b¦"},
      {"mixed become open tasks", "«- [x] a\n- b¦", task, "«- [ ] a\n- [ ] b¦"},
      {"tick", "- [ ] a¦", done, "- [x] a¦"},
      {"other state unticks", "- [-] a¦", done, "- [ ] a¦"},
      {"item gains a ticked box", "1. a¦", done, "1. [x] a¦"},
      {"plain line untouched", "plain¦", done, "plain¦"},
  };
  for (const Case& c : cases) check(c);
}

// Long selections go through the bulk replacement of the block.
TEST(FormatLines, ManyLinesInOneStep) {
  // 200 lines, every third an open task item, so the block holds mixed prefixes.
  std::string before, quoted;
  for (int i = 0; i < 200; ++i) {
    before += (i ? "\n" : "") + std::string(i % 3 ? "line " : "- [ ] item ") + std::to_string(i);
    quoted += (i ? "\n> " : "> ") + std::string(i % 3 ? "line " : "- [ ] item ") + std::to_string(i);
  }
  // U+00AB and U+00A6 are the anchor and cursor marks, selecting from the first line to the end of
  // the last.
  MarkedDoc d("\u00AB" + before + "\u00A6");
  d.view.ToggleQuote();
  EXPECT_EQ(lines(*d.buf), quoted);
  // The selection still spans the whole block after the lines grow.
  EXPECT_EQ(d.view.Anchor, (Pos{0, 0}));
  EXPECT_EQ(d.view.Cursor, (Pos{199, d.buf->LineLen(199)}));
  d.view.ToggleQuote();
  EXPECT_EQ(lines(*d.buf), before);
  // Adding and removing the quote were one step each, so two undos empty the history.
  EXPECT_TRUE(d.view.Undo());
  EXPECT_EQ(lines(*d.buf), quoted);
  EXPECT_TRUE(d.view.Undo());
  EXPECT_EQ(lines(*d.buf), before);
  EXPECT_FALSE(d.buf->CanUndo());
}

TEST(FormatLines, RenumberEveryOrderedList) {
  MarkedDoc d("3. a\n5. b\n   1. x\n   1. y\n\n- z\n\n2. c\n2. d\n\n1. ok\n2. ok¦");
  // Three items change here: 5 becomes 4, the nested 1 becomes 2, and the second 2 becomes 3; each
  // list keeps its first number.
  EXPECT_EQ(d.view.RenumberLists(), 3);
  EXPECT_EQ(lines(*d.buf), "3. a\n4. b\n   1. x\n   2. y\n\n- z\n\n2. c\n3. d\n\n1. ok\n2. ok");
  EXPECT_TRUE(d.view.Undo());
  EXPECT_EQ(lines(*d.buf), "3. a\n5. b\n   1. x\n   1. y\n\n- z\n\n2. c\n2. d\n\n1. ok\n2. ok");
  // After undoing, the same three changes are found again; a second run finds nothing to do, and a
  // read-only buffer gets no changes.
  EXPECT_EQ(d.view.RenumberLists(), 3);
  EXPECT_EQ(d.view.RenumberLists(), 0);
  d.buf->SetReadOnly(true);
  EXPECT_EQ(d.view.RenumberLists(), 0);
}

TEST(FormatLines, RenumberReachesPastNestedLists) {
  const struct {
    const char* before;
    const char* after;
    int64_t count;
  } cases[] = {
      {"1. p\n   1. q\n   5. r\n4. s¦", "1. p\n   1. q\n   2. r\n2. s", 2},
      {"8. a\n9. b\n    11. x\n    12. y\n13. c¦", "8. a\n9. b\n    11. x\n    12. y\n10. c", 1},
      {"1. a\n   more of a\n3. b¦", "1. a\n   more of a\n2. b", 1},
      {"1. a\n- b\n3. c¦", "1. a\n- b\n3. c", 0},
      {"1. a\n  - b\n    2. c\n    4. d\n5. e¦", "1. a\n  - b\n    2. c\n    3. d\n2. e", 2},
  };
  // A nested list counts on its own, and the list around it carries on past it: "8, 9, (11, 12),
  // 13" makes 13 into 10. A continuation line keeps the list going, while a bullet at the same
  // level ends it, so "3. c" stays.
  for (const auto& c : cases) {
    MarkedDoc d(c.before);
    EXPECT_EQ(d.view.RenumberLists(), c.count) << c.before;
    EXPECT_EQ(lines(*d.buf), c.after) << c.before;
  }
}

TEST(FormatInsert, LinksBlocksAndNotes) {
  auto link = [](const char* u) -> Op { return [u](View& v) { v.InsertLink(u); }; };
  auto code = [](const char* l) -> Op { return [l](View& v) { v.InsertCodeBlock(l); }; };
  auto callout = [](const char* t) -> Op { return [t](View& v) { v.InsertCallout(t); }; };
  Op rule = [](View& v) { v.InsertHorizontalRule(); };
  Op foot = [](View& v) { v.InsertFootnote(); };
  // A link or image takes the selection as its label. A destination with a space or an unbalanced
  // parenthesis goes inside <...>, with < and > escaped and a trailing backslash doubled. A
  // footnote takes one more than the highest numeric label, skipping numbers too large to read.
  // InsertTable(cols, rows) with zeros gives 3 columns and 2 rows.
  const Case cases[] = {
      {"link on a label", "«site¦", link("u"), "[site](u)¦"},
      {"link without a label", "a¦", link("u"), "a[¦](u)"},
      {"link without a url", "«site¦", link(""), "[site](¦)"},
      {"link keeps text over lines", "«a\nb¦", link("u"), "a\nb[¦](u)"},
      {"wiki link", "¦", [](View& v) { v.InsertWikiLink("Note#A"); }, "[[Note#A]]¦"},
      {"wiki link of the selection", "«x y¦", [](View& v) { v.InsertWikiLink(""); }, "[[x y]]¦"},
      {"empty wiki link", "¦", [](View& v) { v.InsertWikiLink(""); }, "[[¦]]"},
      {"image", "«alt¦", [](View& v) { v.InsertImage("p.png"); }, "![alt](p.png)¦"},
      {"image without a path", "¦", [](View& v) { v.InsertImage(""); }, "![](¦)"},
      {"image path with a space", "¦", [](View& v) { v.InsertImage("img/cat photo.png"); }, "![](<img/cat photo.png>)¦"},
      {"link with a space", "«cat¦", link("my notes/cat.md"), "[cat](<my notes/cat.md>)¦"},
      {"balanced parentheses stay bare", "«w¦", link("https://w.org/A_(b)"), "[w](https://w.org/A_(b))¦"},
      {"an unbalanced parenthesis", "«a¦", link("a)b"), "[a](<a)b>)¦"},
      {"angle brackets inside are escaped", "«a¦", link("a <b> c"), "[a](<a \\<b\\> c>)¦"},
      {"a leading angle bracket", "«a¦", link("<b"), "[a](<\\<b>)¦"},
      {"brackets typed by the user stay", "«a¦", link("<a b>"), "[a](<a b>)¦"},
      {"a trailing backslash escapes nothing", "«a¦", link("C:\\My Pics\\"), "[a](<C:\\My Pics\\\\>)¦"},
      {"code block mid line", "ab¦cd", code("python"), "ab\n```python\n¦\n```cd"},
      {"code block on an empty line", "¦", code("go"), "```go\n¦\n```"},
      {"code block around lines", "«x\ny¦", code(""), "```\nx\ny\n```\n¦"},
      {"callout", "¦", callout(""), "> [!NOTE]\n> ¦"},
      {"callout type in capitals", "¦", callout("tip"), "> [!TIP]\n> ¦"},
      {"callout around lines", "a «b\nc¦", callout("warning"), "a \n> [!WARNING]\n> b\n> c\n¦"},
      {"footnote numbers on", "see [^1] and¦ x\n\n[^7]: def", foot,
       "see [^1] and[^8]¦ x\n\n[^7]: def\n\n[^8]: "},
      {"footnote after a blank last line", "a¦\n\n", foot, "a[^1]¦\n\n[^1]: "},
      {"footnote ignores numbers too large", "[^99999999999999999999] a¦", foot,
       "[^99999999999999999999] a[^1]¦\n\n[^1]: "},
      {"rule on an empty line", "a\n\n¦\nb", rule, "a\n\n---\n¦\nb"},
      {"rule keeps off a paragraph", "para\n¦\nb", rule, "para\n\n---\n¦\nb"},
      {"rule mid line", "ab¦cd", rule, "ab\n\n---\n\n¦cd"},
      {"rule in an empty document", "¦", rule, "---\n¦"},
      {"table", "¦", [](View& v) { v.InsertTable(2, 1); }, "| Column 1 | Column 2 |\n| --- | --- |\n|     |     |\n¦"},
      {"table defaults", "¦", [](View& v) { v.InsertTable(0, 0); },
       "| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n|     |     |     |\n|     |     |     |\n¦"},
      {"table mid line", "ab¦cd", [](View& v) { v.InsertTable(1, 1); }, "ab\n| Column 1 |\n| --- |\n|     |\n\n¦cd"},
  };
  for (const Case& c : cases) check(c);
}

// What is inserted reads back as a link or image to the destination given.
TEST(FormatInsert, DestinationsReadBackAsGiven) {
  const char* dests[] = {"img/cat photo.png", "a)b", "(a", "w(x)y", "a <b> c", "<b", "C:\\My Pics\\", "C:\\Pics\\", "tab\there"};
  // Each destination is inserted both as a link and as an image, then read back with the markdown
  // parser.
  for (const char* dest : dests) {
    for (bool image : {false, true}) {
      MarkedDoc d("«alt¦");
      image ? d.view.InsertImage(dest) : d.view.InsertLink(dest);
      const std::string text = lines(*d.buf);
      markdown::Document doc = markdown::Parse(text);
      std::string found = "<none>";
      markdown::Walk(doc.Root, [&](const markdown::Node* n) {
        if (n->Kind == (image ? markdown::KindImage : markdown::KindLink)) found = std::string(n->Dest());
        return true;
      });
      EXPECT_EQ(found, dest) << text;
    }
  }
}

TEST(FormatTable, RealignsByDisplayWidth) {
  Op fmt = [](View& v) { v.FormatTable(); };
  // Each column is padded to its widest cell by display width, at least three, and aligned as its
  // delimiter says. A wide character counts two and a combining mark none. Pipes inside code spans
  // or escaped with a backslash don't split cells, and the cursor stays at the same spot in its
  // cell.
  const Case cases[] = {
      {"alignment and minimum width", "|a|b|\n|-|:-:|\n|cc¦c|d|", fmt, "| a   |  b  |\n| --- | :-: |\n| cc¦c |  d  |"},
      {"fewer and more cells", "¦| a |\n| - |\n| b | c | d |", fmt,
       "| ¦a   |     |     |\n| --- | --- | --- |\n| b   | c   | d   |"},
      {"alignments", "|l|r|c|\n|:-|-:|:-:|\n|xxxxx|y|z¦|", fmt,
       "| l     |   r |  c  |\n| :---- | --: | :-: |\n| xxxxx |   y |  z¦  |"},
      {"wide characters count two", "|表|x|\n|-|-|\n|abcd|y|¦", fmt, "| 表   | x   |\n| ---- | --- |\n| abcd | y¦   |"},
      {"combining marks count none", "|e\u0301|\n|-|¦", fmt, "| e\u0301   |\n| -¦-- |"},
      {"escaped pipes and code spans", "| a | `x|y` | b\\|c¦ |\n|---|---|---|", fmt,
       "| a   | `x|y` | b\\|c¦ |\n| --- | ----- | ---- |"},
      {"an escaped pipe at the end", "|a|b\\|\n|-|-|¦", fmt, "| a   | b\\| |\n| --- | -¦-- |"},
      {"cursor stays in its cell", "|x|y¦y|\n|-|-:|\n|long|z|", fmt, "| x    |  y¦y |\n| ---- | --: |\n| long |   z |"},
      {"aligned already", "| a   |\n| --- ¦|", fmt, "| a   |\n| ---¦ |"},
  };
  for (const Case& c : cases) check(c);

  Op none = fmt;
  // Text that isn't a table is left as it was, and check then also requires that no undo step was
  // recorded.
  const Case notTables[] = {
      {"one line", "a | b¦", none, "a | b¦"},
      {"second line without a pipe", "a | b\nc¦", none, "a | b\nc¦"},
      {"blank line between tables", "|a|\n|-|\n¦\n|b|\n|-|", none, "|a|\n|-|\n¦\n|b|\n|-|"},
  };
  for (const Case& c : notTables) check(c);

  MarkedDoc table("|a|\n|-|¦"), text("a | b¦"), ro("|a|\n|-|¦");
  ro.buf->SetReadOnly(true);
  // FormatTable reports true only when it found a table it could edit.
  EXPECT_TRUE(table.view.FormatTable());
  EXPECT_FALSE(text.view.FormatTable());
  EXPECT_FALSE(ro.view.FormatTable());
}

TEST(FormatTable, Cells) {
  struct {
    const char* row;
    std::vector<std::string> cells;
  } rows[] = {
      {"| a | `x|y` | b\\|c |", {" a ", " `x|y` ", " b\\|c "}},
      {"a|b", {"a", "b"}},
      {"  |a||  ", {"a", ""}},
      {"|", {""}},
      {"a|b\\|", {"a", "b\\|"}},
  };
  // Outer pipes and blanks outside them are dropped, while blanks inside a cell are kept. Escaped
  // pipes and pipes in code spans stay inside their cell.
  for (const auto& r : rows) EXPECT_EQ(splitRow(r.row), r.cells) << r.row;

  // Colons count within the width: 5 with center gives ":---:".
  EXPECT_EQ(delimiterCell(5, markdown::AlignLeft), ":----");
  EXPECT_EQ(delimiterCell(5, markdown::AlignRight), "----:");
  EXPECT_EQ(delimiterCell(5, markdown::AlignCenter), ":---:");
  EXPECT_EQ(delimiterCell(3, markdown::AlignNone), "---");
  // Padding goes by display width. Center puts the extra column on the right (" ab  "), a wide
  // character takes two of the three columns, and text wider than the width comes back unchanged.
  EXPECT_EQ(padCell("ab", 5, markdown::AlignRight), "   ab");
  EXPECT_EQ(padCell("ab", 5, markdown::AlignCenter), " ab  ");
  EXPECT_EQ(padCell("表", 3, markdown::AlignLeft), "表 ");
  EXPECT_EQ(padCell("long", 2, markdown::AlignNone), "long");
}

}  // namespace
}  // namespace kiv::editor
