// The text field, dialogs and overlays: their keys, filtering and drawing.
#include <gtest/gtest.h>

#include "ui/fixture.h"

namespace kiv::ui::testing {
namespace {

using term::ModCtrl;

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
    f.cur = c.cur;
    EXPECT_EQ(f.key(c.ev), c.handled) << c.name;
    EXPECT_EQ(f.Text(), c.want) << c.name;
    EXPECT_EQ(f.cur, c.wantCur) << c.name;
  }
}

TEST(TextField, PasteIsOneLineAndNarrowFieldScrolls) {
  TextField f;
  f.insert("a\r\nb\nc");
  EXPECT_EQ(f.Text(), "a b c");
  auto t = term::Terminal::Headless(20, 3, true, [](std::string_view) { return sys::Ok(); });
  term::Screen scr(*t);
  scr.Resize(20, 3);
  f.set("0123456789abcdef");
  f.draw(scr, 2, 1, 6, {});
  auto [x, y] = f.cursor();
  EXPECT_LT(x, 2 + 6);
  EXPECT_GE(x, 2);
  EXPECT_EQ(scr.Row(1), "  bcdef");
  f.clickAt(2);  // the first visible cell
  EXPECT_EQ(f.cur, 11);
}

TEST(Dialog, FuzzyFilter) {
  EXPECT_TRUE(fuzzyMatch("readme.md  ", "rdme"));
  EXPECT_FALSE(fuzzyMatch("readme.md  ", "dr"));
  EXPECT_TRUE(fuzzyMatch("anything", ""));
  EXPECT_TRUE(fuzzyMatch("notes /home/x/vault/deep.md", "vault deep"));

  auto a = headlessApp(80, 24);
  auto d = std::make_unique<Dialog>();
  d->kind = dlgList;
  for (const char* n : {"README.md", "notes.md", "draft.md"}) d->items.push_back({n, "", n, 0});
  d->refilter();
  EXPECT_EQ(d->filtered.size(), 3u);
  std::string picked = "none";
  d->onPick = [&](App&, const dlgItem& it) { picked = it.Value; };
  a->dialog = std::move(d);
  for (char32_t r : std::u32string(U"zzz")) a->handle(rune(r));
  EXPECT_TRUE(a->dialog->filtered.empty());
  a->draw();
  EXPECT_NE(a->scr->BackText().find("No matches"), std::string::npos);
  a->handle(key(term::KeyEnter));
  EXPECT_FALSE(a->dialog);
  EXPECT_EQ(picked, "none");
}

TEST(Dialog, ListIndicatorAndPaging) {
  auto a = headlessApp(100, 40);
  auto d = std::make_unique<Dialog>();
  d->kind = dlgList;
  d->prompt = "Pick one";
  for (int i = 0; i < 40; i++) d->items.push_back({"item " + std::to_string(i), "", "", 0});
  d->refilter();
  a->dialog = std::move(d);
  a->draw();
  EXPECT_EQ(a->dialog->listRect.H, 12);
  EXPECT_NE(a->scr->BackText().find(" 1/40 "), std::string::npos);
  a->handle(key(term::KeyPgDn));
  EXPECT_EQ(a->dialog->sel, 12);
  a->handle(key(term::KeyPgUp));
  a->handle(key(term::KeyUp));
  EXPECT_EQ(a->dialog->sel, 0);
}

std::unique_ptr<Dialog> twoButtons(std::string& log) {
  auto d = std::make_unique<Dialog>();
  d->kind = dlgMessage;
  d->lines = {"Really?"};
  d->buttons = {{"Yes", [&log](App&) { log += "yes"; }}, {"No", [&log](App&) { log += "no"; }}};
  return d;
}

TEST(Dialog, ButtonsByLetterArrowsAndTab) {
  auto a = headlessApp(80, 24);
  std::string log;
  a->dialog = twoButtons(log);
  a->handle(rune(U'N'));
  EXPECT_EQ(log, "no");
  EXPECT_FALSE(a->dialog);

  a->dialog = twoButtons(log = "");
  a->handle(key(term::KeyRight));
  a->handle(key(term::KeyRight));  // cyclic: back to Yes
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(log, "yes");

  // Without buttons, Tab has nothing to move to.
  auto bare = std::make_unique<Dialog>();
  bare->kind = dlgInput;
  a->dialog = std::move(bare);
  a->handle(key(term::KeyTab));
  a->handle(key(term::KeyBacktab));
  EXPECT_TRUE(a->dialog);
}

TEST(Dialog, InputSubmitsUntrimmedAndTabThenEnterCancels) {
  auto a = headlessApp(80, 24);
  std::string got = "-";
  bool cancelled = false;
  auto make = [&] {
    auto d = std::make_unique<Dialog>();
    d->kind = dlgInput;
    d->buttons = {{"OK", nullptr}, {"Cancel", nullptr}};
    d->onAccept = [&](App&, const std::string& s) { got = s; };
    d->onCancel = [&](App&) { cancelled = true; };
    return d;
  };
  a->dialog = make();
  typeString(*a, " x ");
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(got, " x ");
  a->dialog = make();
  a->handle(key(term::KeyTab));
  a->handle(key(term::KeyEnter));
  EXPECT_TRUE(cancelled);
}

TEST(Dialog, MouseOutsideDismissesMessageButNotConfirm) {
  auto a = headlessApp(80, 24);
  std::string log;
  term::Event click;
  click.Kind = term::EventMouse;
  click.Button = term::ButtonLeft;
  click.X = 0;
  click.Y = 0;
  a->dialog = twoButtons(log);
  a->handle(click);  // not drawn yet: ignored
  EXPECT_TRUE(a->dialog);
  a->draw();
  a->handle(click);
  EXPECT_FALSE(a->dialog);

  a->dialog = twoButtons(log);
  a->dialog->kind = dlgConfirm;
  a->draw();
  a->handle(click);
  EXPECT_TRUE(a->dialog);
  term::Rect b = a->dialog->btnRects.at(1);
  click.X = b.X + 1;
  click.Y = b.Y;
  a->handle(click);
  EXPECT_EQ(log, "no");
}

TEST(Dialog, ThemePickerShowsEveryThemeWithoutScrolling) {
  auto a = headlessApp(100, 30);
  a->showThemePicker();
  a->draw();
  EXPECT_EQ(a->dialog->listRect.H, 6);
  std::string text = a->scr->BackText();
  for (const char* name : {"gruvbox", "midnight", "mono", "ocean", "paper", "terminal"}) {
    EXPECT_NE(text.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(text.find("/6 "), std::string::npos) << "no position indicator over a list that fits";
}

TEST(Dialog, ThemePickerPreviewsAndEscRestores) {
  auto a = headlessApp(80, 24);
  ASSERT_EQ(a->theme->Name, "midnight");
  a->showThemePicker();
  a->handle(key(term::KeyDown));  // midnight -> mono, shown at once
  EXPECT_EQ(a->theme->Name, "mono");
  a->handle(key(term::KeyDown));
  EXPECT_EQ(a->theme->Name, "ocean");
  a->handle(key(term::KeyEsc));
  EXPECT_EQ(a->theme->Name, "midnight");
  a->showThemePicker();
  a->handle(key(term::KeyUp));
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->theme->Name, "gruvbox");
  EXPECT_EQ(a->message, "Theme: gruvbox");
  EXPECT_EQ(a->msgStyle, msgOK);
}

TEST(Overlay, ScrollsAndCloses) {
  auto a = headlessApp(80, 24);
  std::vector<olLine> lines;
  lines.push_back({olKey, "Ctrl+S", "Save"});
  for (int i = 0; i < 60; i++) lines.push_back({olText, "line " + std::to_string(i), ""});
  a->overlay = newOverlay("Help", std::move(lines));
  EXPECT_EQ(a->overlay->keyWidth, 8);
  a->draw();
  EXPECT_NE(a->scr->BackText().find(" 0% "), std::string::npos);
  a->handle(rune(U'G'));
  a->draw();
  EXPECT_NE(a->scr->BackText().find(" 100% "), std::string::npos);
  a->handle(key(term::KeyHome));
  a->handle(key(term::KeyUp));
  EXPECT_EQ(a->overlay->top, 0);
  a->handle(rune(U'q'));
  EXPECT_FALSE(a->overlay);
}

}  // namespace
}  // namespace kiv::ui::testing
