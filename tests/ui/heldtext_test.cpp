// Emphasis whose content is one plain text holds that text itself, with no
// text child: every reader of the tree (the HTML page, plain text, page
// statistics, the preview, the vault) reads it exactly as it reads a text.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "markdown/ast.h"
#include "markdown/html.h"
#include "support/helpers.h"
#include "ui/previewrender.h"
#include "vault/vault.h"
#include "web/template_parts.h"

namespace kiv::ui {
namespace {

namespace md = kiv::markdown;

// Counts a node only when it is one of the four emphasis kinds and also reports HoldsText, so the
// walk below can require exactly one such node per paragraph.
bool holdsText(const md::Node* n) {
  return (n->Kind == md::KindEmphasis || n->Kind == md::KindStrong || n->Kind == md::KindStrikethrough ||
          n->Kind == md::KindHighlight) &&
         n->HoldsText();
}

// Each case is read by every consumer of the tree in turn: HTML with and without hard breaks,
// plain text, word and character statistics and the first preview row. It is then written as a
// note so the vault's word count is checked last, against the same numbers.
TEST(HeldText, EveryReaderReadsItAsText) {
  const Theme& theme = ThemeByName("midnight");
  const term::Style highlight = theme.SyntaxStyle(md::TokHighlight);
  struct Case {
    const char* md;
    const char* html;
    const char* hardBreaksHTML;
    const char* text;  // of the paragraph
    int64_t words, chars;
    const char* row;   // the preview's
    const char* held;  // its segment there
    // The look names what the held segment's style must carry; marked has no attribute bit, so the
    // lambda below compares its colours with the theme's highlight token style instead.
    enum { italic, bold, struck, marked } look;
  };
  auto shows = [&](const Case& c, const term::Style& s) {
    switch (c.look) {
      case Case::italic: return (s.Attr & term::AttrItalic) != 0;
      case Case::bold: return (s.Attr & term::AttrBold) != 0;
      case Case::struck: return (s.Attr & term::AttrStrike) != 0;
      default: return s.Fg == highlight.Fg && s.Bg == highlight.Bg;
    }
  };
  // In the last case the line feed reads as a space in plain text and in the preview, yet the
  // expected character count is 2, not 3 as for "a z".
  const Case cases[] = {
      {"x *a* y\n", "<p>x <em>a</em> y</p>\n", "<p>x <em>a</em> y</p>\n", "x a y", 3, 5, "x a y", "a", Case::italic},
      {"**a & b**\n", "<p><strong>a &amp; b</strong></p>\n", "<p><strong>a &amp; b</strong></p>\n", "a & b", 3, 5,
       "a & b", "a & b", Case::bold},
      {"~~a~~ z\n", "<p><del>a</del> z</p>\n", "<p><del>a</del> z</p>\n", "a z", 2, 3, "a z", "a", Case::struck},
      {"==a== z\n", "<p><mark>a</mark> z</p>\n", "<p><mark>a</mark> z</p>\n", "a z", 2, 3, "a z", "a", Case::marked},
      // A line feed in the held text is a soft break, as in any text.
      {"*a\nb*\n", "<p><em>a\nb</em></p>\n", "<p><em>a<br>\nb</em></p>\n", "a b", 2, 2, "a b", "a b", Case::italic},
  };
  // Notes go into this directory named by case index, so the vault loop can map each note back to
  // its case.
  const std::string root = testing::FreshDir("heldtext");
  int note = 0;
  std::vector<int> wantWords;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.md);
    // Every md input is one paragraph, so the root's first child must be it.
    md::Document d = md::Parse(c.md);
    const md::Node* para = d.Root->Children().front();
    ASSERT_EQ(para->Kind, md::KindParagraph);
    int held = 0;
    md::Walk(para, [&](const md::Node* n) {
      held += holdsText(n);
      return true;
    });
    ASSERT_EQ(held, 1) << "the emphasis holds its text";

    // Only the final flag differs between the two renders; the expectations differ only for the
    // soft-break case, where it adds "<br>".
    EXPECT_EQ(md::RenderHTML(d, "", false, false, false), c.html);
    EXPECT_EQ(md::RenderHTML(d, "", false, false, true), c.hardBreaksHTML);
    EXPECT_EQ(md::Text(para), c.text);
    web::docStats st = web::documentStats(d);
    EXPECT_EQ(st.Words, c.words);
    EXPECT_EQ(st.Characters, c.chars);

    std::vector<pvLine> rows = RenderPreview(d.Root, theme, 40);
    std::string row;
    const pvSeg* seg = nullptr;
    // With no rows the copy is empty, seg stays null and EXPECT_NE fails rather than indexing an
    // empty vector.
    const std::vector<pvSeg> segs = rows.empty() ? std::vector<pvSeg>() : rows[0].segs;
    for (const pvSeg& g : segs) {
      row += g.text;
      // The held text is matched as one whole segment, so the emphasis must come out as a single
      // segment and not be split.
      if (g.text == c.held) seg = &g;
    }
    EXPECT_EQ(row, c.row);
    EXPECT_NE(seg, nullptr);
    if (seg != nullptr) {
      EXPECT_TRUE(shows(c, seg->style));
    }

    // Written in binary mode so the line feed in the last case reaches the file unchanged.
    std::ofstream(std::filesystem::path(root) / (std::to_string(note++) + ".md"), std::ios::binary) << c.md;
    wantWords.push_back(static_cast<int>(c.words));
  }
  auto ix = vault::Build(root, md::Options{});
  ASSERT_TRUE(ix.ok()) << ix.error().Message();
  ASSERT_EQ(ix->Notes.size(), std::size(cases));
  for (const vault::Note& n : ix->Notes) {
    // std::stoi reads the leading digits of Base, which are the case index the file was named
    // after.
    EXPECT_EQ(n.Words, wantWords[static_cast<size_t>(std::stoi(n.Base))]) << n.Rel;
  }
}

}  // namespace
}  // namespace kiv::ui
