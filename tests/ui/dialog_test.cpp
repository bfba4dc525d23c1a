// The text field, dialogs and overlays: their keys, filtering and drawing.
#include <gtest/gtest.h>

#include "ui/dialog.h"
#include "ui/fixture.h"
#include "ui/overlay.h"
#include "ui/themepicker.h"

namespace kiv::ui::testing {
namespace {

using term::ModCtrl;

// Each case builds a fresh field from its text and cursor, sends one event, and checks the return
// value, the text and the cursor; handled is what key() must return, and it stays true even when
// nothing changes, as with backspace at the start.
TEST(TextField, Keys) {
  struct tc {
    const char* name;
    std::string text;
    int cur;
    term::Event ev;
    std::string want;
    int wantCur;
    bool handled;
  };
  // Worked cases: Ctrl+Backspace at 9 in "one two  " removes the trailing spaces and the word
  // before them, leaving "one " with the cursor at 4; Ctrl+U at 3 in "abcd" keeps only "d"; Ctrl+K
  // at 1 keeps only "a".
  const std::vector<tc> cases = {
      {"insert", "ac", 1, rune(U'b'), "abc", 2, true},
      {"ctrl letter not handled", "ab", 1, rune(U'x', ModCtrl), "ab", 1, false},
      {"backspace", "abc", 2, key(term::KeyBackspace), "ac", 1, true},
      {"backspace at start", "abc", 0, key(term::KeyBackspace), "abc", 0, true},
      {"ctrl backspace word", "one two  ", 9, key(term::KeyBackspace, ModCtrl), "one ", 4, true},
      {"ctrl w word", "one two", 7, key(term::KeyCtrlW), "one ", 4, true},
      {"delete", "abc", 1, key(term::KeyDelete), "ac", 1, true},
      {"word left", "one two", 6, key(term::KeyLeft, ModCtrl), "one two", 4, true},
      {"word right", "one two", 1, key(term::KeyRight, ModCtrl), "one two", 4, true},
      {"right at end", "ab", 2, key(term::KeyRight), "ab", 2, true},
      {"ctrl a", "ab", 2, key(term::KeyCtrlA), "ab", 0, true},
      {"ctrl e", "ab", 0, key(term::KeyCtrlE), "ab", 2, true},
      {"ctrl k", "abcd", 1, key(term::KeyCtrlK), "a", 1, true},
      {"ctrl u", "abcd", 3, key(term::KeyCtrlU), "d", 0, true},
      {"f5 not handled", "ab", 0, key(term::KeyF5), "ab", 0, false},
  };
  for (const auto& c : cases) {
    TextField f;
    f.set(c.text);
    // The cursor is assigned after set(), so each case starts from its own cursor and not from
    // wherever set() leaves it.
    f.cur = c.cur;
    EXPECT_EQ(f.key(c.ev), c.handled) << c.name;
    EXPECT_EQ(f.Text(), c.want) << c.name;
    EXPECT_EQ(f.cur, c.wantCur) << c.name;
  }
}

TEST(TextField, PasteIsOneLineAndNarrowFieldScrolls) {
  TextField f;
  // "\r\n" and a lone "\n" each become one space, so the pasted text stays on one line: "a b c".
  f.insert("a\r\nb\nc");
  EXPECT_EQ(f.Text(), "a b c");
  // The headless terminal's writer discards all output and reports success, so only the Screen's
  // cells are checked.
  auto t = term::Terminal::Headless(20, 3, true, [](std::string_view) { return sys::Ok(); });
  term::Screen scr(*t);
  scr.Resize(20, 3);
  f.set("0123456789abcdef");
  // With 16 characters in a six-cell field, settling scrolls so that the cursor's cell past the
  // end stays visible; the row shows the five characters "bcdef" followed by that blank cell.
  f.settle(6);
  f.draw(scr, 2, 1, 6, {});
  EXPECT_LT(f.cursorX(2), 2 + 6);
  EXPECT_GE(f.cursorX(2), 2);
  EXPECT_EQ(scr.Row(1), "  bcdef");
  // The first visible cell holds 'b', which is index 11 in "0123456789abcdef".
  f.clickAt(2, 2);  // the first visible cell
  EXPECT_EQ(f.cur, 11);
}

// Each name fills both the shown text and the Value that onPick receives; refilter() runs before
// the dialog is pushed, so the list is already full before any key is typed.
std::unique_ptr<ListDialog> listOf(std::vector<std::string> names) {
  auto d = std::make_unique<ListDialog>();
  d->title = "Pick";
  for (const auto& n : names) d->list.items.push_back({n, "", n, 0});
  d->refilter();
  return d;
}

TEST(Dialog, FuzzyFilter) {
  // The query's letters must appear in order, so "rdme" matches and "dr" does not; an empty query
  // matches everything, and a query with spaces matches words that appear in order anywhere in the
  // line.
  EXPECT_TRUE(fuzzyMatch("readme.md  ", "rdme"));
  EXPECT_FALSE(fuzzyMatch("readme.md  ", "dr"));
  EXPECT_TRUE(fuzzyMatch("anything", ""));
  EXPECT_TRUE(fuzzyMatch("notes /home/x/vault/deep.md", "vault deep"));

  auto a = headlessApp(80, 24);
  auto d = listOf({"README.md", "notes.md", "draft.md"});
  std::string picked = "none";
  d->onPick = [&](Context&, const ListItem& it) { picked = it.Value; };
  a->Push(std::move(d));
  typeString(*a, "rdme");
  EXPECT_TRUE(shows(*a, "README.md"));
  EXPECT_FALSE(shows(*a, "notes.md"));
  typeString(*a, "zzz");
  EXPECT_TRUE(shows(*a, "No matches"));
  // Enter with nothing matching closes the dialog without calling onPick.
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Top(), nullptr);
  EXPECT_EQ(picked, "none");
}

TEST(Dialog, ListIndicatorPagingAndClickToPick) {
  auto a = headlessApp(100, 40);
  std::vector<std::string> names;
  for (int i = 0; i < 40; i++) names.push_back("item " + std::to_string(i));
  auto d = listOf(names);
  d->prompt = "Pick one";
  std::string picked;
  d->onPick = [&](Context&, const ListItem& it) { picked = it.Value; };
  a->Push(std::move(d));
  EXPECT_TRUE(shows(*a, " 1/40 "));
  EXPECT_TRUE(shows(*a, "item 11"));
  // Twelve rows are visible: items 0 through 11.
  EXPECT_FALSE(shows(*a, "item 12")) << "twelve rows";
  // PgDn moves one page of twelve rows, from item 0 to item 12, which the indicator shows as "
  // 13/40 ".
  a->handle(key(term::KeyPgDn));
  EXPECT_TRUE(shows(*a, " 13/40 "));
  a->handle(key(term::KeyPgUp));
  // Up at the first item stays there rather than wrapping, so the indicator still reads " 1/40 ".
  a->handle(key(term::KeyUp));
  EXPECT_TRUE(shows(*a, " 1/40 "));
  click(*a, "item 3");
  EXPECT_EQ(picked, "item 3");
  EXPECT_EQ(a->Top(), nullptr);
}

// The callbacks hold log by reference, so log must outlive the dialog.
std::unique_ptr<MessageDialog> twoButtons(std::string& log, bool confirm = false) {
  auto d = std::make_unique<MessageDialog>();
  d->confirm = confirm;
  d->lines = {"Really?"};
  d->buttons = {{"Yes", [&log](Context&) { log += "yes"; }}, {"No", [&log](Context&) { log += "no"; }}};
  return d;
}

TEST(Dialog, ButtonsByLetterArrowsAndTab) {
  auto a = headlessApp(80, 24);
  std::string log;
  a->Push(twoButtons(log));
  // An uppercase 'N' picks "No" by its first letter and closes the dialog.
  a->handle(rune(U'N'));
  EXPECT_EQ(log, "no");
  EXPECT_EQ(a->Top(), nullptr);

  // Assigning to log clears it and passes the same string on, so this dialog's callbacks write to
  // the log the test reads.
  a->Push(twoButtons(log = ""));
  a->handle(key(term::KeyRight));
  a->handle(key(term::KeyRight));  // cyclic: back to Yes
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(log, "yes");

  // Without buttons, Tab has nothing to move to.
  a->Push(std::make_unique<InputDialog>());
  // Neither key closes the dialog, and neither key crashes it.
  a->handle(key(term::KeyTab));
  a->handle(key(term::KeyBacktab));
  EXPECT_NE(a->Top(), nullptr);
}

TEST(Dialog, InputSubmitsUntrimmedAndCancelIsARoleNotALabel) {
  auto a = headlessApp(80, 24);
  std::string got = "-";
  bool cancelled = false;
  auto make = [&](std::string cancelLabel) {
    auto d = std::make_unique<InputDialog>();
    d->buttons = {{"OK", nullptr}, {cancelLabel, nullptr, ButtonRole::Cancel}};
    d->onAccept = [&](Context&, const std::string& s) { got = s; };
    d->onCancel = [&](Context&) { cancelled = true; };
    return d;
  };
  a->Push(make("Cancel"));
  typeString(*a, " x ");
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(got, " x ");
  a->Push(make("Never mind"));
  typeString(*a, "y");
  // After one Tab, Enter presses the Cancel-role button even though its label is "Never mind":
  // onCancel fires, and got keeps the earlier " x ".
  a->handle(key(term::KeyTab));
  a->handle(key(term::KeyEnter));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(got, " x ");
}

TEST(Dialog, MouseOutsideDismissesMessageButNotConfirm) {
  auto a = headlessApp(80, 24);
  std::string log;
  a->Push(twoButtons(log));
  // Before the first draw the dialog has no box on screen, so no click can fall outside it.
  a->handle(mouse(term::ButtonLeft, 0, 0));  // not shown yet: ignored
  EXPECT_NE(a->Top(), nullptr);
  a->draw();
  a->handle(mouse(term::ButtonLeft, 0, 0));
  EXPECT_EQ(a->Top(), nullptr);

  // With confirm set, a click outside the box leaves the dialog open; only a button answers it.
  a->Push(twoButtons(log, true));
  a->draw();
  a->handle(mouse(term::ButtonLeft, 0, 0));
  EXPECT_NE(a->Top(), nullptr);
  click(*a, " No ");
  EXPECT_EQ(log, "no");
}

// Shift+F6 opens the picker; all six themes fit in the list, so every name is on screen at once.
TEST(Dialog, ThemePickerShowsEveryThemeWithoutScrolling) {
  auto a = headlessApp(100, 30);
  a->handle(key(term::KeyF6, term::ModShift));
  std::string text = frame(*a);
  for (const char* name : {"gruvbox", "midnight", "mono", "ocean", "paper", "terminal"}) {
    EXPECT_NE(text.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(text.find("/6 "), std::string::npos) << "no position indicator over a list that fits";
}

TEST(Dialog, ThemePickerPreviewsAndEscRestores) {
  auto a = headlessApp(80, 24);
  ASSERT_EQ(a->CurrentTheme().Name, "midnight");
  showThemePicker(*a);
  // Moving the selection applies that theme immediately, in list order: gruvbox, midnight, mono,
  // ocean, and so on.
  a->handle(key(term::KeyDown));  // midnight -> mono, shown at once
  EXPECT_EQ(a->CurrentTheme().Name, "mono");
  a->handle(key(term::KeyDown));
  EXPECT_EQ(a->CurrentTheme().Name, "ocean");
  a->handle(key(term::KeyEsc));
  EXPECT_EQ(a->CurrentTheme().Name, "midnight");
  showThemePicker(*a);
  a->handle(key(term::KeyUp));
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->CurrentTheme().Name, "gruvbox");
  EXPECT_EQ(a->Message().Text, "Theme: gruvbox");
  EXPECT_EQ(a->Message().Kind, msgOK);
}

// On a small screen the question stays readable and its buttons whole: no
// text is drawn over other text.
TEST(Dialog, QuestionOnASmallScreenKeepsLinesAndButtonsApart) {
  auto a = headlessApp(30, 8);
  // Typing one character makes the untitled document modified, so Ctrl+Q asks whether to save it
  // before closing.
  typeString(*a, "x");
  a->handle(key(term::KeyCtrlQ));
  a->draw();
  int buttonsRow = -1, questionRows = 0;
  for (int y = 0; y < 8; y++) {
    std::string r = a->Screen().Row(y);
    bool buttons = r.find("Save") != std::string::npos && r.find("Discard") != std::string::npos &&
                   r.find("Cancel") != std::string::npos;
    if (buttons) buttonsRow = y;
    if (r.find("untitled") != std::string::npos || r.find("before closing") != std::string::npos) {
      questionRows++;
      EXPECT_FALSE(buttons) << r;
    }
  }
  EXPECT_GE(buttonsRow, 0) << a->Screen().BackText();
  EXPECT_GE(questionRows, 1) << a->Screen().BackText();
  // The question is cut with an ellipsis rather than drawn over the button row.
  EXPECT_NE(a->Screen().BackText().find("…"), std::string::npos) << a->Screen().BackText();
  a->handle(rune(U'c'));
  EXPECT_EQ(a->Top(), nullptr);

  // Below the size of any box: one line in the status row.
  auto tiny = headlessApp(60, 4);
  typeString(*tiny, "x");
  tiny->handle(key(term::KeyCtrlQ));
  // On a four-row screen the question and its buttons share the last row, row 3.
  std::string last = row(*tiny, 3);
  EXPECT_NE(last.find("has unsaved"), std::string::npos) << last;
  EXPECT_NE(last.find("Discard"), std::string::npos) << last;
  click(*tiny, "Discard");
  EXPECT_TRUE(tiny->Quitting());

  // Narrower than the buttons: the question and the letters that answer it,
  // each a key and a place to click.
  auto narrow = headlessApp(20, 5);
  typeString(*narrow, "x");
  narrow->handle(key(term::KeyCtrlQ));
  last = row(*narrow, 4);
  // At 20 columns each button is reduced to its letter, and each letter still works as a key and
  // as a click target.
  EXPECT_EQ(last, " untitled.md… S D C") << last;
  click(*narrow, "C");
  EXPECT_EQ(narrow->Top(), nullptr);
  narrow->handle(key(term::KeyCtrlQ));
  ASSERT_NE(narrow->Top(), nullptr);
  narrow->handle(rune(U'd'));
  EXPECT_TRUE(narrow->Quitting());
}

TEST(Overlay, ScrollsAndCloses) {
  auto a = headlessApp(80, 24);
  std::vector<olLine> lines;
  lines.push_back({olKey, "Ctrl+S", "Save"});
  for (int i = 0; i < 60; i++) lines.push_back({olText, "line " + std::to_string(i), ""});
  auto o = std::make_unique<Overlay>("Help", std::move(lines));
  // The key column is 8 cells wide for the six-column "Ctrl+S", the only key line.
  EXPECT_EQ(o->keyWidth, 8);
  a->Push(std::move(o));
  EXPECT_TRUE(shows(*a, " 0% "));
  a->handle(rune(U'G'));
  EXPECT_TRUE(shows(*a, " 100% "));
  a->handle(key(term::KeyHome));
  // Up at the top stays at the top, so the position still reads 0%.
  a->handle(key(term::KeyUp));
  EXPECT_TRUE(shows(*a, " 0% "));
  a->handle(rune(U'q'));
  EXPECT_EQ(a->Top(), nullptr);
}

}  // namespace
}  // namespace kiv::ui::testing
