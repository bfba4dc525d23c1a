/*
 * Holds a fixed table of default key bindings and the lookups around it. keyString turns a key
 * event into a lower-case key string. boundAction finds the action bound to a key string, and
 * actionKey renders the display text of an action's key. Both lookups walk kBindings in order. An
 * action with several keys therefore shows the first one listed, and an unknown key or action
 * gives act::None or an empty string.
 */
#include "ui/keys.h"

#include <cctype>
#include <utility>
#include <vector>

#include <utf8proc.h>

#include "term/utf8.h"

namespace kiv::ui {

namespace {

struct bound {
  const char* key;
  int action;
};

// Listed in preference order: an action's first key is the one shown.
constexpr bound kBindings[] = {
    {"ctrl+n", act::New},           {"ctrl+s", act::Save},          {"f12", act::SaveAs},
    {"alt+s", act::SaveAs},         {"ctrl+r", act::Reload},        {"ctrl+w", act::Close},
    {"ctrl+q", act::Quit},          {"ctrl+z", act::Undo},          {"ctrl+y", act::Redo},
    {"ctrl+a", act::SelectAll},     {"tab", act::Indent},           {"shift+tab", act::Outdent},
    {"ctrl+pgdn", act::NextTab},    {"f8", act::NextTab},           {"ctrl+pgup", act::PrevTab},
    {"alt+z", act::CenterLine},     {"alt+\\", act::ToggleWrap},    {"alt+#", act::ToggleNumbers},
    {"alt+.", act::ToggleWhitespace}, {"f9", act::ToggleMenu},      {"f11", act::Zen},
    {"f6", act::CycleTheme},        {"f5", act::Redraw},            {"f1", act::Help},
    {"esc", act::Escape},
};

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

// Splits on "+" like keymap's DisplayKey, but a "+" met right at the start of a part is kept as
// the key itself. For "alt++": the first "+" at 3 ends "alt", the search then finds "+" at 4,
// equal to start, and searches again from 5 and finds none, so the part is "+" and the result is
// "Alt++".
std::string display(std::string_view key) {
  std::string out;
  size_t start = 0;
  while (start <= key.size()) {
    size_t plus = key.find('+', start);
    // A "+" right after a separator is the key itself.
    if (plus == start && plus != std::string_view::npos) plus = key.find('+', start + 1);
    std::string part(key.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (part == "ctrl") part = "Ctrl";
    else if (part == "alt") part = "Alt";
    else if (part == "shift") part = "Shift";
    else if (part == "esc") part = "Esc";
    else if (part == "pgup") part = "PgUp";
    else if (part == "pgdn") part = "PgDn";
    else if (part.size() == 1 || (part.size() > 1 && part[0] == 'f' && std::isdigit(static_cast<unsigned char>(part[1])))) {
      for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (!part.empty() && std::islower(static_cast<unsigned char>(part[0]))) {
      part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    }
    if (!out.empty()) out += '+';
    out += part;
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> keyString(const term::Event& e) {
  if (e.Kind != term::EventKey) return std::nullopt;
  const bool ctrl = e.Mod & term::ModCtrl, alt = e.Mod & term::ModAlt, shift = e.Mod & term::ModShift;
  // Runes with neither Ctrl nor Alt are typing and give nothing; Shift is never added here, since
  // the rune is lower-cased.
  if (e.Key == term::KeyRune) {
    if (!ctrl && !alt) return std::nullopt;
    std::string s = ctrl ? "ctrl+" : "";
    if (alt) s += "alt+";
    term::AppendRune(s, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(e.Rune))));
    return s;
  }
  if (e.Key == term::KeyBacktab) return "shift+tab";
  if (e.Key == term::KeyEsc) return "esc";
  // Control keys imply Ctrl, so only Alt may be added; codes with no name give nothing.
  if (e.Key >= term::KeyCtrlA && e.Key <= term::KeyCtrlUnderscore) {
    std::string n = ctrlName(e.Key);
    if (n.empty()) return std::nullopt;
    return (alt ? "ctrl+alt+" : "ctrl+") + n;
  }
  std::string name;
  if (const char* n = keyName(e.Key)) {
    name = n;
  } else if (e.Key >= term::KeyF1 && e.Key <= term::KeyF12) {
    name = "f" + std::to_string(e.Key - term::KeyF1 + 1);
  } else {
    return std::nullopt;
  }
  std::string s;
  if (ctrl) s += "ctrl+";
  if (alt) s += "alt+";
  // Unlike runes, named keys and function keys do carry "shift+", as in "shift+f3".
  if (shift) s += "shift+";
  return s + name;
}

int boundAction(std::string_view key) {
  for (const bound& b : kBindings) {
    if (key == b.key) return b.action;
  }
  return act::None;
}

std::string actionKey(int action) {
  for (const bound& b : kBindings) {
    if (b.action == action) return display(b.key);
  }
  return "";
}

}  // namespace kiv::ui
