#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/color.h"
#include "term/screen.h"
#include "term/tty.h"

namespace kiv::term {
namespace {

// A screen over a terminal whose output is collected in `out`.
struct Fixture {
  std::string out;
  std::unique_ptr<Terminal> t;
  std::unique_ptr<Screen> s;

  Fixture(int w, int h, bool truecolor = true) {
    t = Terminal::Headless(w, h, truecolor, [this](std::string_view b) {
      out.append(b);
      return sys::Ok();
    });
    s = NewScreen(*t);
  }
  // The bytes of one Show.
  std::string show() {
    out.clear();
    s->Show();
    return out;
  }
};

const std::string kHide = "\x1b[?25l";
const std::string kReset = "\x1b[0m";
const std::string kPlain = "\x1b[0m";  // the SGR of the default style

TEST(Screen, FirstShowPaintsEverythingSecondOnlyCursor) {
  Fixture f(3, 2);
  EXPECT_EQ(f.show(), kHide + "\x1b[1;1H" + kPlain + "   \x1b[2;1H   " + kReset + kHide);
  EXPECT_EQ(f.show(), kHide + kReset + kHide);
  f.s->CursorVisible = true;
  f.s->CursorX = 2;
  f.s->CursorY = 1;
  EXPECT_EQ(f.show(), kHide + kReset + "\x1b[2;3H\x1b[6 q\x1b[?25h");
  f.s->CursorShape = CursorBlock;
  EXPECT_EQ(f.show(), kHide + kReset + "\x1b[2;3H\x1b[2 q\x1b[?25h");
}

TEST(Screen, ResizeAndInvalidateRepaintEverything) {
  Fixture f(3, 2);
  std::string first = f.show();
  f.s->Invalidate();
  EXPECT_EQ(f.show(), first);
  f.s->Resize(2, 1);
  EXPECT_EQ(f.show(), kHide + "\x1b[1;1H" + kPlain + "  " + kReset + kHide);
  f.s->Resize(0, -5);  // clamped to 1x1
  EXPECT_EQ(f.s->Width(), 1);
  EXPECT_EQ(f.s->Height(), 1);
}

TEST(Screen, WritesOnlyChangedCellsWithMovesAndStylesOnlyWhereNeeded) {
  Fixture f(6, 2);
  f.show();
  Style red{1, ColorDefault, AttrBold};
  f.s->SetString(1, 0, "ab", red);  // a run: one move, one style
  f.s->SetCell(4, 0, U'c', red);     // a gap: a move, same style kept
  f.s->SetCell(0, 1, U'd', Style{});  // new row, new style
  EXPECT_EQ(f.show(), kHide + "\x1b[1;2H\x1b[0;1;31mab\x1b[1;5Hc\x1b[2;1H\x1b[0md" + kReset + kHide);
  EXPECT_EQ(f.show(), kHide + kReset + kHide);
}

TEST(Screen, SgrSequences) {
  struct {
    Style s;
    bool truecolor;
    const char* want;
  } cases[] = {
      {{}, true, "\x1b[0m"},
      {{3, 4, 0}, true, "\x1b[0;33;44m"},
      {{9, 15, 0}, true, "\x1b[0;91;107m"},
      {{200, 16, 0}, true, "\x1b[0;38;5;200;48;5;16m"},
      {{RGB(1, 2, 3), RGB(255, 0, 0), 0}, true, "\x1b[0;38;2;1;2;3;48;2;255;0;0m"},
      {{RGB(128, 128, 128), RGB(255, 0, 0), 0}, false, "\x1b[0;38;5;243;48;5;196m"},
      {{ColorDefault, 0, AttrStrike | AttrBlink | AttrReverse | AttrUnderline | AttrItalic | AttrDim | AttrBold},
       true, "\x1b[0;1;2;3;4;5;7;9;40m"},
  };
  for (const auto& c : cases) EXPECT_EQ(sgr(c.s, c.truecolor), c.want) << c.want + 1;
}

TEST(Screen, RgbTo256) {
  EXPECT_EQ(rgbTo256(128, 128, 128), 243);
  EXPECT_EQ(rgbTo256(255, 0, 0), 196);
  EXPECT_EQ(rgbTo256(0, 0, 0), 16);
  EXPECT_EQ(rgbTo256(255, 255, 255), 231);
  EXPECT_EQ(rgbTo256(8, 10, 12), 232);
  EXPECT_EQ(rgbTo256(0, 128, 255), 16 + 0 + 6 * 2 + 5);
  EXPECT_EQ(rgbTo256(47, 48, 114), 16 + 0 + 6 * 1 + 1);
}

TEST(Screen, TruecolorOffSendsPaletteIndex) {
  Fixture f(1, 1, false);
  f.s->SetCell(0, 0, U'x', Style{RGB(255, 0, 0), ColorDefault, 0});
  EXPECT_EQ(f.show(), kHide + "\x1b[1;1H\x1b[0;38;5;196mx" + kReset + kHide);
}

TEST(Screen, WideCharacterInLastColumnIsASpace) {
  Fixture f(3, 1);
  f.s->SetCell(2, 0, U'中', Style{});
  EXPECT_EQ(f.s->At(2, 0).Rune, U' ');
  f.s->SetCell(0, 0, U'中', Style{});
  EXPECT_EQ(f.s->At(0, 0).width, 2);
  EXPECT_EQ(f.s->At(1, 0).width, 0);
  EXPECT_EQ(f.show(), kHide + "\x1b[1;1H" + kPlain + "中 " + kReset + kHide);
}

TEST(Screen, CombiningMarks) {
  Fixture f(5, 1);
  f.s->SetString(0, 0, "abcd", Style{});
  f.show();
  f.s->SetCell(0, 0, U'\u0301', Style{});  // nothing to its left: dropped
  EXPECT_EQ(f.s->At(0, 0).Comb.size(), 0u);
  f.s->SetCell(3, 0, U'\u0301', Style{1, 2, 0});  // joins column 2, keeps its style
  EXPECT_EQ(f.show(), kHide + "\x1b[1;3H" + kPlain + "c\u0301" + kReset + kHide);
}

TEST(Screen, CombiningMarkAfterWideCharacterJoinsItsLeftHalf) {
  Fixture f(4, 1);
  int n = f.s->SetString(0, 0, "中\u0301x", Style{});
  EXPECT_EQ(n, 3);
  EXPECT_EQ(f.s->Row(0), "中\u0301x");
}

TEST(Screen, ControlAndInvisibleCharactersShowAsMarks) {
  Fixture f(20, 2);
  const Style st{3, -1, 0}, marked{3, -1, AttrReverse};
  f.s->SetString(0, 0, "a\x01" "b\xc2\x85" "c\u202E", st);
  EXPECT_EQ(f.s->Row(0), "a^Ab<85>c<202e>");
  EXPECT_EQ(f.s->At(1, 0).Style, marked);
  EXPECT_EQ(f.s->At(0, 0).Style, st);
  f.s->SetCell(0, 1, 0x110000, Style{});  // not a code point: U+FFFD
  f.s->SetCell(1, 1, 0x7f, Style{});
  std::string got = f.show();
  EXPECT_EQ(got, kHide + "\x1b[1;1H\x1b[0;33ma\x1b[0;7;33m^A\x1b[0;33mb\x1b[0;7;33m<85>\x1b[0;33mc\x1b[0;7;33m<202e>" +
                     "\x1b[0m     \x1b[2;1H\xEF\xBF\xBD\x1b[0;7m^?\x1b[0m" + std::string(17, ' ') + kReset + kHide);
  for (char c : got) {
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\x1b') << static_cast<int>(c);
  }
}

TEST(Screen, ByteThatIsNotUtf8ShowsAsItsValue) {
  Fixture f(8, 1);
  const Style st{3, -1, 0}, marked{3, -1, AttrReverse};
  EXPECT_EQ(f.s->SetCluster(1, 0, U"\xDCE9", st), 4);
  EXPECT_EQ(f.s->Row(0), " <E9>");
  EXPECT_EQ(f.s->At(1, 0).Style, marked);
}

TEST(Screen, ClustersTakeOnePlace) {
  Fixture f(12, 1);
  // A flag, a family, a thumb with a skin tone: two cells each; an accented
  // letter: one; a mark with nothing before it sits on a dotted circle.
  int n = f.s->SetString(0, 0, "\U0001F1EF\U0001F1F5\U0001F468\u200D\U0001F469\U0001F44D\U0001F3FDe\u0301", Style{});
  EXPECT_EQ(n, 7);
  EXPECT_EQ(f.s->SetCluster(7, 0, U"\u0301", Style{}), 1);
  EXPECT_EQ(f.s->At(0, 0).width, 2);
  EXPECT_EQ(f.s->At(2, 0).Comb, (std::vector<char32_t>{0x200D, 0x1F469}));
  EXPECT_EQ(f.s->At(6, 0).Rune, U'e');
  EXPECT_EQ(f.s->At(7, 0).Rune, U'\u25CC');
  EXPECT_EQ(f.s->Row(0), "\U0001F1EF\U0001F1F5\U0001F468\u200D\U0001F469\U0001F44D\U0001F3FDe\u0301\u25CC\u0301");
  // A wide cluster in the last column is a blank.
  EXPECT_EQ(f.s->SetCluster(11, 0, U"\U0001F44D\U0001F3FD", Style{}), 2);
  EXPECT_EQ(f.s->At(11, 0).Rune, U' ');
}

// Terminals disagree on the width of emoji sequences and flags: each is
// written over blanks of its cells, the next cell is placed explicitly,
// and a change after one writes the rest of its row again.
TEST(Screen, ClustersOfUncertainWidthLeaveNoStaleCells) {
  const std::string kinds[] = {
      "👍🏽",                 // a skin tone
      "🇫🇷",                 // a flag
      "👨‍👩‍👧",  // joined by zero-width joiners
      "❤️",                         // a variation selector 16
  };
  for (const std::string& g : kinds) {
    Fixture f(6, 1);
    f.show();
    f.s->SetString(0, 0, "a" + g + "b", Style{});
    EXPECT_EQ(f.show(), kHide + "\x1b[1;1H" + kPlain + "a\x1b[1;2H  \x1b[1;2H" + g + "\x1b[1;4Hb  " + kReset + kHide) << g;
    f.s->SetCell(3, 0, U'c', Style{});
    EXPECT_EQ(f.show(), kHide + "\x1b[1;2H" + kPlain + "  \x1b[1;2H" + g + "\x1b[1;4Hc  " + kReset + kHide) << g;
    f.s->SetCell(0, 0, U'z', Style{});  // before the cluster: only itself
    EXPECT_EQ(f.show(), kHide + "\x1b[1;1H" + kPlain + "z" + kReset + kHide) << g;
    f.s->SetString(1, 0, "xy", Style{});  // the cluster goes: what it may have covered is written again
    EXPECT_EQ(f.show(), kHide + "\x1b[1;2H" + kPlain + "xyc  " + kReset + kHide) << g;
    EXPECT_EQ(f.show(), kHide + kReset + kHide) << g;
  }
  // An accented letter is as wide everywhere: written in its run.
  Fixture f(4, 1);
  f.show();
  f.s->SetString(0, 0, "ae\u0301b", Style{});
  EXPECT_EQ(f.show(), kHide + "\x1b[1;1H" + kPlain + "ae\u0301b" + kReset + kHide);
}

TEST(Screen, SetStringClippedStopsAtLimit) {
  Fixture f(40, 1);
  int n = f.s->SetStringClipped(2, 0, std::string(50, 'x'), Style{}, 30);
  EXPECT_EQ(n, 28);
  EXPECT_EQ(f.s->At(30, 0).Rune, U' ');
  EXPECT_EQ(f.s->At(29, 0).Rune, U'x');
  f.s->Fill(Rect{0, 0, 40, 1}, U' ', Style{});
  n = f.s->SetStringClipped(2, 0, std::string(27, 'y') + "中z", Style{}, 30);  // 中 would take 29 and 30
  EXPECT_EQ(n, 27);
  EXPECT_EQ(f.s->At(29, 0).Rune, U' ');
  EXPECT_EQ(f.s->SetString(38, 0, "abc", Style{}), 2);
}

TEST(Screen, OverwritingHalfOfAWideCharacterBlanksTheOtherHalf) {
  Fixture f(5, 1);
  f.s->SetString(0, 0, "中文", Style{});
  f.s->SetCell(1, 0, U'x', Style{});  // right half of 中
  f.s->SetCell(2, 0, U'y', Style{});  // left half of 文
  EXPECT_EQ(f.s->Row(0), " xy");
  EXPECT_EQ(f.s->At(0, 0).width, 1);
  EXPECT_EQ(f.s->At(3, 0).width, 1);
  f.s->SetString(0, 0, "ab", Style{});
  f.s->SetCell(1, 0, U'中', Style{});  // over 'b' and the blank after it
  f.s->SetCell(0, 0, U'文', Style{});  // its right half lands on the left half of 中
  EXPECT_EQ(f.s->Row(0), "文");
  EXPECT_EQ(f.s->At(2, 0).width, 1);
}

TEST(Screen, FillWithWideCharacterFillsPairs) {
  Fixture f(5, 1);
  f.s->Fill(Rect{0, 0, 5, 1}, U'中', Style{});
  EXPECT_EQ(f.s->Row(0), "中中");
  EXPECT_EQ(f.show(), kHide + "\x1b[1;1H" + kPlain + "中中 " + kReset + kHide);
}

TEST(Screen, BoxAndShadow) {
  Fixture f(6, 5);
  f.s->DrawBox(Rect{0, 0, 1, 3}, Style{});
  f.s->DrawBox(Rect{0, 0, 3, 1}, Style{});
  EXPECT_EQ(f.s->BackText(), "\n\n\n\n\n");
  f.s->SetString(0, 1, "xxxxxx", Style{});
  f.s->DrawBox(Rect{0, 0, 4, 3}, Style{});
  EXPECT_EQ(f.s->BackText(), "╭──╮\n│xx│xx\n╰──╯\n\n\n");
  f.s->DrawShadow(Rect{0, 0, 4, 3});
  Style shadow{8, ColorDefault, AttrDim};
  for (int y = 0; y < 5; y++) {
    for (int x = 0; x < 6; x++) {
      bool inShadow = ((x == 4 || x == 5) && y >= 1 && y <= 3) || (y == 3 && x >= 2 && x <= 5);
      EXPECT_EQ(f.s->At(x, y).Style == shadow, inShadow) << x << "," << y;
    }
  }
  EXPECT_EQ(f.s->At(4, 1).Rune, U'x');  // the character stays
}

TEST(Screen, RectContains) {
  Rect r{1, 2, 3, 4};
  EXPECT_TRUE(r.Contains(1, 2));
  EXPECT_TRUE(r.Contains(3, 5));
  EXPECT_FALSE(r.Contains(4, 2));
  EXPECT_FALSE(r.Contains(1, 6));
  EXPECT_FALSE((Rect{1, 1, 0, 5}).Contains(1, 1));
}

TEST(Terminal, TitleShowsControlsAsMarksAndStaysValidUtf8) {
  std::string out;
  auto t = Terminal::Headless(10, 2, true, [&](std::string_view b) {
    out.append(b);
    return sys::Ok();
  });
  t->SetTitle("a\x1b]b\x07\xc2\x85" "c\x7f\xff" "é\u202Ex");
  ASSERT_TRUE(t->Flush().ok());
  EXPECT_EQ(out, "\x1b]0;a^[]b^G<85>c^?\xEF\xBF\xBD" "é<202e>x\x07");
}

TEST(Terminal, ClipboardGoesOutAsOsc52) {
  std::string out;
  auto t = Terminal::Headless(10, 2, true, [&](std::string_view b) {
    out.append(b);
    return sys::Ok();
  });
  ASSERT_TRUE(t->WriteClipboardOSC52("hi").ok());
  ASSERT_TRUE(t->WriteClipboardOSC52("héllo\n").ok());
  EXPECT_EQ(out, "\x1b]52;c;aGk=\x07\x1b]52;c;aMOpbGxvCg==\x07");
}

TEST(Terminal, FlushReportsWriteErrors) {
  auto t = Terminal::Headless(10, 2, true, [](std::string_view) { return sys::Status(sys::Error("broken pipe")); });
  t->Write("x");
  sys::Status st = t->Flush();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Message(), "broken pipe");
}

}  // namespace
}  // namespace kiv::term
