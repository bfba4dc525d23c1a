// What lies under a position: the link LinkAt finds at every byte of a
// document is the one the page links to there.
#include <gtest/gtest.h>

#include "markdown/at.h"
#include "markdown/html.h"

namespace kiv::markdown {
namespace {

// The first href (or an image's src) of the page, with its entities
// decoded; empty when the page links nowhere.
std::string firstHref(const std::string& html) {
  // npos is the largest size_t, so min picks whichever marker occurs first. It stays npos only
  // when neither occurs.
  size_t a = html.find(" href=\""), img = html.find("<img src=\"");
  size_t at = std::min(a, img);
  if (at == std::string::npos) return "";
  // Moves past the opening quote. The value runs to the next quote.
  at = html.find('"', at) + 1;
  std::string v = html.substr(at, html.find('"', at) - at), out;
  for (size_t i = 0; i < v.size(); i++) {
    bool matched = false;
    // Only these five entities are decoded. Any other ampersand sequence is copied as it stands.
    for (auto [ent, ch] : {std::pair{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#39;", '\''}}) {
      if (std::string_view(v).substr(i).starts_with(ent)) {
        out += ch;
        // Skips the rest of the entity. The loop's increment takes its last byte.
        i += std::string_view(ent).size() - 1;
        matched = true;
        break;
      }
    }
    if (!matched) out += v[i];
  }
  return out;
}

// The page's first href must equal want. Then every byte of doc is probed: each byte of the link's
// span must give that href and the exact span, and every other byte must give nothing.
TEST(LinkAt, EveryByteOfEveryLinkFormGivesThePagesHref) {
  struct Case {
    std::string doc;   // holds link once
    std::string link;  // the bytes that make the link
    std::string want;  // its href
    // Selects StrictOptions for both the rendering and LinkAt.
    bool strict = false;
  };
  const std::vector<Case> cases = {
      // Inline links: destinations, titles, brackets and parentheses.
      {"see [docs](https://example.com \"Docs\") now", "[docs](https://example.com \"Docs\")", "https://example.com"},
      {"[link](/uri 'title')", "[link](/uri 'title')", "/uri"},
      {"[link](/uri (title))", "[link](/uri (title))", "/uri"},
      {"[link](   /uri\n  \"title\"  )", "[link](   /uri\n  \"title\"  )", "/uri"},
      {"[link](/url \"title \\\"&quot;\")", "[link](/url \"title \\\"&quot;\")", "/url"},
      {"[](./target.md)", "[](./target.md)", "./target.md"},
      {"[link]()", "[link]()", ""},
      {"[link](<>)", "[link](<>)", ""},
      {"[link](</my uri>)", "[link](</my uri>)", "/my uri"},
      {"[a](<b)c>)", "[a](<b)c>)", "b)c"},
      {"[b](/u(x))", "[b](/u(x))", "/u(x)"},
      {"[link](foo(and(bar)))", "[link](foo(and(bar)))", "foo(and(bar))"},
      {"[link](\\(foo\\))", "[link](\\(foo\\))", "(foo)"},
      {"[link](foo\\)\\:)", "[link](foo\\)\\:)", "foo):"},
      {"[link](foo%20b&auml;)", "[link](foo%20b&auml;)", "foo%20bä"},
      {"[link](\"title\")", "[link](\"title\")", "\"title\""},
      {"[link](#fragment)", "[link](#fragment)", "#fragment"},
      {"[link [foo [bar]]](/uri)", "[link [foo [bar]]](/uri)", "/uri"},
      {"[link \\[bar](/uri)", "[link \\[bar](/uri)", "/uri"},
      {"*[link](/uri)*", "[link](/uri)", "/uri"},
      {"[foo [bar](/uri)](/uri2)", "[bar](/uri)", "/uri"},
      {"[a](javascript:alert(1))", "[a](javascript:alert(1))", "#blocked-url"},
      // A link around an image, an image around a link: the outer one.
      {"[![moon](moon.jpg)](/uri)", "[![moon](moon.jpg)](/uri)", "/uri"},
      {"![[[foo](uri1)](uri2)](uri3)", "![[[foo](uri1)](uri2)](uri3)", "uri3", true},
      {"> - quoted [x](q.md) item", "[x](q.md)", "q.md"},
      // Reference links in full, collapsed and shortcut form.
      {"[foo][bar]\n\n[bar]: /url \"title\"", "[foo][bar]", "/url"},
      {"[Bar][]\n\n[bar]: <my url> 'title'", "[Bar][]", "my url"},
      {"a [bar] b\n\n[bar]: /u\\*v", "[bar]", "/u*v"},
      {"[ẞ]\n\n[SS]: /url", "[ẞ]", "/url"},
      // Autolinks, strict and extended.
      {"<http://foo.bar.baz/test?q=hello&id=22&boolean>", "<http://foo.bar.baz/test?q=hello&id=22&boolean>",
       "http://foo.bar.baz/test?q=hello&id=22&boolean"},
      {"<MAILTO:FOO@BAR.BAZ>", "<MAILTO:FOO@BAR.BAZ>", "MAILTO:FOO@BAR.BAZ"},
      {"mail <foo@bar.example.com> now", "<foo@bar.example.com>", "mailto:foo@bar.example.com"},
      {"<a+b+c:d>", "<a+b+c:d>", "a+b+c:d"},
      {"<http://example.com/\\[\\>", "<http://example.com/\\[\\>", "http://example.com/\\[\\"},
      {"Visit www.commonmark.org/help for more.", "www.commonmark.org/help", "https://www.commonmark.org/help"},
      {"go https://en.wikipedia.org/wiki/Foo_(bar) now", "https://en.wikipedia.org/wiki/Foo_(bar)",
       "https://en.wikipedia.org/wiki/Foo_(bar)"},
      {"(www.google.com/search?q=Markup+(business)))", "www.google.com/search?q=Markup+(business)",
       "https://www.google.com/search?q=Markup+(business)"},
      {"at https://example.com/a_b. Then", "https://example.com/a_b", "https://example.com/a_b"},
      {"www.example.com/a&amp;b&hl;", "www.example.com/a&amp;b", "https://www.example.com/a&amp;b"},
      {"mailto:foo@bar.baz!", "mailto:foo@bar.baz", "mailto:foo@bar.baz"},
      // Wiki links: target, alias, section.
      {"a [[Other Note]] b", "[[Other Note]]", "Other%20Note"},
      {"[[Note|alias]]", "[[Note|alias]]", "Note"},
      {"[[Sub/My Note#Part Two|shown]]", "[[Sub/My Note#Part Two|shown]]", "Sub/My%20Note#part-two"},
      {"see [[#Heading]]", "[[#Heading]]", "#heading"},
      {"![[image.png]]", "![[image.png]]", "image.png"},
  };
  for (const Case& c : cases) {
    const Options opts = c.strict ? StrictOptions() : Options{};
    const std::string page = RenderHTML(Parse(c.doc, opts), "", false, false, false);
    const std::string href = firstHref(page);
    EXPECT_EQ(href, c.want) << c.doc << "\n" << page;
    // The span is the first occurrence of link in doc. to is one past its last byte.
    const size_t from = c.doc.find(c.link), to = from + c.link.size();
    ASSERT_NE(from, std::string::npos) << c.doc;
    for (size_t b = 0; b < c.doc.size(); b++) {
      auto hit = LinkAt(c.doc, b, opts);
      if (b < from || b >= to) {
        EXPECT_FALSE(hit) << c.doc << " at " << b << ": " << (hit ? hit->Href : "");
        continue;
      }
      ASSERT_TRUE(hit) << c.doc << " at " << b;
      EXPECT_EQ(hit->Href, href) << c.doc << " at " << b;
      EXPECT_EQ(hit->From, from) << c.doc << " at " << b;
      EXPECT_EQ(hit->To, to) << c.doc << " at " << b;
    }
  }
}

TEST(LinkAt, WikiTargetsDefinitionsFromElsewhereAndTheOptions) {
  // LinkAt without options uses the defaults, under which wiki links are found. Target and Section
  // keep their raw text, unlike the encoded href.
  auto wiki = LinkAt("[[Sub/My Note#Part Two|shown]]", 3);
  ASSERT_TRUE(wiki);
  EXPECT_EQ(wiki->Kind, KindWikiLink);
  EXPECT_EQ(wiki->Target, "Sub/My Note");
  EXPECT_EQ(wiki->Section, "Part Two");

  // A reference defined elsewhere in the document.
  const LinkRefs defs = LinkDefinitions("# Notes\n\n> [Ref]: https://example.org/r \"R\"\n");
  // Without definitions "[ref]" has no target, so nothing is found. The definition's label "Ref"
  // still matches "ref" once defs are passed, though it sits inside a quote.
  EXPECT_FALSE(LinkAt("see [ref] here", 5));
  auto ref = LinkAt("see [ref] here", 5, Options{}, &defs);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->Href, "https://example.org/r");

  // Nothing that the options turn off, and nothing in code.
  EXPECT_FALSE(LinkAt("[[Note]] www.example.com", 3, StrictOptions()));
  EXPECT_FALSE(LinkAt("[[Note]] www.example.com", 12, StrictOptions()));
  EXPECT_FALSE(LinkAt("`[a](b)`", 2));
  EXPECT_FALSE(LinkAt("```\n[a](b)\n```", 5));
  // Offset 6 is one past the link's last byte, so spans are half-open.
  EXPECT_FALSE(LinkAt("[a](b)", 6));
}

}  // namespace
}  // namespace kiv::markdown
