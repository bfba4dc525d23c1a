#include "ui/keymap.h"

#include <utf8proc.h>

#include <array>
#include <unordered_map>

#include "term/utf8.h"

namespace kiv::ui {

namespace {

const std::vector<Binding>& table() {
  static const std::vector<Binding> rows = {
      {{"ctrl+n"}, ActNew, "New document", "File"},
      {{"ctrl+o"}, ActOpen, "Open file", "File"},
      {{"ctrl+s"}, ActSave, "Save", "File"},
      {{"f12", "alt+s"}, ActSaveAs, "Save as", "File"},
      {{"ctrl+r"}, ActReload, "Reload from disk", "File"},
      {{"ctrl+w"}, ActClose, "Close document", "File"},
      {{"ctrl+q"}, ActQuit, "Quit", "File"},
      {{"alt+b"}, ActBrowse, "Preview in web browser", "File"},
      {{"alt+e"}, ActExport, "Export to HTML", "File"},
      {{"ctrl+z"}, ActUndo, "Undo", "Edit"},
      {{"ctrl+y"}, ActRedo, "Redo", "Edit"},
      {{"ctrl+x"}, ActCut, "Cut (whole line when nothing is selected)", "Edit"},
      {{"ctrl+c"}, ActCopy, "Copy (whole line when nothing is selected)", "Edit"},
      {{"ctrl+v"}, ActPaste, "Paste", "Edit"},
      {{"ctrl+a"}, ActSelectAll, "Select all", "Edit"},
      {{"alt+a"}, ActSelectLine, "Select line", "Edit"},
      {{"alt+d"}, ActDeleteLine, "Delete line", "Edit"},
      {{"ctrl+d"}, ActDuplicateLine, "Duplicate line or selection", "Edit"},
      {{"alt+up"}, ActMoveLineUp, "Move line up", "Edit"},
      {{"alt+down"}, ActMoveLineDown, "Move line down", "Edit"},
      {{"tab"}, ActIndent, "Indent, or nest a list item", "Edit"},
      {{"shift+tab"}, ActOutdent, "Outdent", "Edit"},
      {{"ctrl+backspace", "alt+backspace"}, ActDeleteWordLeft, "Delete word left", "Edit"},
      {{"ctrl+delete", "alt+delete"}, ActDeleteWordRight, "Delete word right", "Edit"},
      {{"ctrl+k"}, ActDeleteToLineEnd, "Delete to end of line", "Edit"},
      {{"ctrl+u"}, ActDeleteToLineStart, "Delete to start of line", "Edit"},
      {{"shift+enter"}, ActHardBreak, "Hard line break (two trailing spaces)", "Edit"},
      {{"ctrl+b"}, ActBold, "Bold", "Markdown"},
      {{"alt+i"}, ActItalic, "Italic", "Markdown"},
      {{"alt+x"}, ActStrikethrough, "Strikethrough", "Markdown"},
      {{"alt+h"}, ActHighlight, "Highlight (==text==)", "Markdown"},
      {{"ctrl+e"}, ActCodeSpan, "Inline code", "Markdown"},
      {{"alt+m"}, ActMath, "Inline math ($x$)", "Markdown"},
      {{"alt+/"}, ActComment, "Comment (%%hidden%%)", "Markdown"},
      {{"alt+1"}, ActHeading1, "Heading 1", "Markdown"},
      {{"alt+2"}, ActHeading2, "Heading 2", "Markdown"},
      {{"alt+3"}, ActHeading3, "Heading 3", "Markdown"},
      {{"alt+4"}, ActHeading4, "Heading 4", "Markdown"},
      {{"alt+5"}, ActHeading5, "Heading 5", "Markdown"},
      {{"alt+6"}, ActHeading6, "Heading 6", "Markdown"},
      {{"alt+0"}, ActRemoveHeading, "Remove heading", "Markdown"},
      {{"alt+`"}, ActCycleHeading, "Cycle heading level", "Markdown"},
      {{"alt+u"}, ActBulletList, "Bullet list", "Markdown"},
      {{"alt+l"}, ActNumberedList, "Numbered list", "Markdown"},
      {{"alt+t"}, ActTaskList, "Task list", "Markdown"},
      {{"alt+c"}, ActToggleTask, "Toggle task checkbox", "Markdown"},
      {{"alt+q"}, ActQuote, "Block quote", "Markdown"},
      {{"alt+k"}, ActCodeBlock, "Fenced code block", "Markdown"},
      {{"ctrl+l"}, ActLink, "Insert link", "Markdown"},
      {{"alt+w"}, ActWikiLink, "Insert wikilink ([[note]])", "Markdown"},
      {{"alt+g"}, ActImage, "Insert image", "Markdown"},
      {{"ctrl+t"}, ActTable, "Insert table", "Markdown"},
      {{"alt+r"}, ActRule, "Insert horizontal rule", "Markdown"},
      {{"alt+n"}, ActCallout, "Insert callout", "Markdown"},
      {{"alt+f"}, ActFootnote, "Insert footnote", "Markdown"},
      {{"alt+p"}, ActFormatTable, "Reformat table under cursor", "Markdown"},
      {{"ctrl+f"}, ActFind, "Find", "Navigation"},
      {{"f3"}, ActFindNext, "Find next", "Navigation"},
      {{"shift+f3"}, ActFindPrev, "Find previous", "Navigation"},
      {{"ctrl+h"}, ActReplace, "Find and replace", "Navigation"},
      {{"ctrl+g"}, ActGotoLine, "Go to line", "Navigation"},
      {{"alt+o"}, ActOutline, "Document outline", "Navigation"},
      {{"alt+]"}, ActNextHeading, "Next heading", "Navigation"},
      {{"alt+["}, ActPrevHeading, "Previous heading", "Navigation"},
      {{"ctrl+pgdn", "f8"}, ActNextTab, "Next document", "Navigation"},
      {{"ctrl+pgup"}, ActPrevTab, "Previous document", "Navigation"},
      {{"alt+z"}, ActCenterLine, "Centre the cursor line", "Navigation"},
      {{"f4"}, ActTogglePreview, "Toggle preview pane", "View"},
      {{"alt+\\"}, ActToggleWrap, "Toggle word wrap", "View"},
      {{"alt+#"}, ActToggleNumbers, "Toggle line numbers", "View"},
      {{"alt+."}, ActToggleWhitespace, "Toggle whitespace markers", "View"},
      {{"f9"}, ActToggleMenu, "Toggle menu bar", "View"},
      {{"f11"}, ActZen, "Zen mode (hide all chrome)", "View"},
      {{"alt+y"}, ActTypewriter, "Typewriter mode", "View"},
      {{"f6"}, ActCycleTheme, "Cycle colour theme", "View"},
      {{"shift+f6"}, ActPickTheme, "Choose a colour theme", "View"},
      {{"f5"}, ActRedraw, "Redraw the screen", "View"},
      {{"f7"}, ActGraph, "Graph view of the whole vault", "View"},
      {{"shift+f7"}, ActLocalGraph, "Local graph around this note", "View"},
      {{"alt+j"}, ActBacklinks, "Notes that link here (backlinks)", "Vault"},
      {{"alt+v"}, ActReindex, "Rescan the vault", "Vault"},
      {{"ctrl+p"}, ActCommandBar, "Command bar (slash commands)", "Application"},
      {{"f1"}, ActHelp, "Help", "Application"},
      {{"f2"}, ActKeys, "Keyboard reference", "Application"},
      {{"f10"}, ActMenu, "Open the menu bar", "Application"},
      {{"alt+;"}, ActStats, "Document statistics", "Application"},
      {{"esc"}, ActEscape, "Close a dialog, menu or search", "Application"},
  };
  return rows;
}

const char* keyName(term::Key k) {
  switch (k) {
    case term::KeyEnter: return "enter";
    case term::KeyTab: return "tab";
    case term::KeyBackspace: return "backspace";
    case term::KeyDelete: return "delete";
    case term::KeyInsert: return "insert";
    case term::KeyUp: return "up";
    case term::KeyDown: return "down";
    case term::KeyLeft: return "left";
    case term::KeyRight: return "right";
    case term::KeyHome: return "home";
    case term::KeyEnd: return "end";
    case term::KeyPgUp: return "pgup";
    case term::KeyPgDn: return "pgdn";
    default: return nullptr;
  }
}

// The letter or sign of a control key; "" for the caret, which has none.
std::string ctrlName(term::Key k) {
  if (k >= term::KeyCtrlA && k <= term::KeyCtrlG) return std::string(1, static_cast<char>('a' + (k - term::KeyCtrlA)));
  if (k == term::KeyCtrlK) return "k";
  if (k == term::KeyCtrlL) return "l";
  if (k >= term::KeyCtrlN && k <= term::KeyCtrlZ) return std::string(1, static_cast<char>('n' + (k - term::KeyCtrlN)));
  if (k == term::KeyCtrlBackslash) return "\\";
  if (k == term::KeyCtrlRightBracket) return "]";
  if (k == term::KeyCtrlUnderscore) return "_";
  if (k == term::KeyCtrlSpace) return "space";
  return "";
}

// The code point when s holds exactly one.
std::optional<char32_t> single(std::string_view s) {
  size_t i = 0;
  char32_t r = term::DecodeRune(s, i);
  if (s.empty() || i != s.size()) return std::nullopt;
  return r;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The three lookups, built once from the table in table order.
struct maps {
  std::unordered_map<std::string, Action> byKey;
  std::array<std::string, kActionCount> keyOf;
  std::array<std::string, kActionCount> labelOf;
};

const maps& lookups() {
  static const maps m = [] {
    maps out;
    for (const Binding& b : table()) {
      for (const std::string& k : b.Keys) out.byKey.emplace(k, b.Action);
      if (!b.Keys.empty()) out.keyOf[b.Action] = DisplayKey(b.Keys.front());
      out.labelOf[b.Action] = b.Label;
    }
    out.labelOf[ActRenumber] = "Renumber every ordered list";
    out.labelOf[ActAbout] = "About kiv";
    return out;
  }();
  return m;
}

}  // namespace

std::span<const Binding> Bindings() { return table(); }

std::optional<std::string> keyID(const term::Event& e) {
  if (e.Kind != term::EventKey) return std::nullopt;
  const bool ctrl = e.Mod & term::ModCtrl, alt = e.Mod & term::ModAlt, shift = e.Mod & term::ModShift;
  if (e.Key == term::KeyBacktab) return "shift+tab";
  if (e.Key == term::KeyEsc) return "esc";
  std::string name;
  if (e.Key == term::KeyRune) {
    // Plain characters are typing, not commands.
    if (!ctrl && !alt) return std::nullopt;
    term::AppendRune(name, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(e.Rune))));
  } else if (e.Key >= term::KeyCtrlA && e.Key <= term::KeyCtrlUnderscore) {
    std::string n = ctrlName(e.Key);
    if (n.empty()) return std::nullopt;
    return (alt ? "ctrl+alt+" : "ctrl+") + n;
  } else if (const char* n = keyName(e.Key)) {
    name = n;
  } else if (e.Key >= term::KeyF1 && e.Key <= term::KeyF12) {
    name = "f";
    name += std::to_string(e.Key - term::KeyF1 + 1);
  } else {
    return std::nullopt;
  }
  std::string s;
  if (ctrl) s += "ctrl+";
  if (alt) s += "alt+";
  if (shift && e.Key != term::KeyRune) s += "shift+";
  return s + name;
}

std::string DisplayKey(std::string_view key) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t plus = key.find('+', start);
    std::string part(key.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (part == "ctrl") part = "Ctrl";
    else if (part == "alt") part = "Alt";
    else if (part == "shift") part = "Shift";
    else if (part == "esc") part = "Esc";
    else if (part == "pgup") part = "PgUp";
    else if (part == "pgdn") part = "PgDn";
    else if (part == "up" || part == "down" || part == "left" || part == "right" || part == "home" || part == "end" ||
             part == "tab" || part == "space" || part == "enter" || part == "delete" || part == "insert" ||
             part == "backspace") {
      part[0] = upper(part[0]);
    } else if (part.size() > 1 && part[0] == 'f' && part[1] >= '0' && part[1] <= '9') {
      for (char& c : part) c = upper(c);
    } else if (auto r = single(part)) {
      // One character, also outside ASCII ("alt+ä" shows as Alt+Ä).
      part.clear();
      term::AppendRune(part, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(*r))));
    }
    if (start > 0) out += '+';
    out += part;
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return out;
}

std::string DisplayKeys(const Binding& b) {
  std::string out;
  for (const std::string& k : b.Keys) {
    if (!out.empty()) out += ", ";
    out += DisplayKey(k);
  }
  return out;
}

Action ActionForKey(std::string_view key) {
  const auto& m = lookups().byKey;
  auto it = m.find(std::string(key));
  return it == m.end() ? ActNone : it->second;
}

const std::string& ActionKey(Action a) {
  static const std::string none;
  return a > ActNone && a < kActionCount ? lookups().keyOf[a] : none;
}

const std::string& ActionLabel(Action a) {
  static const std::string none;
  return a > ActNone && a < kActionCount ? lookups().labelOf[a] : none;
}

}  // namespace kiv::ui
