// Actions and the key binding table: every command the user can give, the
// key strings that reach it, and its label in the help and the menus.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "term/event.h"

namespace kiv::ui {

enum Action : int {
  ActNone = 0,
  ActNew = 1,
  ActOpen = 2,
  ActSave = 3,
  ActSaveAs = 4,
  ActReload = 5,
  ActClose = 6,
  ActQuit = 7,
  ActExport = 8,
  ActBrowse = 9,
  ActUndo = 10,
  ActRedo = 11,
  ActCut = 12,
  ActCopy = 13,
  ActPaste = 14,
  ActSelectAll = 15,
  ActSelectLine = 16,
  ActDeleteLine = 17,
  ActDuplicateLine = 18,
  ActMoveLineUp = 19,
  ActMoveLineDown = 20,
  ActIndent = 21,
  ActOutdent = 22,
  ActDeleteWordLeft = 23,
  ActDeleteWordRight = 24,
  ActDeleteToLineEnd = 25,
  ActDeleteToLineStart = 26,
  ActBold = 27,
  ActItalic = 28,
  ActStrikethrough = 29,
  ActHighlight = 30,
  ActCodeSpan = 31,
  ActMath = 32,
  ActComment = 33,
  ActHeading1 = 34,
  ActHeading2 = 35,
  ActHeading3 = 36,
  ActHeading4 = 37,
  ActHeading5 = 38,
  ActHeading6 = 39,
  ActRemoveHeading = 40,
  ActCycleHeading = 41,
  ActBulletList = 42,
  ActNumberedList = 43,
  ActTaskList = 44,
  ActToggleTask = 45,
  ActQuote = 46,
  ActCodeBlock = 47,
  ActLink = 48,
  ActWikiLink = 49,
  ActImage = 50,
  ActTable = 51,
  ActRule = 52,
  ActCallout = 53,
  ActFootnote = 54,
  ActFormatTable = 55,
  ActRenumber = 56,
  ActHardBreak = 57,
  ActFind = 58,
  ActFindNext = 59,
  ActFindPrev = 60,
  ActReplace = 61,
  ActGotoLine = 62,
  ActOutline = 63,
  ActNextHeading = 64,
  ActPrevHeading = 65,
  ActNextTab = 66,
  ActPrevTab = 67,
  ActCenterLine = 68,
  ActTogglePreview = 69,
  ActToggleWrap = 70,
  ActToggleNumbers = 71,
  ActToggleWhitespace = 72,
  ActToggleMenu = 73,
  ActZen = 74,
  ActTypewriter = 75,
  ActCycleTheme = 76,
  ActPickTheme = 77,
  ActRedraw = 78,
  ActGraph = 79,
  ActLocalGraph = 80,
  ActBacklinks = 81,
  ActReindex = 82,
  ActCommandBar = 83,
  ActHelp = 84,
  ActKeys = 85,
  ActAbout = 86,
  ActStats = 87,
  ActMenu = 88,
  ActEscape = 89,
};

inline constexpr int kActionCount = 90;  // ActNone included

struct Binding {
  std::vector<std::string> Keys;  // in order of preference; the first is shown
  ui::Action Action = ActNone;
  std::string Label;
  std::string Category;
};

// Every bound action, in the order the help and key reference list them.
std::span<const Binding> Bindings();

// The key string of an event ("ctrl+s", "alt+#", "shift+f3"); nothing for
// typing and for events that are not keys.
std::optional<std::string> keyID(const term::Event& e);

// "ctrl+shift+pgdn" as people read it: "Ctrl+Shift+PgDn".
std::string DisplayKey(std::string_view key);
// The display forms of all the binding's keys, joined with ", ".
std::string DisplayKeys(const Binding& b);

// The action a key string runs; ActNone when it is not bound.
Action ActionForKey(std::string_view key);
// The display form of the action's first key; "" when it has none.
const std::string& ActionKey(Action a);
// What the help and menus call the action; "" outside the table.
const std::string& ActionLabel(Action a);

}  // namespace kiv::ui
