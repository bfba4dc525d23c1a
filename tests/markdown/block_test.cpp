// Block structure: Markdown in, tree shape out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "markdown/tree.h"

namespace kiv::markdown {
namespace {

using testing::Count;
using testing::DumpMd;
using testing::Find;

// A Markdown input and its expected DumpMd dump. Each node is its kind, then any quoted text or
// link target, then its children in parentheses. Sibling blocks are separated by spaces.
struct shapeCase {
  const char* md;
  const char* tree;
};

// Among the shapes: "\r" and "\r\n" end lines like "\n". A closing hash run is stripped only after
// a space. A lazy line cannot continue fenced code opened in a quote or list item. An extra table
// cell is dropped, and a missing one is left empty.
TEST(BlockParser, Shapes) {
  // Some pairs differ by one line: "---" under a paragraph makes a setext heading, while "***"
  // makes a break. "1." can interrupt a paragraph but "2." cannot. A change of bullet or delimiter
  // starts a new list.
  const shapeCase cases[] = {
      {"a\nb\n", "Paragraph(Text\"a\" SoftBreak Text\"b\")"},
      {"a\rb\r\nc", "Paragraph(Text\"a\" SoftBreak Text\"b\" SoftBreak Text\"c\")"},
      {"# Title ##", "Heading(Text\"Title\")"},
      {"# Title#", "Heading(Text\"Title#\")"},
      {"#", "Heading"},
      {"#hashtag", "Paragraph(Tag\"hashtag\")"},
      {"####### seven", "Paragraph(Text\"####### seven\")"},
      {"> ```\n> a\nb", "BlockQuote(CodeBlock) Paragraph(Text\"b\")"},
      {"$$\na\nb\n$$\nafter", "MathBlock Paragraph(Text\"after\")"},
      {"<div>\na\n\nb", "HTMLBlock Paragraph(Text\"b\")"},
      {"<span>\n\nx", "HTMLBlock Paragraph(Text\"x\")"},
      {"para\n<span>", "Paragraph(Text\"para\" SoftBreak RawHTML\"<span>\")"},
      {"para\n---", "Heading(Text\"para\")"},
      {"para\n***", "Paragraph(Text\"para\") ThematicBreak"},
      {"para\n2. item", "Paragraph(Text\"para\" SoftBreak Text\"2. item\")"},
      {"para\n1. item", "Paragraph(Text\"para\") List(ListItem(Paragraph(Text\"item\")))"},
      {"para\n-\nmore", "Heading(Text\"para\") Paragraph(Text\"more\")"},
      {"- a\n\n- b", "List(ListItem(Paragraph(Text\"a\")) ListItem(Paragraph(Text\"b\")))"},
      {"- a\n+ b", "List(ListItem(Paragraph(Text\"a\"))) List(ListItem(Paragraph(Text\"b\")))"},
      {"1. a\n1) b", "List(ListItem(Paragraph(Text\"a\"))) List(ListItem(Paragraph(Text\"b\")))"},
      {"- a\nlazy", "List(ListItem(Paragraph(Text\"a\" SoftBreak Text\"lazy\")))"},
      {"> a\nlazy", "BlockQuote(Paragraph(Text\"a\" SoftBreak Text\"lazy\"))"},
      {"> a\n---", "BlockQuote(Paragraph(Text\"a\")) ThematicBreak"},
      {"> a\n- b", "BlockQuote(Paragraph(Text\"a\")) List(ListItem(Paragraph(Text\"b\")))"},
      {"- [a] x", "List(ListItem(Paragraph(Text\"[a] x\")))"},
      {"Term\n: Definition",
       "DefinitionList(DefinitionTerm(Text\"Term\") DefinitionDesc(Paragraph(Text\"Definition\")))"},
      {"T1\nT2\n: D",
       "DefinitionList(DefinitionTerm(Text\"T1\") DefinitionTerm(Text\"T2\") DefinitionDesc(Paragraph(Text\"D\")))"},
      {"T1\n: D1\n\nT2\n: D2",
       "DefinitionList(DefinitionTerm(Text\"T1\") DefinitionDesc(Paragraph(Text\"D1\")) "
       "DefinitionTerm(Text\"T2\") DefinitionDesc(Paragraph(Text\"D2\")))"},
      {"| a | b |\n|---|:-:|\n| 1 | 2 | 3 |\n| 4 |\nafter",
       "Table(TableRow(TableCell(Text\"a\") TableCell(Text\"b\")) TableRow(TableCell(Text\"1\") "
       "TableCell(Text\"2\")) TableRow(TableCell(Text\"4\") TableCell)) Paragraph(Text\"after\")"},
      {"| a `|` \\| |\n|-|", "Table(TableRow(TableCell(Text\"a \" CodeSpan\"|\" Text\" |\")))"},
      {"[^1]: text\n    more\n\nx[^1]",
       "FootnoteDef(Paragraph(Text\"text\" SoftBreak Text\"more\")) Paragraph(Text\"x\" FootnoteRef)"},
      {"para\n    indented", "Paragraph(Text\"para\" SoftBreak Text\"indented\")"},
      {"- \tfoo", "List(ListItem(Paragraph(Text\"foo\")))"},
      {"***\n---\n___", "ThematicBreak ThematicBreak ThematicBreak"},
      {"```\nunclosed", "CodeBlock"},
      {"- ```\n  a\nb", "List(ListItem(CodeBlock)) Paragraph(Text\"b\")"},
  };
  // A failure prints the input it came from.
  for (const auto& c : cases) EXPECT_EQ(DumpMd(c.md), c.tree) << c.md;
}

// Faults the plain reading of the rules got wrong, each with its fix.
TEST(BlockParser, Mends) {
  const shapeCase cases[] = {
      // HTML comment and script blocks end at their end condition.
      {"<!-- TOC -->\n- a\n- b", "HTMLBlock List(ListItem(Paragraph(Text\"a\")) ListItem(Paragraph(Text\"b\")))"},
      {"<!--\n\ncomment\n-->\nafter", "HTMLBlock Paragraph(Text\"after\")"},
      {"<script>\nx\n\ny\n</script>\nafter", "HTMLBlock Paragraph(Text\"after\")"},
      // A box needs a blank after it: this item holds a link.
      {"- [b](https://x)", "List(ListItem(Paragraph(Link<https://x>(Text\"b\"))))"},
      // A second description line adds a description.
      {"T\n: one\n: two",
       "DefinitionList(DefinitionTerm(Text\"T\") DefinitionDesc(Paragraph(Text\"one\")) "
       "DefinitionDesc(Paragraph(Text\"two\")))"},
      // Tables inside quotes and callouts.
      {"> | a | b |\n> |---|---|\n> | 1 | 2 |",
       "BlockQuote(Table(TableRow(TableCell(Text\"a\") TableCell(Text\"b\")) TableRow(TableCell(Text\"1\") "
       "TableCell(Text\"2\"))))"},
      {"> [!note] T\n> | a | b |\n> |---|---|\n> | 1 | 2 |\n\nafter",
       "Callout(Paragraph(Text\"T\") Table(TableRow(TableCell(Text\"a\") TableCell(Text\"b\")) "
       "TableRow(TableCell(Text\"1\") TableCell(Text\"2\")))) Paragraph(Text\"after\")"},
      {"> | a |\n> |---|\n| not a row |", "BlockQuote(Table(TableRow(TableCell(Text\"a\")))) Paragraph(Text\"| not a row |\")"},
      // "$$$$" holds nothing: text.
      {"$$$$", "Paragraph(Text\"$$$$\")"},
  };
  // A failure prints the input it came from.
  for (const auto& c : cases) EXPECT_EQ(DumpMd(c.md), c.tree) << c.md;
}

TEST(BlockParser, HeadingAndCodeFields) {
  Document d = Parse("Intro\n===\n\n~~~~ go {.x}\nx := 1\n~~~\n\n\n~~~~\n\n```\n```\n");
  const Node* h = d.Root->Children()[0];
  EXPECT_EQ(h->Kind, KindHeading);
  EXPECT_EQ(h->Level(), 1);
  const Node* code = d.Root->Children()[1];
  EXPECT_EQ(code->Info(), "go {.x}");
  EXPECT_EQ(code->Lang(), "go");
  // A shorter fence does not close; blank lines before the fence are code.
  EXPECT_EQ(code->Literal(), "x := 1\n~~~\n\n\n");
  EXPECT_EQ(code->SourceLine(), 3);
  EXPECT_EQ(code->EndLine(), 8);
  EXPECT_EQ(d.Root->Children()[2]->Literal(), "");

  Document ind = Parse("    a\n\n    b\n\n\n");
  EXPECT_EQ(ind.Root->Children()[0]->Literal(), "a\n\nb\n");
  EXPECT_EQ(ind.Root->Children()[0]->EndLine(), 2);  // trailing blank lines are not part of it
  // A leading tab is enough indentation for code.
  Document tab = Parse("\tcode");
  EXPECT_EQ(tab.Root->Children()[0]->Literal(), "code\n");
}

// Blocks whose lines are one unbroken run of the source view it instead of
// a copy; every other block must still get its lines joined exactly.
TEST(BlockParser, CodeBlockMends) {
  // The info string has escapes and references decoded; fenced code keeps its
  // blank lines; blank lines in indented code lose up to four columns.
  Document d = Parse("``` a\\_b&amp;c\nx\n\n\n```\n");
  // Lang is the first word of the decoded info string, here all of it.
  EXPECT_EQ(d.Root->Children()[0]->Info(), "a_b&c");
  EXPECT_EQ(d.Root->Children()[0]->Lang(), "a_b&c");
  EXPECT_EQ(d.Root->Children()[0]->Literal(), "x\n\n\n");
  // The blank line of six spaces loses four columns, leaving two.
  EXPECT_EQ(Parse("    a\n      \n    b\n").Root->Children()[0]->Literal(), "a\n  \nb\n");
  // Tabs after container markers count to their tab stop.
  EXPECT_EQ(DumpMd(">\t\tfoo"), "BlockQuote(CodeBlock)");
  EXPECT_EQ(Parse(">\t\tfoo").Root->Children()[0]->Children()[0]->Literal(), "  foo\n");
  EXPECT_EQ(Parse("-\t\tfoo").Root->Children()[0]->Children()[0]->Children()[0]->Literal(), "  foo\n");
}

// Only a fenced block whose lines are unchanged LF-ended source, with a newline after the last
// line and no container prefix, is viewed in place. Stripped indents, a missing final newline,
// quote or item prefixes and CRLF endings all force a copy.
TEST(BlockParser, CodeBlockTextWithAndWithoutCopy) {
  struct codeCase {
    const char* md;
    const char* literal;
    bool viewsSource;  // in place, the literal points into the input
  };
  const codeCase cases[] = {
      {"```\na\nb\n```\n", "a\nb\n", true},
      {"    a\n\n    b\n", "a\n\nb\n", false},  // indent stripped
      {"```\na\n\nb\n```", "a\n\nb\n", true},
      {"```\na\nb", "a\nb\n", false},  // no newline after the last line
      {"> ```\n> a\n> b\n", "a\nb\n", false},
      {"- ```\n  a\n  b\n  ```", "a\nb\n", false},
      {"```\r\na\r\nb\r\n```", "a\nb\n", false},  // line ends rewritten
  };
  for (const codeCase& c : cases) {
    SCOPED_TRACE(c.md);
    std::string text = c.md;
    // Both parses must give the same literal. Only ParseInPlace may point into text.
    for (bool inPlace : {false, true}) {
      Document d = inPlace ? ParseInPlace(text) : Parse(text);
      const Node* code = Find(d, KindCodeBlock);
      ASSERT_NE(code, nullptr);
      EXPECT_EQ(code->Literal(), c.literal);
      // std::less orders pointers from unrelated objects, which the built-in comparison does not
      // guarantee.
      bool inText = std::less_equal<const char*>()(text.data(), code->Literal().data()) &&
                    std::less<const char*>()(code->Literal().data(), text.data() + text.size());
      EXPECT_EQ(inText, inPlace && c.viewsSource);
    }
  }
}

// A one-line block takes what lies between the two "$$". A multi-line one keeps the text after the
// opening "$$" and stops before the closing line.
TEST(BlockParser, MathBlocks) {
  Document one = Parse("$$x^2$$");
  ASSERT_EQ(one.Root->Children()[0]->Kind, KindMathBlock);
  EXPECT_EQ(one.Root->Children()[0]->Literal(), "x^2");
  Document multi = Parse("$$ a\nb\n$$");
  EXPECT_EQ(multi.Root->Children()[0]->Literal(), " a\nb");
  Document off = Parse("$$x$$", StrictOptions());
  EXPECT_EQ(off.Root->Children()[0]->Kind, KindParagraph);
}

// Level holds the CommonMark HTML block condition number: 6 for <div>, 7 for the custom tag and 2
// for the comment. The literal stops before the blank line and leaves out the trailing newline.
TEST(BlockParser, HTMLBlockTypesAndSwitch) {
  Document d = Parse("<div>\na\n\n<custom-tag>\nb\n\n<!-- c -->\n");
  ASSERT_EQ(d.Root->Children().size(), 3u);
  EXPECT_EQ(d.Root->Children()[0]->Level(), 6);
  EXPECT_EQ(d.Root->Children()[0]->Literal(), "<div>\na");
  EXPECT_EQ(d.Root->Children()[1]->Level(), 7);
  EXPECT_EQ(d.Root->Children()[2]->Level(), 2);
  // Processing instructions, declarations and CDATA run to their closers.
  Document k = Parse("<?php\n\necho 1;\n?>\n<!DOCTYPE html>\n<![CDATA[\na\n\n]]>\nafter\n");
  ASSERT_EQ(k.Root->Children().size(), 4u);
  EXPECT_EQ(k.Root->Children()[0]->Level(), 3);
  EXPECT_EQ(k.Root->Children()[0]->Literal(), "<?php\n\necho 1;\n?>");
  EXPECT_EQ(k.Root->Children()[1]->Level(), 4);
  EXPECT_EQ(k.Root->Children()[2]->Level(), 5);
  EXPECT_EQ(k.Root->Children()[3]->Kind, KindParagraph);
  Options o;
  o.AllowHTML = false;
  // With HTML off, the tag is paragraph text.
  EXPECT_EQ(DumpMd("<div>\n", o), "Paragraph(Text\"<div>\")");
}

TEST(BlockParser, Lists) {
  // "   c" lies at the content column of "4) ", so it becomes the second item's second block. The
  // blank line before it makes the list loose.
  Document d = Parse("3) a\n4) b\n\n   c\n");
  const Node* list = d.Root->Children()[0];
  EXPECT_TRUE(list->Ordered);
  EXPECT_EQ(list->Start(), 3);
  EXPECT_EQ(list->Delim(), ')');
  EXPECT_FALSE(list->Tight);
  EXPECT_EQ(list->Children().size(), 2u);
  EXPECT_EQ(list->Children()[1]->Children().size(), 2u);

  Document b = Parse("* a\n* b\n");
  EXPECT_EQ(b.Root->Children()[0]->Marker, '*');
  EXPECT_TRUE(b.Root->Children()[0]->Tight);

  struct taskCase {
    const char* md;
    TaskState task;
    char32_t ch;
  };
  // 'x' and '?' mark a done task and a space an open one. "[a]" is no box at all, and "[b](...)"
  // is a link.
  const taskCase tasks[] = {{"- [x] done", TaskDone, 'x'}, {"- [?] maybe", TaskDone, '?'},
                            {"- [ ] open", TaskOpen, ' '}, {"- [ ]", TaskOpen, ' '},
                            {"- [a] x", TaskNone, 0},      {"- [b](https://x)", TaskNone, 0}};
  for (const auto& t : tasks) {
    Document td = Parse(t.md);
    const Node* item = Find(td, KindListItem);
    ASSERT_NE(item, nullptr) << t.md;
    EXPECT_EQ(item->Task(), t.task) << t.md;
    EXPECT_EQ(item->TaskChar(), t.ch) << t.md;
  }
  Options o;
  o.TaskLists = false;
  Document off = Parse("- [x] a", o);
  EXPECT_EQ(Find(off, KindListItem)->Task(), TaskNone);
}

// Only a blank line between items, or between two blocks of one item, loosens a list. Blanks at
// the end, inside fenced code, inside a nested list or on a quote's '>' line do not.
TEST(BlockParser, LooseAndTight) {
  struct looseCase {
    const char* md;
    bool tight;
  };
  const looseCase cases[] = {
      {"- a\n- b\n", true},
      {"- a\n\n- b\n", false},
      {"- a\n- b\n\n", true},                      // a blank after the last item
      {"- a\n  ```\n\n  ```\n- b\n", true},        // blank inside fenced code
      {"- a\n  - b\n\n    c\n- d\n", true},        // blank inside the nested list
      {"* a\n  > b\n  >\n* c\n", true},            // '>' line of a quote in the item
      {"- a\n\n  b\n", false},                    // blank between two blocks of an item
      {"> - a\n>\n> - b\n", false},                // blank between items inside the quote
      {"- a\n", true},
  };
  for (const auto& c : cases) {
    Document d = Parse(c.md);
    EXPECT_EQ(Find(d, KindList)->Tight, c.tight) << c.md;
  }
}

TEST(BlockParser, TableAlignAndCells) {
  // The delimiter row fixes four columns and their alignments. The row "1 | 2" has two cells.
  Document d = Parse("a | b | c | d\n:- | :-: | -: | -\n1 | 2\n");
  const Node* t = d.Root->Children()[0];
  ASSERT_EQ(t->Kind, KindTable);
  ASSERT_EQ(t->Align().size(), 4u);
  EXPECT_EQ(t->Align()[0], AlignLeft);
  EXPECT_EQ(t->Align()[1], AlignCenter);
  EXPECT_EQ(t->Align()[2], AlignRight);
  EXPECT_EQ(t->Align()[3], AlignNone);
  EXPECT_TRUE(t->Children()[0]->Header);
  EXPECT_TRUE(t->Children()[0]->Children()[0]->Header);
  EXPECT_FALSE(t->Children()[1]->Header);
  // Present cells plus EmptyCells make up the four columns. Each cell carries its column's
  // alignment in Level.
  EXPECT_EQ(t->Children()[1]->Children().size() + static_cast<size_t>(t->Children()[1]->EmptyCells()), 4u);
  EXPECT_EQ(t->Children()[1]->Children()[1]->Level(), AlignCenter);
  EXPECT_EQ(t->EndLine(), 2);
  // Header and delimiter cell counts must agree.
  EXPECT_EQ(DumpMd("| a | b |\n|---|\n"), "Paragraph(Text\"| a | b |\" SoftBreak Text\"|---|\")");
  // StrictOptions turn tables off.
  EXPECT_EQ(Parse("| a |\n|---|", StrictOptions()).Root->Children()[0]->Kind, KindParagraph);
}

// One blank line between entries joins them into one list. Three blank lines split them.
TEST(BlockParser, DefinitionListJoinsWithinTwoLines) {
  EXPECT_EQ(Count(Parse("A\n: a\n\nB\n: b\n"), KindDefinitionList), 1u);
  EXPECT_EQ(Count(Parse("A\n: a\n\n\n\nB\n: b\n"), KindDefinitionList), 2u);
}

TEST(BlockParser, FootnoteDefinitions) {
  // Labels match case-insensitively, so both definitions share the key "note". The later one,
  // labelled "Note", wins the map, while both stay in the tree.
  Document d = Parse("[^note]: first\n\n    second\n\n[^Note]: later\n");
  ASSERT_EQ(d.Footnotes.size(), 1u);
  const Node* def = d.Footnotes.at("note");
  EXPECT_EQ(def->Label(), "Note");  // a later definition replaces an earlier one
  EXPECT_EQ(Count(d, KindFootnoteDef), 2u);
}

TEST(BlockParser, SourceLines) {
  Document d = Parse("---\nt: x\n---\n# H\n\n> a\n> b\n\n- x\n\n  y\n");
  const auto& kids = d.Root->Children();
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(kids[0]->Kind, KindFrontMatter);
  EXPECT_EQ(kids[1]->SourceLine(), 3);
  EXPECT_EQ(kids[2]->SourceLine(), 5);
  EXPECT_EQ(kids[2]->EndLine(), 6);
  EXPECT_EQ(kids[3]->SourceLine(), 8);
  EXPECT_EQ(kids[3]->EndLine(), 10);
  // A text ending in a line feed has no extra empty line.
  EXPECT_EQ(Parse("a\n").Root->Children().size(), 1u);
}

TEST(BlockParser, NulBecomesReplacementCharacter) {
  // The length 3 is needed, or the string would end at the NUL.
  std::string md("a\0b", 3);
  // The literal is split after "\xBD" because a following "b" would extend the hex escape. The
  // bytes are the replacement character in UTF-8.
  EXPECT_EQ(DumpMd(md), "Paragraph(Text\"a\xEF\xBF\xBD" "b\")");
}

}  // namespace
}  // namespace kiv::markdown
