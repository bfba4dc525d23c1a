// Every command the user can give, in one table: its key bindings, its word
// in the command bar, its label in the help and the menus, and what it does.
// The key map, the help text, the command bar and the menus all read it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::ui {

class Context;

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
  ActSetHeading = 90,  // the command bar's heading level; no key, no menu
  ActVault = 91,
  ActTabWidth = 92,
  ActSpaces = 93,
  ActReadOnly = 94,
  kActionEnd  // one past the last action; not an action
};

inline constexpr int kActionCount = kActionEnd;  // ActNone included

// What an action does. args is the text after a command bar word; keys and
// menus pass none.
using ActionHandler = void (*)(Context& ctx, std::string_view args);

struct ActionRow {
  ui::Action Action = ActNone;
  std::string Name;                  // its command bar word; "" when it has none
  std::vector<std::string> Aliases;  // other command bar words
  std::string Args;                  // the argument hint of the command bar
  std::string Help;                  // the command bar's one-line description; "" when it has no word
  std::string Label;                 // what the help, the key reference and the menus call it
  std::string Menu;                  // the menu that lists it; "" when none does
  std::string Category;              // its group in the help and the key reference
  std::vector<std::string> Keys;     // key strings in order of preference; the first is shown
  ActionHandler Run = nullptr;       // every row has one (a test checks)
};

// Every action, once, in the order the help and the key reference list them.
std::span<const ActionRow> Actions();
// The row of an action; nothing for ActNone and values outside the table.
const ActionRow* FindAction(Action a);

// The action a key string runs; ActNone when it is not bound.
Action ActionForKey(std::string_view key);
// The display form of the action's first key; "" when it has none.
const std::string& ActionKey(Action a);
// What the help and menus call the action; "" outside the table.
const std::string& ActionLabel(Action a);
// The display forms of all the row's keys, joined with ", ".
std::string DisplayKeys(const ActionRow& row);

}  // namespace kiv::ui
