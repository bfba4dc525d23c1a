// What a frame shows: the chrome at each size, the gutter, the rows and
// their colours, the scroll bar, the status line and the cursor.
#include <gtest/gtest.h>

#include "ui/fixture.h"
#include "ui/widgets.h"
#include "ui/workspace.h"

namespace kiv::ui::testing {
namespace {

std::unique_ptr<App> withLines(int w, int h, int lines, int tabs = 1) {
  auto a = headlessApp(w, h);
  std::string text;
  for (int i = 0; i < lines; i++) text += (i ? "\nline " : "line ") + std::to_string(i + 1);
  a->Docs().buf().Insert({0, 0}, text);
  for (int i = 1; i < tabs; i++) a->Do(ActNew);
  a->Docs().Select(0);
  return a;
}

TEST(Layout, ChromeHiddenAtSmallHeights) {
  struct tc {
    int h, tabs;
    bool menu, strip, status;
  };
  // At height 3 no chrome shows, at 4 only the status line, and at 5 the menu too. The tab strip
  // needs 6 rows and a second tab, so 24 rows with one tab show none. The text row must show in
  // every case.
  for (tc c : std::vector<tc>{{4, 2, false, false, true}, {5, 2, true, false, true}, {6, 2, true, true, true},
                             {3, 1, false, false, false}, {24, 1, true, false, true}}) {
    auto a = withLines(80, c.h, 3, c.tabs);
    std::string text = frame(*a);
    EXPECT_EQ(row(*a, 0).find("File") != std::string::npos, c.menu) << c.h;
    EXPECT_EQ(text.find("untitled.md ×") != std::string::npos, c.strip) << c.h;
    EXPECT_EQ(row(*a, c.h - 1).find("Ln 1/3") != std::string::npos, c.status) << c.h;
    EXPECT_NE(text.find("line 1"), std::string::npos) << c.h;
  }
}

// The preview pane is not drawn yet; its room is the layout's alone.
TEST(Layout, PreviewWidths) {
  // No preview below 60 columns, then half the width, capped at 80 from 160 up.
  for (auto [w, pw] : std::vector<std::pair<int, int>>{{59, 0}, {60, 30}, {100, 50}, {161, 80}, {162, 80}, {200, 80}}) {
    auto a = headlessApp(w, 24);
    Chrome shown;
    shown.Preview = true;
    Layout l = layoutFor(w, 24, shown, a->Docs());
    EXPECT_EQ(l.preview.W, pw) << w;
    if (pw) {
      // At 100 columns this gives 50 + 49, so one column goes to neither the preview nor the
      // gutter and editor.
      EXPECT_EQ(l.gutter.W + l.editor.W, w - pw - 1) << w;
    }
  }
}

TEST(Layout, BarRowsSitAboveTheStatusLine) {
  auto a = headlessApp(80, 24);
  Chrome shown;
  shown.BarRows = 2;
  Layout l = layoutFor(80, 24, shown, a->Docs());
  // On 24 rows the status line is row 23, so two bar rows start at 21 and the editor must end
  // there.
  EXPECT_EQ(l.bar.Y, 21);
  EXPECT_EQ(l.bar.H, 2);
  EXPECT_EQ(l.editor.Y + l.editor.H, 21);
  // On three rows the bar and editor share all of them, with the editor keeping one.
  l = layoutFor(80, 3, shown, a->Docs());  // no room: the text keeps its row
  EXPECT_EQ(l.editor.H, 1);
  EXPECT_EQ(l.bar.H + l.editor.H, 3);
}

TEST(Layout, GutterWidthFollowsLineCount) {
  // The gutter is the line count's digits plus two, but at least 4: 100 lines give 5 and 1000 give
  // 6.
  for (auto [lines, gw] : std::vector<std::pair<int, int>>{{1, 4}, {9, 4}, {99, 4}, {100, 5}, {999, 5}, {1000, 6}}) {
    auto a = withLines(80, 24, lines);
    a->handle(key(term::KeyHome, term::ModCtrl));
    std::string first = row(*a, 1);
    EXPECT_EQ(first.find("line 1"), static_cast<size_t>(gw)) << lines << ": " << first;
  }
  // At 13 columns the gutter is dropped entirely; at 14 it returns at its full 4 columns.
  auto narrow = withLines(13, 24, 9);
  narrow->handle(key(term::KeyHome, term::ModCtrl));
  EXPECT_EQ(row(*narrow, 1).rfind("line 1", 0), 0u) << "no room for a gutter";
  auto wide = withLines(14, 24, 9);
  wide->handle(key(term::KeyHome, term::ModCtrl));
  EXPECT_EQ(row(*wide, 1).find("line 1"), 4u);
}

TEST(Layout, TabStripOverflowCountsTheTabsLeftOut) {
  // 40 columns hold two 17-column tabs; the other three are counted in the "+3" marker.
  auto a = withLines(40, 10, 1, 5);  // five "untitled.md" tabs of 17 columns each
  std::string strip = row(*a, 1);
  EXPECT_NE(strip.find("+3"), std::string::npos) << strip;
  size_t shown = 0;
  for (size_t at = strip.find("untitled.md"); at != std::string::npos; at = strip.find("untitled.md", at + 1)) shown++;
  EXPECT_EQ(shown, 2u);
}

// Whatever the width, the strip shows the current tab, cut when it alone is
// wider, and every tab it shows lies inside it.
TEST(Layout, TabStripAlwaysShowsTheCurrentTab) {
  // At 12 columns the current tab alone is wider than the strip and is cut; at 59 the four tabs,
  // 68 columns together, still do not all fit.
  for (int w : {12, 20, 50, 55, 59}) {
    auto a = withLines(w, 10, 1, 4);  // four "untitled.md" tabs of 17 columns each
    a->Docs().Select(3);
    const auto hits = tabHits(a->Docs(), {0, 1, w, 1});
    ASSERT_GE(hits.size(), 2u) << w;
    // The current tab, index 3, must be second to last among the hits, with one more hit after it.
    EXPECT_EQ(hits[hits.size() - 2].index, 3) << w;
    for (const TabHit& h : hits) EXPECT_LE(h.rect.X + h.rect.W, w) << w;
    a->draw();
    bool active = false;
    // The current tab is found by its style: some cell of row 1 must be drawn in the theme's
    // TabActive style.
    for (int x = 0; x < w; x++) active = active || a->Screen().At(x, 1).Style == a->CurrentTheme().TabActive;
    EXPECT_TRUE(active) << w << ": " << row(*a, 1);
  }
}

TEST(Layout, ScrollBarThumb) {
  // 22 rows minus the menu and status line leave 20 editor rows. Ten lines fit, so column 79 stays
  // blank.
  auto few = withLines(80, 22, 10);  // 20 editor rows
  few->draw();
  EXPECT_EQ(few->Screen().At(79, 1).Rune, U' ');
  auto many = withLines(80, 22, 1000);
  many->handle(key(term::KeyHome, term::ModCtrl));
  many->draw();
  // With 1000 lines over 20 rows the thumb is one cell and the other 19 are track.
  int thumb = 0, track = 0;
  for (int y = 1; y <= 20; y++) {
    char32_t r = many->Screen().At(79, y).Rune;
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
    a->Docs().Opts().Wrap = wrap;
    a->Docs().buf().Insert({0, 0}, "abcdefghijklmnopqrstuvwxyz0123456789\n");
    a->handle(key(term::KeyHome, term::ModCtrl));
    a->draw();
    ASSERT_EQ(a->Screen().At(29, 1).Rune, U'\u2588') << wrap;  // the thumb, over row 1
    std::string first = a->Screen().Row(1);
    // 30 columns: a 5-column gutter, 24 of text, the scroll bar.
    EXPECT_NE(first.find("abcdefghijklmnopqrstuvwx"), std::string::npos) << first;
    if (wrap) {
      // The wrapped rest begins with the continuation mark and two spaces, then "yz0123", the
      // characters after the 24 shown.
      EXPECT_NE(row(*a, 2).find("\u21aa  yz0123"), std::string::npos) << a->Screen().Row(2);
    } else {
      // Moving 24 places right takes the cursor past the last shown column, so the view scrolls
      // one column and the row starts at "b".
      for (int i = 0; i < 24; i++) a->handle(key(term::KeyRight));  // just past what the first screen shows
      EXPECT_NE(row(*a, 1).find("bcdefghijklmnopqrstuvwxy"), std::string::npos) << a->Screen().Row(1);
    }
  }
}

TEST(Draw, CursorLineAndSelectionColours) {
  auto a = withLines(80, 10, 3);
  a->handle(key(term::KeyHome, term::ModCtrl));
  a->draw();
  const Theme& th = a->CurrentTheme();
  // With 3 lines the gutter is 4 wide, so column 5 is text. Only the cursor's row gets the
  // cursor-line background.
  EXPECT_EQ(a->Screen().At(5, 1).Style.Bg, th.CursorLine.Bg);
  EXPECT_EQ(a->Screen().At(5, 2).Style.Bg, th.Text.Bg);
  a->handle(key(term::KeyDown));
  for (int i = 0; i < 3; i++) a->handle(key(term::KeyRight, term::ModShift));
  a->draw();
  // The selection covers columns 4 to 6 of row 2, the first three text columns, so column 7 is
  // past it.
  EXPECT_EQ(a->Screen().At(4, 1).Style.Bg, th.Text.Bg) << "no cursor line while selecting";
  EXPECT_EQ(a->Screen().At(4, 2).Style.Bg, th.Selection.Bg);
  EXPECT_EQ(a->Screen().At(7, 2).Style.Bg, th.Text.Bg);
}

TEST(Draw, HighlightKeepsItsBackgroundOnTheCursorLine) {
  auto a = headlessApp(80, 10);
  a->Docs().buf().Insert({0, 0}, "# Head\nplain ==mark==");
  const Theme& th = a->CurrentTheme();
  a->handle(key(term::KeyHome, term::ModCtrl));
  a->draw();
  // Column 4 + 2 is the third character of "# Head": a heading on the cursor line keeps its own
  // foreground but takes the cursor-line background.
  EXPECT_EQ(a->Screen().At(4 + 2, 1).Style.Bg, th.CursorLine.Bg) << "heading takes the cursor-line background";
  EXPECT_EQ(a->Screen().At(4 + 2, 1).Style.Fg, th.SyntaxStyle(markdown::TokHeading).Fg);
  a->handle(key(term::KeyDown));
  a->draw();
  // Column 4 + 9 lands on the 'a' of "mark". There the highlight background must win over the
  // cursor line's.
  EXPECT_EQ(a->Screen().At(4 + 9, 2).Style.Bg, th.SyntaxStyle(markdown::TokHighlight).Bg);
}

TEST(Draw, WhitespaceMarkersAndControls) {
  auto a = headlessApp(80, 10);
  a->handle(rune(U'.', term::ModAlt));
  a->Docs().buf().Insert({0, 0}, "a\tb c\x01");
  std::string r = row(*a, 1);
  // Typed after Alt+., the row must show the tab as an arrow padded to the next stop, the space as
  // a dot and the 0x01 control as ^A.
  EXPECT_NE(r.find("a→  b·c^A"), std::string::npos) << r;
}

TEST(Draw, StatusLineAndMessageExpiry) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("doc.md", "x\n")};
  cfg.ReadOnly = true;
  auto a = headlessApp(80, 10, cfg);
  auto t0 = App::Clock::now();
  // Freezing the clock at t0 fixes the message's age. Moving it four seconds on expires the
  // message at the next frame.
  a->SetClock([&] { return t0; });
  std::string status = row(*a, 9);
  EXPECT_EQ(status.rfind(" doc.md [read-only]", 0), 0u) << status;
  EXPECT_NE(status.find("Ln 1/1  Col 1  LF  Wrap  F1 Help"), std::string::npos) << status;
  // The read-only document is expected to give the underline cursor shape.
  EXPECT_EQ(a->Screen().CursorShape, term::CursorUnderline);
  a->Notify(msgInfo, "hello");
  EXPECT_EQ(row(*a, 9).rfind(" hello", 0), 0u);
  a->SetClock([&] { return t0 + std::chrono::seconds(4); });
  EXPECT_EQ(row(*a, 9).rfind(" doc.md", 0), 0u) << "expired at the first frame after";
  EXPECT_TRUE(a->Message().Text.empty());
}

TEST(Draw, SelectionCountsInTheStatusLine) {
  auto a = headlessApp(100, 10);
  typeString(*a, "ab");
  a->handle(key(term::KeyEnter));
  typeString(*a, "cd");
  a->handle(key(term::KeyLeft, term::ModShift));
  // Shift+Left selects the "d", one character on one line. Shift+Up then spans both lines; only
  // the end of that count is pinned.
  EXPECT_NE(row(*a, 9).find(" 1 char, 1 line selected  Ln 2/2"), std::string::npos) << a->Screen().Row(9);
  a->handle(key(term::KeyUp, term::ModShift));
  EXPECT_NE(row(*a, 9).find(" chars, 2 lines selected  Ln 1/2"), std::string::npos) << a->Screen().Row(9);
}

// Typing a row that exactly fills the view leaves the cursor just past its
// edge; it stays visible on the last column instead of disappearing.
TEST(Draw, CursorAtTheEndOfAFullRowStaysVisible) {
  Config cfg;
  cfg.NoMenu = true;
  auto a = headlessApp(40, 10, cfg);
  // With no menu and the gutter toggled off, text starts at column 0 of row 0, so 40 'a's exactly
  // fill the row.
  a->Do(ActToggleNumbers);
  typeString(*a, std::string(40, 'a'));
  a->draw();
  EXPECT_TRUE(a->Screen().CursorVisible);
  EXPECT_EQ(a->Screen().CursorX, 39);
  EXPECT_EQ(a->Screen().CursorY, 0);
  typeString(*a, "b");
  a->draw();
  EXPECT_TRUE(a->Screen().CursorVisible);
  // The 41st character wraps to row 1, leaving the cursor after it at column 1.
  EXPECT_EQ(a->Screen().CursorX, 1) << "the next character wraps and the cursor follows it";
  EXPECT_EQ(a->Screen().CursorY, 1);
}

TEST(Draw, FitLines) {
  using V = std::vector<std::string>;
  // Lines break at spaces to fit the width: "one two" is 7 columns, and adding " three" would make
  // 13. An empty line is kept, a word wider than the width stays whole on its own line, a line of
  // only spaces yields nothing, and each CJK character counts two columns.
  EXPECT_EQ(fitLines("one two three four", 9), (V{"one two", "three", "four"}));
  EXPECT_EQ(fitLines("a\n\nb", 5), (V{"a", "", "b"}));
  EXPECT_EQ(fitLines("tiny enormousword x", 5), (V{"tiny", "enormousword", "x"}));
  EXPECT_EQ(fitLines("   \nz", 5), (V{"z"}));
  EXPECT_EQ(fitLines("日本 語", 4), (V{"日本", "語"}));
}

}  // namespace
}  // namespace kiv::ui::testing
