/*
 * Checks the built-in theme table: cycling moves through the themes in name order and wraps from
 * the last back to the first, an unknown name falls back to midnight, and styles derived from a
 * theme's base roles come out as the cases expect.
 */
#include <gtest/gtest.h>

#include "ui/theme.h"

namespace kiv::ui {
namespace {

TEST(Themes, CyclingGoesInNameOrderAndWraps) {
  // "terminal" sorts last by name, so the next theme after it wraps round to the first, "gruvbox".
  EXPECT_EQ(NextTheme("terminal").Name, "gruvbox");
  EXPECT_EQ(NextTheme("midnight").Name, "mono");
  EXPECT_EQ(NextTheme("paper").Name, "terminal");
  EXPECT_EQ(ThemeByName("nope").Name, "midnight");
}

TEST(Themes, DerivedStyles) {
  const Theme& m = ThemeByName("midnight");
  const term::Color bg = term::RGB(0x11, 0x15, 0x1C), yellow = term::RGB(0xFF, 0xCC, 0x66);
  // A highlight is the background colour on the yellow role.
  EXPECT_EQ(m.SyntaxStyle(markdown::TokHighlight), (term::Style{bg, yellow, 0}));
  EXPECT_EQ(m.SyntaxStyle(markdown::TokTrailingSpace).Attr, term::AttrUnderline);
  EXPECT_EQ(m.SyntaxStyle(markdown::TokMarker).Attr, term::AttrBold | term::AttrDim);
  // A token kind the theme has no role for, such as 99, falls back to the plain text style.
  EXPECT_EQ(m.SyntaxStyle(99), m.Text);
  EXPECT_TRUE(m.Dark);
  EXPECT_FALSE(ThemeByName("paper").Dark);

  const Theme& paper = ThemeByName("paper");
  EXPECT_EQ(paper.Field.Bg, paper.Bg.Bg);
  EXPECT_EQ(paper.Button.Bg, paper.TabInactive.Bg);  // the sunken role

  const Theme& t = ThemeByName("terminal");
  EXPECT_EQ(t.Selection, (term::Style{term::ColorDefault, term::ColorDefault, term::AttrReverse}));
  EXPECT_EQ(t.GutterActive, (term::Style{14, term::ColorDefault, term::AttrBold}));
  EXPECT_EQ(t.DialogTitle.Attr, term::AttrReverse | term::AttrBold);
}

}  // namespace
}  // namespace kiv::ui
