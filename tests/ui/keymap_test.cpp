/*
 * Tests how keys become bindings. keyID turns a terminal event into the lowercase key string the
 * table uses, or into nothing for events that only type text. DisplayKey turns that string into
 * the form shown to users. The Actions table ties each key string and command word to one action,
 * which ActionForKey, ActionKey, ActionLabel and FindAction look up. The last test runs the whole
 * chain from an event through keyID to its action.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/actions.h"
#include "ui/keymap.h"

namespace kiv::ui {
namespace {

term::Event key(term::Key k, term::Mod m = 0) {
  term::Event e;
  e.Key = k;
  e.Mod = m;
  return e;
}

// The cases pass upper-case runes with Shift to show that keyID lowercases them.
term::Event rune(char32_t r, term::Mod m = 0) {
  term::Event e;
  e.Key = term::KeyRune;
  e.Rune = r;
  e.Mod = m;
  return e;
}

TEST(Keymap, KeyStringsOfEvents) {
  using namespace term;
  // A rune without Alt or Ctrl has no key string even when shifted, since it types text. With Alt
  // it is lowercased and Shift is dropped, as in 'B' becoming "alt+b" and 'Ä' becoming "alt+ä".
  // Shift on a control key such as KeyCtrlZ and Alt on Esc are dropped too, and KeyCtrlCaret has
  // no string at all.
  struct {
    Event e;
    const char* want;  // nullptr: no key string
  } cases[] = {
      {rune('a'), nullptr},
      {rune('B', ModShift), nullptr},
      {rune('b', ModAlt), "alt+b"},
      {rune('B', ModAlt | ModShift), "alt+b"},
      {rune('#', ModAlt), "alt+#"},
      {rune(U'Ä', ModAlt), "alt+ä"},
      {rune('x', ModCtrl | ModAlt), "ctrl+alt+x"},
      {key(KeyCtrlZ), "ctrl+z"},
      {key(KeyCtrlZ, ModShift), "ctrl+z"},
      {key(KeyCtrlS, ModAlt), "ctrl+alt+s"},
      {key(KeyCtrlBackslash), "ctrl+\\"},
      {key(KeyCtrlSpace), "ctrl+space"},
      {key(KeyCtrlCaret), nullptr},
      {key(KeyBacktab, ModShift), "shift+tab"},
      {key(KeyEsc, ModAlt), "esc"},
      {key(KeyUp, ModCtrl | ModShift), "ctrl+shift+up"},
      {key(KeyUp, ModAlt), "alt+up"},
      {key(KeyF3, ModShift), "shift+f3"},
      {key(KeyF12), "f12"},
      {key(KeyEnter, ModShift), "shift+enter"},
      {key(KeyBackspace, ModCtrl), "ctrl+backspace"},
      {key(KeyPgDn, ModCtrl), "ctrl+pgdn"},
  };
  for (const auto& c : cases) {
    auto got = keyID(c.e);
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << Describe(c.e) << " gave " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("<none>"), c.want) << Describe(c.e);
    }
  }
  // A resize carries no key, so it must give no string.
  Event resize;
  resize.Kind = EventResize;
  EXPECT_FALSE(keyID(resize).has_value());
}

TEST(Keymap, DisplayForms) {
  struct {
    const char* key;
    const char* want;
  } cases[] = {
      {"ctrl+pgdn", "Ctrl+PgDn"}, {"alt+/", "Alt+/"},       {"f12", "F12"},
      {"shift+tab", "Shift+Tab"}, {"ctrl+backspace", "Ctrl+Backspace"}, {"alt+\\", "Alt+\\"},
      {"esc", "Esc"},             {"ctrl+shift+up", "Ctrl+Shift+Up"},   {"alt++", "Alt++"},
      {"alt+ä", "Alt+Ä"},         {"ctrl+space", "Ctrl+Space"},         {"foo", "foo"},
  };
  // Each part is capitalised into its display spelling. In "alt++" the key itself is a plus and
  // comes through intact, and an unknown string such as "foo" is returned unchanged.
  for (const auto& c : cases) EXPECT_EQ(DisplayKey(c.key), c.want) << c.key;
}

// One pass over the table checks the following: each action lies strictly between ActNone and
// kActionCount, appears in only one row, and is found by FindAction at that very row. Each key
// string is bound only once and leads back to its row.
TEST(Actions, EveryActionHasOneRowAndEveryKeyOneAction) {
  std::set<int> actions;
  std::set<std::string> keys, words;
  std::vector<std::string> categories;
  for (const ActionRow& r : Actions()) {
    EXPECT_GT(r.Action, ActNone);
    EXPECT_LT(r.Action, kActionCount);
    EXPECT_TRUE(actions.insert(r.Action).second) << "action listed twice: " << r.Label;
    EXPECT_FALSE(r.Label.empty()) << r.Action;
    EXPECT_FALSE(r.Category.empty()) << r.Label;
    EXPECT_EQ(FindAction(r.Action), &r);
    for (const std::string& k : r.Keys) {
      EXPECT_TRUE(keys.insert(k).second) << "key bound twice: " << k;
      EXPECT_EQ(ActionForKey(k), r.Action) << k;
      // A '+' must appear in the display form exactly when the key string has one, so no modifier
      // is lost when shown.
      EXPECT_EQ(DisplayKey(k).find('+') != std::string::npos, k.find('+') != std::string::npos) << k;
    }
    // An empty Name means no command word; names and aliases share one set, so no word can name
    // two actions.
    if (!r.Name.empty()) {
      EXPECT_TRUE(words.insert(r.Name).second) << "command word used twice: " << r.Name;
    }
    for (const std::string& w : r.Aliases) EXPECT_TRUE(words.insert(w).second) << "command word used twice: " << w;
    // A category is pushed only when it differs from the previous row's, so a category split into
    // two runs shows up twice and fails the comparison.
    if (categories.empty() || categories.back() != r.Category) categories.push_back(r.Category);
  }
  // ActNone has no row, hence one less than kActionCount.
  EXPECT_EQ(static_cast<int>(actions.size()), kActionCount - 1) << "every action but ActNone has a row";
  // Each category in one run, in the order the help lists them.
  EXPECT_EQ(categories, (std::vector<std::string>{"File", "Edit", "Markdown", "Navigation", "View", "Vault", "Application"}));
}

TEST(Actions, LookupsFollowTheTable) {
  EXPECT_EQ(ActionForKey("alt+b"), ActBrowse);
  EXPECT_EQ(ActionForKey("ctrl+z"), ActUndo);
  EXPECT_EQ(ActionForKey("f8"), ActNextTab);
  // An unbound key maps to ActNone. Below, an action with no key gives an empty key text, and
  // ActionLabel gives "" both for ActNone and for a value past the table.
  EXPECT_EQ(ActionForKey("ctrl+f3"), ActNone);
  EXPECT_EQ(ActionForKey("alt+\\"), ActToggleWrap);
  EXPECT_EQ(ActionKey(ActNextTab), "Ctrl+PgDn");
  EXPECT_EQ(ActionKey(ActReplace), "Ctrl+H");
  EXPECT_EQ(ActionKey(ActRenumber), "");
  EXPECT_EQ(ActionLabel(ActRenumber), "Renumber every ordered list");
  EXPECT_EQ(ActionLabel(ActAbout), "About kiv");
  EXPECT_EQ(ActionLabel(ActHardBreak), "Hard line break (two trailing spaces)");
  EXPECT_EQ(ActionLabel(static_cast<Action>(kActionCount)), "");
  EXPECT_EQ(ActionLabel(ActNone), "");
  // DisplayKeys joins all of a row's keys in display form, separated by ", ".
  EXPECT_EQ(DisplayKeys(*FindAction(ActDeleteWordLeft)), "Ctrl+Backspace, Alt+Backspace");
  // A key event goes all the way to its action.
  EXPECT_EQ(ActionForKey(keyID(rune('B', term::ModAlt)).value()), ActBrowse);
  // keyID drops Shift from Ctrl+Z, so Shift+Ctrl+Z still undoes, while Shift+F3 keeps its Shift
  // and reaches ActFindPrev.
  EXPECT_EQ(ActionForKey(keyID(key(term::KeyCtrlZ, term::ModShift)).value()), ActUndo);
  EXPECT_EQ(ActionForKey(keyID(key(term::KeyF3, term::ModShift)).value()), ActFindPrev);
}

}  // namespace
}  // namespace kiv::ui
