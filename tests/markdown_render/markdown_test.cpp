// Markdown in, HTML fragment out, through the real parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/ast.h"
#include "markdown/html.h"

namespace kiv::markdown {
namespace {

// A Markdown source and the exact fragment it must render to.
struct Case {
  const char* markdown;
  const char* html;
};

// Parses with the given options, then renders. The last argument turns soft breaks into <br> when
// true; LineBreaksInEveryPlace shows this. Here it is false, so only Options.HardBreaks can make
// breaks hard.
std::string render(std::string_view md, const Options& opts = Options{}) {
  return RenderHTML(Parse(md, opts), ".md", true, true, false);
}

// The Markdown source names each failing case.
void expectAll(const std::vector<Case>& cases, const Options& opts = Options{}) {
  for (const Case& c : cases) EXPECT_EQ(render(c.markdown, opts), c.html) << c.markdown;
}

// Block syntax through the parser: a blank line makes a list loose, "3." and "0." set the start,
// and "[x]" becomes the task box character. A "-" after a callout type folds it closed. ":-" and
// "-:" set left and right alignment. "\frac" in a math block becomes nested spans, and "^blk1"
// becomes the paragraph's id and leaves the text. Front matter turns into the properties table
// ahead of the heading.
TEST(MarkdownToHTML, Blocks) {
  expectAll({
      {"## Intro",
       "<h2 id=\"intro\">Intro<a class=\"anchor\" href=\"#intro\" aria-label=\"Link to this section\">#</a></h2>\n"},
      {"- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"- a\n\n- b", "<ul>\n<li><p>a</p>\n</li>\n<li><p>b</p>\n</li>\n</ul>\n"},
      {"3. a\n4. b", "<ol start=\"3\">\n<li>a</li>\n<li>b</li>\n</ol>\n"},
      {"0. a", "<ol start=\"0\">\n<li>a</li>\n</ol>\n"},
      {"- [ ] a\n- [x] b",
       "<ul class=\"contains-task-list\">\n"
       "<li class=\"task-list-item\"><input type=\"checkbox\" disabled> a</li>\n"
       "<li class=\"task-list-item is-checked\" data-task=\"x\"><input type=\"checkbox\" checked disabled> b</li>\n"
       "</ul>\n"},
      {"```go\nfunc f() {}\n```",
       "<div class=\"code-block\"><div class=\"code-lang\">go</div><button class=\"copy-code\" type=\"button\" "
       "aria-label=\"Copy code\">Copy</button><pre><code class=\"language-go\"><span class=\"tok-kw\">func</span> "
       "<span class=\"tok-fn\">f</span>() {}\n</code></pre></div>\n"},
      {"```\nx\n```",
       "<div class=\"code-block\"><button class=\"copy-code\" type=\"button\" aria-label=\"Copy code\">Copy</button>"
       "<pre><code>x\n</code></pre></div>\n"},
      {"```mermaid\na-->b\n```",
       "<figure class=\"diagram\"><figcaption>mermaid</figcaption><pre class=\"mermaid\">a--&gt;b\n</pre></figure>\n"},
      {"> [!tip]\n> body",
       "<div class=\"callout\" data-callout=\"tip\">\n<div class=\"callout-title\"><span class=\"callout-icon\">"
       "\U0001F525</span><span class=\"callout-title-inner\">Tip</span></div>\n"
       "<div class=\"callout-content\">\n<p>body</p>\n</div>\n</div>\n"},
      {"> [!custom] Hello",
       "<div class=\"callout\" data-callout=\"custom\">\n<div class=\"callout-title\"><span class=\"callout-icon\">"
       "\U0001F58A</span><span class=\"callout-title-inner\">Hello</span></div>\n</div>\n"},
      {"> [!faq]-\n> body",
       "<details class=\"callout\" data-callout=\"faq\">\n<summary class=\"callout-title\"><span "
       "class=\"callout-icon\">\u2753</span><span class=\"callout-title-inner\">FAQ</span></summary>\n"
       "<div class=\"callout-content\">\n<p>body</p>\n</div>\n</details>\n"},
      {"| a | b |\n|:-|-:|\n| 1 | 2 |",
       "<div class=\"table-wrap\"><table>\n<thead>\n<tr><th style=\"text-align:left\">a</th><th "
       "style=\"text-align:right\">b</th></tr>\n</thead>\n<tbody>\n<tr><td style=\"text-align:left\">1</td><td "
       "style=\"text-align:right\">2</td></tr>\n</tbody>\n</table></div>\n"},
      {"$$\n\\frac{a}{b}\n$$",
       "<div class=\"math math-display\"><span class=\"frac\"><span class=\"frac-num\"><i>a</i></span><span "
       "class=\"frac-den\"><i>b</i></span></span></div>\n"},
      {"Term\n: def", "<dl>\n<dt>Term</dt>\n<dd><p>def</p>\n</dd>\n</dl>\n"},
      {"para ^blk1", "<p id=\"blk1\">para</p>\n"},
      {"---\ntitle: A\ntags: [x, \"#y\"]\n---\n\n# T",
       "<details class=\"front-matter\" open><summary>Properties</summary><dl>\n<dt>title</dt><dd>A</dd>\n"
       "<dt>tags</dt><dd><a class=\"tag\" href=\"#tag-x\">#x</a> <a class=\"tag\" href=\"#tag-y\">#y</a></dd>\n"
       "</dl></details>\n<h1 id=\"t\">T<a class=\"anchor\" href=\"#t\" aria-label=\"Link to this section\">#</a>"
       "</h1>\n"},
  });
}

// A line break inside a paragraph, in every place it can stand: where the
// lines lie back to back in the source the break is kept in the text (no
// node of its own), elsewhere it keeps its node; either way the page reads
// the same, with soft breaks shown as line breaks on request or not.
TEST(MarkdownToHTML, LineBreaksInEveryPlace) {
  struct breakCase {
    const char* markdown;
    size_t breakNodes;  // soft break nodes left in the tree
    const char* html;
    const char* hardHTML;
  };
  // Two trailing spaces or a backslash before the newline give a real hard break. A trailing tab
  // stays in the text ahead of the break. With hard breaks requested, every remaining soft break,
  // in text or as a node, becomes <br>.
  const breakCase cases[] = {
      {"a\nb\nc\n", 0, "<p>a\nb\nc</p>\n", "<p>a<br>\nb<br>\nc</p>\n"},
      {"a \nb\n", 1, "<p>a\nb</p>\n", "<p>a<br>\nb</p>\n"},
      {"a  \nb\nc\n", 0, "<p>a<br>\nb\nc</p>\n", "<p>a<br>\nb<br>\nc</p>\n"},
      {"a\\\nb\nc\n", 0, "<p>a<br>\nb\nc</p>\n", "<p>a<br>\nb<br>\nc</p>\n"},
      {"a\n   b\nc\n", 1, "<p>a\nb\nc</p>\n", "<p>a<br>\nb<br>\nc</p>\n"},
      {"a\t\nb\n\tc\n", 2, "<p>a\t\nb\nc</p>\n", "<p>a\t<br>\nb<br>\nc</p>\n"},
      {"> a\n> b\n", 1, "<blockquote>\n<p>a\nb</p>\n</blockquote>\n", "<blockquote>\n<p>a<br>\nb</p>\n</blockquote>\n"},
      {"- a\n  b\n", 1, "<ul>\n<li>a\nb</li>\n</ul>\n", "<ul>\n<li>a<br>\nb</li>\n</ul>\n"},
      {"> a\nb\nc\n", 0, "<blockquote>\n<p>a\nb\nc</p>\n</blockquote>\n",
       "<blockquote>\n<p>a<br>\nb<br>\nc</p>\n</blockquote>\n"},
      {"- a\nb\n", 0, "<ul>\n<li>a\nb</li>\n</ul>\n", "<ul>\n<li>a<br>\nb</li>\n</ul>\n"},
      {"*a\nb* c\n_d_\ne\n", 0, "<p><em>a\nb</em> c\n<em>d</em>\ne</p>\n",
       "<p><em>a<br>\nb</em> c<br>\n<em>d</em><br>\ne</p>\n"},
      {"[a\nb](/u) c\nd\n", 0, "<p><a href=\"/u\">a\nb</a> c\nd</p>\n", "<p><a href=\"/u\">a<br>\nb</a> c<br>\nd</p>\n"},
      {"`x`\ny\n`z`\n", 0, "<p><code>x</code>\ny\n<code>z</code></p>\n",
       "<p><code>x</code><br>\ny<br>\n<code>z</code></p>\n"},
      {"[a\n[b\nc]\n", 0, "<p>[a\n[b\nc]</p>\n", "<p>[a<br>\n[b<br>\nc]</p>\n"},
      {"&amp;\nb\n", 0, "<p>&amp;\nb</p>\n", "<p>&amp;<br>\nb</p>\n"},
      {"a\nb\n===\n", 0,
       "<h1 id=\"a-b\">a\nb<a class=\"anchor\" href=\"#a-b\" aria-label=\"Link to this section\">#</a></h1>\n",
       "<h1 id=\"a-b\">a<br>\nb<a class=\"anchor\" href=\"#a-b\" aria-label=\"Link to this section\">#</a></h1>\n"},
      {"> [!note] T\nlazy\nmore\n", 0,
       "<div class=\"callout\" data-callout=\"note\">\n<div class=\"callout-title\"><span class=\"callout-icon\">"
       "\xf0\x9f\x96\x8a</span><span class=\"callout-title-inner\">T</span></div>\n<div class=\"callout-content\">\n"
       "<p>lazy\nmore</p>\n</div>\n</div>\n",
       "<div class=\"callout\" data-callout=\"note\">\n<div class=\"callout-title\"><span class=\"callout-icon\">"
       "\xf0\x9f\x96\x8a</span><span class=\"callout-title-inner\">T</span></div>\n<div class=\"callout-content\">\n"
       "<p>lazy<br>\nmore</p>\n</div>\n</div>\n"},
      {"> [!note] T *x* y\nbody\nmore\n", 0,
       "<div class=\"callout\" data-callout=\"note\">\n<div class=\"callout-title\"><span class=\"callout-icon\">"
       "\xf0\x9f\x96\x8a</span><span class=\"callout-title-inner\">T <em>x</em> y</span></div>\n"
       "<div class=\"callout-content\">\n<p>body\nmore</p>\n</div>\n</div>\n",
       "<div class=\"callout\" data-callout=\"note\">\n<div class=\"callout-title\"><span class=\"callout-icon\">"
       "\xf0\x9f\x96\x8a</span><span class=\"callout-title-inner\">T <em>x</em> y</span></div>\n"
       "<div class=\"callout-content\">\n<p>body<br>\nmore</p>\n</div>\n</div>\n"},
  };
  // A third path to hard breaks: set the option at parse time instead of passing it to the
  // renderer.
  Options hard;
  hard.HardBreaks = true;
  for (const breakCase& c : cases) {
    // Parsed with default options, so the first render shows soft breaks as plain newlines.
    Document d = Parse(c.markdown);
    size_t breaks = 0;
    // The comma expression adds one for each soft-break node, then returns true so that Walk keeps
    // going.
    Walk(d.Root, [&](const Node* n) { return breaks += n->Kind == KindSoftBreak, true; });
    EXPECT_EQ(breaks, c.breakNodes) << c.markdown;
    // The same parsed document is rendered with soft breaks kept, then with them made hard.
    EXPECT_EQ(RenderHTML(d, ".md", true, true, false), c.html) << c.markdown;
    EXPECT_EQ(RenderHTML(d, ".md", true, true, true), c.hardHTML) << c.markdown;
    EXPECT_EQ(render(c.markdown, hard), c.hardHTML) << c.markdown;
  }
}

// Brackets too deep for the ']' still to come are text before the block
// ends; emphasis around and across them matches as it would at the end.
TEST(MarkdownToHTML, BracketsNoCloserCanReach) {
  // In the first case the ']' meets "[c" but no destination follows, so both brackets stay text
  // and the '*' pair still closes. In the third, the link takes "c* d", and the '*' inside it
  // cannot pair with the one outside.
  expectAll({
      {"*a [b [c* d]", "<p><em>a [b [c</em> d]</p>\n"},
      {"_a [b_ [c](u) d_", "<p><em>a [b</em> <a href=\"u\">c</a> d_</p>\n"},
      {"[a *b [c* d](u)", "<p>[a *b <a href=\"u\">c* d</a></p>\n"},
      {"**a [b\n![c **d\n[e** f]", "<p>**a [b\n![c <strong>d\n[e</strong> f]</p>\n"},
      {"[a\n[b\n[c\n]", "<p>[a\n[b\n[c\n]</p>\n"},
  });
}

// Entities are decoded first and escaped once on output. A data image URL is allowed. Wiki links,
// footnotes, inline and display math, emoji shortcodes, tags, highlight, strikethrough and angle
// autolinks all come from source syntax. A %%comment%% vanishes but the spaces on both sides stay.
// With default options, raw tags pass through.
TEST(MarkdownToHTML, Inlines) {
  expectAll({
      // Escaped for HTML once, after decoding: no "&amp;amp;", no "&eacute;" shown.
      {"[a](/q?b=1&amp;c=2 \"Caf&eacute;\")",
       "<p><a href=\"/q?b=1&amp;c=2\" title=\"Caf\u00e9\">a</a></p>\n"},
      {"[x](page.md) [y](https://a.org \"T\")",
       "<p><a href=\"page.md\">x</a> <a href=\"https://a.org\" title=\"T\" target=\"_blank\" "
       "rel=\"noopener noreferrer\" class=\"external-link\">y</a></p>\n"},
      {"![a](data:image/png;base64,xx)", "<p><img src=\"data:image/png;base64,xx\" alt=\"a\" loading=\"lazy\"></p>\n"},
      {"[[Page]] [[Page#My Part|see]] [[a b]] ![[pic.PNG]]",
       "<p><a href=\"Page.md\" class=\"internal-link\" data-target=\"Page\">Page</a> <a href=\"Page.md#my-part\" "
       "class=\"internal-link\" data-target=\"Page\">see</a> <a href=\"a%20b.md\" class=\"internal-link\" "
       "data-target=\"a b\">a b</a> <img src=\"pic.PNG\" alt=\"pic.PNG\" class=\"wiki-embed\" loading=\"lazy\"></p>\n"},
      {"a[^1] b[^1]\n\n[^1]: note",
       "<p>a<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\">1</a></sup> b<sup class=\"footnote-ref\">"
       "<a href=\"#fn-1\" id=\"fnref-1\">1</a></sup></p>\n<section class=\"footnotes\"><hr><ol>\n"
       "<li id=\"fn-1\"><p>note</p>\n<a href=\"#fnref-1\" class=\"footnote-backref\" aria-label=\"Back to content\">"
       "\u21A9</a></li>\n</ol></section>\n"},
      {"x %%a--b%% y", "<p>x  y</p>\n"},
      {"$x^2$ and $$y$$",
       "<p><span class=\"math math-inline\"><i>x</i><sup>2</sup></span> and <span class=\"math math-display\">"
       "<i>y</i></span></p>\n"},
      {"hi :smile: #tag ==mark== ~~del~~ <https://x.org>",
       "<p>hi <span class=\"emoji\" role=\"img\" aria-label=\"smile\">\U0001F604</span> <a class=\"tag\" "
       "href=\"#tag-tag\" data-tag=\"tag\">#tag</a> <mark>mark</mark> <del>del</del> <a href=\"https://x.org\" "
       "target=\"_blank\" rel=\"noopener noreferrer\" class=\"external-link\">https://x.org</a></p>\n"},
      {"&amp; <b>x</b>", "<p>&amp; <b>x</b></p>\n"},
  });
}

// Rows shorter than the header are filled with empty cells in the column's
// alignment, longer ones are cut, and empty cells anywhere in a row render
// alike, whether written or filled in.
TEST(MarkdownToHTML, TableRowsShortAndLong) {
  // An escaped pipe, or a pipe inside a code span, does not split a cell. A table with no body
  // rows gets no tbody, and an empty header cell still renders as th.
  expectAll({
      {"| a | b | c |\n|:-|:-:|-:|\n| 1 |\n| 1 | 2 | 3 | 4 |\n|  | x |\n| y |  |\n",
       "<div class=\"table-wrap\"><table>\n<thead>\n<tr><th style=\"text-align:left\">a</th><th "
       "style=\"text-align:center\">b</th><th style=\"text-align:right\">c</th></tr>\n</thead>\n<tbody>\n"
       "<tr><td style=\"text-align:left\">1</td><td style=\"text-align:center\"></td><td "
       "style=\"text-align:right\"></td></tr>\n"
       "<tr><td style=\"text-align:left\">1</td><td style=\"text-align:center\">2</td><td "
       "style=\"text-align:right\">3</td></tr>\n"
       "<tr><td style=\"text-align:left\"></td><td style=\"text-align:center\">x</td><td "
       "style=\"text-align:right\"></td></tr>\n"
       "<tr><td style=\"text-align:left\">y</td><td style=\"text-align:center\"></td><td "
       "style=\"text-align:right\"></td></tr>\n</tbody>\n</table></div>\n"},
      {"| a | b |\n|---|---|\n",
       "<div class=\"table-wrap\"><table>\n<thead>\n<tr><th>a</th><th>b</th></tr>\n</thead>\n</table></div>\n"},
      {"| a | |\n|---|---|\n| 1 |\n",
       "<div class=\"table-wrap\"><table>\n<thead>\n<tr><th>a</th><th></th></tr>\n</thead>\n<tbody>\n"
       "<tr><td>1</td><td></td></tr>\n</tbody>\n</table></div>\n"},
      {"| a \\| b | `c|d` |\n|---|---|\n| \\| |\n",
       "<div class=\"table-wrap\"><table>\n<thead>\n<tr><th>a | b</th><th><code>c|d</code></th></tr>\n</thead>\n"
       "<tbody>\n<tr><td>|</td><td></td></tr>\n</tbody>\n</table></div>\n"},
  });
}

// Filling short rows is bounded: 64 Ki cells plus one per byte of the body
// rows so far, spent row by row; a row past the budget keeps what it wrote.
TEST(MarkdownToHTML, TablePaddingStopsAtTheBudget) {
  // The 70000 columns exceed the 65536-cell base budget. The first row writes 1 cell and gets
  // 65536 + 3 fills, giving 65540. The second gets only its own 3 fills, giving 4. The third is
  // five bytes long, writes 2 cells and gets 5 fills, giving 7.
  const int cols = 70000;
  std::string md;
  for (int i = 0; i < cols; ++i) md += "|h";
  md += "|\n";
  for (int i = 0; i < cols; ++i) md += "|:-:";
  md += "|\n|x|\n|x|\n|x|y|\n";
  std::string html = render(md);
  std::vector<size_t> cells;
  // For each row, count the "<t" openings, th or td, between the row tag and its "</tr>". Starting
  // at at + 4 skips the "<tr>" itself.
  for (size_t at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 1)) {
    size_t end = html.find("</tr>", at);
    size_t n = 0;
    for (size_t c = html.find("<t", at + 4); c < end; c = html.find("<t", c + 1)) ++n;
    cells.push_back(n);
  }
  // "|x|" is three bytes: the first row takes the whole budget, the next
  // only what its own bytes add.
  EXPECT_EQ(cells, (std::vector<size_t>{cols, 1 + 65536 + 3, 1 + 3, 2 + 5}));
  // The last padded cell still carries its column's center alignment.
  EXPECT_NE(html.find("<td style=\"text-align:center\"></td></tr>"), std::string::npos);
}

// Hostile Markdown and the exact fragment it must produce.
TEST(MarkdownToHTML, HostileInputs) {
  // A space inside the scheme of an angle-bracket destination is still blocked, and so is a
  // destination set through a reference definition. An escaped quote in a title becomes &quot;. A
  // %% comment holding "-->" leaves only an empty paragraph.
  expectAll({
      {"[x](javascript:alert(1))", "<p><a href=\"#blocked-url\">x</a></p>\n"},
      {"[x]( JavaScript:alert(1))", "<p><a href=\"#blocked-url\">x</a></p>\n"},
      {"[x](<java script:x>)", "<p><a href=\"#blocked-url\">x</a></p>\n"},
      {"[x](vbscript:msgbox)", "<p><a href=\"#blocked-url\">x</a></p>\n"},
      {"[x](data:text/html;base64,PHN)", "<p><a href=\"#blocked-url\">x</a></p>\n"},
      {"[x](file:///etc/passwd)", "<p><a href=\"#blocked-url\">x</a></p>\n"},
      {"[x]: javascript:alert(1)\n\n[y][x]", "<p><a href=\"#blocked-url\">y</a></p>\n"},
      {"![a](JAVASCRIPT:alert(1))", "<p><img src=\"#blocked-url\" alt=\"a\" loading=\"lazy\"></p>\n"},
      {"<JavaScript:alert(1)>",
       "<p><a href=\"#blocked-url\" target=\"_blank\" rel=\"noopener noreferrer\" class=\"external-link\">"
       "JavaScript:alert(1)</a></p>\n"},
      {"[[javascript:alert(1)]]",
       "<p><a href=\"#blocked-url\" class=\"internal-link\" data-target=\"javascript:alert(1)\">"
       "javascript:alert(1)</a></p>\n"},
      {"![[javascript:alert(1).png]]",
       "<p><img src=\"#blocked-url\" alt=\"javascript:alert(1).png\" class=\"wiki-embed\" loading=\"lazy\"></p>\n"},
      {"[x](y \"\\\" onmouseover=\\\"alert(1)\")",
       "<p><a href=\"y\" title=\"&quot; onmouseover=&quot;alert(1)\">x</a></p>\n"},
      {"![\" onerror=\"alert(1)](p.png)",
       "<p><img src=\"p.png\" alt=\"&quot; onerror=&quot;alert(1)\" loading=\"lazy\"></p>\n"},
      {"[[a\"><b>|x]]",
       "<p><a href=\"a%22%3E%3Cb%3E.md\" class=\"internal-link\" data-target=\"a&quot;&gt;&lt;b&gt;\">x</a></p>\n"},
      {"%%--><script>alert(1)</script>%%", "<p></p>\n"},
      {"%%a--->b%%", "<p></p>\n"},
  });
  // With AllowHTML off, tags are escaped as text. Entities are escaped as written instead of
  // decoded, so "&amp;" shows as "&amp;amp;".
  Options noHTML;
  noHTML.AllowHTML = false;
  expectAll(
      {
          {"<script>alert(1)</script>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n"},
          {"a <img src=x onerror=alert(1)> b", "<p>a &lt;img src=x onerror=alert(1)&gt; b</p>\n"},
          {"&amp;", "<p>&amp;amp;</p>\n"},
      },
      noHTML);
}

// Whatever the input, the fragment's tags stay balanced enough that no
// element opened by the renderer is left open.
TEST(MarkdownToHTML, NestedContainersCloseInOrder) {
  // The prefix "> - " repeated 2000 times nests blockquotes and list items alternately. Checking
  // that opens is above zero keeps the equal-count check from passing on output with no blockquote
  // at all.
  std::string md;
  for (int i = 0; i < 2000; ++i) md += "> - ";
  md += "x";
  std::string html = render(md);
  std::size_t opens = 0, closes = 0;
  for (std::size_t p = html.find("<blockquote>"); p != std::string::npos; p = html.find("<blockquote>", p + 1)) ++opens;
  for (std::size_t p = html.find("</blockquote>"); p != std::string::npos; p = html.find("</blockquote>", p + 1)) ++closes;
  EXPECT_GT(opens, 0u);
  EXPECT_EQ(opens, closes);
}

}  // namespace
}  // namespace kiv::markdown
