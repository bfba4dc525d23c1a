// The find and replace bar in a headless application: searching as the
// user types, stepping, the switches, replacing, and what the bar shows.
#include "ui/findbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "term/width.h"
#include "ui/fixture.h"

namespace kiv::ui::testing {
namespace {

using buffer::Pos;
using buffer::Range;

// Lets the search finish what it does between keys.
void finish(App& a) {
  while (a.work(App::Clock::now() + std::chrono::seconds(1))) {
  }
}

std::unique_ptr<App> appWith(const ScratchDir& dir, const std::string& text, int w = 80, int h = 24) {
  Config cfg;
  cfg.Files = {dir.file("a.md", text)};
  return headlessApp(w, h, cfg);
}

Range selection(App& a) { return {a.Docs().view().SelStart(), a.Docs().view().SelEnd()}; }
Range range(int64_t line, int64_t a, int64_t b) { return {{line, a}, {line, b}}; }

// The bar's first row, as drawn.
std::string barRow(App& a, int fromBottom = 2) {
  finish(a);
  return row(a, a.Screen().Height() - fromBottom);
}

void openBar(App& a, std::string_view query) {
  a.handle(key(term::KeyCtrlF));
  typeString(a, query);
}

TEST(FindBar, TypingSelectsTheNextMatchAndCounts) {
  ScratchDir dir;
  auto a = appWith(dir, "xx ab a\nab\nabc\n");
  a->handle(key(term::KeyRight));
  openBar(*a, "a");
  EXPECT_EQ(selection(*a), range(0, 3, 4));
  typeString(*a, "b");
  EXPECT_EQ(selection(*a), range(0, 3, 5)) << "the longer query keeps the match it extends";
  EXPECT_NE(barRow(*a).find(" Find: ab"), std::string::npos);
  EXPECT_NE(barRow(*a).find(" 3 matches "), std::string::npos) << barRow(*a);
  typeString(*a, "c");
  EXPECT_EQ(selection(*a), range(2, 0, 3));
  EXPECT_NE(barRow(*a).find(" 1 match "), std::string::npos);
  typeString(*a, "z");
  EXPECT_NE(barRow(*a).find(" no matches "), std::string::npos);
  EXPECT_EQ(selection(*a), range(2, 0, 3)) << "no match leaves the selection";
  for (int i = 0; i < 4; i++) a->handle(key(term::KeyBackspace));
  EXPECT_EQ(barRow(*a).find("match"), std::string::npos) << "an empty query shows no count";
  EXPECT_EQ(a->Docs().view().Matcher, nullptr);
}

TEST(FindBar, CountStopsAtTenThousand) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 2500; i++) text += "a a a a a\n";
  auto a = appWith(dir, text);
  openBar(*a, "a");
  EXPECT_NE(barRow(*a).find(" 10000 matches "), std::string::npos) << barRow(*a);
}

TEST(FindBar, StepsWrapAroundBothWays) {
  ScratchDir dir;
  auto a = appWith(dir, "cat\ndog cat\ncat\n");
  openBar(*a, "cat");
  ASSERT_EQ(selection(*a), range(0, 0, 3));
  struct {
    term::Event key;
    Range want;
  } steps[] = {
      {key(term::KeyEnter), range(1, 4, 7)},          {key(term::KeyF3), range(2, 0, 3)},
      {key(term::KeyDown), range(0, 0, 3)},           {key(term::KeyUp), range(2, 0, 3)},
      {key(term::KeyF3, term::ModShift), range(1, 4, 7)}, {key(term::KeyEnter, term::ModShift), range(0, 0, 3)},
      {key(term::KeyF3, term::ModShift), range(2, 0, 3)},
  };
  for (const auto& s : steps) {
    a->handle(s.key);
    EXPECT_EQ(selection(*a), s.want) << s.key.Key;
  }
  FindBar* b = findBar(*a);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->live) << "stepping keeps the bar taking keys";
}

TEST(FindBar, SwitchesAndBadExpressions) {
  ScratchDir dir;
  auto a = appWith(dir, "Cat cat cats (cat)\n");
  openBar(*a, "cat");
  struct {
    term::Event key;
    const char* shows;
  } cases[] = {
      {rune(U'c', term::ModAlt), " 3 matches "},  // match case
      {rune(U'W', term::ModAlt), " 2 matches "},  // and whole word; Alt letters in either case
      {rune(U'c', term::ModAlt), " 3 matches "},
      {rune(U'w', term::ModAlt), " 4 matches "},
      {rune(U'e', term::ModAlt), " 4 matches "},  // a regular expression
      {rune(U'(', 0), "missing )"},
      {rune(U'e', term::ModAlt), " no matches "},  // "cat(" as text
  };
  for (const auto& c : cases) {
    a->handle(c.key);
    EXPECT_NE(barRow(*a).find(c.shows), std::string::npos) << c.shows << "\n" << barRow(*a);
  }
  a->handle(key(term::KeyCtrlU));
  typeString(*a, "(");
  EXPECT_NE(barRow(*a).find(" 1 match "), std::string::npos);
  EXPECT_EQ(selection(*a), range(0, 13, 14));
}

TEST(FindBar, ABadExpressionShowsItsErrorCutAndChangesNothing) {
  ScratchDir dir;
  auto a = appWith(dir, "a (b) c\n");
  a->handle(key(term::KeyCtrlF));
  a->handle(rune(U'r', term::ModAlt));
  a->handle(rune(U'e', term::ModAlt));
  typeString(*a, "(((((((((((((((((((((((((((((((b");
  FindBar* b = findBar(*a);
  ASSERT_NE(b, nullptr);
  ASSERT_FALSE(b->err.empty());
  EXPECT_EQ(b->statusText(), " " + term::Truncate(b->err, 30, "…") + " ");
  EXPECT_EQ(term::StringWidth(b->statusText()), 32);
  EXPECT_EQ(a->Docs().view().Matcher, nullptr);
  a->handle(rune(U'a', term::ModAlt));
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Docs().buf().Text(), "a (b) c\n");
  EXPECT_FALSE(a->Docs().buf().Modified());
}

TEST(FindBar, ReplaceOneAndAll) {
  ScratchDir dir;
  auto a = appWith(dir, "cat cat\ncat cat\n");
  openBar(*a, "cat");
  a->handle(rune(U'r', term::ModAlt));
  a->handle(key(term::KeyTab));
  typeString(*a, "dog");
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Docs().buf().Text(), "dog cat\ncat cat\n");
  EXPECT_EQ(selection(*a), range(0, 4, 7)) << "the next match is selected";
  EXPECT_NE(barRow(*a, 3).find(" 3 matches "), std::string::npos);
  a->handle(rune(U'a', term::ModAlt));
  EXPECT_EQ(a->Docs().buf().Text(), "dog dog\ndog dog\n");
  EXPECT_EQ(a->Message().Text, "Replaced 3 occurrences");
  a->handle(key(term::KeyCtrlZ));  // the bar passes it on
  EXPECT_EQ(a->Docs().buf().Text(), "dog cat\ncat cat\n") << "replacing all is one undo step";

  // A query with one match left.
  a->handle(key(term::KeyCtrlF));
  a->handle(key(term::KeyCtrlU));
  typeString(*a, "dog");
  a->handle(rune(U'r', term::ModAlt));
  a->handle(rune(U'a', term::ModAlt));
  EXPECT_EQ(a->Message().Text, "Replaced 1 occurrence");
}

// With nothing selected, Enter in the replacement field changes nothing.
TEST(FindBar, ReplaceOneWithoutASelectionDoesNothing) {
  ScratchDir dir;
  auto a = appWith(dir, "cat\n");
  openBar(*a, "cat");
  a->handle(rune(U'r', term::ModAlt));
  a->handle(key(term::KeyTab));
  a->Docs().view().ClearSelection();
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Docs().buf().Text(), "cat\n");
}

TEST(FindBar, ReplacementGroupsAndMissingGroups) {
  ScratchDir dir;
  auto a = appWith(dir, "key=value\n");
  a->handle(key(term::KeyCtrlF));
  a->handle(rune(U'e', term::ModAlt));
  typeString(*a, "(\\w+)=(\\w+)");
  a->handle(rune(U'r', term::ModAlt));
  a->handle(key(term::KeyTab));
  typeString(*a, "$3 is $1");
  a->handle(rune(U'a', term::ModAlt));
  EXPECT_EQ(a->Docs().buf().Text(), "key=value\n");
  EXPECT_EQ(a->Message().Text, "Cannot replace: the expression has no group $3");
  EXPECT_EQ(a->Message().Kind, msgAlert);
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Docs().buf().Text(), "key=value\n");

  a->handle(key(term::KeyHome));
  a->handle(key(term::KeyRight));
  a->handle(key(term::KeyDelete));
  typeString(*a, "2");
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Docs().buf().Text(), "value is key\n");
}

TEST(FindBar, ReadOnlyDocumentsAreNotReplacedIn) {
  ScratchDir dir;
  Config cfg;
  cfg.Files = {dir.file("a.md", "cat\n")};
  cfg.ReadOnly = true;
  auto a = headlessApp(80, 24, cfg);
  openBar(*a, "cat");
  a->handle(rune(U'r', term::ModAlt));
  for (const term::Event& e : {rune(U'a', term::ModAlt), key(term::KeyTab), key(term::KeyEnter)}) {
    a->handle(e);
    EXPECT_EQ(a->Docs().buf().Text(), "cat\n");
    EXPECT_EQ(a->Message().Text, "This document is read-only.");
  }
}

// The bar searches the document that is current, even after a switch.
TEST(FindBar, ReplaceAllAfterSwitchingDocumentsUsesTheCurrentOne) {
  ScratchDir dir;
  Config cfg;
  cfg.Files = {dir.file("a.md", "cat\n"), dir.file("b.md", "cat cat\n")};
  auto a = headlessApp(80, 24, cfg);
  openBar(*a, "cat");
  a->handle(rune(U'r', term::ModAlt));
  a->handle(key(term::KeyTab));
  typeString(*a, "dog");
  a->handle(key(term::KeyF8));  // the next document; the bar lets it through
  ASSERT_EQ(a->Docs().Current(), 1);
  a->draw();
  EXPECT_EQ(a->Docs().At(0).View->Matcher, nullptr) << "the first document keeps no highlighting";
  a->handle(mouse(term::ButtonLeft, 10, a->Screen().Height() - 2));
  a->handle(rune(U'a', term::ModAlt));
  EXPECT_EQ(a->Message().Text, "Replaced 2 occurrences");
  EXPECT_EQ(a->Docs().At(1).Buf->Text(), "dog dog\n");
  EXPECT_EQ(a->Docs().At(0).Buf->Text(), "cat\n");
}

TEST(FindBar, UnownedKeysGoToTheEditorAndEscCloses) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 100; i++) text += "line " + std::to_string(i) + "\n";
  auto a = appWith(dir, text);
  openBar(*a, "line 5");
  a->handle(key(term::KeyPgDn));
  FindBar* b = findBar(*a);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->live);
  EXPECT_GT(a->Docs().view().TopLine, 0) << "the editor scrolled";
  EXPECT_NE(barRow(*a).find("Find: line 5"), std::string::npos) << "still shown";
  EXPECT_NE(a->Docs().view().Matcher, nullptr) << "and still highlighting";
  a->handle(key(term::KeyEsc));
  EXPECT_EQ(findBar(*a), nullptr);
  EXPECT_EQ(a->Docs().view().Matcher, nullptr);
  EXPECT_EQ(a->Shown().BarRows, 0);

  openBar(*a, "x");
  a->handle(key(term::KeyEsc));
  EXPECT_EQ(findBar(*a), nullptr) << "Esc in the live bar closes it too";
  EXPECT_EQ(a->Docs().view().Matcher, nullptr);
}

// Once a key has gone on to the editor, the bar's field no longer looks as
// if it took the keys typed: it is dimmed and the cursor is in the text,
// until Ctrl+F or a click on the field gives it the keys back.
TEST(FindBar, AFieldNotTakingKeysLooksIdle) {
  ScratchDir dir;
  auto a = appWith(dir, "The cat sat\n");
  const term::Style fieldStyle = a->CurrentTheme().Field;
  const int barY = a->Screen().Height() - 2;
  struct {
    std::function<void(App&)> keys;
    const char* text;  // the document afterwards
    const char* bar;   // the start of the bar's row
    bool live;
    int cursorX;  // in the bar's field when live; else the document's column, −1 for any
  } steps[] = {
      {[](App& x) { openBar(x, "cax"); }, "The cat sat\n", " Find: cax", true, 10},
      {[](App& x) { x.handle(key(term::KeyCtrlZ)); }, "The cat sat\n", " Find: cax", false, 6},
      {[](App& x) { x.handle(key(term::KeyBackspace)); }, "The t sat\n", " Find: cax", false, 4},
      {[](App& x) { typeString(x, "t"); }, "The tt sat\n", " Find: cax", false, 5},
      {[](App& x) { x.handle(key(term::KeyCtrlF)); }, "The tt sat\n", " Find: cax", true, 10},
      {[](App& x) { x.handle(key(term::KeyPgDn)); }, "The tt sat\n", " Find: cax", false, -1},
      {[&](App& x) { x.handle(mouse(term::ButtonLeft, 8, barY)); }, "The tt sat\n", " Find: cax", true, 8},
      {[](App& x) { typeString(x, "t"); }, "The tt sat\n", " Find: ctax", true, 9},
  };
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(n++);
    s.keys(*a);
    EXPECT_EQ(a->Docs().buf().Text(), s.text);
    EXPECT_EQ(barRow(*a).substr(0, std::string(s.bar).size()), s.bar);
    ASSERT_NE(findBar(*a), nullptr);
    EXPECT_EQ(findBar(*a)->live, s.live);
    EXPECT_EQ(a->Screen().At(7, barY).Style == fieldStyle, s.live) << "the field looks as live as it is";
    EXPECT_EQ(a->Screen().At(7, barY).Rune, U'c') << "and still shows its text";
    EXPECT_EQ(a->Screen().CursorY == barY, s.live) << "the cursor is where the keys go";
    if (s.live) {
      EXPECT_EQ(a->Screen().CursorX, s.cursorX);
    } else if (s.cursorX >= 0) {
      EXPECT_EQ(a->Docs().view().Cursor.Col, s.cursorX);
    }
  }
}

TEST(FindBar, OpeningTakesASelectionOfOneLine) {
  ScratchDir dir;
  auto a = appWith(dir, "foo bar\nbaz\n");
  openBar(*a, "old");
  a->handle(key(term::KeyEsc));
  a->handle(key(term::KeyHome, term::ModCtrl));
  for (int i = 0; i < 3; i++) a->handle(key(term::KeyRight, term::ModShift));
  a->handle(key(term::KeyCtrlF));
  EXPECT_EQ(findBar(*a)->find.Text(), "foo");
  typeString(*a, "!");  // keep the bar's text for the next opening
  a->handle(key(term::KeyPgDn));
  a->handle(key(term::KeyHome, term::ModCtrl));
  a->handle(key(term::KeyDown, term::ModShift));
  a->handle(key(term::KeyCtrlF));
  EXPECT_EQ(findBar(*a)->find.Text(), "foo!") << "two lines are not a query";
}

TEST(FindBar, Drawing) {
  ScratchDir dir;
  auto a = appWith(dir, "cat cat cat\n");
  openBar(*a, "cat");
  const std::string r = barRow(*a);
  // 80 − 7 − 14 − 11 − 1 columns of field, then the count and the switches.
  EXPECT_EQ(r.substr(0, 10), " Find: cat");
  auto [x, y] = find(*a, " 3 matches ");
  EXPECT_EQ(x, 7 + 47 + 1);
  EXPECT_EQ(find(*a, " Aa ").first, 66);
  EXPECT_EQ(find(*a, " .*").first, 75);  // the row's last cell is blank
  EXPECT_EQ(a->Screen().CursorX, 10);
  EXPECT_EQ(a->Screen().CursorY, y);

  a->handle(rune(U'r', term::ModAlt));
  EXPECT_NE(barRow(*a, 2).find(" With: "), std::string::npos);
  EXPECT_NE(barRow(*a, 2).find("Enter replace  ·  Alt+A all  ·  Esc close"), std::string::npos);
  EXPECT_EQ(a->Shown().BarRows, 2);

  // A click on a switch turns it on; on the field, moves its cursor.
  a->handle(mouse(term::ButtonLeft, 67, y - 1));
  EXPECT_TRUE(findBar(*a)->caseSensitive);
  a->handle(mouse(term::ButtonLeft, 8, y - 1));
  EXPECT_EQ(findBar(*a)->find.cur, 1);
}

TEST(FindBar, PasteGoesToTheField) {
  ScratchDir dir;
  auto a = appWith(dir, "one two\n");
  a->handle(key(term::KeyCtrlF));
  a->handle(paste("two"));
  EXPECT_EQ(findBar(*a)->find.Text(), "two");
  EXPECT_EQ(a->Docs().buf().Text(), "one two\n");
  EXPECT_NE(barRow(*a).find(" 1 match "), std::string::npos);
}

TEST(FindBar, Commands) {
  struct {
    const char* arg;
    const char* find;
    const char* with;
  } cases[] = {{"foo/bar baz", "foo", "bar baz"},
               {"foo bar  baz", "foo", "bar baz"},
               {"foo", "foo", ""},
               {" a b / c ", "a b", "c"}};
  for (const auto& c : cases) {
    ScratchDir dir;
    auto a = appWith(dir, "x foo\n");
    a->Do(ActReplace, c.arg);
    FindBar* b = findBar(*a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->find.Text(), c.find) << c.arg;
    EXPECT_EQ(b->replace.Text(), c.with) << c.arg;
    EXPECT_TRUE(b->withReplace);
    EXPECT_EQ(a->Docs().buf().Text(), "x foo\n");
  }
  ScratchDir dir;
  auto a = appWith(dir, "x foo\nfoo\n");
  a->Do(ActFind, "foo");
  EXPECT_EQ(selection(*a), range(0, 2, 5));
  a->Do(ActFind, "nothing");
  EXPECT_EQ(a->Message().Text, "No matches for \"nothing\"");
}

// A document of several megabytes: the key itself finds a match in the
// next megabyte; the count comes between keys.
TEST(FindBar, ALongDocumentIsCountedBetweenKeys) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 100000; i++) text += i == 10 ? "the needle\n" : "hay and more hay, nothing to see\n";
  text += "a needle at the end\n";
  auto a = appWith(dir, text);
  a->handle(key(term::KeyCtrlF));
  FindBar* b = findBar(*a);
  ASSERT_NE(b, nullptr);
  b->keySlice = {};  // no time to spare: only what every key searches
  a->handle(paste("needle"));
  EXPECT_TRUE(b->Busy());
  typeString(*a, "s");  // a new query abandons the old search
  EXPECT_TRUE(b->Busy());
  a->draw();
  EXPECT_NE(a->Screen().Row(22).find(" … "), std::string::npos) << a->Screen().Row(22);
  a->handle(key(term::KeyBackspace));
  EXPECT_EQ(selection(*a), range(10, 4, 10));
  EXPECT_NE(barRow(*a).find(" 2 matches "), std::string::npos);
  EXPECT_FALSE(b->Busy());
}

// Three megabytes of hay with a needle near the top and one at the end: a
// step from one to the other is longer than any key may take.
std::string haystack() {
  std::string text;
  for (int i = 0; i < 100000; i++) text += i == 10 ? "the needle\n" : "hay and more hay, nothing to see\n";
  return text + "a needle at the end\n";
}

// A bar on the haystack with "needle" found on line 10 and counted, whose
// keys search nothing beyond what each must.
std::unique_ptr<App> steppingApp(const ScratchDir& dir) {
  auto a = appWith(dir, haystack());
  a->handle(key(term::KeyCtrlF));
  findBar(*a)->keySlice = {};
  typeString(*a, "needle");
  finish(*a);
  return a;
}

// F3 and Shift+F3 whose match lies far away: the key returns at once, the
// bar says it is searching, and the selection moves when the match is
// found; presses meanwhile go one match further each.
TEST(FindBar, AFarStepSearchesBetweenKeys) {
  ScratchDir dir;
  auto a = steppingApp(dir);
  FindBar* b = findBar(*a);
  ASSERT_EQ(selection(*a), range(10, 4, 10));
  struct {
    std::vector<term::Event> keys;
    Range want;
  } steps[] = {
      {{key(term::KeyF3)}, range(100000, 2, 8)},
      {{key(term::KeyF3)}, range(10, 4, 10)},  // round the end
      {{key(term::KeyF3, term::ModShift)}, range(100000, 2, 8)},
      {{key(term::KeyF3, term::ModShift), key(term::KeyF3, term::ModShift)}, range(100000, 2, 8)},
      {{key(term::KeyF3), key(term::KeyF3), key(term::KeyF3)}, range(10, 4, 10)},
  };
  for (const auto& st : steps) {
    const Range before = selection(*a);
    for (const term::Event& k : st.keys) a->handle(k);
    EXPECT_TRUE(b->stepping());
    EXPECT_EQ(selection(*a), before) << "nothing moves before the match is found";
    EXPECT_NE(row(*a, 22).find(" searching… "), std::string::npos) << row(*a, 22);
    finish(*a);
    EXPECT_FALSE(b->stepping());
    EXPECT_EQ(selection(*a), st.want) << st.keys.size() << " presses";
    EXPECT_EQ(a->Docs().view().LastFind, st.want);
  }
  EXPECT_NE(barRow(*a).find(" 2 matches "), std::string::npos) << barRow(*a);

  // Nowhere at all: told once the whole document was searched.
  a->handle(key(term::KeyCtrlU));
  a->handle(paste("needles"));
  finish(*a);
  a->Notify(msgInfo, "");
  a->handle(key(term::KeyF3));
  EXPECT_EQ(a->Message().Text, "");
  finish(*a);
  EXPECT_EQ(a->Message().Text, "No matches for \"needles\"");
}

// A step under way gives way to whatever the user does meanwhile: Esc
// stops it (the bar stays), and a key for the document, a move of the
// cursor, a new query or another document drop it; none of them waits.
TEST(FindBar, AFarStepGivesWayToKeys) {
  struct tc {
    const char* name;
    std::function<void(App&)> meanwhile;
    std::string line10;   // the needle's line after
    std::string message;  // the status message after
  };
  const std::vector<tc> cases = {
      {"Esc", [](App& a) { a.handle(key(term::KeyEsc)); }, "the needle", "Search cancelled"},
      {"typing over the selected match",
       [](App& a) {
         findBar(a)->live = false;
         a.handle(rune(U'x'));
       },
       "the x", ""},
      {"moving the cursor",
       [](App& a) {
         findBar(a)->live = false;
         a.handle(key(term::KeyHome));
       },
       "the needle", ""},
      {"a new query", [](App& a) { typeString(a, "s"); }, "the needle", ""},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    auto a = steppingApp(dir);
    FindBar* b = findBar(*a);
    a->Notify(msgInfo, "");
    a->handle(key(term::KeyF3));
    ASSERT_TRUE(b->stepping());
    c.meanwhile(*a);
    a->draw();
    EXPECT_FALSE(b->stepping()) << "stopped by the next frame, not when the search ends";
    finish(*a);
    EXPECT_EQ(a->Docs().view().Cursor.Line, 10) << "the far match is not selected";
    EXPECT_EQ(a->Docs().buf().LineText(10), c.line10);
    EXPECT_EQ(a->Docs().buf().LineCount(), 100001);
    EXPECT_EQ(a->Message().Text, c.message);
    EXPECT_EQ(findBar(*a), b) << "the bar stays open";
  }
}

// Replacing every match of a long document: the matches are gathered
// between keys, then replaced as one undo step; an edit meanwhile cancels
// it with the text left as it was.
TEST(FindBar, ReplaceAllInALongDocumentGathersBetweenKeys) {
  ScratchDir dir;
  const std::string hay = haystack();
  auto a = appWith(dir, hay);
  a->handle(key(term::KeyCtrlF));
  FindBar* b = findBar(*a);
  b->keySlice = {};
  a->handle(paste("hay"));
  a->handle(rune(U'r', term::ModAlt));
  a->handle(key(term::KeyTab));
  a->handle(paste("straw"));
  a->handle(rune(U'a', term::ModAlt));
  EXPECT_TRUE(b->replacing());
  EXPECT_EQ(a->Docs().buf().Text(), hay) << "nothing changes before every match is known";
  EXPECT_NE(row(*a, 21).find(" replacing… "), std::string::npos) << row(*a, 21);
  finish(*a);
  EXPECT_EQ(a->Message().Text, "Replaced 199998 occurrences");
  EXPECT_EQ(a->Docs().buf().LineText(0), "straw and more straw, nothing to see");
  EXPECT_EQ(a->Docs().buf().LineText(10), "the needle");
  a->handle(key(term::KeyCtrlZ));
  EXPECT_EQ(a->Docs().buf().Text(), hay) << "one undo step";
  EXPECT_FALSE(a->Docs().buf().CanUndo());

  // An edit while the matches are gathered: nothing is replaced.
  b->live = true;
  a->handle(rune(U'a', term::ModAlt));
  ASSERT_TRUE(b->replacing());
  b->live = false;
  a->handle(rune(U'x'));
  finish(*a);
  EXPECT_FALSE(b->replacing());
  EXPECT_EQ(a->Message().Text, "Replace all cancelled");
  const std::string typed = a->Docs().buf().Text();
  EXPECT_EQ(typed.size(), hay.size() + 1);
  EXPECT_EQ(typed.find("straw"), std::string::npos);
  // And Esc.
  b->live = true;
  a->handle(rune(U'a', term::ModAlt));
  ASSERT_TRUE(b->replacing());
  a->handle(key(term::KeyEsc));
  EXPECT_EQ(a->Message().Text, "Replace all cancelled");
  EXPECT_EQ(findBar(*a), b) << "the first Esc stops the replacing only";
  finish(*a);
  EXPECT_EQ(a->Docs().buf().Text(), typed);
}

}  // namespace
}  // namespace kiv::ui::testing
