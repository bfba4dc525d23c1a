// Front matter, simple YAML, tags, wiki-link and footnote lists, slugs.
#include <gtest/gtest.h>

#include "markdown/tree.h"

namespace kiv::markdown {
namespace {

using testing::DumpMd;

TEST(FrontMatter, ReadAndMeta) {
  Document d = Parse("---\ntitle: A\ntags: [x, \"#y\"]\n---\nbody #z\n");
  EXPECT_EQ(d.FrontMatter, "title: A\ntags: [x, \"#y\"]");
  ASSERT_TRUE(d.Meta.has_value());
  EXPECT_EQ(d.Meta->at("title"), "A");
  EXPECT_EQ(d.Tags, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(d.Root->Children()[0]->Kind, KindFrontMatter);
  EXPECT_EQ(d.Root->Children()[1]->SourceLine(), 4);

  EXPECT_EQ(Parse("---\na: b\n...\n").Meta->at("a"), "b");
  EXPECT_FALSE(Parse(" ---\na: b\n---\n").Meta.has_value());
  EXPECT_FALSE(Parse("---\na: b\n").Meta.has_value());
  Options o;
  o.FrontMatter = false;
  EXPECT_EQ(DumpMd("---\na: b\n---\n", o), "ThematicBreak Heading(Text\"a: b\")");
}

TEST(FrontMatter, SimpleYAML) {
  auto m = ParseSimpleYAML("tags:\n  - a\n\n  - 'b'\nkey: 'quoted'\n  nested: x\n# comment\nk: 1\nk: 2\nempty:\nnext: v\n");
  EXPECT_EQ(m.at("tags"), "a, b");
  EXPECT_EQ(m.at("key"), "quoted");
  EXPECT_FALSE(m.contains("nested"));
  EXPECT_FALSE(m.contains("# comment"));
  EXPECT_EQ(m.at("k"), "2");
  EXPECT_EQ(m.at("empty"), "");
  EXPECT_EQ(m.at("next"), "v");
  EXPECT_EQ(SplitMetaList(" [a, 'b', , \"c\"] "), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Metadata, TagsLinksFootnotes) {
  Document d = Parse("---\ntags: a\n---\n#b #a [[B]] [[A]] [[B#c]] [^2] [^1] [^2]\n");
  EXPECT_EQ(d.Tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.WikiLinks, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(d.FootnoteOrder, (std::vector<std::string>{"2", "1"}));
}

TEST(Metadata, HeadingIDs) {
  Document d = Parse("# Intro\n# Intro\n# Intro 1\n# !!!\n# Intro\n");
  std::vector<std::string_view> ids;
  for (const Node* h : d.Root->Children()) ids.push_back(h->ID());
  EXPECT_EQ(ids, (std::vector<std::string_view>{"intro", "intro-1", "intro-1", "section", "intro-2"}));
}

TEST(Slug, Cases) {
  struct slugCase {
    const char* in;
    const char* out;
  };
  const slugCase cases[] = {{"Café Menu", "café-menu"}, {"A.B", "ab"},   {"--x--", "x"},
                            {"a - b", "a-b"},           {"a_.b", "a-b"}, {"!!!", ""}};
  for (const auto& c : cases) EXPECT_EQ(Slug(c.in), c.out) << c.in;
}

TEST(Options, Defaults) {
  EXPECT_EQ(Parse("x").Options, Options{});
  Options o = StrictOptions();
  EXPECT_TRUE(o.AllowHTML);
  EXPECT_FALSE(o.Tables);
  EXPECT_EQ(Parse("x", o).Options, o);
}

}  // namespace
}  // namespace kiv::markdown
