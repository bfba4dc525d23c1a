/*
 * Unit tests for the HTML renderer: they build syntax trees by hand through the Tree helper and
 * compare each rendered fragment with an exact expected string. The URL-sanitising, path-encoding
 * and escaping helpers are checked first on their own. Later tests cover inline nodes, wiki links
 * and embeds, block nodes, callouts, footnotes, the front-matter properties table and very deep
 * nesting. Each table-driven case builds its nodes in a fresh Tree, so no state carries from one
 * case to the next. Document options on the tree and extra Render arguments switch raw HTML,
 * highlighting, hard breaks and front matter per test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "markdown/html.h"
#include "markdown/html_escape.h"
#include "tree.h"

namespace kiv::markdown {
namespace {

using testing::Tree;

// Every blocked form comes back as "#blocked-url": javascript, vbscript, file and data URLs with
// an HTML type, in any letter case, with leading blanks, an embedded tab or a leading control
// byte. An image data URL passes unchanged. Outer blanks are trimmed but an inner space is kept. A
// word with no colon is left alone, and the empty string stays empty.
TEST(HTMLHelpers, SanitizeURL) {
  // One sanitizer input and the exact string it must return.
  struct Case {
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"javascript:alert(1)", "#blocked-url"},
      {" JavaScript:x", "#blocked-url"},
      {"java\tscript:x", "#blocked-url"},
      {"\x01javascript:x", "#blocked-url"},
      {"VBScript:msgbox", "#blocked-url"},
      {"data:text/html;base64,PHNjcmlwdD4=", "#blocked-url"},
      {"DATA:TEXT/HTML,x", "#blocked-url"},
      {"file:///etc/passwd", "#blocked-url"},
      {"data:image/png;base64,iVBO", "data:image/png;base64,iVBO"},
      {"  https://x.org/a b  ", "https://x.org/a b"},
      {"javascript", "javascript"},
      {"", ""},
  };
  // Streaming the input URL names the failing case in the gtest message.
  for (const Case& c : cases) EXPECT_EQ(sanitizeURL(c.url), c.want) << c.url;
}

// Scheme matching ignores letter case and counts mailto and ftp as external alongside web schemes.
// A bare relative path and a protocol-relative "//host" both count as internal.
TEST(HTMLHelpers, IsExternalEncodePathEscape) {
  EXPECT_TRUE(isExternal("HTTPS://x"));
  EXPECT_TRUE(isExternal("mailto:a@b"));
  EXPECT_TRUE(isExternal("ftp://x"));
  EXPECT_FALSE(isExternal("page.md"));
  EXPECT_FALSE(isExternal("//x.org"));
  // encodePath writes into p instead of returning a string.
  std::string p;
  // Space, double quote, angle brackets, percent and non-ASCII bytes become percent escapes; ü
  // becomes its two UTF-8 bytes %C3%BC. The characters '/', '#', '?', '=', '&', ':', '+', ',', the
  // parentheses and the unreserved marks are left as they are.
  encodePath(p, "a b/ü\"<>%#x?y=1&z:+,()~_-.");
  EXPECT_EQ(p, "a%20b/%C3%BC%22%3C%3E%25#x?y=1&z:+,()~_-.");
  // All five HTML-special characters are replaced, and the single quote becomes the numeric
  // reference &#39;.
  EXPECT_EQ(escapeHTML("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
}

// Inline nodes go through t.Inline, so the expected strings carry no paragraph wrapper around the
// output.
TEST(RenderHTML, Inlines) {
  struct Case {
    const char* name;
    // Builds its nodes inside the Tree it is given, so each case's nodes belong to that case's
    // fresh tree.
    std::function<std::vector<Node*>(Tree&)> build;
    const char* want;
  };
  const Case cases[] = {
      {"text is escaped", [](Tree& t) { return std::vector{t.T("a < b & \"c\"")}; },
       "a &lt; b &amp; &quot;c&quot;"},
      {"emphasis kinds",
       [](Tree& t) {
         // Each of the four emphasis kinds maps to exactly one element: em, strong, del and mark.
         return std::vector{t.N(KindEmphasis, {t.T("e")}), t.N(KindStrong, {t.T("s")}),
                            t.N(KindStrikethrough, {t.T("d")}), t.N(KindHighlight, {t.T("m")})};
       },
       "<em>e</em><strong>s</strong><del>d</del><mark>m</mark>"},
      {"code span",
       [](Tree& t) {
         // A code span has no children; its text comes from the literal, which is escaped like
         // ordinary text.
         Node* c = t.N(KindCodeSpan);
         c->SetLiteral(t.S("a<b>"));
         return std::vector{c};
       },
       "<code>a&lt;b&gt;</code>"},
      {"relative link with title",
       [](Tree& t) {
         // A relative destination gets no target, rel or class attributes, and the title attribute
         // follows href.
         Node* l = t.N(KindLink, {t.T("x")});
         l->Dest() = t.S("page.md");
         l->Title() = t.S("T");
         return std::vector{l};
       },
       "<a href=\"page.md\" title=\"T\">x</a>"},
      {"external link",
       [](Tree& t) {
         // The '&' in the query is escaped to &amp; inside href. Because the scheme is external,
         // target, rel and the external-link class are added.
         Node* l = t.N(KindLink, {t.T("x")});
         l->Dest() = t.S("https://a.org/?q=1&r=2");
         return std::vector{l};
       },
       "<a href=\"https://a.org/?q=1&amp;r=2\" target=\"_blank\" rel=\"noopener noreferrer\" "
       "class=\"external-link\">x</a>"},
      {"image with alt text from its children",
       [](Tree& t) {
         // The alt text is the plain text of all children, with markup dropped: "a " plus the
         // emphasised "pic" gives "a pic". The title comes after alt, and loading="lazy" always
         // comes last.
         Node* i = t.N(KindImage, {t.T("a "), t.N(KindEmphasis, {t.T("pic")})});
         i->Dest() = t.S("p.png");
         i->Title() = t.S("t");
         return std::vector{i};
       },
       "<img src=\"p.png\" alt=\"a pic\" title=\"t\" loading=\"lazy\">"},
      {"autolink",
       [](Tree& t) {
         // The href comes from Dest and the shown text from the literal. The http scheme makes it
         // external, like an ordinary link.
         Node* a = t.N(KindAutolink);
         a->Dest() = t.S("http://x.org");
         a->SetLiteral(t.S("x.org"));
         return std::vector{a};
       },
       "<a href=\"http://x.org\" target=\"_blank\" rel=\"noopener noreferrer\" class=\"external-link\">x.org</a>"},
      {"tag",
       [](Tree& t) {
         // The tag's slug lower-cases the letters, drops '/' and turns '_' into '-', so
         // "Project/Alpha_1" gives "projectalpha-1". data-tag and the visible "#" text keep the
         // literal as written.
         Node* g = t.N(KindTag);
         g->SetLiteral(t.S("Project/Alpha_1"));
         return std::vector{g};
       },
       "<a class=\"tag\" href=\"#tag-projectalpha-1\" data-tag=\"Project/Alpha_1\">#Project/Alpha_1</a>"},
      {"inline math",
       [](Tree& t) {
         // Level 1 gives the inline math span and level 2 the display span. Letters are set in
         // italics and "^2" becomes a superscript.
         Node* a = t.N(KindInlineMath);
         a->SetLiteral(t.S("x^2"));
         a->SetLevel(1);
         Node* b = t.N(KindInlineMath);
         b->SetLiteral(t.S("y"));
         b->SetLevel(2);
         return std::vector{a, b};
       },
       "<span class=\"math math-inline\"><i>x</i><sup>2</sup></span>"
       "<span class=\"math math-display\"><i>y</i></span>"},
      {"breaks",
       [](Tree& t) { return std::vector{t.T("a"), t.N(KindSoftBreak), t.T("b"), t.N(KindHardBreak), t.T("c")}; },
       "a\nb<br>\nc"},
      {"emoji",
       [](Tree& t) {
         // The aria-label is the label with '_' turned into spaces; the emoji itself comes from
         // the literal.
         Node* e = t.N(KindEmoji);
         e->Label() = t.S("thumbs_up");
         e->SetLiteral(t.S("\U0001F44D"));
         return std::vector{e};
       },
       "<span class=\"emoji\" role=\"img\" aria-label=\"thumbs up\">\U0001F44D</span>"},
      {"raw HTML passes with AllowHTML",
       [](Tree& t) {
         // The tree's default options allow raw HTML (the test at the end sets AllowHTML false to
         // stop it), so the literal is written unchanged.
         Node* r = t.N(KindRawHTML);
         r->SetLiteral(t.S("<kbd>"));
         return std::vector{r};
       },
       "<kbd>"},
      {"comment with dashes",
       [](Tree& t) {
         // A comment renders nothing, even when its text holds "--".
         Node* c = t.N(KindComment);
         c->SetLiteral(t.S("a--b"));
         return std::vector{c};
       },
       ""},
      {"unknown footnote reference",
       [](Tree& t) {
         // With nothing in the document's footnote order, the reference falls back to its
         // bracketed source form, with the label escaped.
         Node* f = t.N(KindFootnoteRef);
         f->Label() = t.S("<x>");
         return std::vector{f};
       },
       "[^&lt;x&gt;]"},
  };
  // Each case gets its own Tree, so nodes and document options never leak between cases.
  for (const Case& c : cases) {
    Tree t;
    EXPECT_EQ(t.Inline(c.build(t)), c.want) << c.name;
  }
}

// Builds a wiki-link node. An empty section or alias, or a false embed flag, means the link has
// none.
Node* wiki(Tree& t, std::string_view target, std::string_view section = {}, std::string_view alias = {},
           bool embed = false) {
  Node* w = t.N(KindWikiLink);
  w->Target() = t.S(target);
  w->SetSection(t.S(section));
  w->Alias() = t.S(alias);
  w->Embed = embed;
  return w;
}

// A target without an extension gets ".md" and is percent-encoded; "notes.txt" keeps its own
// extension. A section becomes a "#slug" fragment ("My Part" gives "my-part"), and an alias
// replaces the shown text. An empty target links within the page, down to a bare "#". An embed
// picks its element from the extension in any case: image, audio or video. Any other embed becomes
// a note card linking to the page.
TEST(RenderHTML, WikiLinksAndEmbeds) {
  // One wiki link's parts, its embed flag and the exact fragment it must produce.
  struct Case {
    const char* target;
    const char* section;
    const char* alias;
    bool embed;
    const char* want;
  };
  const Case cases[] = {
      {"Page", "", "", false, "<a href=\"Page.md\" class=\"internal-link\" data-target=\"Page\">Page</a>"},
      {"Page", "My Part", "see", false,
       "<a href=\"Page.md#my-part\" class=\"internal-link\" data-target=\"Page\">see</a>"},
      {"a b", "", "", false, "<a href=\"a%20b.md\" class=\"internal-link\" data-target=\"a b\">a b</a>"},
      {"notes.txt", "", "", false,
       "<a href=\"notes.txt\" class=\"internal-link\" data-target=\"notes.txt\">notes.txt</a>"},
      {"", "Intro", "", false, "<a href=\"#intro\" class=\"internal-link\" data-target=\"\">Intro</a>"},
      {"", "", "", false, "<a href=\"#\" class=\"internal-link\" data-target=\"\"></a>"},
      {"pic.PNG", "", "", true, "<img src=\"pic.PNG\" alt=\"pic.PNG\" class=\"wiki-embed\" loading=\"lazy\">"},
      {"song.mp3", "", "", true, "<audio controls src=\"song.mp3\" class=\"wiki-embed\"></audio>"},
      {"clip.webm", "", "", true, "<video controls src=\"clip.webm\" class=\"wiki-embed\"></video>"},
      {"Other", "", "", true,
       "<div class=\"wiki-embed-note\"><span class=\"embed-icon\">\U0001F517</span>"
       "<a href=\"Other.md\" class=\"internal-link\">Other</a></div>"},
  };
  for (const Case& c : cases) {
    Tree t;
    // The target alone names the case in a failure message.
    EXPECT_EQ(t.Inline({wiki(t, c.target, c.section, c.alias, c.embed)}), c.want) << c.target;
  }
}

// Hostile input and the exact fragment it must produce.
TEST(RenderHTML, HostileInputsAreNeutralised) {
  struct Case {
    const char* name;
    std::function<std::vector<Node*>(Tree&)> build;
    const char* want;
  };
  // Returns a build function that captures the kind and destination by value. Links and images get
  // one "x" text child. An autolink gets no children and shows its destination through the literal
  // instead.
  auto link = [](Kind k, const char* dest) {
    return [k, dest](Tree& t) {
      Node* l = t.N(k, k == KindAutolink ? std::vector<Node*>{} : std::vector<Node*>{t.T("x")});
      l->Dest() = t.S(dest);
      // Only an autolink takes its shown text from the literal, so it also echoes the blocked
      // destination as visible text.
      if (k == KindAutolink) l->SetLiteral(t.S(dest));
      return std::vector{l};
    };
  };
  // Every URL-bearing kind is checked: link, image, autolink, wiki link and wiki embed. For the
  // wiki forms only href or src is blocked; data-target and the visible text still show the
  // escaped target.
  const Case cases[] = {
      {"javascript link", link(KindLink, "javascript:alert(1)"), "<a href=\"#blocked-url\">x</a>"},
      {"blank and mixed case", link(KindLink, " \tJaVaScRiPt:alert(1)"), "<a href=\"#blocked-url\">x</a>"},
      {"vbscript link", link(KindLink, "vbscript:msgbox(1)"), "<a href=\"#blocked-url\">x</a>"},
      {"data html link", link(KindLink, "data:text/html,<script>alert(1)</script>"),
       "<a href=\"#blocked-url\">x</a>"},
      {"file link", link(KindLink, "FILE:///etc/passwd"), "<a href=\"#blocked-url\">x</a>"},
      {"javascript image", link(KindImage, "javascript:alert(1)"),
       "<img src=\"#blocked-url\" alt=\"x\" loading=\"lazy\">"},
      {"data html image", link(KindImage, " data:text/html,x"), "<img src=\"#blocked-url\" alt=\"x\" loading=\"lazy\">"},
      {"javascript autolink", link(KindAutolink, "javascript:alert(1)"),
       "<a href=\"#blocked-url\" target=\"_blank\" rel=\"noopener noreferrer\" class=\"external-link\">"
       "javascript:alert(1)</a>"},
      {"javascript wiki link", [](Tree& t) { return std::vector{wiki(t, "javascript:alert(1)")}; },
       "<a href=\"#blocked-url\" class=\"internal-link\" data-target=\"javascript:alert(1)\">javascript:alert(1)</a>"},
      {"javascript wiki embed", [](Tree& t) { return std::vector{wiki(t, "JavaScript:alert(1).png", "", "", true)}; },
       "<img src=\"#blocked-url\" alt=\"JavaScript:alert(1).png\" class=\"wiki-embed\" loading=\"lazy\">"},
      {"file wiki embed", [](Tree& t) { return std::vector{wiki(t, "file://x/a.mp4", "", "", true)}; },
       "<video controls src=\"#blocked-url\" class=\"wiki-embed\"></video>"},
      {"title breakout",
       [](Tree& t) {
         // A plain link's destination is HTML-escaped but not percent-encoded, so its quotes
         // become &quot;. Compare the wiki target below, which is percent-encoded.
         Node* l = t.N(KindLink, {t.T("x")});
         l->Dest() = t.S("a\" onclick=\"b");
         l->Title() = t.S("\" onmouseover=\"alert(1)");
         return std::vector{l};
       },
       "<a href=\"a&quot; onclick=&quot;b\" title=\"&quot; onmouseover=&quot;alert(1)\">x</a>"},
      {"alt breakout",
       [](Tree& t) {
         // Alt text gathered from the children is escaped like any attribute value, so the quote
         // cannot end it.
         Node* i = t.N(KindImage, {t.T("\"><script>alert(1)</script>")});
         i->Dest() = t.S("p.png");
         return std::vector{i};
       },
       "<img src=\"p.png\" alt=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\" loading=\"lazy\">"},
      {"wiki target breakout", [](Tree& t) { return std::vector{wiki(t, "a\"><img src=x onerror=alert(1)>")}; },
       "<a href=\"a%22%3E%3Cimg%20src=x%20onerror=alert(1)%3E.md\" class=\"internal-link\" "
       "data-target=\"a&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\">a&quot;&gt;&lt;img src=x "
       "onerror=alert(1)&gt;</a>"},
      {"comment breakout",
       [](Tree& t) {
         // A comment that tries to close itself early and open a script still renders nothing at
         // all.
         Node* c = t.N(KindComment);
         c->SetLiteral(t.S("---><script>alert(1)</script><!--"));
         return std::vector{c};
       },
       ""},
      {"comment closing with bang", [](Tree& t) {
         // A closing sequence with '!' inside the comment text also leaves nothing behind.
         Node* c = t.N(KindComment);
         c->SetLiteral(t.S("x--!><img src=x onerror=alert(1)>"));
         return std::vector{c};
       },
       ""},
      {"comment ending in a dash", [](Tree& t) {
         // A comment that is only a dash renders nothing, like the other comment cases.
         Node* c = t.N(KindComment);
         c->SetLiteral(t.S("-"));
         return std::vector{c};
       },
       ""},
  };
  for (const Case& c : cases) {
    Tree t;
    EXPECT_EQ(t.Inline(c.build(t)), c.want) << c.name;
  }
}

// With AllowHTML off, inline raw HTML is escaped as text, and its "&amp;" turns into "&amp;amp;".
// An HTML block becomes an escaped code block instead.
TEST(RenderHTML, RawHTMLIsEscapedWithoutAllowHTML) {
  Tree t;
  // Turning AllowHTML off through the document's options applies to this tree's render only.
  t.doc.Options.AllowHTML = false;
  Node* r = t.N(KindRawHTML);
  r->SetLiteral(t.S("<script>alert(1)</script>&amp;"));
  Node* b = t.N(KindHTMLBlock);
  b->SetLiteral(t.S("<iframe src=\"javascript:x\"></iframe>"));
  EXPECT_EQ(t.Render({t.P({r}), b}),
            "<p>&lt;script&gt;alert(1)&lt;/script&gt;&amp;amp;</p>\n"
            "<pre><code>&lt;iframe src=&quot;javascript:x&quot;&gt;&lt;/iframe&gt;</code></pre>\n");

  // A fresh tree keeps the default option, so the block is written verbatim. "*x*" inside it is
  // not parsed as emphasis, and one newline follows the block.
  Tree allowed;
  Node* b2 = allowed.N(KindHTMLBlock);
  b2->SetLiteral(allowed.S("<div>\n*x*\n</div>"));
  EXPECT_EQ(allowed.Render({b2}), "<div>\n*x*\n</div>\n");
}

// An unknown callout type is escaped both in data-callout and in the title derived from it. That
// title upper-cases the first letter ("x" gives "X"), and the type gets the default icon.
TEST(RenderHTML, CalloutTypeCannotBreakTheAttribute) {
  Tree t;
  Node* c = t.N(KindCallout, {t.P({t.T("body")})});
  c->CalloutType() = t.S("x\" onclick=\"alert(1)");
  EXPECT_EQ(t.Render({c}),
            "<div class=\"callout\" data-callout=\"x&quot; onclick=&quot;alert(1)\">\n"
            "<div class=\"callout-title\"><span class=\"callout-icon\">\U0001F58A</span>"
            "<span class=\"callout-title-inner\">X&quot; onclick=&quot;alert(1)</span></div>\n"
            "<div class=\"callout-content\">\n<p>body</p>\n</div>\n</div>\n");
}


TEST(RenderHTML, Blocks) {
  struct Case {
    const char* name;
    std::function<std::vector<Node*>(Tree&)> build;
    const char* want;
  };
  // Builds a list item; by default it is not a task and has no box character.
  auto item = [](Tree& t, std::vector<Node*> kids, TaskState task = TaskNone, char32_t box = 0) {
    Node* li = t.N(KindListItem, std::move(kids));
    li->Task() = task;
    li->TaskChar() = box;
    return li;
  };
  // Builds a code block. Info is the full info string shown as the label, and Lang chooses the
  // highlighter and the language class.
  auto code = [](Tree& t, const char* info, const char* lang, const char* text) {
    Node* c = t.N(KindCodeBlock);
    c->Info() = t.S(info);
    c->Lang() = t.S(lang);
    c->SetLiteral(t.S(text));
    return c;
  };
  const Case cases[] = {
      {"heading with anchor",
       [](Tree& t) {
         // The level picks h2. The ID becomes the id attribute and also the target of the "#"
         // anchor link appended inside the heading.
         Node* h = t.N(KindHeading, {t.T("Intro")});
         h->SetLevel(2);
         h->ID() = t.S("intro");
         return std::vector{h};
       },
       "<h2 id=\"intro\">Intro<a class=\"anchor\" href=\"#intro\" aria-label=\"Link to this section\">#</a></h2>\n"},
      {"paragraph with block id, quote, rule",
       [](Tree& t) {
         // A paragraph's ID becomes its id attribute. The blockquote puts its content on lines of
         // its own, and a thematic break is a bare <hr>.
         Node* p = t.P({t.T("a")});
         p->ID() = t.S("blk");
         return std::vector{p, t.N(KindBlockQuote, {t.P({t.T("q")})}), t.N(KindThematicBreak)};
       },
       "<p id=\"blk\">a</p>\n<blockquote>\n<p>q</p>\n</blockquote>\n<hr>\n"},
      {"tight bullet list",
       [item](Tree& t) {
         // In a tight list the item paragraphs lose their <p> tags. An unordered list gives ul
         // whichever marker it has.
         Node* l = t.N(KindList, {item(t, {t.P({t.T("a")})}), item(t, {t.P({t.T("b")})})});
         l->Tight = true;
         l->Marker = '-';
         return std::vector{l};
       },
       "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"loose ordered list from 3",
       [item](Tree& t) {
         // Tight is left unset here, so the list is loose: the item keeps its <p> and the newline
         // after it before </li>.
         Node* l = t.N(KindList, {item(t, {t.P({t.T("a")})})});
         l->Ordered = true;
         l->Start() = 3;
         return std::vector{l};
       },
       "<ol start=\"3\">\n<li><p>a</p>\n</li>\n</ol>\n"},
      {"ordered list from 0 says so",
       [item](Tree& t) {
         // Start is never set here, yet the ordered list still writes start="0".
         Node* l = t.N(KindList, {item(t, {t.P({t.T("a")})})});
         l->Ordered = true;
         l->Tight = true;
         return std::vector{l};
       },
       "<ol start=\"0\">\n<li>a</li>\n</ol>\n"},
      {"task list",
       [item](Tree& t) {
         // One task item is enough to give the list its task-list class. An open box gives a
         // disabled, unchecked checkbox. A done item adds is-checked, a checked box and data-task
         // holding its box character; the open item's ' ' box adds no data-task. The plain third
         // item stays a bare li.
         Node* l = t.N(KindList, {item(t, {t.P({t.T("a")})}, TaskOpen, ' '), item(t, {t.P({t.T("b")})}, TaskDone, U'\u2713'),
                                  item(t, {t.P({t.T("c")})})});
         l->Tight = true;
         return std::vector{l};
       },
       "<ul class=\"contains-task-list\">\n"
       "<li class=\"task-list-item\"><input type=\"checkbox\" disabled> a</li>\n"
       "<li class=\"task-list-item is-checked\" data-task=\"\u2713\"><input type=\"checkbox\" checked disabled> b</li>\n"
       "<li>c</li>\n</ul>\n"},
      {"code without language",
       [code](Tree& t) { return std::vector{code(t, "", "", "if <x>\n")}; },
       "<div class=\"code-block\"><button class=\"copy-code\" type=\"button\" aria-label=\"Copy code\">Copy</button>"
       "<pre><code>if &lt;x&gt;\n</code></pre></div>\n"},
      {"code with language is highlighted",
       [code](Tree& t) { return std::vector{code(t, "Go {title=\"a\"}", "Go", "func f()\n")}; },
       "<div class=\"code-block\"><div class=\"code-lang\">Go {title=&quot;a&quot;}</div>"
       "<button class=\"copy-code\" type=\"button\" aria-label=\"Copy code\">Copy</button>"
       "<pre><code class=\"language-go\"><span class=\"tok-kw\">func</span> <span class=\"tok-fn\">f</span>()\n"
       "</code></pre></div>\n"},
      {"mermaid figure",
       [code](Tree& t) { return std::vector{code(t, "mermaid", "Mermaid", "a-->b\n")}; },
       "<figure class=\"diagram\"><figcaption>mermaid</figcaption><pre class=\"mermaid\">a--&gt;b\n</pre></figure>\n"},
      {"math block",
       [](Tree& t) {
         // Display math escapes '<' and sets each letter in italics.
         Node* m = t.N(KindMathBlock);
         m->SetLiteral(t.S("a<b"));
         return std::vector{m};
       },
       "<div class=\"math math-display\"><i>a</i>&lt;<i>b</i></div>\n"},
      {"definition list",
       [](Tree& t) {
         // A term and a description inside a definition list give a dt and a dd; the description
         // keeps its paragraph.
         return std::vector{t.N(KindDefinitionList,
                                {t.N(KindDefinitionTerm, {t.T("T")}), t.N(KindDefinitionDesc, {t.P({t.T("d")})})})};
       },
       "<dl>\n<dt>T</dt>\n<dd><p>d</p>\n</dd>\n</dl>\n"},
      {"footnote definition renders nothing in place",
       [](Tree& t) { return std::vector{t.N(KindFootnoteDef, {t.P({t.T("x")})})}; }, ""},
      {"table with head, body and a row longer than the alignments",
       [](Tree& t) {
         // Builds a table row, setting the header flag on each cell and on the row itself.
         auto row = [&t](bool header, std::vector<const char*> cells) {
           std::vector<Node*> kids;
           for (const char* c : cells) {
             Node* cell = t.N(KindTableCell, {t.T(c)});
             cell->Header = header;
             kids.push_back(cell);
           }
           Node* r = t.N(KindTableRow, kids);
           r->Header = header;
           return r;
         };
         // The header row has two cells and the body row three, with only two alignments. The
         // renderer does not cut the longer row; the extra cell just gets no style attribute.
         Node* tbl = t.N(KindTable, {row(true, {"a", "b"}), row(false, {"1", "2", "3"})});
         // Static storage keeps the array alive after the lambda returns.
         static const Align aligns[] = {AlignRight, AlignNone};
         tbl->Align() = aligns;
         return std::vector{tbl};
       },
       "<div class=\"table-wrap\"><table>\n<thead>\n<tr><th style=\"text-align:right\">a</th><th>b</th></tr>\n"
       "</thead>\n<tbody>\n<tr><td style=\"text-align:right\">1</td><td>2</td><td>3</td></tr>\n</tbody>\n"
       "</table></div>\n"},
      {"table without body rows",
       [](Tree& t) {
         // A table holding only a header row gets a thead but no tbody.
         Node* cell = t.N(KindTableCell, {t.T("h")});
         Node* r = t.N(KindTableRow, {cell});
         r->Header = true;
         return std::vector{t.N(KindTable, {r})};
       },
       "<div class=\"table-wrap\"><table>\n<thead>\n<tr><th>h</th></tr>\n</thead>\n</table></div>\n"},
      {"cells holding their plain text are escaped as text is",
       [](Tree& t) {
         // A cell with a literal and no children renders its literal escaped as text. The same
         // cell outside a table gives just that escaped text, with no td around it.
         Node* cell = t.N(KindTableCell);
         cell->SetLiteral(t.S("<a & \"b\">"));
         Node* r = t.N(KindTableRow, {cell, t.N(KindTableCell, {t.T("x")})});
         r->Header = true;
         Node* loose = t.N(KindTableCell);
         loose->SetLiteral(t.S("<c>"));
         return std::vector{t.N(KindTable, {r}), loose};
       },
       "<div class=\"table-wrap\"><table>\n<thead>\n<tr><th>&lt;a &amp; &quot;b&quot;&gt;</th><th>x</th></tr>\n"
       "</thead>\n</table></div>\n&lt;c&gt;"},
      {"table cell outside a table",
       [](Tree& t) { return std::vector{t.N(KindTableCell, {t.T("c")})}; }, "c"},
  };
  // Render wraps the nodes as blocks, unlike Inline in the earlier tests.
  for (const Case& c : cases) {
    Tree t;
    EXPECT_EQ(t.Render(c.build(t)), c.want) << c.name;
  }
}

// With highlighting off, the language label and the language class remain but no token spans
// appear.
TEST(RenderHTML, CodeHighlightingSwitch) {
  Tree t;
  Node* c = t.N(KindCodeBlock);
  // The chained assignment gives Info and Lang the same string.
  c->Info() = c->Lang() = t.S("go");
  c->SetLiteral(t.S("var x\n"));
  EXPECT_EQ(t.Render({c}, /*highlight=*/false),
            "<div class=\"code-block\"><div class=\"code-lang\">go</div>"
            "<button class=\"copy-code\" type=\"button\" aria-label=\"Copy code\">Copy</button>"
            "<pre><code class=\"language-go\">var x\n</code></pre></div>\n");
}

// Soft breaks become hard in two ways: the hardBreaks argument to Render, and the HardBreaks
// document option on a fresh tree. Both give the same output.
TEST(RenderHTML, SoftBreaksBecomeHardOnRequest) {
  Tree t;
  std::vector<Node*> kids = {t.T("a"), t.N(KindSoftBreak), t.T("b")};
  EXPECT_EQ(t.Render({t.P(kids)}, true, true, /*hardBreaks=*/true), "<p>a<br>\nb</p>\n");
  Tree u;
  u.doc.Options.HardBreaks = true;
  std::vector<Node*> kids2 = {u.T("a"), u.N(KindSoftBreak), u.T("b")};
  EXPECT_EQ(u.Render({u.P(kids2)}), "<p>a<br>\nb</p>\n");
}

// Builds a callout. A non-empty title becomes a leading paragraph marked with level -1, which the
// renderer uses as the title line. The type, fold value and title text are stored as given.
Node* callout(Tree& t, const char* type, int fold, const char* title, std::vector<Node*> body) {
  std::vector<Node*> kids;
  if (*title != '\0') {
    Node* tp = t.P({t.T(title)});
    tp->SetLevel(-1);
    kids.push_back(tp);
  }
  kids.insert(kids.end(), body.begin(), body.end());
  Node* c = t.N(KindCallout, kids);
  c->CalloutType() = t.S(type);
  c->CalloutFold() = fold;
  c->CalloutTitle() = t.S(title);
  return c;
}

// A fold of 0 gives a div. Any other value gives details and summary, with open added for 1. Known
// types get their own icon and title (tip is "Tip", faq is "FAQ", tldr is "TL;DR"), and an
// explicit title replaces the default one. With no body the callout-content div is left out.
TEST(RenderHTML, Callouts) {
  struct Case {
    const char* type;
    int fold;
    const char* title;
    bool body;
    const char* want;
  };
  const Case cases[] = {
      {"tip", 0, "", true,
       "<div class=\"callout\" data-callout=\"tip\">\n<div class=\"callout-title\"><span class=\"callout-icon\">"
       "\U0001F525</span><span class=\"callout-title-inner\">Tip</span></div>\n"
       "<div class=\"callout-content\">\n<p>b</p>\n</div>\n</div>\n"},
      {"custom", 0, "Hello", false,
       "<div class=\"callout\" data-callout=\"custom\">\n<div class=\"callout-title\"><span class=\"callout-icon\">"
       "\U0001F58A</span><span class=\"callout-title-inner\">Hello</span></div>\n</div>\n"},
      {"faq", -1, "", true,
       "<details class=\"callout\" data-callout=\"faq\">\n<summary class=\"callout-title\"><span class=\"callout-icon\">"
       "\u2753</span><span class=\"callout-title-inner\">FAQ</span></summary>\n"
       "<div class=\"callout-content\">\n<p>b</p>\n</div>\n</details>\n"},
      {"tldr", 1, "", false,
       "<details class=\"callout\" data-callout=\"tldr\" open>\n<summary class=\"callout-title\"><span "
       "class=\"callout-icon\">\U0001F4CB</span><span class=\"callout-title-inner\">TL;DR</span></summary>\n"
       "</details>\n"},
      // The unknown type's first letter is upper-cased as a whole code point.
      {"\u00FCber", 0, "", false,
       "<div class=\"callout\" data-callout=\"\u00FCber\">\n<div class=\"callout-title\"><span class=\"callout-icon\">"
       "\U0001F58A</span><span class=\"callout-title-inner\">\u00DCber</span></div>\n</div>\n"},
  };
  for (const Case& c : cases) {
    Tree t;
    std::vector<Node*> body;
    // The body, when present, is one paragraph holding "b".
    if (c.body) body.push_back(t.P({t.T("b")}));
    EXPECT_EQ(t.Render({callout(t, c.type, c.fold, c.title, body)}), c.want) << c.type;
  }
}

// The title is rendered from the level -1 paragraph, so strong markup survives and "<t>" is
// escaped as text.
TEST(RenderHTML, CalloutTitleKeepsItsInlineMarkup) {
  Tree t;
  Node* tp = t.P({t.T("A "), t.N(KindStrong, {t.T("bold")}), t.T(" <t>")});
  tp->SetLevel(-1);
  Node* c = t.N(KindCallout, {tp});
  c->CalloutType() = t.S("note");
  c->CalloutTitle() = t.S("A bold <t>");
  EXPECT_EQ(t.Render({c}),
            "<div class=\"callout\" data-callout=\"note\">\n<div class=\"callout-title\"><span class=\"callout-icon\">"
            "\U0001F58A</span><span class=\"callout-title-inner\">A <strong>bold</strong> &lt;t&gt;</span></div>\n"
            "</div>\n");
}

// Builds a footnote reference that carries only a label.
Node* fnRef(Tree& t, const char* label) {
  Node* r = t.N(KindFootnoteRef);
  r->Label() = t.S(label);
  return r;
}

// Labels match without regard to case: "One" and "ONE" both find the "one" entry. Each reference
// takes its number from its place in FootnoteOrder, and repeats reuse that number and id.
// "missing" is in the order but has no definition, so it is still numbered and listed with a
// missing-definition note. Definitions render nothing in place, and "unused" never appears because
// it is not in the order.
TEST(RenderHTML, FootnotesNumberedOnceAndListedAtTheEnd) {
  Tree t;
  Node* def = t.N(KindFootnoteDef, {t.P({t.T("Note one.")})});
  def->Label() = t.S("One");
  Node* unused = t.N(KindFootnoteDef, {t.P({t.T("never")})});
  t.doc.Footnotes["one"] = def;
  t.doc.Footnotes["unused"] = unused;
  t.doc.FootnoteOrder = {"one", "missing"};
  EXPECT_EQ(t.Render({t.P({t.T("a"), fnRef(t, "One"), t.T("b"), fnRef(t, "ONE"), fnRef(t, "missing")}), def, unused}),
            "<p>a<sup class=\"footnote-ref\"><a href=\"#fn-one\" id=\"fnref-one\">1</a></sup>b"
            "<sup class=\"footnote-ref\"><a href=\"#fn-one\" id=\"fnref-one\">1</a></sup>"
            "<sup class=\"footnote-ref\"><a href=\"#fn-missing\" id=\"fnref-missing\">2</a></sup></p>\n"
            "<section class=\"footnotes\"><hr><ol>\n"
            "<li id=\"fn-one\"><p>Note one.</p>\n"
            "<a href=\"#fnref-one\" class=\"footnote-backref\" aria-label=\"Back to content\">\u21A9</a></li>\n"
            "<li id=\"fn-missing\"><p class=\"footnote-missing\">Missing definition for footnote missing.</p>"
            "<a href=\"#fnref-missing\" class=\"footnote-backref\" aria-label=\"Back to content\">\u21A9</a></li>\n"
            "</ol></section>\n");
}

// "!!!" yields an empty slug, so the ids are built from the footnote's number instead, giving
// "fn--1" and "fnref--1". The last check makes sure no empty "fn-" id is left.
TEST(RenderHTML, FootnoteLabelWithoutSlugGetsIdFromItsNumber) {
  Tree t;
  t.doc.FootnoteOrder = {"!!!"};
  std::string html = t.Render({t.P({fnRef(t, "!!!")})});
  EXPECT_NE(html.find("<a href=\"#fn--1\" id=\"fnref--1\">1</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<li id=\"fn--1\">"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"#fnref--1\" class=\"footnote-backref\""), std::string::npos) << html;
  EXPECT_EQ(html.find("\"fn-\""), std::string::npos) << html;
}

// Properties come from the document's Meta map, not from the node's literal. Title comes first,
// then aliases and tags, then the other keys alphabetically: author, beta, zeta. Aliases split on
// commas into spans. The tag list drops its brackets, quotes and leading '#', and these tag links
// carry no data-tag. Values are escaped.
TEST(RenderHTML, PropertiesTable) {
  Tree t;
  Node* fm = t.N(KindFrontMatter);
  fm->SetLiteral(t.S("title: A\n..."));
  t.doc.Meta.emplace();
  (*t.doc.Meta)["zeta"] = "z<";
  (*t.doc.Meta)["author"] = "Me";
  (*t.doc.Meta)["tags"] = "[x, \"#y\"]";
  (*t.doc.Meta)["aliases"] = "One, Two";
  (*t.doc.Meta)["beta"] = "b";
  (*t.doc.Meta)["title"] = "A";
  EXPECT_EQ(t.Render({fm}),
            "<details class=\"front-matter\" open><summary>Properties</summary><dl>\n"
            "<dt>title</dt><dd>A</dd>\n"
            "<dt>aliases</dt><dd><span class=\"alias\">One</span> <span class=\"alias\">Two</span></dd>\n"
            "<dt>tags</dt><dd><a class=\"tag\" href=\"#tag-x\">#x</a> <a class=\"tag\" href=\"#tag-y\">#y</a></dd>\n"
            "<dt>author</dt><dd>Me</dd>\n"
            "<dt>beta</dt><dd>b</dd>\n"
            "<dt>zeta</dt><dd>z&lt;</dd>\n"
            "</dl></details>\n");
  // With the frontMatter argument false, the node renders to nothing.
  EXPECT_EQ(t.Render({fm}, true, /*frontMatter=*/false), "");
}

// The quotes are nested 100000 deep, so rendering them by plain recursion could overflow the
// stack.
TEST(RenderHTML, DeeplyNestedQuotesDoNotExhaustTheStack) {
  Tree t;
  Node* inner = t.P({t.T("x")});
  for (int i = 0; i < 100000; ++i) inner = t.N(KindBlockQuote, {inner});
  std::string html = t.Render({inner});
  // Each level adds 13 bytes for "<blockquote>\n" and 14 for "</blockquote>\n", and "<p>x</p>\n"
  // is 9 bytes. That gives 100000 × 27 + 9 = 2700009. The sizeof values subtract one for the
  // terminating null.
  EXPECT_EQ(html.size(), 100000 * (sizeof("<blockquote>\n") - 1 + sizeof("</blockquote>\n") - 1) + 9);
}

}  // namespace
}  // namespace kiv::markdown
