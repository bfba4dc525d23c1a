// The preview's rows for small documents: text row by row, and the styles
// that carry meaning (bold headings, dimmed done tasks, callout colours).
#include "ui/previewrender.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buffer/buffer.h"
#include "markdown/ast.h"

namespace kiv::ui {
namespace {

// Parses the whole Markdown text at once and renders it with the midnight theme, so the style
// checks below can compare colours against that same theme.
std::vector<pvLine> render(const std::string& md, int width) {
  markdown::Document d = markdown::Parse(md);
  return RenderPreview(d.Root, ThemeByName("midnight"), width);
}

// Joins each row's segments into one string and drops their styles, so the cases compare text
// only; a row with no segments becomes "".
std::vector<std::string> texts(const std::vector<pvLine>& rows) {
  std::vector<std::string> out;
  for (const pvLine& l : rows) {
    std::string s;
    for (const pvSeg& g : l.segs) s += g.text;
    out.push_back(s);
  }
  return out;
}

// The segment of a row holding text; nullptr when none does.
const pvSeg* segWith(const pvLine& l, std::string_view text) {
  // The first matching segment wins, so a word that also occurs in an earlier segment would hide a
  // later one.
  for (const pvSeg& g : l.segs) {
    if (g.text.find(text) != std::string::npos) return &g;
  }
  return nullptr;
}

// One table-driven case: the name labels a failure, and rows holds the expected text of each
// rendered row. As the cases show, a non-empty document ends with one blank row, and an empty one
// gives no rows.
struct Case {
  const char* name;
  const char* md;
  int width;
  std::vector<std::string> rows;
};

// Each case fixes a width because wrapping, rules, table fitting and breaking long words all
// depend on the room. Example: "# T" at width 10 gives a rule of exactly ten "═".
TEST(PreviewRender, RowsOfSmallDocuments) {
  const Case cases[] = {
      {"empty document", "", 40, {}},
      {"blocks separated by one blank row", "a\n\nb\n", 40, {"a", "", "b", ""}},
      {"quote separator keeps the bar", "> a\n>\n> b\n", 40, {"│ a", "│ ", "│ b", ""}},
      {"heading rule fills the width", "# T\n", 10, {"# T", "══════════", ""}},
      {"heading rule under a quote", "> ## T\n", 10, {"│ ## T", "│ ────────", ""}},
      {"level 3 has no rule", "### T\n", 10, {"### T", ""}},
      {"collapsed titled callout", "> [!warning]- Careful\n> body\n", 40, {"┌ ⚠ Careful ▸", "│ body", "└", ""}},
      {"untitled callout", "> [!note]\n> x\n", 40, {"┌ ℹ Note", "│ x", "└", ""}},
      {"numbering from zero starts at one", "0. a\n1. b\n", 40, {"1. a", "2. b", ""}},
      {"parenthesis shown as a dot", "3) a\n", 40, {"3. a", ""}},
      {"tasks", "- [x] done\n- [?] odd\n- [ ] open\n", 40, {"• ☑ done", "• ☑ odd", "• ☐ open", ""}},
      {"loose list", "- a\n\n- b\n", 40, {"• a", "", "• b", ""}},
      {"wrapped item continues under its text", "- aaa bbb ccc\n", 10, {"• aaa bbb", "  ccc", ""}},
      {"long word broken at the edge", "abcdefghijkl\n", 8, {"abcdefgh", "ijkl", ""}},
      {"wide characters in a one-cell room", "> > > > ### 世界\n", 8,
       {"│ │ │ │ ###", "│ │ │ │     世", "│ │ │ │     界", ""}},
      {"wide table shrunk", "| aaaaaaaaaa | bbbbbbbbbb |\n|---|---|\n| c | d |\n", 20,
       {"┌────────┬────────┐", "│ aaaaa… │ bbbbb… │", "├────────┼────────┤", "│ c      │ d      │",
        "└────────┴────────┘", ""}},
      {"short rows filled with empty cells", "| a | |\n|---|--:|\n| 1 |\n| 2 | 3 | 4 |\n", 40,
       {"┌───┬───┐", "│ a │   │", "├───┼───┤", "│ 1 │   │", "│ 2 │ 3 │", "└───┴───┘", ""}},
      {"header row last still separated", "| a |\n|---|\n", 40, {"┌───┐", "│ a │", "├───┤", "└───┘", ""}},
      {"aligned cells", "| l | c | r |\n|:--|:-:|--:|\n| x | y | z |\n| lll | ccc | rrr |\n", 40,
       {"┌─────┬─────┬─────┐", "│ l   │  c  │   r │", "├─────┼─────┼─────┤", "│ x   │  y  │   z │",
        "│ lll │ ccc │ rrr │", "└─────┴─────┴─────┘", ""}},
      {"code block with a tab and no info", "```\n\tx\n```\n", 12, {"╭─ code ────", "│     x", "╰───────────", ""}},
      {"empty code block", "```go\n```\n", 10, {"╭─ go ────", "│ ", "╰─────────", ""}},
      {"footnote reference and definition", "a[^1]\n\n[^1]: note\n", 40, {"a[1]", "", "  [^1] note", ""}},
      {"tab inside a paragraph", "a\tb\n", 40, {"a   b", ""}},
      {"hard break ends the row", "a\\\nb\n", 40, {"a", "b", ""}},
      {"thematic break", "---\n", 8, {"────────", ""}},
      {"inline kinds", "**b** `c` [l](u) [[N|alias]] ![alt](i.png) #tag ==h==\n", 80,
       {"b c l alias 🖼 alt #tag h", ""}},
      {"definition list", "Term\n: desc\n", 40, {"Term", "    desc", ""}},
      {"front matter", "---\ntitle: x\n\n---\ntext\n", 40, {"── properties ──", "title: x", "", "text", ""}},
      // Prefixes wider than the pane leave no room: nothing is repeated a
      // negative number of times.
      {"rule under prefixes wider than the pane", "> > > > > # x\n> > > > > ---\n", 8,
       {"│ │ │ │ │ # x", "│ │ │ │ │ ", ""}},
      {"code under prefixes wider than the pane", "> > > > > ```\n> > > > > x\n> > > > > ```\n", 8,
       {"│ │ │ │ │ ", "│ │ │ │ │ │ ", ""}},
  };
  // Streaming the name makes a failure point to its case, since every case runs through this one
  // assertion.
  for (const Case& c : cases) {
    EXPECT_EQ(texts(render(c.md, c.width)), c.rows) << c.name;
  }
}

// A line break inside a paragraph reads as a space wherever it stands, kept
// in the text or as a node of its own: rows wrap across it, and it takes the
// style around it.
TEST(PreviewRender, LineBreaksReadAsSpaces) {
  // Soft breaks in many places should all come out as one space between words.
  const Case cases[] = {
      {"back to back", "a\nb\nc\n", 40, {"a b c", ""}},
      {"wrapped at a break", "aaa bbb\nccc ddd\n", 8, {"aaa bbb", "ccc ddd", ""}},
      {"hard then soft", "a  \nb\nc\n", 40, {"a", "b c", ""}},
      {"indented line", "a\n   b\nc\n", 40, {"a b c", ""}},
      {"tabs around breaks", "a\t\nb\n\tc\n", 40, {"a    b c", ""}},
      {"quote", "> a\n> b\n", 40, {"│ a b", ""}},
      {"list item", "- a\n  b\n", 40, {"• a b", ""}},
      {"lazy line", "> a\nb\n", 40, {"│ a b", ""}},
      {"callout body", "> [!note] T\nlazy\nmore\n", 40, {"┌ ℹ T", "│ lazy more", "└", ""}},
      {"callout title with emphasis", "> [!note] T *x* y\nbody\nmore\n", 40, {"┌ ℹ T x y", "│ body more", "└", ""}},
      {"two-line heading", "a\nb\n===\n", 10, {"# a b", "══════════", ""}},
      {"image text", "![a\nb](i.png)\n", 40, {"🖼 a b", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(render(c.md, c.width)), c.rows) << c.name;

  // Emphasis that spans a break: the space made from the break must take the italic style around
  // it, while "c" after the closing star stays plain.
  auto rows = render("*a\nb* c\n", 40);
  ASSERT_EQ(texts(rows), (std::vector<std::string>{"a b c", ""}));
  const pvSeg* em = segWith(rows[0], "a b");
  ASSERT_NE(em, nullptr);
  EXPECT_TRUE(em->style.Attr & term::AttrItalic);
  EXPECT_FALSE(segWith(rows[0], "c")->style.Attr & term::AttrItalic);
}

// Fitting multiplies a column's width by the room: a cell of millions of
// characters must not overflow into a tiny column.
TEST(PreviewRender, HugeCellFitsTheRoom) {
  // Three million characters in one cell at width 1000: a width times a room of that size, about 3
  // × 10^9, is beyond the largest 32-bit signed int.
  const std::string md = "| " + std::string(3'000'000, 'x') + " |\n|---|\n";
  auto rows = render(md, 1000);
  ASSERT_FALSE(rows.empty());
  const std::vector<std::string> top = texts({rows[0]});
  std::string want = "┌";
  // The column shrinks to 996 cells. With one padding space on each side that is 998 rules, and
  // the two corners bring the border to exactly 1000.
  for (int i = 0; i < 996 + 2; i++) want += "─";
  want += "┐";
  EXPECT_EQ(top[0], want);
}

TEST(PreviewRender, StylesCarryMeaning) {
  // Expected styles are read from the same theme render uses, so the test holds whatever colours
  // that theme defines.
  const Theme& th = ThemeByName("midnight");
  {
    auto rows = render("### Three\n", 40);
    const pvSeg* s = segWith(rows[0], "Three");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->style.Attr & term::AttrBold);
    EXPECT_EQ(s->style.Fg, th.SyntaxStyle(markdown::TokHeading).Fg);
  }
  {
    // The checkbox carries the whole done-task style, and the task's text is only dimmed.
    auto rows = render("- [x] done\n", 40);
    const pvSeg* box = segWith(rows[0], "☑");
    const pvSeg* text = segWith(rows[0], "done");
    ASSERT_TRUE(box && text);
    EXPECT_EQ(box->style, th.SyntaxStyle(markdown::TokTaskDone));
    EXPECT_TRUE(text->style.Attr & term::AttrDim);
  }
  {
    // The callout icon takes its foreground from the alert status background and its background
    // from the text background, and the title is bold.
    auto rows = render("> [!bug] Crash\n> x\n", 40);
    const pvSeg* icon = segWith(rows[0], "✘");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->style.Fg, th.StatusAlert.Bg);
    EXPECT_EQ(icon->style.Bg, th.Text.Bg);
    EXPECT_TRUE(segWith(rows[0], "Crash")->style.Attr & term::AttrBold);
  }
  {
    auto rows = render("a [link](u) ~~gone~~\n", 40);
    EXPECT_EQ(segWith(rows[0], "link")->style.Fg, th.SyntaxStyle(markdown::TokLinkText).Fg);
    EXPECT_TRUE(segWith(rows[0], "gone")->style.Attr & term::AttrStrike);
  }
}

TEST(PreviewRender, RowsRememberTheirSourceLine) {
  auto rows = render("# A\n\npara\n\n- x\n- y\n", 40);
  std::vector<int> lines;
  for (const pvLine& l : rows) lines.push_back(l.srcLine);
  // A blank row goes with the block above it.
  EXPECT_EQ(lines, (std::vector<int>{0, 0, 0, 2, 2, 4, 5, 5}));
}

// The document's text as a buffer holds it, in parts as the pane builds it.
struct parted {
  // The buffer is kept beside the source so a test can still read its lines and line count after
  // the build.
  std::unique_ptr<buffer::Buffer> buf;
  PreviewSource src;
};
// Fills a source the way the pane does: loaded byte count, every line from the buffer, theme and
// width. It then builds with no cancel flag; chunk 0 is the default that other callers compare
// against.
parted partsOf(const std::string& md, int width, size_t chunk = 0) {
  parted p;
  auto made = buffer::FromBytes(md);
  EXPECT_TRUE(made);
  p.buf = std::move(made.value());
  p.src.loaded = p.buf->LoadedBytes();
  for (int64_t i = 0; i < p.buf->LineCount(); i++) p.src.lines.push_back(p.buf->ShareLine(i));
  p.src.theme = ThemeByName("midnight");
  p.src.width = width;
  EXPECT_TRUE(BuildPreviewSource(p.src, nullptr, chunk));
  return p;
}

// Rendering a document a part at a time gives the rows of the whole, and
// the editor's lines map to the same rows, whether the build parsed it at
// once or a few lines at a time.
TEST(PreviewRender, PartsRenderAsTheWhole) {
  // A 2500-line fenced block makes one block span many lines, which the small documents never do.
  std::string bigCode = "```\n";
  for (int i = 0; i < 2500; i++) bigCode += "code " + std::to_string(i) + "\n";
  bigCode += "```\n";
  const std::string docs[] = {
      "",
      "\n\n",
      "%%hidden%%\n\n%%also%%\n\n# After comments\n\ntext\n",
      "# T\n\n%%hidden%%\n\nafter\n",
      "---\ntitle: x\n---\n\n# Head\n\n---\n\nbetween\n\n---\nx\n---\n",
      "[use] and [later]\n\n[later]: /l\n[use]: /u\n\npara [use]\n\n[use]: /other\ntext [use]\n",
      "Setext\n===\n\n    indented code\n\npara\n    lazy\n> quote\nlazy line\n\n<div>\nhtml\n</div>\n\n$$\nx^2\n$$\n",
      "- a\n\n- b\n\n  more b\n\n1. one\n2. two\n- [x] done\n\nTerm\n: desc\n\n| a | b |\n|---|---|\n| c | d |\n"
      "after table\n\n> [!tip] T\n> body\n\n[^1]: note\n\n    more\n\nref[^1]\n",
      "para\n\n" + bigCode + "\nafter\n\n" + bigCode,
      // A term after a blank line joins the definition list above it.
      "Term one\n: first\n\nTerm two\n: second\n\nTerm three\n: third\n",
      // Paragraphs that may give no row, first and between others.
      "&#32;\n\nafter\n\n` `\n\nnext\n\n*&#32;*\n\nthen\n\n[](/x)\n\nend\n",
      "\\\n&#32;\n\nafter\n\n%%c%% &#32;\n\n![](/i)\n\n$x$\n\n~~&#32;~~\n\nlast\n",
      "# H\n\n&#32;\n\nmid\n\n** **\n\n_&#32;_\n\nend\n",
      // Definitions alone, or before text; escapes and entities that show.
      "[a]: /a\n\n[b]: /b\n\"t\"\n\nafter\n\n[c]: /c\ntext [a]\n\n\\[not a link]\n\n&amp; more\n\n[a]\n",
      // Quotes, empty, callout-like, and one whose label a definition takes.
      ">\n\nafter\n\n> [!note]\n\n> [!tip]- T\n> body\n\n> &#32;\n\n> quoted\n\n[!x]: /u\n\n> [!x] y\n\nend\n",
  };
  for (const std::string& md : docs) {
    // Two widths at chunk 0, then chunks of 1, 16 and 27 lines at width 40, so the same text is
    // parsed in different steps.
    for (auto [width, chunk] : {std::pair<int, size_t>{8, 0}, {40, 0}, {40, 1}, {40, 16}, {40, 27}}) {
      parted p = partsOf(md, width, chunk);
      std::string text;
      // The reference is parsed from the text as the buffer holds it, one "\n" per line, not from
      // md as typed.
      for (int64_t i = 0; i < p.buf->LineCount(); i++) text += p.buf->LineText(i) + "\n";
      markdown::Document d = markdown::Parse(text);
      const PreviewRows whole = BuildPreviewRows(d.Root, p.src.theme, width);
      std::vector<std::shared_ptr<const PreviewRows>> parts;
      std::vector<pvLine> got;
      for (size_t i = 0; i < p.src.Parts(); i++) {
        parts.push_back(PartRows(p.src, i));
        for (size_t r = 0; r < parts.back()->size(); r++) got.push_back(parts.back()->Row(r));
      }
      ASSERT_EQ(got.size(), whole.size()) << md << " at " << width << " by " << chunk;
      // Part boundaries must not depend on how many lines the build takes at a time.
      if (chunk > 0) {
        EXPECT_EQ(p.src.starts, partsOf(md, width).src.starts) << md;
      }
      for (size_t r = 0; r < got.size(); r++) {
        EXPECT_EQ(got[r].segs, whole.Row(r).segs) << md << " row " << r;
        // Blank rows are left out here; only rows with segments must name the whole parse's source
        // line.
        if (!got[r].segs.empty()) {
          EXPECT_EQ(got[r].srcLine, whole.SrcLine(r)) << md << " row " << r;
        }
      }
      // The loop includes LineCount, one past the last line, to check the end of the document.
      for (int64_t line = 0; line <= p.buf->LineCount(); line++) {
        size_t row = got.size(), before = 0;
        // before counts the rows of all parts ahead of the one PartAt names. The next loop walks
        // forward from there, skipping parts with no row for the line. The first hit gives the
        // global row; with no hit, row stays got.size().
        for (size_t i = p.src.PartAt(line), k = 0; k < i; k++) before += parts[k]->size();
        for (size_t i = p.src.PartAt(line); i < parts.size(); before += parts[i++]->size()) {
          if (size_t at = parts[i]->RowAtLine(line); at < parts[i]->size()) {
            row = before + at;
            break;
          }
        }
        // No rows at all: every line maps to row 0.
        if (got.empty()) row = 0;
        // The whole parse's answer is clamped to its size, and is 0 when empty, to match the
        // fallbacks above.
        EXPECT_EQ(row, whole.empty() ? 0 : std::min(whole.RowAtLine(line), whole.size())) << md << " line " << line;
      }
    }
  }
}

// Another width or theme keeps the parts and definitions of the same text:
// the build looks for no parts, and the rows are those of the whole at the
// new width and theme.
TEST(PreviewRender, NewWidthAndThemeKeepTheParts) {
  std::string bigCode = "```\n";
  for (int i = 0; i < 2500; i++) bigCode += "code " + std::to_string(i) + "\n";
  bigCode += "```\n";
  const std::string md = "# Head\n\nsee [use] and a longer line of words that wraps at a narrow width\n\n"
                         "[use]: /u\n\n" + bigCode + "\n- one\n- two [use]\n";
  parted p = partsOf(md, 40);
  // A fresh source given the old starts and refs with partsKnown set, but a new theme and width,
  // so the build can reuse the parts and render them again.
  PreviewSource again;
  again.loaded = p.src.loaded;
  for (int64_t i = 0; i < p.buf->LineCount(); i++) again.lines.push_back(p.buf->ShareLine(i));
  again.starts = p.src.starts;
  again.refs = p.src.refs;
  again.partsKnown = true;
  again.theme = ThemeByName("paper");
  again.width = 25;
  // An unchanged search counter shows the build found no parts anew.
  const int64_t searches = PreviewPartSearches();
  ASSERT_TRUE(BuildPreviewSource(again));
  EXPECT_EQ(PreviewPartSearches(), searches);
  EXPECT_FALSE(again.big.empty());

  markdown::Document d = markdown::Parse(md);
  const PreviewRows whole = BuildPreviewRows(d.Root, again.theme, again.width);
  std::vector<pvLine> got;
  for (size_t i = 0; i < again.Parts(); i++) {
    auto rows = PartRows(again, i);
    for (size_t r = 0; r < rows->size(); r++) got.push_back(rows->Row(r));
  }
  ASSERT_EQ(got.size(), whole.size());
  for (size_t r = 0; r < got.size(); r++) EXPECT_EQ(got[r].segs, whole.Row(r).segs) << "row " << r;
}

TEST(PreviewRender, CancelledBuildStops) {
  // The flag is already set before either call starts, so the parse returns a root with no
  // children and the build reports failure.
  std::atomic<bool> cancel{true};
  std::string md;
  for (int i = 0; i < 10000; i++) md += "# h\n\ntext\n\n";
  markdown::ParseHooks hooks;
  hooks.Cancel = &cancel;
  EXPECT_TRUE(markdown::ParseInPlace(md, {}, hooks).Root->Children().empty());
  parted p = partsOf("# h\n", 40);
  EXPECT_FALSE(BuildPreviewSource(p.src, &cancel));
}

TEST(PreviewRender, Helpers) {
  // Tab stops every 4 cells, counted in display width: 世 is two cells, so one tab adds two spaces,
  // as after "ab".
  EXPECT_EQ(expandTabs("no tabs", 4), "no tabs");
  EXPECT_EQ(expandTabs("\tx", 4), "    x");
  EXPECT_EQ(expandTabs("ab\tx", 4), "ab  x");
  EXPECT_EQ(expandTabs("世\tx", 4), "世  x");
  EXPECT_EQ(padAlign("ab", 6, markdown::AlignNone), "ab    ");
  EXPECT_EQ(padAlign("ab", 6, markdown::AlignRight), "    ab");
  // Centring "ab" in 7 leaves 5 spaces: 2 go left and 3 go right. Text wider than the room is
  // returned unchanged.
  EXPECT_EQ(padAlign("ab", 7, markdown::AlignCenter), "  ab   ");
  EXPECT_EQ(padAlign("abcdef", 3, markdown::AlignCenter), "abcdef");
  const Theme& th = ThemeByName("midnight");
  // Icons looked up by callout kind. "abstract" gets ℹ, the same icon the untitled note case
  // shows.
  EXPECT_EQ(calloutLook("tip", th).icon, "✔");
  EXPECT_EQ(calloutLook("question", th).icon, "?");
  EXPECT_EQ(calloutLook("abstract", th).icon, "ℹ");
}

}  // namespace
}  // namespace kiv::ui
