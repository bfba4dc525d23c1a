// Finalisation: reference definitions, heading and block IDs, callouts.
#include <gtest/gtest.h>

#include "markdown/tree.h"

namespace kiv::markdown {
namespace {

using testing::DumpMd;
using testing::Find;

// Labels are stored normalised, so "[A  B]" is found as "a b". A repeated label keeps its first
// definition, which leaves three entries out of four definitions.
TEST(Finalize, ReferenceDefinitions) {
  Document d = Parse("[a]: /url \"T\"\n[A  B]: </my url>\n[a]: /second\n[p]: /p (paren)\n");
  EXPECT_TRUE(d.Root->Children().empty());
  ASSERT_EQ(d.Refs.size(), 3u);
  ASSERT_TRUE(d.Refs.contains("a") && d.Refs.contains("a b") && d.Refs.contains("p"));
  // "/url" rather than "/second" shows that the later "[a]" definition was dropped.
  EXPECT_EQ(d.Refs.find("a")->Dest, "/url");
  EXPECT_EQ(d.Refs.find("a")->Title, "T");
  // The angle brackets are stripped, and the space inside them stays part of the destination.
  EXPECT_EQ(d.Refs.find("a b")->Dest, "/my url");
  EXPECT_EQ(d.Refs.find("p")->Title, "paren");

  // Text after a definition stays; definitions after text are text.
  Document t = Parse("[x]: /y\nfollow\n[z]: /w\n");
  ASSERT_EQ(t.Root->Children().size(), 1u);
  EXPECT_EQ(t.Root->Children()[0]->SourceLine(), 1);
  EXPECT_FALSE(t.Refs.contains("z"));
  // Once a paragraph has begun, the "[z]" line continues it after a SoftBreak instead of defining
  // a reference.
  EXPECT_EQ(DumpMd("[x]: /y\nfollow\n[z]: /w\n"), "Paragraph(Text\"follow\" SoftBreak Text\"[z]: /w\")");
  // A reference may be used before its definition.
  EXPECT_EQ(DumpMd("[x]\n\n[x]: /y"), "Paragraph(Link</y>(Text\"x\"))");
}

TEST(Finalize, DefinitionsOverLines) {
  // Destination and title on later lines; a title over several lines.
  Document d = Parse("[foo]:\n/url\n'the\ntitle'\n[b]: /b\n  \"t\"\n[c]: /c \"t\" x\n");
  ASSERT_TRUE(d.Refs.contains("foo") && d.Refs.contains("b"));
  EXPECT_EQ(d.Refs.find("foo")->Dest, "/url");
  EXPECT_EQ(d.Refs.find("foo")->Title, "the\ntitle");
  EXPECT_EQ(d.Refs.find("b")->Title, "t");
  EXPECT_FALSE(d.Refs.contains("c"));  // text after the title
  // A label over lines, labels by Unicode case folding.
  EXPECT_EQ(DumpMd("[Foo\n  bar]: /url\n\n[\u1E9E][FOO BAR]"), "Paragraph(Link</url>(Text\"\u1E9E\"))");
  // U+1E9E case-folds to "ss", the same as "SS", so the shortcut reference resolves.
  EXPECT_EQ(DumpMd("[\u1E9E]\n\n[SS]: /s"), "Paragraph(Link</s>(Text\"\u1E9E\"))");
  // An underline below definitions only is no heading.
  EXPECT_EQ(DumpMd("[foo]: /url\n===\n[foo]"), "Paragraph(Text\"===\" SoftBreak Link</url>(Text\"foo\"))");
  // With no paragraph text left after the definition, "---" is a thematic break, not an underline.
  EXPECT_EQ(DumpMd("[foo]: /url\n---"), "ThematicBreak");
  // The definition is removed and "bar" alone becomes the setext heading.
  EXPECT_EQ(DumpMd("[foo]: /url\nbar\n---\n[foo]"), "Heading(Text\"bar\") Paragraph(Link</url>(Text\"foo\"))");
  // Not definitions: an unescaped bracket in the label, text after a <destination>.
  EXPECT_EQ(DumpMd("[ref[]: /uri"), "Paragraph(Text\"[ref[]: /uri\")");
  EXPECT_FALSE(Parse("[foo]: <bar>(baz)").Refs.contains("foo"));
}

// try_emplace returns false for a label already present and leaves the first value. find returns
// nullptr for an absent label.
TEST(LinkRefs, FirstOfALabelKeptThroughGrowthAndCopies) {
  LinkRefs refs;
  EXPECT_EQ(refs.find("a"), nullptr);
  std::string_view early;
  for (int i = 0; i < 5000; ++i) {
    const std::string label = "l" + std::to_string(i), dest = "/d" + std::to_string(i);
    ASSERT_TRUE(refs.try_emplace(label, LinkRef{dest, "t"}));
    // A view into the first stored destination, checked after 4999 more insertions.
    if (i == 0) early = refs.find("l0")->Dest;
  }
  EXPECT_FALSE(refs.try_emplace("l7", LinkRef{"/other", ""}));
  ASSERT_EQ(refs.size(), 5000u);
  EXPECT_EQ(early, "/d0");  // the text stays put while the table grows
  // A step of 499 samples eleven labels, from l0 to l4990.
  for (int i = 0; i < 5000; i += 499) {
    const LinkRef* r = refs.find("l" + std::to_string(i));
    ASSERT_NE(r, nullptr) << i;
    EXPECT_EQ(r->Dest, "/d" + std::to_string(i));
  }
  EXPECT_EQ(refs.find("l5000"), nullptr);

  // The copy is taken before clear() and keeps all entries and their insertion order.
  LinkRefs copy = refs;
  refs.clear();
  EXPECT_TRUE(refs.empty());
  EXPECT_EQ(refs.find("l1"), nullptr);
  ASSERT_EQ(copy.size(), 5000u);
  EXPECT_EQ(copy.find("l4999")->Dest, "/d4999");
  EXPECT_EQ(copy.begin()->first, "l0");  // in the order added
  EXPECT_EQ(std::prev(copy.end())->first, "l4999");
}

TEST(Finalize, HeadingIDs) {
  Document d = Parse("## Intro {#start}\n");
  // The "{#start}" suffix becomes the heading's ID and is removed from its text.
  const Node* h = d.Root->Children()[0];
  EXPECT_EQ(h->ID(), "start");
  EXPECT_EQ(Text(h), "Intro");
}

TEST(Finalize, BlockIDs) {
  struct idCase {
    const char* md;
    const char* id;
    const char* text;
  };
  // A block ID needs a space before the caret and may not start with '-'. Otherwise the text is
  // left unchanged. Text() renders the soft break as a space, giving "a b".
  const idCase cases[] = {
      {"Some text ^note-1", "note-1", "Some text"},
      {"text^x", "", "text^x"},
      {"text ^-x", "", "text ^-x"},
      {"a\nb ^z9", "z9", "a b"},
  };
  for (const auto& c : cases) {
    Document d = Parse(c.md);
    const Node* p = d.Root->Children()[0];
    EXPECT_EQ(p->ID(), c.id) << c.md;
    EXPECT_EQ(Text(p), c.text) << c.md;
  }
  Options o;
  o.BlockIDs = false;
  // With BlockIDs off, "^id" is not taken as an ID.
  EXPECT_EQ(Parse("a ^id", o).Root->Children()[0]->ID(), "");
}

TEST(Finalize, Callouts) {
  Document d = Parse("> [!WARNING]- Be careful\n> body\n");
  const Node* c = d.Root->Children()[0];
  ASSERT_EQ(c->Kind, KindCallout);
  // The type is lowercased, and the '-' after the bracket gives fold -1.
  EXPECT_EQ(c->CalloutType(), "warning");
  EXPECT_EQ(c->CalloutFold(), -1);
  EXPECT_EQ(c->CalloutTitle(), "Be careful");
  ASSERT_EQ(c->Children().size(), 2u);
  EXPECT_EQ(c->Children()[0]->Level(), -1);
  EXPECT_EQ(Text(c->Children()[1]), "body");
  EXPECT_EQ(c->Children()[1]->SourceLine(), 1);

  Document tip = Parse("> [!tip]\n");
  ASSERT_EQ(tip.Root->Children()[0]->Kind, KindCallout);
  EXPECT_EQ(tip.Root->Children()[0]->CalloutTitle(), "");
  // A callout with no body line still has exactly one child.
  EXPECT_EQ(tip.Root->Children()[0]->Children().size(), 1u);

  Document em = Parse("> [!note]+ Title *with* emphasis\n>\n> more\n");
  const Node* ec = em.Root->Children()[0];
  EXPECT_EQ(ec->CalloutFold(), 1);
  // The title text drops the emphasis markers, while the Emphasis node itself is still found in
  // the document.
  EXPECT_EQ(ec->CalloutTitle(), "Title with emphasis");
  EXPECT_NE(Find(em, KindEmphasis), nullptr);
  // The empty ">" line adds no child.
  EXPECT_EQ(ec->Children().size(), 2u);

  // Callouts are told once the inline content is parsed: also nested ones,
  // and a list holding one stays tight.
  Document nested = Parse("- > [!tip] t\n  > body\n- b\n\n> > [!info]\n> > x\n");
  const Node* list = nested.Root->Children()[0];
  // The list with a callout in its first item stays tight.
  EXPECT_TRUE(list->Tight);
  EXPECT_EQ(list->Children()[0]->Children()[0]->Kind, KindCallout);
  EXPECT_EQ(list->Children()[0]->Children()[0]->CalloutTitle(), "t");
  EXPECT_EQ(nested.Root->Children()[1]->Children()[0]->Kind, KindCallout);

  Options o;
  o.Callouts = false;
  Document off = Parse("> [!note]\n", o);
  // With Callouts off, the marker stays a plain block quote whose paragraph text is "[!note]".
  EXPECT_EQ(off.Root->Children()[0]->Kind, KindBlockQuote);
  EXPECT_EQ(Text(off.Root->Children()[0]->Children()[0]), "[!note]");
}

}  // namespace
}  // namespace kiv::markdown
