// A parse split over two threads gives exactly the document one thread
// gives: the same page, the same line numbers, ids, tags, links and notes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/html.h"
#include "markdown/parallel.h"

namespace kiv::markdown {
namespace {

// Everything a reader of a document sees.
std::string fingerprint(const Document& d) {
  std::string out = RenderHTML(d, ".md", false, true, false);
  Walk(d.Root, [&out](const Node* n) {
    out += fmt::format("{} {}-{} {} {}|", KindName(n->Kind), n->SourceLine(), n->EndLine(), n->Children().size(),
                       n->Kind == KindHeading ? n->ID() : std::string_view());
    return true;
  });
  out += fmt::format("\ntags {}\nlinks {}\nnotes {}\nfront {}\n", fmt::join(d.Tags, ","), fmt::join(d.WikiLinks, ","),
                     fmt::join(d.FootnoteOrder, ","), d.FrontMatter);
  for (const auto& [label, def] : std::map(d.Footnotes.begin(), d.Footnotes.end()))
    out += fmt::format("def {} {}\n", label, def->SourceLine());
  for (const auto& [label, ref] : std::map(d.Refs.begin(), d.Refs.end()))
    out += fmt::format("ref {} {} {}\n", label, ref.Dest, ref.Title);
  return out;
}

// Documents whose blocks run across blank lines, or link across them.
const std::vector<std::string> kDocs = {
    // Fenced code holding a blank line and a line in column 0.
    "intro\n\n```\ncode\n\ninside\n```\n\nafter\n\n~~~~ md\n~~~\n\nstill\n~~~~\n\nend\n",
    // HTML blocks that end at a marker, and one that ends at a blank line.
    "<!--\ncomment\n\nstill comment\n-->\n\n<div>\nhtml\n\npara\n\n<script>\nx\n\ny\n</script>\n\ndone\n",
    // Lists with blank lines between items and inside them.
    "- a\n\n- b\n\n  c\n\ntext\n\n1. one\n\n2. two\n\n   more\nend\n\n* x\n\n\nafter\n",
    // Quotes, lazy lines and callouts.
    "> quote\nlazy\n\n> again\n> more\n\nplain\n\n> [!note] Title\n> body\n\nNext\n> quoted\n",
    // Link definitions before and after their uses; the first one wins.
    "[before] and [after][x] and [late]\n\n[before]: /one\n\nmiddle [x]\n\n[x]: /two \"T\"\n[before]: /ignored\n\n"
    "tail [x] [before] [late]\n\n[late]: </three>\n",
    // Footnotes used in one half and defined in the other, one defined twice.
    "Text[^1] and[^2].\n\n[^1]: first\n\nPara[^1] [^3]\n\n[^2]: second\n\n[^1]: again\n\nLast[^2]\n\n[^3]: three\n",
    // Repeated headings, tags and wiki links.
    "# Title\n\n## Sub\n\n# Title\n\nPara #tag and [[Wiki]]\n\n## Sub\n\n#other [[Wiki]] [[Note]] #tag\n\n"
    "Title\n=====\n\n# Sub {#own}\n",
    // Front matter with a blank line and a line in column 0 inside.
    "---\ntitle: x\ntags: [a, b]\n\nbody: y\n---\n\n# Head\n\ntext #a #c\n",
    // Definition lists: a term under a blank line joins the list above.
    "Term\n\n: desc\n\nTerm2\n: desc2\n\nAfter\n\nLone\n\nTerm3\n: desc3\n",
    // Every kind of block starting where a list item above ends.
    "- a\n\n| t |\n|---|\n| 1 |\n\n- b\n\n<div>x</div>\n\n- c\n\n# h\n\n- d\n\n```\nk\n\nk\n```\n\n- e\n\n$$\nm\n$$\n\n"
    "- f\n\n[^n]: note\n\n- g\n\n<span>raw</span>\n\n- h\n\n[r]: /u\n\n> - i\n\nTerm\n: def\n\n- j\n\n!\n\n[^n] [r]\n",
    // Math, tables, indented code, setext headings, breaks.
    "$$\nx\n\ny\n$$\n\nafter $a$\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\ntext | x\n|---|\n\n    code\n\n    more\n\n"
    "text\n\npara\n\nHeading\n===\n\n___\n\nAnother\n---\n\n<p>\n\n![i](p.png) <http://x.y>\n",
};

TEST(SplitParse, EveryCutGivesTheOneThreadDocument) {
  for (const Options& opts : {Options{}, StrictOptions()}) {
    for (const std::string& doc : kDocs) {
      const std::string want = fingerprint(Parse(doc, opts));
      int splits = 0;
      for (size_t at = 1; at < doc.size(); at++) {
        if (doc[at - 1] != '\n') continue;
        bool split = false;
        const Document got = parseSplitAt(doc, opts, {}, false, at, &split);
        splits += split;
        EXPECT_EQ(fingerprint(got), want) << "cut at " << at << " of\n" << doc;
      }
      EXPECT_GT(splits, 0) << doc;
    }
  }
}

// Cuts that look like the start of a block but fall inside one above.
TEST(SplitParse, FallsBackWhenABlockRunsAcrossTheCut) {
  const struct {
    std::string_view doc, cutAt;
  } cases[] = {
      {"```\ncode\n\ninside\n```\n", "inside"},
      {"<!--\n\nstill\n-->\n", "still"},
      {"$$\nx\n\ny\n$$\n", "y"},
      {"---\na: b\n\nc: d\n---\n", "c: d"},
      {"Term\n: desc\n\nTerm2\n: desc2\n", "Term2"},
  };
  for (const auto& c : cases) {
    const size_t at = c.doc.find(c.cutAt);
    ASSERT_TRUE(splitCandidate(c.doc, at)) << c.doc;
    bool split = true;
    const Document got = parseSplitAt(c.doc, Options{}, {}, false, at, &split);
    EXPECT_FALSE(split) << c.doc;
    EXPECT_EQ(fingerprint(got), fingerprint(Parse(c.doc))) << c.doc;
  }
}

// Long enough to be split on its own, also with line endings to normalise.
TEST(SplitParse, LongTextOnTwoThreads) {
  std::string text;
  for (int i = 0; text.size() < kSplitMin + kSplitMin / 4; i++) text += kDocs[static_cast<size_t>(i) % kDocs.size()];
  std::string crlf;
  for (char c : text) c == '\n' ? crlf += "\r\n" : crlf += c;
  ParseHooks two;
  two.Threads = 2;
  const Document split = ParseInPlace(text, Options{}, two);
  EXPECT_EQ(split.moreArenas.size(), 1u) << "parsed on one thread";
  EXPECT_EQ(fingerprint(split), fingerprint(Parse(text)));
  EXPECT_EQ(fingerprint(Parse(crlf)), fingerprint(ParseInPlace(crlf, Options{}, two)));
}

}  // namespace
}  // namespace kiv::markdown
