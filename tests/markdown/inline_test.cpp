// Inline content: Markdown in, inline nodes of the first block out.
#include <algorithm>

#include <gtest/gtest.h>

#include "markdown/tree.h"

namespace kiv::markdown {
namespace {

using testing::Find;
using testing::Inline;

struct inlineCase {
  const char* md;
  const char* nodes;
};

TEST(InlineParser, Shapes) {
  const inlineCase cases[] = {
      {"a  \nb", "Text\"a\" HardBreak Text\"b\""},
      {"a \nb", "Text\"a\" SoftBreak Text\"b\""},
      {"a\\\nb", "Text\"a\" HardBreak Text\"b\""},
      {"`a``b`", "CodeSpan\"a``b\""},
      {"`` ` ``", "CodeSpan\"`\""},
      {"`a", "Text\"`a\""},
      {"``a`", "Text\"``a`\""},
      {"`a\nb`", "CodeSpan\"a b\""},
      {"*a **b** c*", "Emphasis(Text\"a \" Strong(Text\"b\") Text\" c\")"},
      {"**a*", "Text\"*\" Emphasis(Text\"a\")"},
      {"foo_bar_baz", "Text\"foo_bar_baz\""},
      {"*foo*bar", "Emphasis(Text\"foo\") Text\"bar\""},
      {"***a***", "Emphasis(Strong(Text\"a\"))"},
      {"*a **b*", "Text\"*a *\" Emphasis(Text\"b\")"},
      {"a * b *", "Text\"a * b *\""},
      {"*(*a*)*", "Emphasis(Text\"(\" Emphasis(Text\"a\") Text\")\")"},
      {"~a~ ~~b~~", "Strikethrough(Text\"a\") Text\" \" Strikethrough(Text\"b\")"},
      {"==a== =a=", "Highlight(Text\"a\") Text\" =a=\""},
      {"==x=", "Text\"==x=\""},
      {"===x===", "Highlight(Text\"x\")"},
      {"\\*a\\*", "Text\"*a*\""},
      {"\\a", "Text\"\\a\""},
      {"[a](/u \"t\")", "Link</u>(Text\"a\")"},
      {"[a](<my url>)", "Link<my url>(Text\"a\")"},
      {"[a](/u(x))", "Link</u(x)>(Text\"a\")"},
      {"[a](/u \"t", "Text\"[a](/u \"t\""},
      {"[a](b\\)c)", "Link<b)c>(Text\"a\")"},
      {"[a]()", "Link<>(Text\"a\")"},
      {"[a [b](/c)](/d)", "Text\"[a \" Link</c>(Text\"b\") Text\"](/d)\""},
      {"![a [b](/c)](/d)", "Image</d>(Text\"a \" Link</c>(Text\"b\"))"},
      {"[a [b](c) [d] ](e)", "Text\"[a \" Link<c>(Text\"b\") Text\" [d] ](e)\""},
      {"*[a*](b)", "Text\"*\" Link<b>(Text\"a*\")"},
      {"[[a\nb]]", "Text\"[[a\" SoftBreak Text\"b]]\""},
      {"[^1] [^a b]", "FootnoteRef Text\" [^a b]\""},
      {"<https://x.y/z> <a@b.co> <span> <1>",
       "Autolink\"https://x.y/z\"<https://x.y/z> Text\" \" Autolink\"a@b.co\"<mailto:a@b.co> Text\" \" "
       "RawHTML\"<span>\" Text\" <1>\""},
      {"see www.example.com.", "Text\"see \" Autolink\"www.example.com\"<https://www.example.com> Text\".\""},
      {"(https://x.y/a) https://x.y/a_(b)",
       "Text\"(\" Autolink\"https://x.y/a\"<https://x.y/a> Text\") \" Autolink\"https://x.y/a_(b)\"<https://x.y/a_(b)>"},
      {"xhttp://a.b", "Text\"xhttp://a.b\""},
      {"mailto:a@b.co mailto:x", "Autolink\"mailto:a@b.co\"<mailto:a@b.co> Text\" mailto:x\""},
      {"$x$ $ x$ $x $ $5 and $6 $$x$$", "InlineMath\"x\" Text\" $ x$ $x $ $5 and $6 \" InlineMath\"x\""},
      {"a $$$$ b", "Text\"a $$$$ b\""},
      {"#tag #a/b #multi-word_tag #123 #_ word#tag #tag- (#tag)",
       "Tag\"tag\" Text\" \" Tag\"a/b\" Text\" \" Tag\"multi-word_tag\" Text\" #123 #_ word#tag \" Tag\"tag\" "
       "Text\"- (\" Tag\"tag\" Text\")\""},
      {"%%secret%%", "Comment\"secret\""},
      {"%%a\nb%% c", "Comment\"a\nb\" Text\" c\""},
      {"%% open", "Text\"%% open\""},
      {":smile: :not_in_table: :Smile:", "Emoji\"\xF0\x9F\x98\x84\" Text\" :not_in_table: :Smile:\""},
      {"&amp; &#169; &#x1F600; & b;",
       "RawHTML\"&amp;\" Text\" \" RawHTML\"&#169;\" Text\" \" RawHTML\"&#x1F600;\" Text\" & b;\""},
      {"*a \n b*", "Emphasis(Text\"a\" SoftBreak Text\"b\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Inline(c.md), c.nodes) << c.md;
}

TEST(InlineParser, Mends) {
  const inlineCase cases[] = {
      // A URL as link text, or inside emphasis, stays one link.
      {"[https://x.y](https://x.y)", "Link<https://x.y>(Autolink\"https://x.y\"<https://x.y>)"},
      {"**https://x.y**", "Strong(Autolink\"https://x.y\"<https://x.y>)"},
      {"_https://x.y/a_", "Emphasis(Autolink\"https://x.y/a\"<https://x.y/a>)"},
      {"~~https://x.y~~", "Strikethrough(Autolink\"https://x.y\"<https://x.y>)"},
      // Inline comments end at "-->", not at the first '>'.
      {"a <!-- x > y --> b", "Text\"a \" RawHTML\"<!-- x > y -->\" Text\" b\""},
      // "$$" with nothing between is text.
      {"a $$$$x", "Text\"a $$$$x\""},
      // Combining marks stay in the tag.
      {"#\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80 x",
       "Tag\"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80\" Text\" x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Inline(c.md), c.nodes) << c.md;
}

// Runs and brackets that wait for a match hold no node: whatever they
// leave as text must land at its place, next to neighbours that moved into
// emphasis or links, and join the text around it.
TEST(InlineParser, LeftoverDelimitersKeepTheirPlace) {
  const inlineCase cases[] = {
      {"*_*_a", "Emphasis(Text\"_\") Text\"_a\""},
      {"a*_*_b*", "Text\"a*_\" Emphasis(Text\"_b\")"},
      {"[*a", "Text\"[*a\""},
      {"*[a*b", "Emphasis(Text\"[a\") Text\"b\""},
      {"x[[*a*](u)", "Text\"x[\" Link<u>(Emphasis(Text\"a\"))"},
      {"![[a](u)b", "Text\"![\" Link<u>(Text\"a\") Text\"b\""},
      {"**a*b*", "Text\"**a\" Emphasis(Text\"b\")"},
      {"*a**b**", "Text\"*a\" Strong(Text\"b\")"},
      {"[a [b] c", "Text\"[a [b] c\""},
      {"*a [b* c]", "Emphasis(Text\"a [b\") Text\" c]\""},
      // Spaces before a waiting run are not the line's trailing spaces.
      {"a  *\nb", "Text\"a  *\" SoftBreak Text\"b\""},
      {"a  [\nb", "Text\"a  [\" SoftBreak Text\"b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Inline(c.md), c.nodes) << c.md;
}

// A closer is matched as it arrives unless a bracket is open; closers that
// waited for a bracket that forms no link are matched when it drops, and
// the floors of earlier matches still hold for later closers.
TEST(InlineParser, ClosersMatchedAsTheyArrive) {
  const inlineCase cases[] = {
      {"*a [b* c] d*", "Emphasis(Text\"a [b\") Text\" c] d*\""},
      {"_a [b_ c](u) d_", "Emphasis(Text\"a \" Link<u>(Text\"b_ c\") Text\" d\")"},
      {"*a**b*", "Emphasis(Text\"a**b\")"},
      {"*a _b* c_ d*", "Emphasis(Text\"a _b\") Text\" c_ d*\""},
      {"[*a] b* *c*", "Text\"[\" Emphasis(Text\"a] b\") Text\" \" Emphasis(Text\"c\")"},
      {"**a [*b] c** d*", "Emphasis(Emphasis(Text\"a [\" Emphasis(Text\"b] c\")) Text\" d\")"},
      {"~~a [b~~ c] ~~d~~", "Strikethrough(Text\"a [b\") Text\" c] \" Strikethrough(Text\"d\")"},
      {"==a [b== c] d==", "Highlight(Text\"a [b\") Text\" c] d==\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Inline(c.md), c.nodes) << c.md;
}

// An escaped character joins the text around it as it is read, also past
// a waiting run or bracket and next to emphasis and links.
TEST(InlineParser, EscapesJoinTheText) {
  const inlineCase cases[] = {
      {"a\\*b\\*c\\_", "Text\"a*b*c_\""},
      {"*a\\*b*\\*", "Emphasis(Text\"a*b\") Text\"*\""},
      {"\\[a*b\\*c* [d\\*](u)\\*", "Text\"[a\" Emphasis(Text\"b*c\") Text\" \" Link<u>(Text\"d*\") Text\"*\""},
      {"a\\*  \nb\\* \\", "Text\"a*\" HardBreak Text\"b* \\\""},
      {"_a \\* b\\*_\\", "Emphasis(Text\"a * b*\") Text\"\\\""},
      {"**a\\***b", "Text\"**a***b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Inline(c.md), c.nodes) << c.md;
}

// Raw HTML is what the tag grammar accepts; anything else stays text.
TEST(InlineParser, RawHTMLByTagGrammar) {
  const Options strict = StrictOptions();
  const inlineCase cases[] = {
      {"Mail me at <me.example.com> today", "Text\"Mail me at <me.example.com> today\""},
      {"see <https://x.org/a b> here", "Text\"see <https://x.org/a b> here\""},
      {"x <a href=\"q>r\"> y", "Text\"x \" RawHTML\"<a href=\"q>r\">\" Text\" y\""},
      {"<a b='c'\nd=e/>", "RawHTML\"<a b='c'\nd=e/>\""},
      {"</a href=\"x\"> <a h*#ref=\"hi\"> <a href='bar'title=title> <m:abc>",
       "Text\"</a href=\"x\"> <a h*#ref=\"hi\"> <a href='bar'title=title> <m:abc>\""},
      {"x <?p x ?> <!DOCTYPE x> <![CDATA[ <b> ]]> <!--> </b >",
       "Text\"x \" RawHTML\"<?p x ?>\" Text\" \" RawHTML\"<!DOCTYPE x>\" Text\" \" RawHTML\"<![CDATA[ <b> ]]>\" Text\" \" "
       "RawHTML\"<!-->\" Text\" \" RawHTML\"</b >\""},
      {"<a b=\"unclosed <i>", "Text\"<a b=\"unclosed \" RawHTML\"<i>\""},
      {"<foo+@bar.example.com> <a@b>", "Autolink\"foo+@bar.example.com\"<mailto:foo+@bar.example.com> Text\" \" "
                                         "Autolink\"a@b\"<mailto:a@b>"},
      // Character references: known names and numbers of at most 7 (6 hex) digits.
      {"&copy; &#9999999; &#87654321; &nosuch;", "RawHTML\"&copy;\" Text\" \" RawHTML\"&#9999999;\" "
                                                 "Text\" &#87654321; &nosuch;\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Inline(c.md, strict), c.nodes) << c.md;
}

// Destinations and titles have escapes and references decoded exactly once,
// inline and from definitions alike; the renderer escapes them once.
TEST(InlineParser, DestinationsAndTitlesDecodedOnce) {
  Document d = Parse("[a](/q?b=1&amp;c=2 \"Caf&eacute; \\\"x\\\"\") [r]\n\n[r]: /a\\_b&#x41; 'T&amp;\\*'\n");
  const Node* inl = Find(d, KindLink);
  EXPECT_EQ(inl->Dest(), "/q?b=1&c=2");
  EXPECT_EQ(inl->Title(), "Caf\u00e9 \"x\"");
  ASSERT_TRUE(d.Refs.contains("r"));
  EXPECT_EQ(d.Refs.find("r")->Dest, "/a_bA");
  EXPECT_EQ(d.Refs.find("r")->Title, "T&*");
}

TEST(InlineParser, SourceLineAfterMultiLineConstructs) {
  // Links keep their line (a vault lists them by it); text does not.
  struct lineCase {
    const char* md;
    int line;  // the line of the last link (the first link is on line 0)
  };
  const lineCase cases[] = {
      {"[a](u) <span\nclass=x> [b](u)", 1},
      {"[a](u) $$x\ny$$ [b](u)", 1},
      {"[a](\n/u) [b](u)", 1},
      {"[a](u) `b\nc` [d](u)", 1},
      {"[a](u) %%a\nb%% [c](u)", 1},
      {"[x](u)\ny\n[z](u)", 2},
      {"[*a*](u)\nb\nc [d](u)", 2},
  };
  for (const auto& c : cases) {
    Document d = Parse(std::string("\n") + c.md);
    const Node* para = d.Root->Children()[0];
    ASSERT_EQ(para->Children().front()->Kind, KindLink) << c.md;
    EXPECT_EQ(para->Children().front()->SourceLine(), 1) << c.md;
    const Node* last = para->Children().back();
    ASSERT_EQ(last->Kind, KindLink) << c.md;
    EXPECT_EQ(last->SourceLine(), c.line + 1) << c.md;
  }
}

TEST(InlineParser, HardBreaksOption) {
  Options o;
  o.HardBreaks = true;
  EXPECT_EQ(Inline("a\nb", o), "Text\"a\" HardBreak Text\"b\"");
}

TEST(InlineParser, ReferenceLinks) {
  const char* refs = "\n\n[x]: /y \"T\"\n[Text Two]: /z\n";
  const inlineCase cases[] = {
      {"[x]", "Link</y>(Text\"x\")"},
      {"[x][]", "Link</y>(Text\"x\")"},
      {"[text][x]", "Link</y>(Text\"text\")"},
      {"[x][nope]", "Text\"[x][nope]\""},
      {"[TEXT   two]", "Link</z>(Text\"TEXT   two\")"},
      {"![x]", "Image</y>(Text\"x\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Inline(std::string(c.md) + refs), c.nodes) << c.md;
  Document d = Parse(std::string("[x]") + refs);
  EXPECT_EQ(Find(d, KindLink)->Title(), "T");
}

TEST(InlineParser, LinkFields) {
  Document d = Parse("[a](/u%20x \"ti\\\"tle\") ![i](<p q> 'x')");
  const Node* link = Find(d, KindLink);
  EXPECT_EQ(link->Dest(), "/u%20x");
  EXPECT_EQ(link->Title(), "ti\"tle");
  const Node* img = Find(d, KindImage);
  EXPECT_EQ(img->Dest(), "p q");
  EXPECT_EQ(img->Title(), "x");
  EXPECT_EQ(Text(img), "i");
}

TEST(InlineParser, WikiLinks) {
  struct wikiCase {
    const char* md;
    const char* target;
    const char* section;
    const char* alias;
    bool embed;
  };
  const wikiCase cases[] = {
      {"[[Note]]", "Note", "", "", false},
      {"[[Note|Shown]]", "Note", "", "Shown", false},
      {"[[ Note # Part | Shown ]]", "Note", "Part", "Shown", false},
      {"[[#Part]]", "", "Part", "", false},
      {"![[image.png]]", "image.png", "", "", true},
  };
  for (const auto& c : cases) {
    Document d = Parse(c.md);
    const Node* w = Find(d, KindWikiLink);
    ASSERT_NE(w, nullptr) << c.md;
    EXPECT_EQ(w->Target(), c.target) << c.md;
    EXPECT_EQ(w->Section(), c.section) << c.md;
    EXPECT_EQ(w->Alias(), c.alias) << c.md;
    EXPECT_EQ(w->Embed, c.embed) << c.md;
  }
  Document strict = Parse("[[Note]]", StrictOptions());
  EXPECT_EQ(Find(strict, KindWikiLink), nullptr);
}

TEST(InlineParser, ExtensionsFollowTheirSwitches) {
  Options o = StrictOptions();
  EXPECT_EQ(Inline("~~a~~ ==b== #t $x$ %%c%% :smile: [^1] https://x.y", o),
            "Text\"~~a~~ ==b== #t $x$ %%c%% :smile: [^1] https://x.y\"");
  o.AllowHTML = false;
  EXPECT_EQ(Inline("<span> <!-- c -->", o), "Text\"<span> <!-- c -->\"");
}

TEST(InlineParser, MathLevelsAndEmojiFields) {
  Document d = Parse("$a$ $$b$$ :+1:");
  const Node* p = d.Root->Children()[0];
  EXPECT_EQ(p->Children()[0]->Level(), 1);
  EXPECT_EQ(p->Children()[2]->Level(), 2);
  EXPECT_EQ(p->Children()[4]->Label(), "+1");
  EXPECT_EQ(p->Children()[4]->Literal(), "\xF0\x9F\x91\x8D");
}

TEST(Emoji, Table) {
  EXPECT_EQ(EmojiCount(), 411u);
  struct emojiCase {
    const char* name;
    const char* emoji;
  };
  const emojiCase cases[] = {
      {"smile", "\U0001F604"},
      {"thumbsdown", "\U0001F44E"},
      {"heart", "\u2764\uFE0F"},
      {"man_shrugging", "\U0001F937"},
      {"woman_shrugging", "\U0001F937\u200D\u2640\uFE0F"},
      {"technologist", "\U0001F9D1\u200D\U0001F4BB"},
      {"rainbow_flag", "\U0001F3F3\uFE0F\u200D\U0001F308"},
      {"100", "\U0001F4AF"},
      {"keycap_ten", "\U0001F51F"},
      {"hash", "#\uFE0F\u20E3"},
      {"nine", "9\uFE0F\u20E3"},
  };
  for (const auto& c : cases) EXPECT_EQ(LookupEmoji(c.name), c.emoji) << c.name;
  EXPECT_EQ(LookupEmoji("nope"), "");
}

TEST(Tree, TextAndWalk) {
  Document d = Parse("# Intro to *fast* [[Page|paging]] #tag\n\n<https://x.y>\n\n- a\n- b\n");
  EXPECT_EQ(Text(d.Root->Children()[0]), "Intro to fast paging #tag");
  EXPECT_EQ(Text(d.Root->Children()[1]), "");
  std::vector<Kind> seen;
  Walk(d.Root, [&](const Node* n) {
    seen.push_back(n->Kind);
    return n->Kind != KindList;
  });
  EXPECT_EQ(seen.back(), KindList);
  Walk(nullptr, [](const Node*) { return true; });
}

// A node carries only its kind group's fields: one outside it reads as its
// default, and a write to it lands nowhere, least of all in the next node.
TEST(Tree, FieldsOutsideAKindsGroup) {
  Arena arena;
  Node* brk = arena.NewNode(KindSoftBreak);
  Node* text = arena.NewNode(KindText);
  Node* em = arena.NewNode(KindEmphasis);
  Node* strike = arena.NewNode(KindStrikethrough);
  Node* math = arena.NewNode(KindInlineMath);
  Node* row = arena.NewNode(KindTableRow);
  Node* para = arena.NewNode(KindParagraph);
  text->SetLiteral("t");
  text->SetSourceLine(4);
  text->SetLevel(3);
  em->last() = text;
  em->Start() = 2;
  em->SetSourceLine(5);
  em->SetLevel(2);
  strike->SetLevel(7);
  math->SetLiteral("x^2");
  math->SetLevel(2);
  para->ID() = "id";
  para->last() = text;
  para->SetParent(row);
  brk->SetLiteral("lost");
  text->Dest() = "lost";
  text->last() = para;
  text->EndLine() = 99;
  text->SetParent(para);
  row->SetLiteral("lost");
  row->SetParent(para);
  em->Label() = "lost";
  em->lines() = 7;
  const Node* b = brk;
  const Node* t = text;
  const Node* e = em;
  const Node* p = para;
  EXPECT_EQ(b->Literal(), "");
  EXPECT_EQ(t->Literal(), "t");
  EXPECT_EQ(t->SourceLine(), 0);
  EXPECT_EQ(t->Level(), 0);
  EXPECT_EQ(t->Dest(), "");
  EXPECT_EQ(t->last(), nullptr);
  EXPECT_EQ(t->Parent(), nullptr);
  EXPECT_EQ(t->EndLine(), 0);  // a node without an end line ends where it starts
  EXPECT_EQ(row->Literal(), "");
  EXPECT_EQ(row->Parent(), nullptr);
  EXPECT_EQ(e->Literal(), "");
  EXPECT_EQ(e->Label(), "");
  EXPECT_EQ(e->lines(), -1);
  EXPECT_EQ(e->last(), nullptr);
  EXPECT_EQ(e->Start(), 0);
  EXPECT_EQ(e->SourceLine(), 0);
  EXPECT_EQ(e->Level(), 2);
  EXPECT_EQ(strike->Level(), 7);
  EXPECT_EQ(math->Level(), 2);
  EXPECT_EQ(math->Literal(), "x^2");
  EXPECT_EQ(p->ID(), "id");
  EXPECT_EQ(p->Literal(), "");
  EXPECT_EQ(p->last(), text);
  EXPECT_EQ(p->Parent(), row);
  EXPECT_EQ(p->Kind, KindParagraph);

  // A node that may have children holds plain text in their place, and
  // has none while it does.
  em->SetLiteral("plain");
  EXPECT_TRUE(e->HoldsText());
  EXPECT_EQ(e->Literal(), "plain");
  EXPECT_TRUE(e->Children().empty());
  EXPECT_EQ(e->firstChild(), nullptr);
  em->SetLiteral({});
  EXPECT_FALSE(e->HoldsText());
  em->first() = text;
  em->count() = 1;
  EXPECT_EQ(e->Children().front(), text);
  EXPECT_EQ(e->Literal(), "");

  // Cells, whose line waits in the literal, and blocks whose inline text does,
  // show none once parsed, but for a cell of plain text, which holds it
  // with no children.
  Document d = Parse("| a | *b* |\n|---|---|\n| c | &amp; |\n\n# h\n\npara\n");
  std::string plain;
  Walk(d.Root, [&](const Node* n) {
    if (n->Kind == KindTableCell && n->Children().empty()) {
      plain += n->Literal();
    } else if (n->Kind < KindText) {
      EXPECT_EQ(n->Literal(), "") << KindName(n->Kind);
    }
    return true;
  });
  EXPECT_EQ(plain, "ac");
  // Plain text reads the same whether a cell holds it or a child does.
  const Node* header = Find(d, KindTableRow);
  EXPECT_EQ(Text(header), "ab");
  EXPECT_EQ(Text(header->Children()[0]), "a");
}

}  // namespace
}  // namespace kiv::markdown
