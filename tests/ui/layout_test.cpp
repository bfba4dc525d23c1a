// Layout arithmetic and what a frame shows.
#include <gtest/gtest.h>

#include "ui/fixture.h"
#include "ui/keymap.h"

namespace kiv::ui::testing {
namespace {

std::unique_ptr<App> withLines(int w, int h, int lines, int tabs = 1) {
  auto a = headlessApp(w, h);
  std::string text;
  for (int i = 0; i < lines; i++) text += (i ? "\nline " : "line ") + std::to_string(i + 1);
  a->buf().Insert({0, 0}, text);
  for (int i = 1; i < tabs; i++) a->Do(ActNew);
  a->cur = 0;
  return a;
}

TEST(Layout, ChromeHiddenAtSmallHeights) {
  struct tc {
    int h, tabs;
    bool menu, strip, status;
  };
  for (tc c : std::vector<tc>{{4, 2, false, false, true}, {5, 2, true, false, true}, {6, 2, true, true, true},
                             {3, 1, false, false, false}, {24, 1, true, false, true}}) {
    auto a = withLines(80, c.h, 3, c.tabs);
    a->layout(80, c.h);
    EXPECT_EQ(!a->rMenu.Empty(), c.menu) << c.h;
    EXPECT_EQ(!a->rTabs.Empty(), c.strip) << c.h;
    EXPECT_EQ(!a->rStatus.Empty(), c.status) << c.h;
    EXPECT_GE(a->rEditor.H, 1);
  }
}

TEST(Layout, PreviewWidths) {
  for (auto [w, pw] : std::vector<std::pair<int, int>>{{59, 0}, {60, 30}, {100, 50}, {161, 80}, {162, 80}, {200, 80}}) {
    auto a = headlessApp(w, 24);
    a->preview = true;
    a->layout(w, 24);
    EXPECT_EQ(a->rPreview.W, pw) << w;
    if (pw) {
      EXPECT_EQ(a->rGutter.W + a->rEditor.W, w - pw - 1) << w;
    }
  }
}

TEST(Layout, GutterWidthFollowsLineCount) {
  for (auto [lines, gw] : std::vector<std::pair<int, int>>{{1, 4}, {9, 4}, {99, 4}, {100, 5}, {999, 5}, {1000, 6}}) {
    auto a = withLines(80, 24, lines);
    a->layout(80, 24);
    EXPECT_EQ(a->rGutter.W, gw) << lines;
  }
  auto narrow = withLines(13, 24, 9);
  narrow->layout(13, 24);
  EXPECT_EQ(narrow->rGutter.W, 0);
  EXPECT_EQ(narrow->rEditor.W, 13);
  auto wide = withLines(14, 24, 9);
  wide->layout(14, 24);
  EXPECT_EQ(wide->rGutter.W, 4);
}

TEST(Layout, TabStripOverflowCountsTheTabsLeftOut) {
  auto a = withLines(40, 10, 1, 5);  // five "untitled.md" tabs of 17 columns each
  a->draw();
  std::string strip = a->scr->Row(1);
  EXPECT_NE(strip.find("+3"), std::string::npos) << strip;
  int shown = 0;
  for (const auto& h : a->tabHits) shown += h.close ? 0 : 1;
  EXPECT_EQ(shown, 2);
}

TEST(Layout, ScrollBarThumb) {
  auto few = withLines(80, 22, 10);  // 20 editor rows
  few->draw();
  EXPECT_EQ(few->rEditor.H, 20);
  EXPECT_EQ(few->scr->At(79, 1).Rune, U' ');
  auto many = withLines(80, 22, 1000);
  many->draw();
  int thumb = 0, track = 0;
  for (int y = 1; y <= 20; y++) {
    char32_t r = many->scr->At(79, y).Rune;
    thumb += r == U'█';
    track += r == U'│';
  }
  EXPECT_EQ(thumb, 1);
  EXPECT_EQ(track, 19);
}

TEST(Draw, ScrollBarHidesNoText) {
  // A wrapped line and an unwrapped one, each wider than the editor, in a
  // document long enough for a scroll bar.
  for (bool wrap : {true, false}) {
    auto a = withLines(30, 12, 100);
    a->opts.Wrap = wrap;
    a->buf().Insert({0, 0}, "abcdefghijklmnopqrstuvwxyz0123456789\n");
    a->view().moveTo({0, 0}, false);
    a->draw();
    ASSERT_EQ(a->scr->At(29, 1).Rune, U'\u2588') << wrap;  // the thumb, over row 1
    std::string first = a->scr->Row(1);
    // 30 columns: a 5-column gutter, 24 of text, the scroll bar.
    EXPECT_NE(first.find("abcdefghijklmnopqrstuvwx"), std::string::npos) << first;
    if (wrap) {
      EXPECT_NE(a->scr->Row(2).find("\u21aa  yz0123"), std::string::npos) << a->scr->Row(2);
    } else {
      a->view().moveTo({0, 24}, false);  // just past what the first screen shows
      a->draw();
      EXPECT_EQ(a->view().LeftCol, 1);
    }
  }
}

TEST(Draw, CursorLineAndSelectionColours) {
  auto a = withLines(80, 10, 3);
  a->draw();
  const Theme& th = *a->theme;
  EXPECT_EQ(a->scr->At(5, 1).Style.Bg, th.CursorLine.Bg);
  EXPECT_EQ(a->scr->At(5, 2).Style.Bg, th.Text.Bg);
  a->view().SetSelection({1, 0}, {1, 3});
  a->draw();
  EXPECT_EQ(a->scr->At(4, 1).Style.Bg, th.Text.Bg) << "no cursor line while selecting";
  EXPECT_EQ(a->scr->At(4, 2).Style.Bg, th.Selection.Bg);
  EXPECT_EQ(a->scr->At(7, 2).Style.Bg, th.Text.Bg);
}

TEST(Draw, HighlightKeepsItsBackgroundOnTheCursorLine) {
  auto a = headlessApp(80, 10);
  a->buf().Insert({0, 0}, "# Head\nplain ==mark==");
  const Theme& th = *a->theme;
  a->view().moveTo({0, 0}, false);
  a->draw();
  EXPECT_EQ(a->scr->At(4 + 2, 1).Style.Bg, th.CursorLine.Bg) << "heading takes the cursor-line background";
  EXPECT_EQ(a->scr->At(4 + 2, 1).Style.Fg, th.SyntaxStyle(markdown::TokHeading).Fg);
  a->view().moveTo({1, 0}, false);
  a->draw();
  EXPECT_EQ(a->scr->At(4 + 9, 2).Style.Bg, th.SyntaxStyle(markdown::TokHighlight).Bg);
}

TEST(Draw, WhitespaceMarkersAndControls) {
  auto a = headlessApp(80, 10);
  a->opts.ShowWhitespace = true;
  a->buf().Insert({0, 0}, "a\tb c\x01");
  a->draw();
  std::string row = a->scr->Row(1);
  EXPECT_NE(row.find("a→  b·c^A"), std::string::npos) << row;
}

TEST(Draw, StatusLineAndMessageExpiry) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("doc.md", "x\n")};
  cfg.ReadOnly = true;
  auto a = headlessApp(80, 10, cfg);
  auto t0 = App::Clock::now();
  a->now = [&] { return t0; };
  a->draw();
  std::string status = a->scr->Row(9);
  EXPECT_EQ(status.rfind(" doc.md [read-only]", 0), 0u) << status;
  EXPECT_NE(status.find("Ln 1/1  Col 1  LF  Wrap  F1 Help"), std::string::npos) << status;
  EXPECT_EQ(a->scr->CursorShape, term::CursorUnderline);
  a->notify(msgInfo, "hello");
  a->draw();
  EXPECT_EQ(a->scr->Row(9).rfind(" hello", 0), 0u);
  a->now = [&] { return t0 + std::chrono::seconds(4); };
  a->draw();
  EXPECT_EQ(a->scr->Row(9).rfind(" doc.md", 0), 0u) << "expired at the first frame after";
  EXPECT_TRUE(a->message.empty());
}

// Typing a row that exactly fills the view leaves the cursor just past its
// edge; it stays visible on the last column instead of disappearing.
TEST(Draw, CursorAtTheEndOfAFullRowStaysVisible) {
  Config cfg;
  cfg.NoMenu = true;
  auto a = headlessApp(40, 10, cfg);
  a->opts.LineNumbers = false;
  typeString(*a, std::string(40, 'a'));
  a->draw();
  EXPECT_TRUE(a->scr->CursorVisible);
  EXPECT_EQ(a->scr->CursorX, 39);
  EXPECT_EQ(a->scr->CursorY, 0);
  typeString(*a, "b");
  a->draw();
  EXPECT_TRUE(a->scr->CursorVisible);
  EXPECT_EQ(a->scr->CursorX, 1) << "the next character wraps and the cursor follows it";
  EXPECT_EQ(a->scr->CursorY, 1);
}

TEST(Draw, FitLines) {
  using V = std::vector<std::string>;
  EXPECT_EQ(fitLines("one two three four", 9), (V{"one two", "three", "four"}));
  EXPECT_EQ(fitLines("a\n\nb", 5), (V{"a", "", "b"}));
  EXPECT_EQ(fitLines("tiny enormousword x", 5), (V{"tiny", "enormousword", "x"}));
  EXPECT_EQ(fitLines("   \nz", 5), (V{"z"}));
  EXPECT_EQ(fitLines("日本 語", 4), (V{"日本", "語"}));
}

}  // namespace
}  // namespace kiv::ui::testing
