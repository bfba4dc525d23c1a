// The page around a document: its parts, in order, and what they show.
#include <gtest/gtest.h>

#include <random>

#include <re2/re2.h>

#include "markdown/ast.h"
#include "web/template.h"
#include "web/template_parts.h"

namespace kiv::web {
namespace {

// Counts overlapping matches too, since each search restarts one byte past the previous match.
size_t count(const std::string& s, std::string_view what) {
  size_t n = 0;
  for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
  return n;
}

// Wraps BuildPage with a fixed fragment, theme "auto" and contents allowed, so only the template
// around the document varies. Stats and wide pass through.
std::string page(std::string_view md, std::string_view path = "", bool wide = false, bool stats = true) {
  markdown::Document doc = markdown::Parse(md);
  return BuildPage(doc, "<p>FRAGMENT</p>\n", "", path, "", "auto", true, stats, wide);
}

// commas groups thousands and keeps the sign. readingTime rounds words up at 220 a minute and
// never goes below one minute. For example, 220 gives 1, 221 gives 2, and 2201 (just over 10 ×
// 220) gives 11.
TEST(Numbers, CommasAndReadingTime) {
  struct {
    int64_t n;
    const char* want;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"}, {-1000, "-1,000"}};
  for (const auto& c : cases) EXPECT_EQ(commas(c.n), c.want) << c.n;
  EXPECT_EQ(readingTime(0), "1 min");
  EXPECT_EQ(readingTime(219), "1 min");
  EXPECT_EQ(readingTime(220), "1 min");
  EXPECT_EQ(readingTime(221), "2 min");
  EXPECT_EQ(readingTime(2201), "11 min");
}

// Escapes &, <, >, double and single quotes. The single quote becomes the numeric &#39;.
TEST(Escape, AllFiveCharacters) {
  EXPECT_EQ(escape(R"(<a href="x">Tom & 'Jerry'</a>)"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
  EXPECT_EQ(escape("plain"), "plain");
}

// Order: a non-blank front-matter title, then the first level-one heading with text anywhere, even
// inside a quote. After that comes the file name without its last extension, split on either
// slash. "Untitled" is last. A level-two heading never counts, and ".plan" keeps its leading dot.
TEST(DocumentTitle, FirstMatchWins) {
  struct {
    const char* md;
    const char* path;
    const char* want;
  } cases[] = {
      {"---\ntitle: From meta\n---\n# Heading\n", "", "From meta"},
      {"---\ntitle:   \n---\n# Heading\n", "", "Heading"},
      {"## Two\n\n> # Quoted one\n\n# Later\n", "", "Quoted one"},
      {"#\n\n# Real\n", "", "Real"},
      {"## Only two\n", "", "Untitled"},
      {"text\n", "notes/todo.list.md", "todo.list"},
      {"text\n", "/home/me/.plan", ".plan"},
      {"text\n", "C:\\notes\\win.md", "win"},
      {"text\n", "noext", "noext"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(documentTitle(markdown::Parse(c.md), c.path), c.want) << c.md << " | " << c.path;
  }
}

TEST(CollectTOC, LevelsOneToFourInDocumentOrderEverywhere) {
  auto doc = markdown::Parse(
      "# One\n\n> ## In quote\n\n- ### In list\n\n##### Five\n\n###### Six\n\n#### Four {#custom}\n\n##   \n");
  std::vector<tocEntry> want = {
      {1, "One", "one"}, {2, "In quote", "in-quote"}, {3, "In list", "in-list"}, {4, "Four", "custom"}};
  // Levels one to four are taken from quotes and lists alike. Five and six and the empty "##"
  // heading are skipped, and "{#custom}" replaces the generated anchor.
  EXPECT_EQ(collectTOC(doc), want);
}

TEST(DocumentStats, CountsTextAndCodeOnly) {
  auto doc = markdown::Parse("Hello wörld, `code span` here\n\n```\nint x;\n```\n\n$a + b$\n");
  docStats st = documentStats(doc);
  // "Hello wörld, " "code span" " here" "int x;\n": fields 2 + 2 + 1 + 2.
  EXPECT_EQ(st.Words, 7);
  // "Hello wörld, " is 14 bytes because "ö" takes two, and 13 code points. The code block's
  // literal "int x;\n" adds 7, and the math span adds nothing.
  EXPECT_EQ(st.Characters, int64_t(std::string_view("Hello wörld, ").size() - 1 + 9 + 5 + 7));
}

TEST(DocumentStats, LineBreaksAreNoCharacters) {
  // Kept in the text or as nodes, breaks separate words and count nothing.
  for (const char* md : {"one\ntwo\nthree four\n", "one\n two\n three four\n", "> one\n> two\n> three four\n"}) {
    docStats st = documentStats(markdown::Parse(md));
    EXPECT_EQ(st.Words, 4) << md;
    // "one", "two" and "three four" make 3 + 3 + 10 = 16. Line breaks, indentation and quote
    // markers add none.
    EXPECT_EQ(st.Characters, 16) << md;
  }
}

TEST(DocumentStats, TableCellsCountAsText) {
  // Plain cells hold their text themselves; the others have text children.
  docStats st = documentStats(markdown::Parse("| one two | *three* |\n|---|---|\n| four |\n"));
  // "one two" 7, "three" 5 and "four" 4 make 16.
  EXPECT_EQ(st.Words, 4);
  EXPECT_EQ(st.Characters, 16);
}

TEST(DocumentStats, LongTextCountsAsOneCodePointAtATime) {
  // Runs of every length over the eight-byte steps: ASCII spaces and
  // controls, a no-break space (a space) and a letter beyond ASCII.
  const std::string_view pieces[] = {"a", "bc", "defghij", " ", "  ", "\t", "\v", "\f", "\n", "\u00e9", "\u00a0"};
  // A fixed seed keeps each round reproducible. Each round adds 37 pieces so the texts cross many
  // eight-byte boundaries.
  std::mt19937 rng(25);
  for (int round = 0; round < 20; ++round) {
    std::string text;
    for (int k = 0; k < 200 + round * 37; ++k) text += pieces[rng() % std::size(pieces)];
    markdown::Document doc = markdown::Parse("```\n" + text + "\n```\n");
    ASSERT_EQ(doc.Root->firstChild()->Kind, markdown::KindCodeBlock);
    const std::string_view code = doc.Root->firstChild()->Literal();
    int64_t words = 0, chars = 0;
    bool inWord = false;
    for (size_t i = 0; i < code.size();) {
      bool space;
      // Reference count: each two-byte sequence is one character, and of the two only the no-break
      // space separates words. ASCII space and \t through \r separate words, and every other byte
      // is one character.
      if (code.substr(i, 2) == "\u00a0" || code.substr(i, 2) == "\u00e9") {
        space = code[i + 1] == '\xA0';
        i += 2;
      } else {
        unsigned char c = code[i++];
        space = c == ' ' || (c >= '\t' && c <= '\r');
      }
      ++chars;
      words += !space && !inWord;
      inWord = !space;
    }
    // documentStats must match this byte-by-byte count exactly.
    docStats st = documentStats(doc);
    EXPECT_EQ(st.Words, words) << round;
    EXPECT_EQ(st.Characters, chars) << round;
  }
}

TEST(BuildPage, ContentsNeedTwoHeadings) {
  // A single level-two heading gives "no-toc" and no nav.
  std::string one = page("## Lonely\n\ntext\n");
  EXPECT_NE(one.find("<body class=\"no-toc\">"), std::string::npos);
  EXPECT_EQ(one.find("<nav"), std::string::npos);

  // "##### deep" is left out of the list, so the contents show two entries. "B & C" gets the
  // anchor "b-c" and is escaped in the link text.
  std::string two = page("# A\n\n##### deep\n\n## B & C\n");
  EXPECT_NE(two.find("<body class=\"with-toc\">"), std::string::npos);
  EXPECT_NE(two.find("<nav class=\"toc\" id=\"toc\" aria-label=\"Table of contents\">\n"
                     "<div class=\"toc-title\">Contents</div>\n<ul>\n"
                     "<li class=\"toc-l1\"><a href=\"#a\">A</a></li>\n"
                     "<li class=\"toc-l2\"><a href=\"#b-c\">B &amp; C</a></li>\n</ul>\n</nav>\n"),
            std::string::npos)
      << two.substr(two.find("<body"), 1500);

  markdown::Document doc = markdown::Parse("# A\n\n## B\n");
  // With contents turned off, two headings still give "no-toc", and wide adds the "wide" class.
  std::string hidden = BuildPage(doc, "", "", "", "", "auto", false, true, true);
  EXPECT_NE(hidden.find("<body class=\"no-toc wide\">"), std::string::npos);
  EXPECT_EQ(hidden.find("<nav"), std::string::npos);
}

TEST(BuildPage, PartsInOrder) {
  std::string p = page("---\ndescription: About <this> & that\ntags: [b-tag]\n---\n# Title <&>\n\nSee #a-tag\n",
                       "/notes/x.md");
  const char* parts[] = {
      "<!DOCTYPE html>\n<html lang=\"en\" data-theme=\"auto\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"kiv\">\n<title>Title &lt;&amp;&gt;</title>\n",
      "<meta name=\"description\" content=\"About &lt;this&gt; &amp; that\">\n",
      "<style>\n/* ",
      "\n</style>\n</head>\n<body class=\"no-toc\">\n<div class=\"progress\" id=\"progress\"></div>\n"
      "<header class=\"topbar\">\n<div class=\"topbar-inner\">\n"
      "<span class=\"brand\" title=\"Rendered by kiv\">kiv</span>\n<span class=\"doc-path\">x.md</span>\n",
      "id=\"toc-toggle\" aria-label=\"Toggle contents\" title=\"Toggle contents\">&#9776;</button>",
      "id=\"theme-toggle\" aria-label=\"Toggle theme\" title=\"Toggle light and dark\">&#9789;</button>",
      "id=\"print-btn\" aria-label=\"Print\" title=\"Print\">&#128424;</button>",
      "<div class=\"layout\">\n<main class=\"content\">\n<article class=\"markdown-body\">\n"
      "<div class=\"doc-header\">\n<h1 class=\"doc-title\">Title &lt;&amp;&gt;</h1>\n<div class=\"doc-meta\">",
      "<div class=\"doc-tags\"><a class=\"tag\" href=\"#tag-a-tag\">#a-tag</a>"
      "<a class=\"tag\" href=\"#tag-b-tag\">#b-tag</a></div>\n</div>\n<p>FRAGMENT</p>\n\n</article>\n"
      "<footer class=\"doc-footer\">Rendered by <strong>kiv</strong>, a terminal markdown editor.</footer>\n"
      "</main>\n</div>\n<button type=\"button\" id=\"to-top\" class=\"to-top\" aria-label=\"Back to top\" "
      "title=\"Back to top\">&uarr;</button>\n<script>\n(function () {",
      "})();\n</script>\n</body>\n</html>\n",
  };
  // Each part is searched from where the previous one began, so the parts must appear in this
  // order.
  size_t at = 0;
  for (const char* part : parts) {
    size_t found = p.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part;
    at = found;
  }
  EXPECT_TRUE(p.ends_with("</html>\n"));
  // The style and script are inlined exactly once each.
  EXPECT_EQ(count(p, "<script>"), 1u);
  EXPECT_EQ(count(p, "<style>"), 1u);
}

TEST(BuildPage, StatisticsLine) {
  std::string p = page("one two three\n");
  // The render date varies, so it is matched by pattern. "13 characters" includes the two spaces.
  EXPECT_TRUE(RE2::PartialMatch(p, R"(<div class="doc-meta"><span>3 words</span><span>13 characters</span>)"
                                   R"(<span>1 min read</span><span>rendered [1-9][0-9]? (Jan|Feb|Mar|Apr|May|Jun|)"
                                   R"(Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}, [0-2][0-9]:[0-5][0-9]</span></div>\n)"));
  // With stats off, the whole meta line is left out.
  EXPECT_EQ(page("x\n", "", false, false).find("<div class=\"doc-meta\""), std::string::npos);
}

// A page is shared: it never shows the folders above the document's vault.
TEST(BuildPage, PathShownIsInsideTheVaultOrTheFileName) {
  struct {
    const char* path;
    const char* root;
    const char* want;
  } cases[] = {
      {"/home/ann/vault/notes/x.md", "/home/ann/vault", "notes/x.md"},
      {"/home/ann/vault/notes/x.md", "/home/ann/vault/", "notes/x.md"},
      {"/home/ann/vault/x.md", "/home/ann/vault", "x.md"},
      {"/home/ann/vaults/x.md", "/home/ann/vault", "x.md"},  // a name that only starts alike
      {"/home/ann/elsewhere/y.md", "/home/ann/vault", "y.md"},
      {"/home/ann/y.md", "", "y.md"},
      {"C:\\Users\\ann\\vault\\n\\z.md", "C:\\Users\\ann\\vault", "n\\z.md"},
      {"C:\\Users\\ann\\z.md", "", "z.md"},
      {"", "/home/ann/vault", "untitled"},
  };
  // The root prefix is stripped with either separator, with or without a trailing one, but only at
  // a folder boundary. Otherwise the file name alone is shown, and an empty path shows "untitled".
  for (const auto& c : cases) EXPECT_EQ(pagePath(c.path, c.root), c.want) << c.path << " in " << c.root;
  markdown::Document doc = markdown::Parse("# T\n");
  std::string p = BuildPage(doc, "", "", "/home/ann/vault/notes/x.md", "/home/ann/vault", "auto", true, true, false);
  EXPECT_NE(p.find("<span class=\"doc-path\">notes/x.md</span>"), std::string::npos);
  // Nothing of the folders above the vault appears anywhere on the page.
  EXPECT_EQ(p.find("/home/ann"), std::string::npos);
}

TEST(BuildPage, UntitledWithoutPathOrHeadings) {
  std::string p = page("just text\n");
  EXPECT_NE(p.find("<title>Untitled</title>"), std::string::npos);
  EXPECT_NE(p.find("<span class=\"doc-path\">untitled</span>"), std::string::npos);
  EXPECT_EQ(p.find("<meta name=\"description\""), std::string::npos);
  EXPECT_EQ(p.find("<div class=\"doc-tags\""), std::string::npos);
}

TEST(Render, WholePageWithOptions) {
  PageRequest req;
  req.Source = "# Doc\n\n## Part\n\n<b>raw</b>\n";
  // Default request: theme "auto", contents on and raw HTML passed through.
  std::string p = Render(req);
  EXPECT_NE(p.find("data-theme=\"auto\""), std::string::npos);
  EXPECT_NE(p.find("<body class=\"with-toc\">"), std::string::npos);
  EXPECT_NE(p.find("<b>raw</b>"), std::string::npos);

  // Strict options with AllowHTML off drop the raw tag. Title overrides the heading, and NoTOC
  // hides the contents despite two headings.
  markdown::Options strict = markdown::StrictOptions();
  strict.AllowHTML = false;
  req.Options = strict;
  req.Theme = "dark";
  req.Title = "Given";
  req.NoTOC = true;
  p = Render(req);
  EXPECT_NE(p.find("data-theme=\"dark\""), std::string::npos);
  EXPECT_NE(p.find("<title>Given</title>"), std::string::npos);
  EXPECT_NE(p.find("<body class=\"no-toc\">"), std::string::npos);
  EXPECT_EQ(p.find("<b>raw</b>"), std::string::npos);
}

}  // namespace
}  // namespace kiv::web
